#pragma once

// Installs the saved-view converter into the STEP reader and writer (once per process is enough).
void InstallViewConverters();
