// libFuzzer target: the .poc reader on arbitrary bytes (header, index, blocks). The header's and
// each block's checksums are set right first, so that mutations reach the checks behind them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nubrabase/Checksum.h"
#include "nubrabase/PocFile.h"

namespace {

void PutChecksum(std::vector<std::uint8_t>& file, std::size_t at, std::size_t from, std::size_t size) {
  const std::uint32_t sum = nbbase::Checksum32(file.data() + from, size);
  std::memcpy(file.data() + at, &sum, 4);
}

// Walks the blocks as the reader does: each block's payload, then its header.
void SetChecksums(std::vector<std::uint8_t>& file) {
  if (file.size() < nbbase::kPocHeaderBytes) return;
  PutChecksum(file, 76, 0, 76);
  std::uint32_t attributes;
  std::memcpy(&attributes, file.data() + 24, 4);
  const std::size_t point_bytes = nbbase::PocPointBytes(attributes);
  std::size_t pos = nbbase::kPocHeaderBytes;
  while (file.size() - pos >= nbbase::kPocBlockHeaderBytes) {
    std::uint32_t count;
    std::memcpy(&count, file.data() + pos, 4);
    const std::size_t payload = pos + nbbase::kPocBlockHeaderBytes;
    const std::size_t bytes = std::size_t{count} * point_bytes;
    if (bytes > file.size() - payload) return;
    PutChecksum(file, pos + 28, payload, bytes);
    PutChecksum(file, pos + 32, pos, 32);
    pos = payload + bytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  SetChecksums(file);
  std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
  if (stream == nullptr) return 0;
  {
    nbbase::PocReader reader;
    std::string error;
    if (reader.OpenStream(stream, size, &error)) {
      std::vector<nbbase::PocReader::BlockIndex> index;
      if (reader.ReadIndex(index, &error) && !index.empty()) {
        nbbase::PocBlock block;
        reader.ReadAt(index.back(), block, &error);
        std::vector<std::uint8_t> memory(index.front().count * nbbase::PocPointBytes(reader.header().attributes));
        nbbase::PocBlockView view;
        reader.ReadAt(index.front(), memory.data(), view, &error);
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
