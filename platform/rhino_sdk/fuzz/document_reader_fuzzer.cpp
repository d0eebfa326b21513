// Hostile bytes through the host document reader; whatever it accepts must
// encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "rhino_sdk/DocumentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto file = rhino_host::DecodeDocumentFile(data, size, &error);
  if (file) {
    auto again = rhino_host::EncodeDocumentFile(*file);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
