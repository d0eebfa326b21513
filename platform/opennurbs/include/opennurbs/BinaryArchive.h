#pragma once
// Binary archives: typed values written to, or read from, a byte buffer or a
// file. The encoding is little-endian whatever the machine (docs/
// binary-archive.md). A failed read or write (past the end of the data, a
// value out of its range, a file error) makes the call return false and marks
// the archive failed: every later call fails too, and Failed() says so.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "opennurbs/Defines.h"
#include "opennurbs/Point.h"
#include "opennurbs/String.h"
#include "opennurbs/Uuid.h"

class ON_BinaryArchive {
 public:
  virtual ~ON_BinaryArchive() = default;
  ON_BinaryArchive(const ON_BinaryArchive&) = delete;
  ON_BinaryArchive& operator=(const ON_BinaryArchive&) = delete;

  ON::archive_mode Mode() const { return mode_; }
  bool ReadMode() const { return mode_ == ON::archive_mode::read; }
  bool WriteMode() const { return mode_ == ON::archive_mode::write; }
  // True once any call has failed.
  bool Failed() const { return failed_; }
  // Bytes written or read so far.
  std::uint64_t CurrentPosition() const { return position_; }

  bool WriteInt(int value);  // 32-bit signed
  bool ReadInt(int* value);
  bool WriteShort(unsigned short value);  // 16-bit unsigned
  bool ReadShort(unsigned short* value);
  bool WriteChar(unsigned char value);
  bool ReadChar(unsigned char* value);
  bool WriteBool(bool value);  // one byte, 0 or 1; any other byte fails the read
  bool ReadBool(bool* value);
  bool WriteFloat(float value);  // IEEE 754 binary32
  bool ReadFloat(float* value);
  bool WriteDouble(double value);  // IEEE 754 binary64
  bool ReadDouble(double* value);
  // count doubles, no count stored: the reader must know it.
  bool WriteDouble(std::size_t count, const double* values);
  bool ReadDouble(std::size_t count, double* values);
  // A 32-bit count of UTF-16 units, then the units. A reader refuses a
  // negative count and text that is not valid UTF-16, and takes memory only
  // for units actually read, so a false count costs nothing.
  bool WriteString(const ON_wString& text);
  bool ReadString(ON_wString& text);
  bool WriteUuid(const ON_UUID& uuid);  // 16 bytes
  bool ReadUuid(ON_UUID& uuid);
  bool WritePoint(const ON_3dPoint& point);  // three doubles
  bool ReadPoint(ON_3dPoint& point);
  bool WriteVector(const ON_3dVector& vector);  // three doubles
  bool ReadVector(ON_3dVector& vector);
  // One byte: major in the high four bits, minor in the low four; each must
  // be 0..15 (a write of a larger value fails).
  bool Write3dmChunkVersion(int major_version, int minor_version);
  bool Read3dmChunkVersion(int* major_version, int* minor_version);

 protected:
  explicit ON_BinaryArchive(ON::archive_mode mode) : mode_(mode) {}
  // Moves exactly size bytes; false when fewer could be moved.
  virtual bool Store(const void* bytes, std::size_t size) = 0;
  virtual bool Load(void* bytes, std::size_t size) = 0;

 private:
  bool WriteBytes(const void* bytes, std::size_t size);
  bool ReadBytes(void* bytes, std::size_t size);
  bool Fail();

  ON::archive_mode mode_;
  bool failed_ = false;
  std::uint64_t position_ = 0;
};

// Over bytes in memory. A writing archive appends to its own buffer; a
// reading one reads a copy of the bytes it was given.
class ON_BufferArchive : public ON_BinaryArchive {
 public:
  ON_BufferArchive();                                     // write mode, empty buffer
  ON_BufferArchive(const void* bytes, std::size_t size);  // read mode
  const std::vector<unsigned char>& Buffer() const { return buffer_; }

 protected:
  bool Store(const void* bytes, std::size_t size) override;
  bool Load(void* bytes, std::size_t size) override;

 private:
  std::vector<unsigned char> buffer_;
  std::size_t read_offset_ = 0;
};

// Over a file the caller opened in binary mode ("rb" to read, "wb" to write)
// and closes after the archive is done with it.
class ON_BinaryFile : public ON_BinaryArchive {
 public:
  ON_BinaryFile(ON::archive_mode mode, std::FILE* file);

 protected:
  bool Store(const void* bytes, std::size_t size) override;
  bool Load(void* bytes, std::size_t size) override;

 private:
  std::FILE* file_;
};
