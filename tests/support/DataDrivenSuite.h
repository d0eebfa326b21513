#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "SharedDir.h"

// Suites made from the shared folder's files have no case when it is absent:
// one plain test beside each such suite says so (SHARED_DATA_ABSENT).
namespace pellam_test {

inline void ExpectCases(std::size_t case_count, const std::string& source) {
  if (case_count > 0) return;
  SHARED_DATA_ABSENT() << "no case read from " << source;
}

// The STEP files (.stp, .step in any case) below folders of the shared
// folder, by their paths from it, sorted; none for a folder that is absent.
inline std::vector<std::string> SharedStepFiles(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(SharedDir() / folder, error), end; !error && it != end;
         it.increment(error)) {
      std::string extension = it->path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (it->is_regular_file() && (extension == ".stp" || extension == ".step"))
        files.push_back(fs::relative(it->path(), SharedDir()).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pellam_test
