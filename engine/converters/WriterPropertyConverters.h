#pragma once

class WriterConverterCalls;

// The property converters the STEP writer drives; stateless, shared by every run.
WriterConverterCalls* WriterPropertyConverters();
