// The engine is linked into both the tests and the plug-in module (the
// module's calls bind to the tests' copy), so its globals exist twice by
// design; the sanitizer would take that for an ODR violation. Options given
// in ASAN_OPTIONS still apply on top of these.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_odr_violation=0";
}
