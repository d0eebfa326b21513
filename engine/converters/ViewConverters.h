#pragma once

class ViewConverterCalls;
class ViewWriterCalls;

// The saved-view converters of the STEP reader and writer; stateless, shared by every run.
ViewConverterCalls* ReaderViewConverters();
ViewWriterCalls* WriterViewConverters();
