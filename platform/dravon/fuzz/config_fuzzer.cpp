// libFuzzer target: any bytes as a configuration file. Every look-up either
// finds a value or fails with a result code; nothing crashes, hangs or leaks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dravon/dravon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/dravon-config-fuzz-" + std::to_string(::getpid()) + ".ini";
  static const bool quiet = (dv_SetFuncShowMessageString([](int, int, const char*) {}), true);
  (void)quiet;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  dv_SetConfigFile(path.c_str());  // forgets what the last input left
  for (const char* section : {"STEP2GAV", "GAV2STEP", "", "a"}) {
    for (const char* key : {"DebugLevel", "MaxAllowableFileTol", "SchemaFilesPath", "b"}) {
      std::string text;
      long number = 0;
      double real = 0;
      dv_RecordConfigOption(nullptr, section, key, &text);
      dv_RecordConfigOptionLong(nullptr, section, key, &number);
      dv_RecordConfigOptionDouble(nullptr, section, key, &real);
    }
    std::vector<dv_ConfigEntry> entries;
    dv_ConfigSectionEntries(nullptr, section, &entries);
  }
  std::remove(path.c_str());
  return 0;
}
