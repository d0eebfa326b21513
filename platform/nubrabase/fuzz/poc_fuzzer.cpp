// libFuzzer target: the .poc reader on arbitrary bytes (header, index, blocks).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nubrabase/PocFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  {
    nbbase::PocReader reader;
    std::string error;
    if (reader.OpenStream(stream, size, &error)) {
      std::vector<nbbase::PocReader::BlockIndex> index;
      if (reader.ReadIndex(index, &error) && !index.empty()) {
        nbbase::PocBlock block;
        reader.ReadAt(index.back(), block, &error);
      }
      reader.Rewind();
      nbbase::PocBlock block;
      while (reader.Next(block, &error) == 1) {
      }
    }
  }
  std::fclose(stream);
  return 0;
}
