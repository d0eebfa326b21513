// ".poc" point-cloud files: header, then fixed-capacity blocks with boxes and checksums.
#include "nubrabase/PocFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "RegularFile.h"
#include "nubrabase/Checksum.h"

// Put and Get copy a value's bytes unchanged, so the on-disk byte order is the host's; this
// assertion stops the build on any host that is not little-endian.
static_assert(std::endian::native == std::endian::little, "the .poc codec copies little-endian values as they are");

namespace nbbase {
namespace {

// Eight-byte signature that EncodeHeader writes first and ReadHeader compares byte for byte before
// anything else is trusted.
constexpr char kMagic[8] = {'N', 'B', 'P', 'O', 'C', '\r', '\n', '\x1a'};

// Put and Get copy sizeof(T) bytes with memcpy, so the address in the byte buffer needs no
// alignment; Get is the exact inverse of Put.
template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Get(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Stores the reason only when the caller passed a string, and always returns false so callers can
// write return Fail(...); Next turns it into -1 with the comma operator.
bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Header layout: magic at 0, format version at 8, header size at 12, cloud type at 16, cloud
// version at 20, attributes at 24, capacity at 28, point count at 32, block count at 40, box at 48
// (three minimums, then three maximums). Bytes 72 to 75 stay zero from the memset, and a checksum
// of bytes 0 to 75 goes at 76.
void EncodeHeader(const PocHeader& h, std::uint8_t out[kPocHeaderBytes]) {
  std::memset(out, 0, kPocHeaderBytes);
  std::memcpy(out, kMagic, 8);
  Put<std::uint32_t>(out + 8, kPocFormatVersion);
  Put<std::uint32_t>(out + 12, kPocHeaderBytes);
  Put<std::int32_t>(out + 16, h.cloudType);
  Put<std::int32_t>(out + 20, h.cloudVersion);
  Put<std::uint32_t>(out + 24, h.attributes);
  Put<std::uint32_t>(out + 28, h.blockCapacity);
  Put<std::uint64_t>(out + 32, h.pointCount);
  Put<std::uint64_t>(out + 40, h.blockCount);
  std::memcpy(out + 48, h.box, 24);
  Put<std::uint32_t>(out + 76, Checksum32(out, 76));
}

// True when, on each axis, inner's minimum is at or above outer's, its maximum is at or below
// outer's, and inner is not inverted. The negated form makes any NaN fail. Called with the same
// box twice, it only checks minimum ≤ maximum.
bool BoxInside(const float inner[2][3], const float outer[2][3]) {
  for (int i = 0; i < 3; ++i)
    if (!(inner[0][i] >= outer[0][i] && inner[1][i] <= outer[1][i] && inner[0][i] <= inner[1][i])) return false;
  return true;
}

// Whether every point (three floats each) lies in box, a NaN nowhere: four
// points a round as three vectors of four floats, compared lane by lane
// against the box's bounds in the same x, y, z rotation.
bool InsideBox(const float* points, std::size_t count, const float box[2][3]) {
  using Floats = float __attribute__((vector_size(16)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  // Twelve floats of four points run x,y,z,x | y,z,x,y | z,x,y,z, so lane index (v*4+lane)%3 picks
  // the matching axis; for example, v=1, lane=0 gives 4%3=1, which is y.
  Floats low[3], high[3];
  for (int v = 0; v < 3; ++v)
    for (int lane = 0; lane < 4; ++lane) {
      low[v][lane] = box[0][(v * 4 + lane) % 3];
      high[v][lane] = box[1][(v * 4 + lane) % 3];
    }
  // All lanes start true, so zero points yields true.
  Ints inside = {-1, -1, -1, -1};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, points += 12)
    for (int v = 0; v < 3; ++v) {
      Floats p;
      std::memcpy(&p, points + 4 * v, sizeof p);
      // Each comparison gives -1 where true and 0 where false or NaN; AND-ing into inside means
      // one failing coordinate clears its lane for good.
      inside &= (p >= low[v]) & (p <= high[v]);
    }
  // Leftover points (count%4) are checked one by one; for example, count 10 runs 8 points through
  // the vector loop and 2 here.
  bool all = inside[0] != 0 && inside[1] != 0 && inside[2] != 0 && inside[3] != 0;
  for (; i < count; ++i, points += 3)
    for (int k = 0; k < 3; ++k) all = all && points[k] >= box[0][k] && points[k] <= box[1][k];
  return all;
}

bool ChecksumMatches(std::uint32_t stored, const std::uint8_t* data, std::size_t size) {
  return stored == Checksum32(data, size);
}

}  // namespace

// 12 bytes for the x,y,z floats, plus 12 for a normal, 4 for RGBA, 1 for a value and 2 for an
// intensity; positions with RGBA and intensity come to 12+4+2=18 bytes per point.
std::size_t PocPointBytes(std::uint32_t a) {
  return 12 + ((a & kPocNormal) ? 12 : 0) + ((a & kPocRgba) ? 4 : 0) + ((a & kPocValue) ? 1 : 0) +
         ((a & kPocIntensity) ? 2 : 0);
}

// std::vector::clear keeps capacity, so a reused block refills without reallocating.
void PocBlock::clear() {
  positions.clear();
  normals.clear();
  rgba.clear();
  values.clear();
  intensities.clear();
}

// Writer

PocWriter::~PocWriter() {
  // A file still open here means Finish never ran; the partial temporary is closed and deleted,
  // and the target path is never touched.
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temporary_.c_str());
  }
}

// All output goes to path plus ".tmp"; only a successful Finish renames it onto the path.
bool PocWriter::Open(const std::string& nativePath, std::int32_t cloudType, std::int32_t cloudVersion,
                     std::uint32_t attributes, std::uint32_t blockCapacity, std::string* error) {
  if (file_ != nullptr) return Fail(error, "writer already open");
  // Any bit outside the known attribute set is refused rather than written into the header.
  if ((attributes & ~std::uint32_t{kPocAllAttributes}) != 0) return Fail(error, "unknown attributes");
  if (blockCapacity == 0 || blockCapacity > kPocMaxBlockCapacity) return Fail(error, "block capacity out of range");
  path_ = nativePath;
  temporary_ = nativePath + ".tmp";
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) return Fail(error, "cannot create " + temporary_);
  // The header is reset so a reused writer starts its counts and box afresh.
  header_ = PocHeader{};
  header_.cloudType = cloudType;
  header_.cloudVersion = cloudVersion;
  header_.attributes = attributes;
  header_.blockCapacity = blockCapacity;
  block_.clear();
  failed_ = false;
  // Zeros reserve the header's space; Finish seeks back and overwrites them once the counts and
  // box are known.
  std::uint8_t placeholder[kPocHeaderBytes] = {};
  failed_ = std::fwrite(placeholder, 1, sizeof placeholder, file_) != sizeof placeholder;
  return !failed_ || Fail(error, "cannot write " + temporary_);
}

