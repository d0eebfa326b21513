// Encoding and decoding the document container.
#include "rhino_sdk/DocumentFile.h"

#include <cmath>
#include <cstring>

namespace rhino_host {

namespace {
// Every file starts with these 8 bytes, and decoding refuses anything else.
constexpr char kMagic[8] = {'H', 'O', 'S', 'T', 'D', 'O', 'C', '\n'};

// Integers are written little-endian on any machine, so 0x01020304 appends 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Reads little-endian values from a fixed buffer. After the first failure ok_ stays false, and
// each later read returns 0 or null without moving. Only the first message is kept, with the
// offset where it happened.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::string* error) : data_(data), size_(size), error_(error) {}
  bool Fail(const std::string& message) {
    if (ok_) *error_ = message + " at byte " + std::to_string(offset_);
    return ok_ = false;
  }
  // The test is written as size_ - offset_ >= n so that a huge n cannot overflow; offset_ never
  // passes size_.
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
  // The low word comes first, matching how EncodeDocumentFile writes the bits of a double.
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | static_cast<std::uint64_t>(U32()) << 32;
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

// 16 bytes in all: 4, 2 and 2 bytes little-endian, then the 8 bytes of Data4 as they are.
void PutUuid(std::vector<std::uint8_t>& out, const ON_UUID& id) {
  PutU32(out, id.Data1);
  PutU16(out, id.Data2);
  PutU16(out, id.Data3);
  out.insert(out.end(), id.Data4, id.Data4 + 8);
}
ON_UUID GetUuid(Reader& in) {
  ON_UUID id;
  id.Data1 = in.U32();
  id.Data2 = in.U16();
  id.Data3 = in.U16();
  // A short read leaves Data4 untouched and the reader failed, so callers must check ok().
  if (const std::uint8_t* d4 = in.Bytes(8)) std::memcpy(id.Data4, d4, 8);
  return id;
}
}  // namespace

std::uint32_t DocumentFileCrc32(const std::uint8_t* data, std::size_t size) {
  // Bitwise CRC-32: the register starts as all ones and the result is inverted. The mask (0u -
  // (crc & 1u)) is all ones when the low bit is set and zero otherwise, so the constant is XORed
  // in without a branch.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<std::uint8_t> EncodeDocumentFile(const DocumentFile& file) {
  // Layout: magic, version and unit system. Version 2 then adds the view table. Every version ends
  // with the chunk table and a checksum of all bytes before it.
  std::vector<std::uint8_t> out(kMagic, kMagic + 8);
  PutU32(out, file.version);
  PutU32(out, static_cast<std::uint32_t>(file.unit_system));
  if (file.version >= 2) {
    PutU32(out, static_cast<std::uint32_t>(file.views.size()));
    // Written as it is; kNoActiveView marks that no view is active.
    PutU32(out, file.active_view);
    for (const DocumentView& view : file.views) {
      PutUuid(out, view.id);
      PutU32(out, view.kind);
      PutU32(out, static_cast<std::uint32_t>(view.name.size()));
      out.insert(out.end(), view.name.begin(), view.name.end());
      PutU32(out, static_cast<std::uint32_t>(view.viewport.size()));
      out.insert(out.end(), view.viewport.begin(), view.viewport.end());
      // Each of the nine doubles is written as its raw bits, low half first, giving 72 bytes per
      // view.
      for (double v : view.construction_plane) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        PutU32(out, static_cast<std::uint32_t>(bits));
        PutU32(out, static_cast<std::uint32_t>(bits >> 32));
      }
    }
  }
  PutU32(out, static_cast<std::uint32_t>(file.chunks.size()));
  for (const DocumentChunk& chunk : file.chunks) {
    PutUuid(out, chunk.plug_in_id);
    PutU32(out, static_cast<std::uint32_t>(chunk.bytes.size()));
    out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  // The checksum covers every byte before it, the magic included.
  PutU32(out, DocumentFileCrc32(out.data(), out.size()));
  return out;
}

namespace {
// The first characters of a UTF-8 name, for a message: cut before a
// character, never inside one.
std::string NameStart(const std::string& name) {
  constexpr std::size_t kShown = 40;
  if (name.size() <= kShown) return name;
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end) + "...";
}
}  // namespace

