// libFuzzer target: any bytes as both seam rule files beside the program.
// Reading them gives names (one a line) or the built-in lists; nothing
// crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "reader/STEP2VOD.h"

namespace {

bool WriteRuleFile(const char* name, const std::uint8_t* data, std::size_t size) {
  static const std::string folder = GetSeamRuleFilePath("");
  std::FILE* file = std::fopen((folder + name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (dv_SetFuncShowMessageString([](int, int, const char*) {}), true);
  (void)quiet;
  // The first half for one list, the rest for the other.
  if (!WriteRuleFile("NoSeamImprintCAD.txt", data, size / 2) ||
      !WriteRuleFile("ForceSeamImprintCAD.txt", data + size / 2, size - size / 2))
    return 0;
  std::vector<std::string> no_seam;
  std::vector<std::string> force_seam;
  LoadNoSeamImprintCAD(&no_seam);
  LoadForceSeamImprintCAD(&force_seam);
  return 0;
}
