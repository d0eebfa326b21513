// libFuzzer target: the .nbprojx parser; what it accepts must format and parse again the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nubrabase/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nbbase::ProjectData project;
  if (!nbbase::ParseProject(text, project, nullptr)) return 0;
  const std::string once = nbbase::FormatProject(project);
  nbbase::ProjectData again;
  if (!nbbase::ParseProject(once, again, nullptr) || nbbase::FormatProject(again) != once) std::abort();
  return 0;
}
