// libFuzzer target: any bytes as both seam rule files. Reading them gives
// names (one a line) or the built-in lists; nothing crashes or hangs. The
// files live in a folder of the run's own, removed at its end, and the
// reader's messages go nowhere: a warning per input would bury the findings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "reader/STEP2VOD.h"

namespace {

// Plain characters: the folder is removed at exit, when string objects may
// already be gone.
char folder_path[4096];

// The run's folder, ending in "/".
const char* Folder() {
  static const bool made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "seam-rule-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr ||
        std::snprintf(folder_path, sizeof folder_path, "%s/", pattern.c_str()) >= static_cast<int>(sizeof folder_path))
      std::abort();
    std::atexit([] { std::filesystem::remove_all(folder_path); });
    return true;
  }();
  (void)made;
  return folder_path;
}

bool WriteRuleFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen((std::string(Folder()) + name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    dv_SetFuncShowMessageString([](int, int, const char*) {});
    TextLogHandle = std::fopen("/dev/null", "w");
    return true;
  }();
  (void)quiet;
  // The first half for one list, the rest for the other.
  if (!WriteRuleFile("NoSeamImprintCAD.txt", data, size / 2) ||
      !WriteRuleFile("ForceSeamImprintCAD.txt", data + size / 2, size - size / 2))
    return 0;
  std::vector<std::string> no_seam;
  std::vector<std::string> force_seam;
  LoadNoSeamImprintCAD(&no_seam, Folder());
  LoadForceSeamImprintCAD(&force_seam, Folder());
  return 0;
}
