#pragma once

#include <cstddef>
#include <string>

#include "SharedDir.h"

// Suites made from the shared folder's files have no case when it is absent:
// one plain test beside each such suite says so (SHARED_DATA_ABSENT).
namespace pellam_test {

inline void ExpectCases(std::size_t case_count, const std::string& source) {
  if (case_count > 0) return;
  SHARED_DATA_ABSENT() << "no case read from " << source;
}

}  // namespace pellam_test
