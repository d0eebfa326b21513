#pragma once

class PmiConverterCalls;

// The PMI converters the STEP reader drives; stateless, shared by every run.
PmiConverterCalls* ReaderPmiConverters();
