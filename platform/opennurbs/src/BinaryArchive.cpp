/*
 * Turns values into a fixed little-endian byte form and back, over a byte sink or source that each
 * archive kind supplies through Store and Load: an in-memory buffer or a C stdio file. Every typed
 * Write and Read goes through WriteBytes or ReadBytes, which check the mode and a sticky failed
 * flag and advance the position only on success. Once any step fails, whether from a short sink,
 * bad data or a null output, every later call fails too, so a caller can chain calls and check
 * once at the end. Text is stored as a count of UTF-16 units followed by the units.
 */
#include "opennurbs/BinaryArchive.h"

#include <bit>
#include <cstring>

namespace {

// Values are stored little-endian whatever the machine.
template <typename Unsigned>
void ToBytes(Unsigned value, unsigned char* bytes) {
  // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

template <typename Unsigned>
Unsigned FromBytes(const unsigned char* bytes) {
  Unsigned value = 0;
  // Each byte is cast before the shift so the shift happens in Unsigned's width; shifting a
  // promoted int by 56 for a 64-bit value would overflow.
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) value |= static_cast<Unsigned>(bytes[i]) << (8 * i);
  return value;
}

// UTF-16 units per ReadString block, which is 8192 bytes per read.
constexpr std::size_t kStringUnitsPerRead = 4096;

}  // namespace

// Marks the archive failed for good and returns false, so callers can write "return Fail();".
bool ON_BinaryArchive::Fail() {
  failed_ = true;
  return false;
}

// A zero-size write succeeds without touching the sink, but only while the archive is not failed
// and is in write mode.
bool ON_BinaryArchive::WriteBytes(const void* bytes, std::size_t size) {
  if (failed_ || !WriteMode()) return Fail();
  if (size == 0) return true;
  if (!Store(bytes, size)) return Fail();
  position_ += size;
  return true;
}

bool ON_BinaryArchive::ReadBytes(void* bytes, std::size_t size) {
  if (failed_ || !ReadMode()) return Fail();
  if (size == 0) return true;
  if (!Load(bytes, size)) return Fail();
  position_ += size;
  return true;
}

// Stored as the 32-bit two's-complement pattern, so -1 becomes FF FF FF FF.
bool ON_BinaryArchive::WriteInt(int value) {
  unsigned char b[4];
  ToBytes(static_cast<std::uint32_t>(value), b);
  return WriteBytes(b, 4);
}

bool ON_BinaryArchive::ReadInt(int* value) {
  unsigned char b[4];
  if (value == nullptr || !ReadBytes(b, 4)) return Fail();
  *value = static_cast<int>(FromBytes<std::uint32_t>(b));
  return true;
}

bool ON_BinaryArchive::WriteShort(unsigned short value) {
  unsigned char b[2];
  ToBytes(static_cast<std::uint16_t>(value), b);
  return WriteBytes(b, 2);
}

bool ON_BinaryArchive::ReadShort(unsigned short* value) {
  unsigned char b[2];
  if (value == nullptr || !ReadBytes(b, 2)) return Fail();
  *value = FromBytes<std::uint16_t>(b);
  return true;
}

bool ON_BinaryArchive::WriteChar(unsigned char value) { return WriteBytes(&value, 1); }

bool ON_BinaryArchive::ReadChar(unsigned char* value) {
  if (value == nullptr) return Fail();
  return ReadBytes(value, 1);
}

bool ON_BinaryArchive::WriteBool(bool value) { return WriteChar(value ? 1 : 0); }

// Only the bytes 0 and 1 are accepted; any other byte fails the archive.
bool ON_BinaryArchive::ReadBool(bool* value) {
  unsigned char c = 0;
  if (value == nullptr || !ReadChar(&c) || c > 1) return Fail();
  *value = c == 1;
  return true;
}

