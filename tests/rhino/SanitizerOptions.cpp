// The engine is linked into both the test and the plug-in module on purpose
// (the module's calls bind to the test's exported copy), so its globals exist
// twice; the address sanitizer must not take that for a fault. Options given
// in ASAN_OPTIONS still come on top of this default.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }
