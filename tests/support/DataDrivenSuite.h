#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <map>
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

// The shared STEP files in which STEP2gav finds nothing it reads, by path
// from the shared folder, with what they hold instead: it fails each (exit 30)
// rather than write an empty file. A sweep skips these alone; any other exit
// 30 is a failure, and a listed file that reads is one too (off the list).
inline const char* NothingReadableIn(const std::string& shared_path) {
  static const std::map<std::string, const char*> kFiles = {
      {"corpus/brlcad/ap242_pmi.stp",
       "its one shape is CSG (csg_shape_representation #30: a boolean_result of a rectangular_pyramid and an "
       "ellipsoid), which the reader does not translate: nothing to read, and the datums and PMI on it go with it"},
  };
  const auto found = kFiles.find(shared_path);
  return found != kFiles.end() ? found->second : nullptr;
}

}  // namespace pellam_test