// Non-finite positions are refused so block boxes stay finite, which ReadHeader and InsideBox
// require on reading. A normal and RGBA must be passed when their attributes are on; value and
// intensity are always taken but stored only when enabled.
bool PocWriter::Add(const float p[3], const float* normal, const std::uint8_t* rgba, std::uint8_t value,
                    std::uint16_t intensity) {
  if (file_ == nullptr || failed_) return false;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  const std::uint32_t a = header_.attributes;
  if (((a & kPocNormal) && normal == nullptr) || ((a & kPocRgba) && rgba == nullptr)) return false;
  block_.positions.insert(block_.positions.end(), p, p + 3);
  if (a & kPocNormal) block_.normals.insert(block_.normals.end(), normal, normal + 3);
  if (a & kPocRgba) block_.rgba.insert(block_.rgba.end(), rgba, rgba + 4);
  if (a & kPocValue) block_.values.push_back(value);
  if (a & kPocIntensity) block_.intensities.push_back(intensity);
  // Flushing exactly at capacity keeps every block but the last full, which the reader's per-block
  // count check (min of points left and capacity) relies on.
  if (block_.size() == header_.blockCapacity) return FlushBlock();
  return true;
}

// An empty buffer writes nothing, so Finish after a block that was just flushed, or on an empty
// cloud, adds no empty block.
bool PocWriter::FlushBlock() {
  const std::size_t n = block_.size();
  if (n == 0) return true;
  // The box is seeded from the first point, then widened by min and max over all points.
  float box[2][3] = {{block_.positions[0], block_.positions[1], block_.positions[2]},
                     {block_.positions[0], block_.positions[1], block_.positions[2]}};
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      box[0][k] = std::min(box[0][k], block_.positions[i * 3 + k]);
      box[1][k] = std::max(box[1][k], block_.positions[i * 3 + k]);
    }
  std::vector<std::uint8_t> payload;
  payload.reserve(n * PocPointBytes(header_.attributes));
  auto append = [&payload](const void* data, std::size_t bytes) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    payload.insert(payload.end(), b, b + bytes);
  };
  // Payload is one array per attribute, back to back (positions, normals, RGBA, values,
  // intensities), not interleaved; an absent attribute's vector is empty and adds nothing.
  append(block_.positions.data(), n * 12);
  append(block_.normals.data(), block_.normals.size() * 4);
  append(block_.rgba.data(), block_.rgba.size());
  append(block_.values.data(), block_.values.size());
  append(block_.intensities.data(), block_.intensities.size() * 2);
  // Block header: count at 0, box at 4 to 27, payload checksum at 28, and a checksum of the first
  // 32 bytes at 32.
  std::uint8_t head[kPocBlockHeaderBytes];
  Put<std::uint32_t>(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, box, 24);
  Put<std::uint32_t>(head + 28, Checksum32(payload.data(), payload.size()));
  Put<std::uint32_t>(head + 32, Checksum32(head, 32));
  if (std::fwrite(head, 1, sizeof head, file_) != sizeof head ||
      std::fwrite(payload.data(), 1, payload.size(), file_) != payload.size()) {
    // The failure latches: later Add calls return false and Finish fails without writing a header.
    failed_ = true;
    return false;
  }
  // The first block's box replaces the header's initial values so they never enter the min and
  // max.
  if (header_.pointCount == 0) std::memcpy(header_.box, box, sizeof box);
  for (int k = 0; k < 3; ++k) {
    header_.box[0][k] = std::min(header_.box[0][k], box[0][k]);
    header_.box[1][k] = std::max(header_.box[1][k], box[1][k]);
  }
  header_.pointCount += n;
  header_.blockCount += 1;
  block_.clear();
  return true;
}

