// Encoding and decoding the document container.
#include "rhino_sdk/DocumentFile.h"

#include <cstring>

namespace rhino_host {

namespace {
constexpr char kMagic[8] = {'H', 'O', 'S', 'T', 'D', 'O', 'C', '\n'};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::string* error) : data_(data), size_(size), error_(error) {}
  bool Fail(const std::string& message) {
    if (ok_) *error_ = message + " at byte " + std::to_string(offset_);
    return ok_ = false;
  }
  bool Need(std::size_t n) { return ok_ && (size_ - offset_ >= n || Fail("file ends early")); }
  std::uint32_t U32() {
    if (!Need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[offset_ + i]) << (8 * i);
    offset_ += 4;
    return v;
  }
  std::uint16_t U16() {
    if (!Need(2)) return 0;
    auto v = static_cast<std::uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
    offset_ += 2;
    return v;
  }
  const std::uint8_t* Bytes(std::size_t n) {
    if (!Need(n)) return nullptr;
    const std::uint8_t* at = data_ + offset_;
    offset_ += n;
    return at;
  }
  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return size_ - offset_; }
  bool ok() const { return ok_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::string* error_;
  std::size_t offset_ = 0;
  bool ok_ = true;
};
}  // namespace

std::uint32_t DocumentFileCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<std::uint8_t> EncodeDocumentFile(const DocumentFile& file) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 8);
  PutU32(out, kDocumentFileVersion);
  PutU32(out, static_cast<std::uint32_t>(file.unit_system));
  PutU32(out, static_cast<std::uint32_t>(file.chunks.size()));
  for (const DocumentChunk& chunk : file.chunks) {
    PutU32(out, chunk.plug_in_id.Data1);
    PutU16(out, chunk.plug_in_id.Data2);
    PutU16(out, chunk.plug_in_id.Data3);
    out.insert(out.end(), chunk.plug_in_id.Data4, chunk.plug_in_id.Data4 + 8);
    PutU32(out, static_cast<std::uint32_t>(chunk.bytes.size()));
    out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  PutU32(out, DocumentFileCrc32(out.data(), out.size()));
  return out;
}

std::optional<DocumentFile> DecodeDocumentFile(const std::uint8_t* data, std::size_t size, std::string* error) {
  Reader in(data, size, error);
  const std::uint8_t* magic = in.Bytes(8);
  if (magic == nullptr || std::memcmp(magic, kMagic, 8) != 0) return in.Fail("not a host document"), std::nullopt;
  if (in.U32() != kDocumentFileVersion && in.ok()) return in.Fail("unknown format version"), std::nullopt;
  DocumentFile file;
  std::uint32_t units = in.U32();
  if (in.ok() && units > 25) return in.Fail("unit system out of range"), std::nullopt;
  file.unit_system = static_cast<int>(units);
  std::uint32_t count = in.U32();
  if (in.ok() && count > kMaxDocumentChunks) return in.Fail("too many chunks"), std::nullopt;
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    DocumentChunk chunk;
    chunk.plug_in_id.Data1 = in.U32();
    chunk.plug_in_id.Data2 = in.U16();
    chunk.plug_in_id.Data3 = in.U16();
    if (const std::uint8_t* d4 = in.Bytes(8)) std::memcpy(chunk.plug_in_id.Data4, d4, 8);
    std::uint32_t length = in.U32();
    // The length is checked against what is left before anything is allocated.
    if (in.ok() && length > in.remaining()) return in.Fail("chunk longer than the file"), std::nullopt;
    const std::uint8_t* bytes = in.Bytes(length);
    if (!in.ok()) break;
    for (const DocumentChunk& other : file.chunks)
      if (other.plug_in_id == chunk.plug_in_id) return in.Fail("two chunks of one plug-in"), std::nullopt;
    chunk.bytes.assign(bytes, bytes + length);
    file.chunks.push_back(std::move(chunk));
  }
  std::size_t checked = in.offset();
  std::uint32_t crc = in.U32();
  if (!in.ok()) return std::nullopt;
  if (crc != DocumentFileCrc32(data, checked)) return in.Fail("checksum mismatch"), std::nullopt;
  if (in.remaining() != 0) return in.Fail("bytes after the checksum"), std::nullopt;
  return file;
}

}  // namespace rhino_host
