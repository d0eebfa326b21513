#pragma once

// Installs the property converters into the STEP writer (once per process is enough).
void InstallWriterPropertyConverters();