// Flushes the last partial block, writes the real header over the placeholder, closes, then
// renames. On any failure the temporary is removed and the target keeps whatever it held.
bool PocWriter::Finish(std::string* error) {
  if (file_ == nullptr) return Fail(error, "writer not open");
  bool ok = !failed_ && FlushBlock();
  std::uint8_t head[kPocHeaderBytes];
  EncodeHeader(header_, head);
  ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(head, 1, sizeof head, file_) == sizeof head;
  // fclose runs even when ok is already false, so the handle is always released; nulling file_
  // keeps the destructor from closing it twice.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    return Fail(error, "cannot write " + path_);
  }
  return true;
}

// Reader

namespace {

// Device, inode, size and modification time in nanoseconds, from POSIX stat fields.
PocReader::FileStamp StampOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

// Stats the path without opening it; on failure it returns false and leaves stamp unchanged.
bool PocReader::StampAt(const std::string& nativePath, FileStamp& stamp) {
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) != 0) return false;
  stamp = StampOf(info);
  return true;
}

PocReader::~PocReader() {
  // Only files opened by Open are closed; streams handed to OpenStream stay the caller's.
  if (file_ != nullptr && owned_) std::fclose(file_);
}

bool PocReader::Open(const std::string& nativePath, std::string* error) {
  if (file_ != nullptr && owned_) std::fclose(file_);
  file_ = nubrabase_detail::OpenRegularFileForReading(nativePath);
  owned_ = true;
  // errno after the failed open picks the suffix: EINVAL reads as not a regular file, ENOENT as no
  // such file.
  if (file_ == nullptr)
    return Fail(error, "cannot open " + nativePath +
                           (errno == EINVAL   ? ": not a regular file"
                            : errno == ENOENT ? ": no such file"
                                              : ""));
  // The length comes from seeking to the end; ReadHeader checks every count against it.
  if (std::fseek(file_, 0, SEEK_END) != 0) return Fail(error, "not a regular file");
  const long end = std::ftell(file_);
  if (end < 0) return Fail(error, "not a regular file");
  size_ = static_cast<std::uint64_t>(end);
  struct stat info {};
  // stamp_ is updated only when fstat succeeds.
  if (::fstat(::fileno(file_), &info) == 0) stamp_ = StampOf(info);
  std::rewind(file_);
  return ReadHeader(error);
}