// Checks in advance the rules DecodeDocumentFile applies when reading, plus the encoded size, and
// stores the first broken rule in error.
bool CheckDocumentFile(const DocumentFile& file, std::string* error) {
  auto fail = [&](const std::string& what) { return *error = what, false; };
  if (file.version != 1 && file.version != 2) return fail("unknown format version " + std::to_string(file.version));
  if (file.unit_system < 0 || file.unit_system > 25) return fail("unit system out of range");
  if (file.version >= 2) {
    if (file.views.size() > kMaxDocumentViews)
      return fail(std::to_string(file.views.size()) + " views, more than " + std::to_string(kMaxDocumentViews));
    // Example: with 3 views, an active_view of 3 fails and 2 passes. kNoActiveView passes with any
    // number of views.
    if (file.active_view >= file.views.size() && file.active_view != DocumentFile::kNoActiveView)
      return fail("active view out of range");
    for (std::size_t i = 0; i < file.views.size(); ++i) {
      const DocumentView& view = file.views[i];
      const std::string which = "view " + std::to_string(i) + " (" + NameStart(view.name) + ")";
      if (view.kind > 1) return fail(which + ": unknown view kind");
      if (view.name.size() > kMaxViewNameBytes)
        return fail(which + ": its name is " + std::to_string(view.name.size()) + " bytes in UTF-8, more than " +
                    std::to_string(kMaxViewNameBytes));
      if (view.viewport.size() > kMaxViewportBytes)
        return fail(which + ": its viewport is " + std::to_string(view.viewport.size()) + " bytes, more than " +
                    std::to_string(kMaxViewportBytes));
      for (double v : view.construction_plane)
        if (!std::isfinite(v)) return fail(which + ": construction plane not finite");
      // Each view is compared with every earlier one. The count was already limited to
      // kMaxDocumentViews above.
      for (std::size_t j = 0; j < i; ++j)
        if (file.views[j].id == view.id) return fail(which + ": two views of one id");
    }
  }
  if (file.chunks.size() > kMaxDocumentChunks)
    return fail(std::to_string(file.chunks.size()) + " chunks, more than " + std::to_string(kMaxDocumentChunks));
  // Adds up the same fields EncodeDocumentFile writes, so the size test matches the bytes that
  // would be written.
  std::size_t bytes = 8 + 4 + 4 + 4 + 4;  // magic, version, units, chunk count, checksum
  if (file.version >= 2) {
    bytes += 8;  // view count, active view
    // Per view: a 16-byte id, kind, name length, name, viewport length, viewport, and 72 bytes of
    // plane.
    for (const DocumentView& view : file.views) bytes += 16 + 4 + 4 + view.name.size() + 4 + view.viewport.size() + 72;
  }
  for (std::size_t i = 0; i < file.chunks.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (file.chunks[j].plug_in_id == file.chunks[i].plug_in_id) return fail("two chunks of one plug-in");
    bytes += 16 + 4 + file.chunks[i].bytes.size();
  }
  if (bytes > kMaxDocumentFileBytes)
    return fail("the file would be " + std::to_string(bytes) + " bytes, more than the " +
                std::to_string(kMaxDocumentFileBytes) + " a reader reads");
  return true;
}

std::optional<DocumentFile> DecodeDocumentFile(const std::uint8_t* data, std::size_t size, std::string* error) {
  Reader in(data, size, error);
  const std::uint8_t* magic = in.Bytes(8);
  // A buffer shorter than 8 bytes gives null here. The message stays "file ends early", because
  // Fail keeps only its first message.
  if (magic == nullptr || std::memcmp(magic, kMagic, 8) != 0) return in.Fail("not a host document"), std::nullopt;
  DocumentFile file;
  file.version = in.U32();
  // The in.ok() guard means a truncated file reports "file ends early" rather than a wrong value
  // taken from 0.
  if (in.ok() && file.version != 1 && file.version != 2) return in.Fail("unknown format version"), std::nullopt;
  std::uint32_t units = in.U32();
  if (in.ok() && units > 25) return in.Fail("unit system out of range"), std::nullopt;
  file.unit_system = static_cast<int>(units);
  if (file.version >= 2) {
    const std::uint32_t views = in.U32();
    if (in.ok() && views > kMaxDocumentViews) return in.Fail("too many views"), std::nullopt;
    file.active_view = in.U32();
    // Checked against the declared view count before any view is read.
    if (in.ok() && file.active_view >= views && file.active_view != DocumentFile::kNoActiveView)
      return in.Fail("active view out of range"), std::nullopt;
    // The loop also stops on a failed read; that failure is returned at the checksum step.
    for (std::uint32_t i = 0; i < views && in.ok(); ++i) {
      DocumentView view;
      view.id = GetUuid(in);
      view.kind = in.U32();
      if (in.ok() && view.kind > 1) return in.Fail("unknown view kind"), std::nullopt;
      const std::uint32_t name = in.U32();
      if (in.ok() && name > kMaxViewNameBytes) return in.Fail("view name too long"), std::nullopt;
      // The name length is limited before Bytes, and Bytes fails when fewer bytes than that are
      // left.
      if (const std::uint8_t* bytes = in.Bytes(name)) view.name.assign(bytes, bytes + name);
      const std::uint32_t viewport = in.U32();
      if (in.ok() && viewport > kMaxViewportBytes) return in.Fail("viewport too long"), std::nullopt;
      if (const std::uint8_t* bytes = in.Bytes(viewport)) view.viewport.assign(bytes, bytes + viewport);
      for (double& v : view.construction_plane) {
        const std::uint64_t bits = in.U64();
        std::memcpy(&v, &bits, 8);
        if (in.ok() && !std::isfinite(v)) return in.Fail("construction plane not finite"), std::nullopt;
      }
      // A view cut short by the end of the data is not added.
      if (!in.ok()) break;
      for (const DocumentView& other : file.views)
        if (other.id == view.id) return in.Fail("two views of one id"), std::nullopt;
      file.views.push_back(std::move(view));
    }
  }
  std::uint32_t count = in.U32();
  if (in.ok() && count > kMaxDocumentChunks) return in.Fail("too many chunks"), std::nullopt;
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    DocumentChunk chunk;
    chunk.plug_in_id = GetUuid(in);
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
  // The checksum starts here, and the CRC covers every byte before it.
  std::size_t checked = in.offset();
  std::uint32_t crc = in.U32();
  // Any earlier failure ends here, with its message already set.
  if (!in.ok()) return std::nullopt;
  if (crc != DocumentFileCrc32(data, checked)) return in.Fail("checksum mismatch"), std::nullopt;
  // Bytes after a valid checksum are refused.
  if (in.remaining() != 0) return in.Fail("bytes after the checksum"), std::nullopt;
  return file;
}

}  // namespace rhino_host
