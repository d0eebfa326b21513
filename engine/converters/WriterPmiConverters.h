#pragma once

// Installs the PMI converters into the STEP writer (once per process is enough).
void InstallWriterPmiConverters();