// Reads from the stream's current position; size is the caller's byte count from there, header
// included. A null stream fails with no message.
bool PocReader::OpenStream(std::FILE* stream, std::uint64_t size, std::string* error) {
  if (file_ != nullptr && owned_) std::fclose(file_);
  file_ = stream;
  owned_ = false;
  size_ = size;
  return stream != nullptr && ReadHeader(error);
}

bool PocReader::ReadHeader(std::string* error) {
  std::uint8_t h[kPocHeaderBytes];
  if (size_ < kPocHeaderBytes || std::fread(h, 1, sizeof h, file_) != sizeof h)
    return Fail(error, "file shorter than its header");
  if (std::memcmp(h, kMagic, 8) != 0) return Fail(error, "not a .poc file");
  if (Get<std::uint32_t>(h + 8) != kPocFormatVersion) return Fail(error, "unsupported .poc version");
  if (Get<std::uint32_t>(h + 12) != kPocHeaderBytes) return Fail(error, "unexpected header size");
  if (!ChecksumMatches(Get<std::uint32_t>(h + 76), h, 76)) return Fail(error, "header checksum mismatch");
  PocHeader header;
  header.cloudType = Get<std::int32_t>(h + 16);
  header.cloudVersion = Get<std::int32_t>(h + 20);
  header.attributes = Get<std::uint32_t>(h + 24);
  header.blockCapacity = Get<std::uint32_t>(h + 28);
  header.pointCount = Get<std::uint64_t>(h + 32);
  header.blockCount = Get<std::uint64_t>(h + 40);
  std::memcpy(header.box, h + 48, 24);
  if ((header.attributes & ~std::uint32_t{kPocAllAttributes}) != 0) return Fail(error, "unknown attributes");
  if (header.blockCapacity == 0 || header.blockCapacity > kPocMaxBlockCapacity)
    return Fail(error, "block capacity out of range");
  // Counts are checked against the file's length before anything is sized by them.
  const std::uint64_t pointBytes = PocPointBytes(header.attributes);
  // Bytes after the header, which must hold exactly the blocks.
  const std::uint64_t room = size_ - kPocHeaderBytes;
  // Dividing instead of multiplying keeps pointCount*pointBytes from wrapping; after this check
  // the product fits in room.
  if (header.pointCount > room / pointBytes) return Fail(error, "point count larger than the file");
  // Rounded-up division: 10 points with capacity 4 give 3 blocks.
  const std::uint64_t blocks = (header.pointCount + header.blockCapacity - 1) / header.blockCapacity;
  if (header.blockCount != blocks) return Fail(error, "block count does not match the point count");
  // With 10 points of 18 bytes, room must be exactly 180 plus three block headers, so nothing
  // extra or missing follows the last block.
  if (room != header.pointCount * pointBytes + blocks * kPocBlockHeaderBytes)
    return Fail(error, "file length does not match its counts");
  // An empty cloud's box is not checked for order, only for being finite.
  if (header.pointCount > 0 && !BoxInside(header.box, header.box)) return Fail(error, "invalid bounding box");
  for (const float v :
       {header.box[0][0], header.box[0][1], header.box[0][2], header.box[1][0], header.box[1][1], header.box[1][2]})
    if (!std::isfinite(v)) return Fail(error, "invalid bounding box");
  // header_ and the block counters change only after every check passes.
  header_ = header;
  nextBlock_ = 0;
  pointsSeen_ = 0;
  return true;
}

void PocReader::Rewind() {
  if (file_ == nullptr) return;
  // The seek result is ignored; a failure would show up as a truncated block on the next read.
  std::fseek(file_, static_cast<long>(kPocHeaderBytes), SEEK_SET);
  nextBlock_ = 0;
  pointsSeen_ = 0;
}