// The raw bit pattern is stored, so -0, infinities and NaN payloads round-trip exactly.
bool ON_BinaryArchive::WriteFloat(float value) {
  unsigned char b[4];
  ToBytes(std::bit_cast<std::uint32_t>(value), b);
  return WriteBytes(b, 4);
}

bool ON_BinaryArchive::ReadFloat(float* value) {
  unsigned char b[4];
  if (value == nullptr || !ReadBytes(b, 4)) return Fail();
  *value = std::bit_cast<float>(FromBytes<std::uint32_t>(b));
  return true;
}

bool ON_BinaryArchive::WriteDouble(double value) {
  unsigned char b[8];
  ToBytes(std::bit_cast<std::uint64_t>(value), b);
  return WriteBytes(b, 8);
}

bool ON_BinaryArchive::ReadDouble(double* value) {
  unsigned char b[8];
  if (value == nullptr || !ReadBytes(b, 8)) return Fail();
  *value = std::bit_cast<double>(FromBytes<std::uint64_t>(b));
  return true;
}

// Stops at the first failing value, with earlier values already written; with count 0 it still
// reports an earlier failure.
bool ON_BinaryArchive::WriteDouble(std::size_t count, const double* values) {
  if (count > 0 && values == nullptr) return Fail();
  for (std::size_t i = 0; i < count; ++i)
    if (!WriteDouble(values[i])) return false;
  return !failed_;
}

bool ON_BinaryArchive::ReadDouble(std::size_t count, double* values) {
  if (count > 0 && values == nullptr) return Fail();
  for (std::size_t i = 0; i < count; ++i)
    if (!ReadDouble(&values[i])) return false;
  return !failed_;
}

// The whole text is converted before anything is written, so an unencodable code point writes
// nothing. For example, U+1F600 gives 0xF600 after subtracting 0x10000, which splits into D83D and
// DE00.
bool ON_BinaryArchive::WriteString(const ON_wString& text) {
  std::vector<std::uint16_t> units;
  for (const wchar_t wc : text.Text()) {
    const auto c = static_cast<char32_t>(wc);
    // A lone surrogate or a value past U+10FFFF has no UTF-16 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Fail();
    if (c >= 0x10000) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(c));
    }
  }
  // The count must fit a non-negative int, because ReadString rejects a negative count.
  if (units.size() > 0x7FFFFFFF) return Fail();
  if (!WriteInt(static_cast<int>(units.size()))) return false;
  for (const std::uint16_t u : units)
    if (!WriteShort(u)) return false;
  return true;
}

// The text is assigned only after the whole string decodes, so it stays unchanged on any failure.
bool ON_BinaryArchive::ReadString(ON_wString& text) {
  int count = 0;
  if (!ReadInt(&count) || count < 0) return Fail();
  std::wstring out;
  std::vector<unsigned char> bytes;
  char32_t high = 0;  // a high surrogate waiting for its low half
  for (std::size_t left = static_cast<std::size_t>(count); left > 0;) {
    // Memory follows the data actually read, not the stored count.
    const std::size_t n = left < kStringUnitsPerRead ? left : kStringUnitsPerRead;
    bytes.resize(2 * n);
    if (!ReadBytes(bytes.data(), bytes.size())) return false;
    left -= n;
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t u = FromBytes<std::uint16_t>(&bytes[2 * i]);
      // A high surrogate must be followed directly by a low one. D83D then DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200, which is 0x1F600.
      if (high != 0) {
        if (u < 0xDC00 || u > 0xDFFF) return Fail();
        out.push_back(static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00)));
        high = 0;
      } else if (u >= 0xD800 && u <= 0xDBFF) {
        high = u;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return Fail();
      } else {
        out.push_back(static_cast<wchar_t>(u));
      }
    }
  }
  // A string may not end with an unpaired high surrogate.
  if (high != 0) return Fail();
  text = ON_wString(out);
  return true;
}

