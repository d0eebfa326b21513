#pragma once

// Installs the property converters into the STEP reader (once per process is enough).
void InstallReaderPropertyConverters();
