#pragma once

class PmiWriterCalls;
class ViewWriterCalls;
class WriterConverterCalls;

// The converters a write drives, set by the facade before each run; not owned.
// A kind the options ask for without its converter is reported as an error.
struct WriterConverters {
  WriterConverterCalls* Properties = nullptr;
  PmiWriterCalls* Pmi = nullptr;
  ViewWriterCalls* Views = nullptr;
};
