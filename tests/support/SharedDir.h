#pragma once

#include <cstdlib>
#include <filesystem>

// The folder holding corpus/ and fixtures-occt/: $PELLAM_SHARED_DIR, else the
// folder configured at build time. Test lists are made when the test binary is
// listed during the build, where the variable is not set, so the fallback must
// be the configured absolute path and not a path relative to the working folder.
namespace pellam_test {

inline std::filesystem::path SharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  if (env != nullptr && *env != '\0') return env;
  return PELLAM_SHARED_DIR_DEFAULT;
}

}  // namespace pellam_test
