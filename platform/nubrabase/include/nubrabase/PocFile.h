#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nbbase {

// The ".poc" point-cloud file (docs/poc-format.md): a header, then blocks of
// at most blockCapacity points, each with its box. Readers and writers hold
// one block at a time.
enum PocAttribute : std::uint32_t {
  kPocNormal = 1,
  kPocRgba = 2,
  kPocValue = 4,  // 8-bit layer number
  kPocIntensity = 8,
  kPocAllAttributes = 15,
};

struct PocHeader {
  std::int32_t cloudType = 0;     // 1 Scan2D, 2 Scan1D, otherwise General
  std::int32_t cloudVersion = 1;  // the cloud's own version, kept as written
  std::uint32_t attributes = 0;   // PocAttribute bits
  std::uint32_t blockCapacity = 4096;
  std::uint64_t pointCount = 0;
  std::uint64_t blockCount = 0;
  float box[2][3] = {{0, 0, 0}, {0, 0, 0}};  // all points; zeros when empty
};

// One block, structure of arrays; attribute arrays are empty when absent.
struct PocBlock {
  float box[2][3] = {{0, 0, 0}, {0, 0, 0}};
  std::vector<float> positions;    // 3 per point
  std::vector<float> normals;      // 3 per point
  std::vector<std::uint8_t> rgba;  // 4 per point
  std::vector<std::uint8_t> values;
  std::vector<std::uint16_t> intensities;
  std::size_t size() const { return positions.size() / 3; }
  void clear();
};

// One block as read into the caller's memory, its arrays in file order; an
// absent attribute's array is null. Intensities may lie off their alignment:
// use Intensity.
struct PocBlockView {
  float box[2][3] = {{0, 0, 0}, {0, 0, 0}};
  std::uint32_t count = 0;
  const float* positions = nullptr;  // 3 per point
  const float* normals = nullptr;    // 3 per point
  const std::uint8_t* rgba = nullptr;
  const std::uint8_t* values = nullptr;
  const std::uint8_t* intensities = nullptr;  // 2 bytes per point, little-endian
  std::uint16_t Intensity(std::size_t i) const;
};

inline constexpr std::uint32_t kPocFormatVersion = 1;
inline constexpr std::uint32_t kPocMaxBlockCapacity = 1u << 20;

class PocWriter {
 public:
  PocWriter() = default;
  ~PocWriter();  // an unfinished file is removed
  PocWriter(const PocWriter&) = delete;
  PocWriter& operator=(const PocWriter&) = delete;

  // Writes to path + ".tmp" and renames it over path in Finish.
  bool Open(const std::string& nativePath, std::int32_t cloudType, std::int32_t cloudVersion, std::uint32_t attributes,
            std::uint32_t blockCapacity, std::string* error);
  // Attribute pointers may be null only when the attribute is absent.
  bool Add(const float position[3], const float* normal, const std::uint8_t* rgba, std::uint8_t value,
           std::uint16_t intensity);
  bool Finish(std::string* error);

 private:
  bool FlushBlock();
  std::FILE* file_ = nullptr;
  std::string path_, temporary_;
  PocHeader header_;
  PocBlock block_;
  bool failed_ = false;
};

class PocReader {
 public:
  PocReader() = default;
  ~PocReader();
  PocReader(const PocReader&) = delete;
  PocReader& operator=(const PocReader&) = delete;

  // Reads and checks the header, and that the file is as long as it says.
  bool Open(const std::string& nativePath, std::string* error);
  // Takes over an open stream of known size (the fuzz target's memory file).
  bool OpenStream(std::FILE* stream, std::uint64_t size, std::string* error);
  const PocHeader& header() const { return header_; }
  // What tells one file from another at its path: a reader opened later on
  // the same path reads the same bytes only when the stamps are equal.
  struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
  };
  const FileStamp& stamp() const { return stamp_; }
  // The stamp of the file now at the path; false when there is none.
  static bool StampAt(const std::string& nativePath, FileStamp& stamp);

  // The next block into block: 1 read, 0 end of file, -1 damaged (error says
  // why). A damaged block is never handed out.
  int Next(PocBlock& block, std::string* error);
  // Byte offset and box of each block, read by skipping the payloads.
  struct BlockIndex {
    std::uint64_t offset = 0;
    std::uint32_t count = 0;
    float box[2][3] = {{0, 0, 0}, {0, 0, 0}};
  };
  bool ReadIndex(std::vector<BlockIndex>& index, std::string* error);
  // Reads the block at an index entry (from ReadIndex).
  bool ReadAt(const BlockIndex& entry, PocBlock& block, std::string* error);
  // The same into memory of at least entry.count * PocPointBytes(attributes)
  // bytes, which the view then points into: no array is made.
  bool ReadAt(const BlockIndex& entry, std::uint8_t* memory, PocBlockView& view, std::string* error);
  void Rewind();

 private:
  bool ReadHeader(std::string* error);
  bool SeekBlock(const BlockIndex& entry, std::string* error);
  // The next block's header, checked: its point count, box and checksum.
  bool ReadBlockHead(std::uint32_t& count, float box[2][3], std::uint32_t& checksum, std::string* error);
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::uint64_t size_ = 0;
  FileStamp stamp_;
  PocHeader header_;
  std::uint64_t nextBlock_ = 0;
  std::uint64_t pointsSeen_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Bytes of one point's payload for a set of attributes.
std::size_t PocPointBytes(std::uint32_t attributes);
inline constexpr std::size_t kPocHeaderBytes = 80;
inline constexpr std::size_t kPocBlockHeaderBytes = 36;

}  // namespace nbbase
