#pragma once

// Installs the PMI converters into the STEP reader (once per process is enough).
void InstallReaderPmiConverters();