// The layout is Data1 in 4 bytes, then Data2 and Data3 in 2 bytes each, all little-endian, then
// Data4's 8 bytes as they are, 16 bytes in all.
bool ON_BinaryArchive::WriteUuid(const ON_UUID& uuid) {
  unsigned char b[16];
  ToBytes(uuid.Data1, b);
  ToBytes(uuid.Data2, b + 4);
  ToBytes(uuid.Data3, b + 6);
  std::memcpy(b + 8, uuid.Data4, 8);
  return WriteBytes(b, 16);
}

bool ON_BinaryArchive::ReadUuid(ON_UUID& uuid) {
  unsigned char b[16];
  if (!ReadBytes(b, 16)) return false;
  uuid.Data1 = FromBytes<std::uint32_t>(b);
  uuid.Data2 = FromBytes<std::uint16_t>(b + 4);
  uuid.Data3 = FromBytes<std::uint16_t>(b + 6);
  std::memcpy(uuid.Data4, b + 8, 8);
  return true;
}

bool ON_BinaryArchive::WritePoint(const ON_3dPoint& point) {
  const double xyz[3] = {point.x, point.y, point.z};
  return WriteDouble(3, xyz);
}

bool ON_BinaryArchive::ReadPoint(ON_3dPoint& point) {
  double xyz[3];
  if (!ReadDouble(3, xyz)) return false;
  point = ON_3dPoint(xyz);
  return true;
}

bool ON_BinaryArchive::WriteVector(const ON_3dVector& vector) {
  const double xyz[3] = {vector.x, vector.y, vector.z};
  return WriteDouble(3, xyz);
}

bool ON_BinaryArchive::ReadVector(ON_3dVector& vector) {
  double xyz[3];
  if (!ReadDouble(3, xyz)) return false;
  vector = ON_3dVector(xyz);
  return true;
}

// Both numbers are packed into one byte, major in the high nibble and minor in the low one, so
// version 1.0 is 0x10; each must be 0 to 15.
bool ON_BinaryArchive::Write3dmChunkVersion(int major_version, int minor_version) {
  if (major_version < 0 || major_version > 15 || minor_version < 0 || minor_version > 15) return Fail();
  return WriteChar(static_cast<unsigned char>(major_version << 4 | minor_version));
}

bool ON_BinaryArchive::Read3dmChunkVersion(int* major_version, int* minor_version) {
  unsigned char c = 0;
  if (major_version == nullptr || minor_version == nullptr || !ReadChar(&c)) return Fail();
  *major_version = c >> 4;
  *minor_version = c & 0x0F;
  return true;
}

ON_BufferArchive::ON_BufferArchive() : ON_BinaryArchive(ON::archive_mode::write) {}

// Reads from its own copy of the bytes; with null or no bytes the buffer is empty and every
// non-empty read fails.
ON_BufferArchive::ON_BufferArchive(const void* bytes, std::size_t size) : ON_BinaryArchive(ON::archive_mode::read) {
  if (size > 0 && bytes != nullptr) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    buffer_.assign(p, p + size);
  }
}

bool ON_BufferArchive::Store(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  buffer_.insert(buffer_.end(), p, p + size);
  return true;
}

bool ON_BufferArchive::Load(void* bytes, std::size_t size) {
  // Compared against the bytes remaining, so a huge size cannot wrap a sum; on failure nothing is
  // copied and the offset stays put.
  if (size > buffer_.size() - read_offset_) return false;
  std::memcpy(bytes, buffer_.data() + read_offset_, size);
  read_offset_ += size;
  return true;
}

ON_BinaryFile::ON_BinaryFile(ON::archive_mode mode, std::FILE* file) : ON_BinaryArchive(mode), file_(file) {}

// A short write or read counts as failure, and a null file fails every call.
bool ON_BinaryFile::Store(const void* bytes, std::size_t size) {
  return file_ != nullptr && std::fwrite(bytes, 1, size, file_) == size;
}

bool ON_BinaryFile::Load(void* bytes, std::size_t size) {
  return file_ != nullptr && std::fread(bytes, 1, size, file_) == size;
}
