#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder holding corpus/, fixtures-occt/ and express/: $PELLAM_SHARED_DIR
// when the tests are listed and run (ctest lists them as it starts), else the
// folder configured at build time, an absolute path so the working folder does
// not matter. Every test that reads shared data finds it here.
namespace pellam_test {

inline std::filesystem::path SharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  if (env != nullptr && *env != '\0') return env;
  return PELLAM_SHARED_DIR_DEFAULT;
}

// Where the shared folder must be there (PELLAM_REQUIRE_SHARED set to anything
// but "" or "0"; CI sets it), a test without its data fails instead of skipping.
inline bool SharedFolderRequired() {
  const char* value = std::getenv("PELLAM_REQUIRE_SHARED");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

inline ::testing::TestPartResult::Type SharedDataAbsentResult() {
  return SharedFolderRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* SharedDataAbsentMessage() {
  return SharedFolderRequired() ? "shared data missing, and PELLAM_REQUIRE_SHARED is set" : "shared data absent";
}

}  // namespace pellam_test

// Ends the test for want of shared data, naming what is missing: a skip on a
// developer's machine, a failure where the folder is required. Used as
// GTEST_SKIP() is:  if (!exists(path)) SHARED_DATA_ABSENT() << path;
#define SHARED_DATA_ABSENT()                                                             \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::pellam_test::SharedDataAbsentMessage(), \
                           ::pellam_test::SharedDataAbsentResult())
