#pragma once

// Installs the validation-property converters into the STEP writer (once per process is enough).
void InstallWriterPropertyConverters();
