#pragma once

class PropertyConverterCalls;

// The property converters the STEP reader drives; stateless, shared by every run.
PropertyConverterCalls* ReaderPropertyConverters();