// Checks the block header's own checksum, that its count equals min(points left, capacity) (10
// points at capacity 4 give 4, 4, 2), and that its box lies inside the cloud's. The payload
// checksum is handed back for the caller to compare.
bool PocReader::ReadBlockHead(std::uint32_t& count, float box[2][3], std::uint32_t& checksum, std::string* error) {
  std::uint8_t head[kPocBlockHeaderBytes];
  if (std::fread(head, 1, sizeof head, file_) != sizeof head) return Fail(error, "truncated block header");
  if (!ChecksumMatches(Get<std::uint32_t>(head + 32), head, 32)) return Fail(error, "block header checksum mismatch");
  count = Get<std::uint32_t>(head);
  const std::uint64_t remaining = header_.pointCount - pointsSeen_;
  const std::uint64_t expected = std::min<std::uint64_t>(remaining, header_.blockCapacity);
  if (count != expected) return Fail(error, "block point count does not match the header");
  std::memcpy(box, head + 4, 24);
  if (!BoxInside(box, header_.box)) return Fail(error, "block box outside the cloud's box");
  checksum = Get<std::uint32_t>(head + 28);
  return true;
}

// Returns 1 when a block was read, 0 at the end, and -1 on error, including when no file is open;
// the guard empties block on every return but 1.
int PocReader::Next(PocBlock& block, std::string* error) {
  // The arrays keep their size from block to block (no zeroing before they
  // are read over); a block that fails is left empty.
  struct EmptiedUnlessRead {
    PocBlock& block;
    bool read = false;
    ~EmptiedUnlessRead() {
      if (!read) block.clear();
    }
  } guard{block};
  if (file_ == nullptr) return Fail(error, "reader not open") ? 0 : -1;
  if (nextBlock_ == header_.blockCount) return 0;
  std::uint32_t n = 0, checksum = 0;
  if (!ReadBlockHead(n, block.box, checksum, error)) return -1;
  // Each attribute's array is read straight into its vector; the checksum
  // runs over them in file order.
  const std::uint32_t a = header_.attributes;
  Checksum32Sum sum;
  // Sizes the vector to count elements, reads the bytes straight into its storage and adds them to
  // the running sum; an absent attribute's vector is emptied.
  auto take = [&](auto& vec, bool present, std::size_t count) {
    using T = typename std::remove_reference_t<decltype(vec)>::value_type;
    if (!present) {
      vec.clear();
      return true;
    }
    vec.resize(count);
    const std::size_t bytes = count * sizeof(T);
    if (std::fread(vec.data(), 1, bytes, file_) != bytes) return false;
    sum.Add(vec.data(), bytes);
    return true;
  };
  // Values and intensities may end off a word: they come last, read as one
  // piece, then split.
  const std::size_t valueBytes = (a & kPocValue) ? n : 0, intensityBytes = (a & kPocIntensity) ? 2 * std::size_t{n} : 0;
  if (!take(block.positions, true, std::size_t{n} * 3) ||
      !take(block.normals, (a & kPocNormal) != 0, std::size_t{n} * 3) ||
      !take(block.rgba, (a & kPocRgba) != 0, std::size_t{n} * 4) ||
      !take(buffer_, valueBytes + intensityBytes > 0, valueBytes + intensityBytes))
    return Fail(error, "truncated block"), -1;
  // The running sum over the pieces must equal the checksum the writer took over the whole
  // payload; it is compared before values and intensities are split out.
  if (sum.Value() != checksum) return Fail(error, "block checksum mismatch"), -1;
  block.values.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(valueBytes));
  block.intensities.resize(intensityBytes / 2);
  if (intensityBytes > 0) std::memcpy(block.intensities.data(), buffer_.data() + valueBytes, intensityBytes);
  // InsideBox also rejects NaN coordinates.
  if (!InsideBox(block.positions.data(), n, block.box)) return Fail(error, "point outside its block's box"), -1;
  guard.read = true;
  // Advancing both counters lets the next ReadBlockHead expect the right count.
  ++nextBlock_;
  pointsSeen_ += n;
  return 1;
}

// Walks block headers by seeking over payloads, so payload checksums are not checked here. On
// failure index keeps the entries validated so far and the position is not rewound.
bool PocReader::ReadIndex(std::vector<BlockIndex>& index, std::string* error) {
  index.clear();
  if (file_ == nullptr) return Fail(error, "reader not open");
  const std::uint64_t pointBytes = PocPointBytes(header_.attributes);
  std::uint64_t offset = kPocHeaderBytes, seen = 0;
  index.reserve(static_cast<std::size_t>(header_.blockCount));
  for (std::uint64_t b = 0; b < header_.blockCount; ++b) {
    std::uint8_t head[kPocBlockHeaderBytes];
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file_) != sizeof head)
      return Fail(error, "truncated block header");
    if (!ChecksumMatches(Get<std::uint32_t>(head + 32), head, 32)) return Fail(error, "block header checksum mismatch");
    BlockIndex entry;
    entry.offset = offset;
    entry.count = Get<std::uint32_t>(head);
    if (entry.count != std::min<std::uint64_t>(header_.pointCount - seen, header_.blockCapacity))
      return Fail(error, "block point count does not match the header");
    std::memcpy(entry.box, head + 4, 24);
    if (!BoxInside(entry.box, header_.box)) return Fail(error, "block box outside the cloud's box");
    index.push_back(entry);
    seen += entry.count;
    // The next header starts after this header plus count*pointBytes.
    offset += kPocBlockHeaderBytes + entry.count * pointBytes;
  }
  // Leaves the reader at the first block, so Next starts from the beginning.
  Rewind();
  return true;
}

