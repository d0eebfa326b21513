#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

// Suites made from the shared folder's files have no case when it is absent.
// That is a skip on a developer's machine and a failure where the folder is
// required: PELLAM_REQUIRE_SHARED set to anything but "" or "0" (CI sets it).
namespace pellam_test {

inline bool SharedFolderRequired() {
  const char* value = std::getenv("PELLAM_REQUIRE_SHARED");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Used as the body of one plain test beside each data-driven suite.
inline void ExpectCases(std::size_t case_count, const std::string& source) {
  if (case_count > 0) return;
  if (SharedFolderRequired()) FAIL() << "no case read from " << source << ", and PELLAM_REQUIRE_SHARED is set";
  GTEST_SKIP() << "no case: " << source << " is absent";
}

}  // namespace pellam_test
