// Byte-level encoding of GAV files: little-endian primitives, chunk framing, and the records
// shared by several chunks. Reading is bounds-checked everywhere; the first problem sticks and
// every later read returns zero, so loops end quickly and the caller reports one clear error.
#pragma once

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model.hpp"

namespace dravon::gav {

// Numbers are copied to and from the file as they lie in memory: GAV files are little-endian.
static_assert(std::endian::native == std::endian::little, "the GAV codec needs a little-endian host");

inline constexpr unsigned char kMagic[8] = {0x89, 'G', 'A', 'V', '\r', '\n', 0x1A, '\n'};
inline constexpr std::size_t kFileHeaderSize = 16;
inline constexpr std::size_t kChunkHeaderSize = 16;  // tag, flags, length
inline constexpr std::size_t kChunkTrailerSize = 4;  // crc32
inline constexpr std::uint32_t kFlagCritical = 1;

constexpr std::uint32_t Tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}
inline constexpr std::uint32_t kTagHead = Tag("HEAD");
inline constexpr std::uint32_t kTagBody = Tag("BODY");
inline constexpr std::uint32_t kTagAssemblies = Tag("ASMB");
inline constexpr std::uint32_t kTagModelNotes = Tag("MNOT");
inline constexpr std::uint32_t kTagEnd = Tag("END ");
inline constexpr std::uint32_t kTagSecondLayer = Tag("LAY2");  // from revision 1

// Element tables referred to by typed references (notes, feature groups).
enum Table : std::uint8_t {
  kNone = 0,
  kVertexTable = 1,
  kEdgeTable = 2,
  kFaceTable = 3,
  kVolumeTable = 4,
  kBodyTable = 5,
  kCurveTable = 6,
  kSurfaceTable = 7,
  kTSurTable = 8,
  kAxisTable = 9,
  kShellTable = 10,
  kAssemblyTable = 11,
  kLoopTable = 12
};

// Where encoded bytes go: appended in order; Patch rewrites bytes written earlier (a chunk's
// length is known only at its end).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  virtual bool Patch(std::uint64_t offset, const char* data, std::size_t size) = 0;
  std::uint64_t position = 0;
};

class Writer {
 public:
  std::string bytes;
  // With a sink, the buffer goes out whenever it passes kSpillSize (at record boundaries), so
  // memory stays bounded however large a chunk grows; crc and spilled cover what went out.
  static constexpr std::size_t kSpillSize = 1 << 20;
  ByteSink* sink = nullptr;
  bool sink_failed = false;
  std::uint32_t crc = 0;
  std::uint64_t spilled = 0;
  void MaybeSpill() {
    if (sink != nullptr && bytes.size() >= kSpillSize) Spill();
  }
  void Spill();
  void u8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) { Raw(&v, 4); }
  void i32(std::int32_t v) { Raw(&v, 4); }
  void u64(std::uint64_t v) { Raw(&v, 8); }
  void i64(std::int64_t v) { Raw(&v, 8); }
  void f64(double v) { Raw(&v, 8); }
  void f64s(const double* v, std::size_t n) { Raw(v, n * 8); }
  void str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes.append(s);
  }
  void ref(const dv_Element* e) { u32(e != nullptr ? e->serial : 0); }  // serial is 1-based
  void Raw(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
  static_assert(sizeof(double) == 8, "IEEE 754 binary64 expected");
};

class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size, std::size_t file_offset)
      : begin_(data), p_(data), end_(data + size), file_offset_(file_offset) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  std::size_t offset() const { return file_offset_ + static_cast<std::size_t>(p_ - begin_); }
  // File offset where the field read last starts: errors name the start of the failing field.
  std::size_t field_offset() const { return file_offset_ + static_cast<std::size_t>(field_ - begin_); }

  void Fail(const std::string& what) { FailAt(field_offset(), what); }
  void FailAt(std::size_t file_offset, const std::string& what) {
    if (error_.empty()) error_ = "at byte " + std::to_string(file_offset) + ": " + what;
    p_ = end_;
    field_ = end_;
  }

  std::uint8_t u8() {
    std::uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  std::int32_t i32() {
    std::int32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  std::int64_t i64() {
    std::int64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  double f64() {
    double v = 0;
    Raw(&v, 8);
    return v;
  }
  // A finite double (lengths, coordinates, properties).
  double finite(const char* what) {
    const double v = f64();
    if (!std::isfinite(v)) NotFinite(what);
    return v;
  }
  bool f64s(std::vector<double>& out, std::size_t n, const char* what);
  std::string str(const char* what);
  // A count of records of at least min_record_size bytes each: never more than the data holds.
  std::uint32_t count(std::size_t min_record_size, const char* what);
  // A 1-based reference into a table of size; 0 (none) only when allow_none.
  std::uint32_t ref(std::size_t size, bool allow_none, const char* what);
  int in_range(int lo, int hi, const char* what);
  bool at_end() const { return p_ == end_; }

 private:
  // Read for every field: the failures are kept out of line.
  void Raw(void* out, std::size_t n) {
    field_ = p_;
    if (remaining() < n) return EndsEarly(out, n);
    std::memcpy(out, p_, n);
    p_ += n;
  }
  [[gnu::cold, gnu::noinline]] void EndsEarly(void* out, std::size_t n);
  [[gnu::cold, gnu::noinline]] void NotFinite(const char* what);
  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* field_ = p_;
  const unsigned char* end_;
  std::size_t file_offset_;
  std::string error_;
};

// Records shared by several chunks; both directions.
void Put(Writer& w, const Display& d);
void Get(Reader& r, Display& d);
inline void Put(Writer& w, const DisplayRef& d) { Put(w, *d); }
inline void Get(Reader& r, DisplayRef& d) {
  Display read;
  Get(r, read);
  d = read;
}
// Curves carry a presence byte (an edge use may have no uv curve); surfaces are always present.
void PutCurve(Writer& w, NbcHandle c);
// keep false: the curve is read and checked as it would be made, but not made (null).
NbcHandle GetCurve(Reader& r, bool allow_absent, bool keep = true);
void PutSurface(Writer& w, NbfHandle s);
NbfHandle GetSurface(Reader& r);
void Put(Writer& w, const MassProperties& m);
void Get(Reader& r, MassProperties& m);
void Put(Writer& w, const PartProperties& p);
void Get(Reader& r, PartProperties& p);
void Put(Writer& w, const NativeFile& n);
void Get(Reader& r, NativeFile& n);

// Chunk framing: a chunk streamed through a sink.
class ChunkStream {
 public:
  ChunkStream(ByteSink& sink, std::uint32_t tag, std::uint32_t flags);
  Writer& writer() { return w_; }
  bool Finish();  // writes what is left, patches the length and appends the checksum

 private:
  ByteSink& sink_;
  std::uint32_t tag_, flags_;
  std::uint64_t header_offset_;
  Writer w_;
};

std::string TagName(std::uint32_t tag);

}  // namespace dravon::gav
