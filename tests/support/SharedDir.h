#pragma once

#include <cstdlib>
#include <filesystem>

// The folder holding corpus/ and fixtures-occt/: $PELLAM_SHARED_DIR when the
// tests are listed and run (ctest lists them as it starts), else the folder
// configured at build time, an absolute path so the working folder does not matter.
namespace pellam_test {

inline std::filesystem::path SharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  if (env != nullptr && *env != '\0') return env;
  return PELLAM_SHARED_DIR_DEFAULT;
}

}  // namespace pellam_test