bool PocReader::SeekBlock(const BlockIndex& entry, std::string* error) {
  if (file_ == nullptr || std::fseek(file_, static_cast<long>(entry.offset), SEEK_SET) != 0)
    return Fail(error, "cannot seek");
  // The block is checked against the points still expected; set them so.
  const std::uint64_t pointBytes = PocPointBytes(header_.attributes);
  // Every block before this one is full, so the offset divides evenly: with capacity 4 and 18-byte
  // points, block 2 starts at header + 2*(block header + 72).
  const std::uint64_t blockIndex =
      (entry.offset - kPocHeaderBytes) / (kPocBlockHeaderBytes + std::uint64_t{header_.blockCapacity} * pointBytes);
  nextBlock_ = blockIndex;
  // Earlier blocks being full means capacity times the index points precede this one.
  pointsSeen_ = blockIndex * header_.blockCapacity;
  return true;
}

bool PocReader::ReadAt(const BlockIndex& entry, PocBlock& block, std::string* error) {
  if (!SeekBlock(entry, error)) {
    block.clear();
    return false;
  }
  // Reaching the end gives 0 from Next, so this returns false with no message.
  return Next(block, error) == 1;
}

// Reads the raw payload into memory, which must hold entry.count*PocPointBytes bytes; the view's
// pointers point into memory and no copy is made.
bool PocReader::ReadAt(const BlockIndex& entry, std::uint8_t* memory, PocBlockView& view, std::string* error) {
  view = PocBlockView{};
  PocBlockView read;
  std::uint32_t checksum = 0;
  if (!SeekBlock(entry, error)) return false;
  // An offset at or past the end gives an index beyond the last block.
  if (nextBlock_ >= header_.blockCount) return Fail(error, "no such block");
  if (!ReadBlockHead(read.count, read.box, checksum, error)) return false;
  // The count was checked against the header; the caller sized memory by the index's.
  if (read.count != entry.count) return Fail(error, "block point count does not match the header");
  const std::uint32_t a = header_.attributes;
  const std::size_t n = read.count, bytes = n * PocPointBytes(a);
  if (std::fread(memory, 1, bytes, file_) != bytes) return Fail(error, "truncated block");
  if (Checksum32(memory, bytes) != checksum) return Fail(error, "block checksum mismatch");
  const std::uint8_t* at = memory;
  // Returns the current position for a present attribute and moves past n elements of the given
  // size; an absent one gives nullptr. The order follows the writer's payload layout.
  auto take = [&](bool present, std::size_t size) {
    const std::uint8_t* array = present ? at : nullptr;
    if (present) at += n * size;
    return array;
  };
  read.positions = reinterpret_cast<const float*>(take(true, 12));
  read.normals = reinterpret_cast<const float*>(take((a & kPocNormal) != 0, 12));
  read.rgba = take((a & kPocRgba) != 0, 4);
  read.values = take((a & kPocValue) != 0, 1);
  read.intensities = take((a & kPocIntensity) != 0, 2);
  if (!InsideBox(read.positions, read.count, read.box)) return Fail(error, "point outside its block's box");
  ++nextBlock_;
  pointsSeen_ += n;
  // view is filled only on success; on any failure it stays as cleared above.
  view = read;
  return true;
}

std::uint16_t PocBlockView::Intensity(std::size_t i) const {
  std::uint16_t value;
  // memcpy because intensities follow n one-byte values and may start at an odd address; with 3
  // values they begin 3 bytes in.
  std::memcpy(&value, intensities + 2 * i, 2);
  return value;
}

}  // namespace nbbase
