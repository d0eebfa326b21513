#pragma once

class PmiWriterCalls;

// The PMI converters the STEP writer drives; stateless, shared by every run.
PmiWriterCalls* WriterPmiConverters();
