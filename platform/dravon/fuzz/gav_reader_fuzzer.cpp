// libFuzzer target: any byte string handed to the GAV decoder either fails cleanly or gives a
// model that encodes again, and a read that leaves the uv curves out gives the same verdict.
// The file header's and each chunk's checksum are set right first, so that mutations reach the
// decoder behind them.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gav_codec.hpp"
#include "gav_io.hpp"

namespace {

std::uint32_t Crc(const unsigned char* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, size));
}

// Walks the chunks as the reader does and writes each one's checksum; stops
// where a length runs past the end.
void SetChecksums(std::vector<unsigned char>& file) {
  using namespace dravon::gav;
  if (file.size() < kFileHeaderSize) return;
  const std::uint32_t header_crc = Crc(file.data(), 12);
  std::memcpy(file.data() + 12, &header_crc, 4);
  std::size_t pos = kFileHeaderSize;
  while (file.size() - pos >= kChunkHeaderSize + kChunkTrailerSize) {
    std::uint64_t length;
    std::memcpy(&length, file.data() + pos + 8, 8);
    if (length > file.size() - pos - kChunkHeaderSize - kChunkTrailerSize) return;
    const std::size_t end = pos + kChunkHeaderSize + static_cast<std::size_t>(length);
    const std::uint32_t crc = Crc(file.data() + pos, end - pos);
    std::memcpy(file.data() + end, &crc, 4);
    pos = end + kChunkTrailerSize;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> file(data, data + size);
  SetChecksums(file);
  dravon::Model& model = dravon::TheModel();
  model.Clear();
  dravon::gav::HeaderValues header;
  std::string error;
  std::string error_without_uv;
  const bool read_without_uv =
      dravon::gav::DecodeModel(file.data(), file.size(), model, header, error_without_uv, false);
  model.Clear();
  const bool read = dravon::gav::DecodeModel(file.data(), file.size(), model, header, error);
  if (read != read_without_uv || error != error_without_uv) __builtin_trap();
  if (read) {
    struct Discard : dravon::gav::ByteSink {
      bool Write(const char*, std::size_t size) override { return (position += size), true; }
      bool Patch(std::uint64_t, const char*, std::size_t) override { return true; }
    } sink;
    dravon::gav::EncodeModel(model, header, sink);
  }
  model.Clear();
  return 0;
}
