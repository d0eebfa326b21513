/*
 * Reads and writes the records shared by the GAV chunks, and frames each chunk with a length and a
 * CRC. Reader methods turn bad bytes into a recorded failure with a message. After a failure they
 * hand back zeros or empty values, so decoders keep going and check failed() only where it
 * matters. The codecs cover display, mass, part, native-file, NURBS curve and surface records.
 * ChunkStream writes a zeroed header first. Its Writer spills buffered payload to the sink,
 * keeping a running CRC and byte count. Finish patches the real header in place and appends one
 * CRC that covers header and payload together.
 */
#include "gav_codec.hpp"

#include <zlib.h>

#include <cmath>

#include "geometry.hpp"

namespace dravon::gav {

void Reader::EndsEarly(void* out, std::size_t n) {
  Fail("data ends early");
  // The destination is zeroed so that callers after a failure see 0, never leftover bytes.
  std::memset(out, 0, n);
}

void Reader::NotFinite(const char* what) { Fail(std::string(what) + " is not a finite number"); }

bool Reader::f64s(std::vector<double>& out, std::size_t n, const char* what) {
  field_ = p_;
  // Comparing n with remaining()/8 instead of n*8 cannot overflow, and fails before resize would
  // allocate for a huge n.
  if (n > remaining() / 8) {
    Fail(std::string(what) + ": " + std::to_string(n) + " numbers exceed the data");
    return false;
  }
  out.resize(n);
  if (n > 0) Raw(out.data(), n * 8);
  return !failed();
}

std::string Reader::str(const char* what) {
  std::uint32_t n = u32();
  // The length is checked against what is left before any string is built; a failed u32 yields 0
  // and so an empty string.
  if (n > remaining()) {
    Fail(std::string(what) + ": text length " + std::to_string(n) + " exceeds the data");
    return {};
  }
  std::string s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

std::uint32_t Reader::count(std::size_t min_record_size, const char* what) {
  std::uint32_t n = u32();
  if (failed()) return 0;
  // A minimum of 0 is treated as 1, which keeps the division defined.
  if (min_record_size == 0) min_record_size = 1;
  // E.g. 40 bytes left with a 12-byte minimum allow at most 3 records.
  if (n > remaining() / min_record_size) {
    Fail(std::string(what) + " count " + std::to_string(n) + " exceeds the data");
    return 0;
  }
  return n;
}

std::uint32_t Reader::ref(std::size_t size, bool allow_none, const char* what) {
  std::uint32_t v = u32();
  if (failed()) return 0;
  // 0 passes only when "none" is allowed; the error message shows the valid range 1..size.
  if ((v == 0 && !allow_none) || v > size) {
    Fail(std::string(what) + " reference " + std::to_string(v) + " is outside 1.." + std::to_string(size));
    return 0;
  }
  return v;
}

int Reader::in_range(int lo, int hi, const char* what) {
  int v = i32();
  // The value is returned even when out of range, so callers must check failed() before trusting
  // it.
  if (!failed() && (v < lo || v > hi))
    Fail(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

void Put(Writer& w, const Display& d) {
  w.i32(d.layer);
  w.u8(d.has_layer_text ? 1 : 0);
  w.str(d.layer_text);
  w.i32(d.visible);
  w.i32(d.line_type);
  w.i32(d.line_width);
  w.i32(d.colour_id);
  w.u8(d.colour.HasRgb != 0 ? 1 : 0);
  w.f64(d.colour.Red);
  w.f64(d.colour.Green);
  w.f64(d.colour.Blue);
}

namespace {
// The tags a curve can carry; any other value is refused.
bool ValidCurveTag(int tag) { return tag == -1 || tag == 0 || (tag >= 1 && tag <= 6 && tag != 2); }

bool Flag(Reader& r, const char* what) {
  std::uint8_t v = r.u8();
  // Bytes other than 0 and 1 fail; only 1 reads as true.
  if (v > 1) r.Fail(std::string(what) + " flag " + std::to_string(v) + " is not 0 or 1");
  return v == 1;
}
}  // namespace

void Get(Reader& r, Display& d) {
  d.layer = r.i32();
  d.has_layer_text = Flag(r, "layer-text");
  d.layer_text = r.str("layer text");
  d.visible = r.in_range(0, 1, "visible flag");
  d.line_type = r.i32();
  d.line_width = r.i32();
  d.colour_id = r.i32();
  d.colour.HasRgb = Flag(r, "colour") ? 1 : 0;
  d.colour.Red = r.finite("red");
  d.colour.Green = r.finite("green");
  d.colour.Blue = r.finite("blue");
}

namespace {
// A description is stored only when there is one (record kind not 0).
void PutAnalytic(Writer& w, const AnalyticRecord& a) {
  // The record is written only when its kind (a[0]) is nonzero, after a presence byte.
  w.u8(a[0] != 0.0 ? 1 : 0);
  if (a[0] != 0.0) w.f64s(a.data(), a.size());
}

void GetAnalytic(Reader& r, AnalyticRecord& a) {
  a.fill(0.0);
  if (!Flag(r, "analytic-description")) return;
  const std::size_t start = r.offset();
  for (double& v : a) v = r.finite("analytic description");
  // The writer never emits a present record of kind 0, so one is rejected, reported at the
  // record's start.
  if (!r.failed() && a[0] == 0.0) r.FailAt(start, "an analytic description of kind 0");
}
}  // namespace

void PutCurve(Writer& w, NbcHandle c) {
  CurveData d;
  // A null or unreadable curve is written as the absent byte 0.
  if (c == nullptr || !ReadCurve(c, d)) {
    w.u8(0);
    return;
  }
  w.u8(1);
  w.i32(d.order);
  w.i32(d.count);
  w.i32(d.tag);
  w.i32(d.closed);
  PutAnalytic(w, d.analytic);
  w.f64s(d.knots.data(), d.knots.size());
  w.f64s(d.points.data(), d.points.size());
}

NbcHandle GetCurve(Reader& r, bool allow_absent, bool keep) {
  const std::size_t start = r.offset();
  std::uint8_t present = r.u8();
  if (r.failed()) return nullptr;
  if (present > 1) return r.Fail("curve presence byte " + std::to_string(present) + " is not 0 or 1"), nullptr;
  if (present == 0) {
    if (!allow_absent) r.Fail("a curve element without its curve");
    return nullptr;
  }
  // The lists of the last curve read are filled anew: no allocation per curve.
  thread_local CurveData d;
  d.order = r.in_range(1, kNbMaxOrder, "curve order");
  d.count = r.in_range(1, static_cast<int>(kNbMaxControlPoints), "control-point count");
  d.tag = r.i32();
  if (!r.failed() && !ValidCurveTag(d.tag)) r.Fail("curve analytic tag " + std::to_string(d.tag) + " is undefined");
  d.closed = r.in_range(0, 1, "closed flag");
  GetAnalytic(r, d.analytic);
  // Header errors stop the read here, before the counts are used to size the knot and point reads.
  if (r.failed()) return nullptr;
  // Knots number count + order and points are four doubles each; e.g. order 3 and count 5 give 8
  // knots and 20 doubles.
  if (!r.f64s(d.knots, static_cast<std::size_t>(d.count) + d.order, "knots") ||
      !r.f64s(d.points, static_cast<std::size_t>(d.count) * 4, "control points"))
    return nullptr;
  NbcHandle h = nullptr;
  // With keep the curve is built; otherwise it is only checked and null is returned even on
  // success, so callers must use failed(), not the handle.
  const bool valid =
      keep ? (h = BuildCurve(d)) != nullptr
           : nwCheckNURB(d.order, d.count, std::span<const double>(d.points), std::span<const double>(d.knots)) == 0;
  if (!valid) r.FailAt(start, "curve data is not a valid NURBS (knots, weights or values)");
  return h;
}

void PutSurface(Writer& w, NbfHandle s) {
  SurfaceData d;
  ReadSurface(s, d);
  w.i32(d.order_u);
  w.i32(d.order_v);
  w.i32(d.count_u);
  w.i32(d.count_v);
  w.i32(d.tag);
  w.i32(d.closed_u);
  w.i32(d.closed_v);
  PutAnalytic(w, d.analytic);
  w.f64s(d.knots_u.data(), d.knots_u.size());
  w.f64s(d.knots_v.data(), d.knots_v.size());
  w.f64s(d.points.data(), d.points.size());
}

NbfHandle GetSurface(Reader& r) {
  const std::size_t start = r.offset();
  thread_local SurfaceData d;  // as for curves
  d.order_u = r.in_range(1, kNbMaxOrder, "surface order u");
  d.order_v = r.in_range(1, kNbMaxOrder, "surface order v");
  d.count_u = r.in_range(1, static_cast<int>(kNbMaxControlPoints), "control-point count u");
  d.count_v = r.in_range(1, static_cast<int>(kNbMaxControlPoints), "control-point count v");
  const std::size_t points = static_cast<std::size_t>(d.count_u) * static_cast<std::size_t>(d.count_v);
  // The control-point grid as a whole must fit the limit, not just each direction; e.g. two counts
  // at the maximum fail here.
  if (!r.failed() && points > static_cast<std::size_t>(kNbMaxControlPoints))
    return r.Fail("surface with " + std::to_string(points) + " control points"), nullptr;
  d.tag = r.i32();
  d.closed_u = r.in_range(0, 1, "closed flag u");
  d.closed_v = r.in_range(0, 1, "closed flag v");
  GetAnalytic(r, d.analytic);
  if (r.failed()) return nullptr;
  if (!r.f64s(d.knots_u, static_cast<std::size_t>(d.count_u) + d.order_u, "knots u") ||
      !r.f64s(d.knots_v, static_cast<std::size_t>(d.count_v) + d.order_v, "knots v") ||
      !r.f64s(d.points, points * 4, "surface control points"))
    return nullptr;
  NbfHandle h = BuildSurface(d);
  if (h == nullptr) r.FailAt(start, "surface data is not a valid NURBS (knots, weights or values)");
  return h;
}

void Put(Writer& w, const MassProperties& m) {
  // Bits 1, 2, 4 and 8 mark volume, area, density and centroid; all values are written anyway, 0
  // when absent.
  std::uint8_t flags = (m.volume ? 1 : 0) | (m.area ? 2 : 0) | (m.density ? 4 : 0) | (m.centroid_set ? 8 : 0);
  w.u8(flags);
  w.f64(m.volume.value_or(0.0));
  w.f64(m.area.value_or(0.0));
  w.f64(m.density.value_or(0.0));
  w.f64s(m.centroid, 3);
}

void Get(Reader& r, MassProperties& m) {
  std::uint8_t flags = r.u8();
  if (flags > 15) r.Fail("mass-property flags " + std::to_string(flags) + " are undefined");
  double volume = r.finite("volume"), area = r.finite("area"), density = r.finite("density");
  // Reset after reading the values, so absent fields stay empty whatever the bytes held.
  m = MassProperties{};
  if (flags & 1) m.volume = volume;
  if (flags & 2) m.area = area;
  if (flags & 4) m.density = density;
  m.centroid_set = (flags & 8) != 0;
  for (double& c : m.centroid) c = r.finite("centroid");
}

void Put(Writer& w, const PartProperties& p) {
  for (const std::string* s :
       {&p.number, &p.name, &p.version, &p.comment, &p.source, &p.definition, &p.description, &p.material})
    w.str(*s);
}

void Get(Reader& r, PartProperties& p) {
  for (std::string* s :
       {&p.number, &p.name, &p.version, &p.comment, &p.source, &p.definition, &p.description, &p.material}) {
    *s = r.str("part property");
    // The source string is checked right after it is read.
    if (s == &p.source && !r.failed() && !ValidPartSource(p.source))
      r.Fail("part source \"" + p.source + "\" is not MADE, BOUGHT, NOT_KNOWN or empty");
  }
}

void Put(Writer& w, const NativeFile& n) {
  w.str(n.name);
  w.i64(n.size);
  w.i64(n.time64);
}

void Get(Reader& r, NativeFile& n) {
  n.name = r.str("native file name");
  n.size = r.i64();
  n.time64 = r.i64();
}

void Writer::Spill() {
  // The CRC and byte count advance by exactly the bytes passed to the sink, so both cover the
  // payload alone.
  crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  spilled += bytes.size();
  // A sink failure is sticky and is reported by Finish.
  sink_failed |= !sink->Write(bytes.data(), bytes.size());
  bytes.clear();
}

ChunkStream::ChunkStream(ByteSink& sink, std::uint32_t tag, std::uint32_t flags)
    : sink_(sink), tag_(tag), flags_(flags), header_offset_(sink.position) {
  // The header is written as zeros because the payload length is known only in Finish.
  const char placeholder[kChunkHeaderSize] = {};
  w_.sink_failed = !sink_.Write(placeholder, sizeof placeholder);
  w_.sink = &sink_;
  w_.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

bool ChunkStream::Finish() {
  // Flushes whatever the last rows left in the buffer, so spilled is the full payload length.
  if (!w_.bytes.empty()) w_.Spill();
  Writer header;
  header.u32(tag_);
  header.u32(flags_);
  header.u64(w_.spilled);
  // The header CRC is taken over the real header bytes, not the zero placeholder.
  const uLong header_crc =
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(header.bytes.data()), kChunkHeaderSize);
  Writer trailer;
  // crc32_combine joins the header CRC with the payload CRC over spilled bytes, giving the CRC of
  // header followed by payload without rereading the payload.
  trailer.u32(static_cast<std::uint32_t>(crc32_combine(header_crc, w_.crc, static_cast<z_off_t>(w_.spilled))));
  // Success needs no sink failure while streaming, a patched header at its remembered offset and
  // the written trailer.
  return !w_.sink_failed && sink_.Patch(header_offset_, header.bytes.data(), kChunkHeaderSize) &&
         sink_.Write(trailer.bytes.data(), trailer.bytes.size());
}

std::string TagName(std::uint32_t tag) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    // Byte i is taken from the low end, so the first character is the lowest byte; non-printable
    // bytes show as '?'.
    char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    name += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return name;
}

}  // namespace dravon::gav
