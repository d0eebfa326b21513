// Reads a GAV file by the document, section by section. A refusal is thrown to the top with the
// offset where the failing field starts.
#include "gav_reference_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace gav_reference {

namespace {

// Every check in this file reports failure by throwing this one type; Read catches it and copies
// the offset and message into the Result. The offset is a position in the whole file, not inside a
// chunk, because each Cursor works with absolute offsets.
struct Refusal {
  std::size_t offset;
  std::string what;
};

// Marked noreturn, so callers can write a bare if with no else; control goes straight to the catch
// in Read, and nothing after the failing check runs.
[[noreturn]] void Refuse(std::size_t offset, const std::string& what) { throw Refusal{offset, what}; }

// zlib CRC-32 seeded with 0, over n bytes from p. ReadAll uses it for the first 12 header bytes
// and for each chunk's 16-byte header plus payload.
std::uint32_t Crc(const unsigned char* p, std::size_t n) { return static_cast<std::uint32_t>(crc32_z(0, p, n)); }

// Sequential reads over one chunk's payload; every field read is recorded under the current path.
class Cursor {
 public:
  // data is the whole file buffer, and begin and end bound one chunk's payload as absolute
  // offsets, so every recorded field and refusal names a file offset. fields belongs to the Result
  // being filled and outlives the cursor.
  Cursor(const unsigned char* data, std::size_t begin, std::size_t end, std::vector<Field>& fields)
      : data_(data), pos_(begin), end_(end), fields_(fields) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ == end_; }
  // Offset where the most recent read began. Checks made after a value is read use it, so a
  // refusal points at the start of the bad field rather than past it.
  std::size_t last() const { return last_; }

  // A path element for the fields read until the returned guard ends.
  struct Scope {
    // The guard keeps the path length from before In appended its element; its destructor
    // truncates back to it, so nested scopes unwind in reverse order.
    Cursor& c;
    std::size_t keep;
    Scope(Cursor& cursor, std::size_t length) : c(cursor), keep(length) {}
    // Copying is deleted, so In and `auto s = c.In(...)` depend on C++17 guaranteed elision; a
    // copy would truncate the path once for each copy.
    Scope(const Scope&) = delete;
    ~Scope() { c.path_.resize(keep); }
  };
  // Appends "name." to the path. Example: path "BODY1." has keep 6; In("vertex1") makes it
  // "BODY1.vertex1.", and a field read there is named "BODY1.vertex1.x" until the guard resets the
  // path to six characters.
  Scope In(const std::string& name) {
    const std::size_t keep = path_.size();
    path_ += name + ".";
    return Scope(*this, keep);
  }

  // The field is recorded before the bounds check, so a field that runs past the chunk still
  // appears in fields with its start. end_ - pos_ cannot wrap because pos_ only advances after a
  // check, so it never passes end_.
  void Take(void* out, std::size_t n, const std::string& name) {
    last_ = pos_;
    fields_.push_back({path_ + name, pos_});
    if (end_ - pos_ < n) Refuse(pos_, name + ": the chunk ends inside the field");
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }
  template <class T>
  T Get(const std::string& name) {
    // The value is zero-initialised and filled by memcpy of raw bytes, so numbers are taken in
    // host byte order with no conversion.
    T v{};
    Take(&v, sizeof v, name);
    return v;
  }
  std::uint8_t u8(const std::string& n) { return Get<std::uint8_t>(n); }
  std::int32_t i32(const std::string& n) { return Get<std::int32_t>(n); }
  std::uint32_t u32(const std::string& n) { return Get<std::uint32_t>(n); }
  std::int64_t i64(const std::string& n) { return Get<std::int64_t>(n); }
  std::uint64_t u64(const std::string& n) { return Get<std::uint64_t>(n); }
  double f64(const std::string& n) { return Get<double>(n); }

  // Refuses NaN and both infinities. The stricter checks below build on it, so they never see NaN.
  double finite(const std::string& n) {
    const double v = f64(n);
    if (!std::isfinite(v)) Refuse(last_, n + " is not finite");
    return v;
  }
  double positive(const std::string& n) {
    const double v = finite(n);
    // Written as !(v > 0) so that zero and negative values are refused.
    if (!(v > 0)) Refuse(last_, n + " is not above 0");
    return v;
  }
  double unit_interval(const std::string& n) {
    const double v = finite(n);
    // Both ends are allowed: exactly 0 and exactly 1 pass.
    if (v < 0 || v > 1) Refuse(last_, n + " is outside 0..1");
    return v;
  }
  // A u32 byte length followed by that many bytes, with no terminator. A length of 0 gives an
  // empty string. A length past the chunk is refused at the length field.
  std::string str(const std::string& n) {
    const std::uint32_t length = u32(n);
    if (end_ - pos_ < length) Refuse(last_, n + ": the text runs past the chunk");
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
  }
  // A count of rows whose smallest encoding is row_min bytes: the rows must fit in the chunk.
  std::uint32_t count(std::size_t row_min, const std::string& n, std::uint32_t at_least = 0) {
    // The division avoids overflow in v * row_min. Example: with row_min 16 and 40 bytes left, 2
    // rows pass and 3 are refused, since 40 / 16 is 2. The minimum is checked only after the fit.
    const std::uint32_t v = u32(n);
    if (v > (end_ - pos_) / row_min) Refuse(last_, n + ": more rows than the chunk holds");
    if (v < at_least) Refuse(last_, n + " is below its minimum");
    return v;
  }
  std::uint64_t count64(std::size_t row_min, const std::string& n) {
    // Same fit test for a u64 count, with no minimum.
    const std::uint64_t v = u64(n);
    if (v > (end_ - pos_) / row_min) Refuse(last_, n + ": more rows than the chunk holds");
    return v;
  }
  // Lets a whole array be checked once at its start, so a huge count is refused before any element
  // is read.
  bool fits(std::size_t bytes) const { return bytes <= end_ - pos_; }

  bool flag(const std::string& n) {
    // The byte must be exactly 0 or 1.
    const std::uint8_t v = u8(n);
    if (v > 1) Refuse(last_, n + " is not 0 or 1");
    return v == 1;
  }
  int range(int lo, int hi, const std::string& n) {
    // Signed 32-bit value; both limits are inclusive.
    const int v = i32(n);
    if (v < lo || v > hi) Refuse(last_, n + " is outside its range");
    return v;
  }
  // A 1-based row of a table of size rows; 0 only when none is allowed.
  std::uint32_t ref(std::size_t rows, bool allow_none, const std::string& n) {
    // Returns the raw 1-based value. Callers index with v - 1 only after ruling out 0, which ref
    // allows only when allow_none is set.
    const std::uint32_t v = u32(n);
    if ((v == 0 && !allow_none) || v > rows) Refuse(last_, n + " names no row");
    return v;
  }

 private:
  // Borrowed pointer to the file buffer; the cursor never owns or frees it.
  const unsigned char* data_;
  std::size_t pos_, end_, last_ = 0;
  std::vector<Field>& fields_;
  // Current name prefix; it is empty or ends in '.', and it is changed only through In and Scope.
  std::string path_;
};

// Row counts of one body's tables, by table number (typed references).
struct BodyRows {
  // Indexed by the table byte of a typed reference, 1..12, so index 0 is never used. Body leaves 5
  // and 11 at zero because those tables are checked against File in TypedRef. Index 12 counts the
  // loops of all faces.
  std::size_t rows[13] = {};
};

// State carried from chunk to chunk in file order. Each BODY chunk appends its row counts, ASMB
// sets assemblies and LAY2 sets annotations. A reference to a body not yet read is therefore
// refused as missing.
struct File {
  std::vector<BodyRows> bodies;
  std::size_t assemblies = 0;
  std::size_t annotations = 0;
};

// Makes 1-based row names, such as Row("vertex", 0) giving "vertex1". These are the names that '#'
// matches in Result::Find.
std::string Row(const char* what, std::size_t i) { return what + std::to_string(i + 1); }

// Fixed layout with a 50-byte minimum: 4+1+4+4+12+1+24. The has-text and has-rgb flags do not skip
// anything; the text and the three colour reals are read either way.
void Display(Cursor& c, const std::string& name) {
  auto s = c.In(name);
  c.i32("layer");
  c.flag("has layer text");
  c.str("layer text");
  c.range(0, 1, "visible");
  c.i32("line type");
  c.i32("line width");
  c.i32("colour id");
  c.flag("has rgb");
  c.finite("red"), c.finite("green"), c.finite("blue");
}

void Mass(Cursor& c) {
  auto s = c.In("mass");
  // A flags byte above 15 means a bit above bit 3 is set. Six finite reals always follow.
  if (c.u8("flags") > 15) Refuse(c.last(), "mass flags beyond bit 3");
  for (const char* n : {"volume", "area", "density", "centroid x", "centroid y", "centroid z"}) c.finite(n);
}

void Part(Cursor& c) {
  auto s = c.In("part");
  // The eight strings are always present; only "source" is limited to the three words or empty.
  for (const std::string n :
       {"number", "name", "version", "comment", "source", "definition", "description", "material"}) {
    const std::string text = c.str(n);
    if (n == "source" && !text.empty() && text != "MADE" && text != "BOUGHT" && text != "NOT_KNOWN")
      Refuse(c.last(), "part source is not MADE, BOUGHT, NOT_KNOWN or empty");
  }
}

void Native(Cursor& c) {
  auto s = c.In("native");
  c.str("name");
  // size and time are read without any range check.
  c.i64("size");
  c.i64("time");
}

void UserAttributes(Cursor& c) {
  // 16 is the smallest row: a 4-byte type and three 4-byte string lengths.
  const std::uint32_t n = c.count(16, "user attribute count");
  for (std::uint32_t i = 0; i < n; ++i) {
    auto s = c.In(Row("user attribute", i));
    c.range(-1, 5, "type");
    c.str("name"), c.str("value"), c.str("kind");
  }
}

// The NURBS rule for one direction.
bool KnotsValid(int k, int n, const std::vector<double>& knots) {
  // Order k must be at least 2 and the control point count n at least k. An order of 1 passes
  // Curve's range check but is refused here.
  if (k < 2 || n < k) return false;
  const int total = n + k;
  // All n + k knots must be finite and never decrease.
  for (int i = 0; i < total; ++i) {
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  }
  // Walks runs of equal knots. A run that neither starts at the first knot nor ends at the last
  // may repeat at most k times; the end runs are unlimited.
  for (int i = 0; i < total;) {
    int j = i;
    while (j + 1 < total && knots[j + 1] == knots[i]) ++j;
    if (i > 0 && j < total - 1 && j - i + 1 > k) return false;
    i = j + 1;
  }
  // The parameter span must not be empty. Example: k=2, n=2, knots 0,0,1,1 give knots[1]=0 <
  // knots[2]=1, which passes, and the two runs are both end runs.
  return knots[k - 1] < knots[n];
}

bool PointsValid(const std::vector<double>& points) {
  // Points come in groups of four, because callers read 4 * n reals. Each group must be finite,
  // and its fourth value must be above 0.
  for (std::size_t i = 0; i < points.size(); i += 4) {
    for (int d = 0; d < 4; ++d)
      if (!std::isfinite(points[i + d])) return false;
    if (!(points[i + 3] > 0)) return false;
  }
  return true;
}

// An array of reals: it must fit in the chunk as a whole.
std::vector<double> Reals(Cursor& c, std::size_t n, const char* name) {
  // The fit check comes first, so a count up to 4194304 that cannot fit is refused once at the
  // array start. Each element is then recorded as a field under the same name.
  if (!c.fits(8 * n)) Refuse(c.pos(), std::string(name) + ": the array runs past the chunk");
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(c.f64(name));
  return v;
}

void Analytic(Cursor& c) {
  // Exactly 23 finite reals follow the flag. The first one, the kind, must not be 0, and that
  // refusal points at the first real.
  if (!c.flag("has analytic description")) return;
  const std::size_t start = c.pos();
  double kind = 0;
  for (int i = 0; i < 23; ++i) {
    const double v = c.finite("analytic description");
    if (i == 0) kind = v;
  }
  if (kind == 0) Refuse(start, "analytic description of kind 0");
}

void Curve(Cursor& c, bool allow_absent, const std::string& name) {
  auto s = c.In(name);
  // start is the offset of the "present" flag; the NURBS refusal below points there, not at the
  // knot or point that broke the rule.
  const std::size_t start = c.pos();
  if (!c.flag("present")) {
    // Only uv curves of edge uses call with allow_absent; every other place needs a curve.
    if (!allow_absent) Refuse(c.last(), "a curve is required here");
    return;
  }
  const int k = c.range(1, 32, "order");
  const int n = c.range(1, 4194304, "count");
  const int tag = c.i32("analytic tag");
  // The accepted tags are -1, 0, 1 and 3..6; 2 is refused.
  if (!(tag == -1 || tag == 0 || tag == 1 || (tag >= 3 && tag <= 6))) Refuse(c.last(), "undefined curve tag");
  c.range(0, 1, "closed");
  Analytic(c);
  // Sizes are computed in size_t before reading: n + k knots and 4 * n point values.
  const auto knots = Reals(c, static_cast<std::size_t>(n) + k, "knot");
  const auto points = Reals(c, 4 * static_cast<std::size_t>(n), "point");
  if (!KnotsValid(k, n, knots) || !PointsValid(points)) Refuse(start, "the NURBS rule is broken");
}

void Surface(Cursor& c, const std::string& name) {
  auto s = c.In(name);
  const std::size_t start = c.pos();
  const int ku = c.range(1, 32, "order u"), kv = c.range(1, 32, "order v");
  const int nu = c.range(1, 4194304, "count u"), nv = c.range(1, 4194304, "count v");
  // Each count can reach 2^22, so the product is formed in long long and may be at most 4194304 in
  // total.
  if (static_cast<long long>(nu) * nv > 4194304) Refuse(c.last(), "too many control points");
  // Unlike Curve, the tag value is not checked here.
  c.i32("analytic tag");
  c.range(0, 1, "closed u"), c.range(0, 1, "closed v");
  Analytic(c);
  const auto knots_u = Reals(c, static_cast<std::size_t>(nu) + ku, "knot u");
  const auto knots_v = Reals(c, static_cast<std::size_t>(nv) + kv, "knot v");
  const auto points = Reals(c, 4 * static_cast<std::size_t>(nu) * nv, "point");
  if (!KnotsValid(ku, nu, knots_u) || !KnotsValid(kv, nv, knots_v) || !PointsValid(points))
    Refuse(start, "the NURBS rule is broken");
}

// A typed reference. inside_body is the 1-based number of the BODY chunk being read, or 0.
// Returns the table.
int TypedRef(Cursor& c, const File& f, std::size_t inside_body, const BodyRows* own, const std::string& name) {
  auto s = c.In(name);
  // Layout is a 1-byte table, a u32 body and a u32 row, 9 bytes in all, which is why the lists of
  // references use row minimum 9.
  const int table = c.u8("table");
  if (table < 1 || table > 12) Refuse(c.last(), "undefined table");
  const std::uint32_t body = c.u32("body");
  const std::size_t body_at = c.last();
  const std::uint32_t row = c.u32("row");
  const std::size_t row_at = c.last();
  // Tables 5 and 11 name whole bodies and assemblies, so the body field must be 0. An assembly
  // reference is allowed only outside a body. Inside BODY2, a body reference must be row 2:
  // {5,0,2} passes and {5,0,1} is refused.
  if (table == 5 || table == 11) {
    if (body != 0) Refuse(body_at, "a body or assembly reference carries a body number");
    if (table == 11 && (inside_body != 0 || row == 0 || row > f.assemblies)) Refuse(row_at, "no such assembly here");
    if (table == 5 && (inside_body != 0 ? row != inside_body : (row == 0 || row > f.bodies.size())))
      Refuse(row_at, "no such body here");
    return table;
  }
  // Other tables go through a body's row counts. Inside a body only that body's own counts
  // qualify, since it is not yet in f.bodies. Outside, any body already read qualifies. Rows run
  // from 1 to the count.
  const BodyRows* rows = nullptr;
  if (inside_body != 0)
    rows = body == inside_body ? own : nullptr;
  else if (body >= 1 && body <= f.bodies.size())
    rows = &f.bodies[body - 1];
  if (rows == nullptr) Refuse(body_at, "no such body here");
  if (row == 0 || row > rows->rows[table]) Refuse(row_at, "no such row");
  return table;
}

void Note(Cursor& c, const File& f, std::size_t inside_body, const BodyRows* own, const std::string& name) {
  auto s = c.In(name);
  c.i32("id");
  // Elements may name only tables 1..5 or 11. The check runs after the whole reference is read,
  // but the refusal points at its start.
  const std::uint32_t n = c.count(9, "element count");
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t start = c.pos();
    const int table = TypedRef(c, f, inside_body, own, Row("element", i));
    if (table != 1 && table != 2 && table != 3 && table != 4 && table != 5 && table != 11)
      Refuse(start, "a note names an element of a kind that takes no notes");
  }
  // 8 is the smallest property: two string lengths.
  const std::uint32_t properties = c.count(8, "property count");
  for (std::uint32_t i = 0; i < properties; ++i) {
    auto p = c.In(Row("property", i));
    c.str("key"), c.str("value");
  }
}

void Head(Cursor& c) {
  for (const char* n : {"writer version 1", "writer version 2", "writer version 3", "writer version 4",
                        "originating id", "destination id", "execution type"})
    c.i32(n);
  c.i64("product id");
  // The first four values are recorded as "original file version" and the last four as "product
  // version".
  for (int i = 0; i < 8; ++i) c.i32(i < 4 ? "original file version" : "product version");
  // Both units must be above 0. The eight tolerances must not be negative, while the coincidence
  // tolerance need only be finite.
  c.positive("model unit");
  c.positive("originating unit");
  for (int i = 0; i < 8; ++i)
    if (c.finite("tolerance") < 0) Refuse(c.last(), "a negative tolerance");
  c.finite("coincidence tolerance");
  c.str("file extension");
  c.str("body file extension");
  Native(c);
}

void Body(Cursor& c, File& f) {
  // The 1-based number this body will have once it is pushed at the end. TypedRef uses it to allow
  // self references.
  const std::size_t number = f.bodies.size() + 1;
  BodyRows own;
  // own.rows fills table by table as each list is read, so a ref can only name a table already
  // read: edges name curves and vertices, and faces name trimmed surfaces.
  auto& rows = own.rows;
  c.i32("number"), c.i32("flag 1"), c.i32("flag 2");
  c.str("name");
  c.range(-1, 1, "body type");
  c.positive("originating unit");
  // The byte is unchecked, and the tolerance real follows whatever it holds.
  c.u8("has length tolerance");
  c.finite("length tolerance");
  c.i32("originating id"), c.i32("largest volume index"), c.i32("largest shell index");
  Native(c), Part(c), Mass(c), UserAttributes(c);

  // 128 is the smallest vertex: a 4-byte id, 24 bytes of coordinates and two 50-byte displays.
  rows[1] = c.count(128, "vertex count");
  for (std::size_t i = 0; i < rows[1]; ++i) {
    auto s = c.In(Row("vertex", i));
    c.i32("id");
    c.finite("x"), c.finite("y"), c.finite("z");
    Display(c, "display"), Display(c, "point display");
  }
  rows[6] = c.count(55, "curve count");
  for (std::size_t i = 0; i < rows[6]; ++i) {
    auto s = c.In(Row("curve", i));
    Display(c, "display");
    c.range(0, 1, "degenerate");
    Curve(c, false, "shape");
  }
  rows[2] = c.count(70, "edge count");
  for (std::size_t i = 0; i < rows[2]; ++i) {
    auto s = c.In(Row("edge", i));
    c.i32("id");
    c.ref(rows[6], false, "curve");
    // Start and end vertices may be 0 for none; the curve may not.
    c.ref(rows[1], true, "start");
    c.ref(rows[1], true, "end");
    Display(c, "display");
    c.range(0, 2, "reference status");
  }
  rows[7] = c.count(79, "surface count");
  for (std::size_t i = 0; i < rows[7]; ++i) {
    auto s = c.In(Row("surface", i));
    Display(c, "display");
    Surface(c, "shape");
  }
  rows[8] = c.count(12, "trimmed surface count");
  for (std::size_t i = 0; i < rows[8]; ++i) {
    auto s = c.In(Row("trimmed surface", i));
    c.i32("id");
    c.ref(rows[7], false, "surface");
    c.range(0, 2, "reference status");
  }
  rows[4] = c.count(111, "volume count");
  // Volume indices must be distinct. The duplicate test runs after the rest of the row, but it
  // points at the row's index field.
  std::set<int> indices;
  for (std::size_t i = 0; i < rows[4]; ++i) {
    auto s = c.In(Row("volume", i));
    const std::size_t at = c.pos();
    const int index = c.i32("index");
    Display(c, "display");
    c.str("name");
    Mass(c), UserAttributes(c);
    if (!indices.insert(index).second) Refuse(at, "two volumes share an index");
  }
  rows[10] = c.count(12, "shell count");
  for (std::size_t i = 0; i < rows[10]; ++i) {
    auto s = c.In(Row("shell", i));
    c.i32("id");
    c.range(-1, 1, "kind");
    c.ref(rows[4], false, "volume");
  }
  rows[3] = c.count(66, "face count");
  for (std::size_t i = 0; i < rows[3]; ++i) {
    auto s = c.In(Row("face", i));
    c.i32("id");
    c.ref(rows[8], false, "trimmed surface");
    c.i32("direction");
    Display(c, "display");
    const std::uint32_t loops = c.count(12, "loop count");
    for (std::uint32_t l = 0; l < loops; ++l) {
      auto ls = c.In(Row("loop", l));
      // Loops have no list of their own. Table 12 counts every loop of every face in file order,
      // so loop rows are numbered across faces.
      ++rows[12];
      c.i32("id");
      c.range(-1, 1, "type");
      const std::uint32_t uses = c.count(17, "edge use count");
      for (std::uint32_t u = 0; u < uses; ++u) {
        auto us = c.In(Row("edge use", u));
        c.ref(rows[8], false, "trimmed surface");
        c.ref(rows[2], false, "edge");
        c.i32("sense");
        const int uv = c.i32("uv kind");
        // Only uv kinds 0 and 4 exist; an optional uv curve follows either.
        if (uv != 0 && uv != 4) Refuse(c.last(), "undefined uv kind");
        Curve(c, true, "uv curve");
      }
    }
  }
  // Face uses are not stored in own.rows, so typed references cannot name them. use_shell keeps
  // each use's shell for the order lists below.
  const std::uint32_t face_uses = c.count(12, "face use count");
  std::vector<std::uint32_t> use_shell;
  for (std::uint32_t i = 0; i < face_uses; ++i) {
    auto s = c.In(Row("face use", i));
    c.ref(rows[3], false, "face");
    use_shell.push_back(c.ref(rows[10], false, "shell"));
    c.i32("direction");
  }
  const std::size_t order_at = c.pos();
  std::vector<bool> placed(face_uses, false);
  // There is one list for each shell, in shell order, with no count of lists. Every face use must
  // appear exactly once, in its own shell's list. Example: uses in shells [1,2,1] need shell 1 to
  // list {1,3} and shell 2 to list {2}.
  for (std::size_t shell = 1; shell <= rows[10]; ++shell) {
    auto s = c.In(Row("shell order", shell - 1));
    const std::uint32_t n = c.count(4, "count");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t use = c.ref(face_uses, false, Row("face use", i));
      if (use_shell[use - 1] != shell || placed[use - 1]) Refuse(c.last(), "a face use in the wrong shell or twice");
      placed[use - 1] = true;
    }
  }
  // Each use left out of every list is refused at the first list's offset.
  for (bool p : placed)
    if (!p) Refuse(order_at, "a face use in no shell's list");
  // 154 is the smallest axis: a 4-byte id, a 50-byte display, a 4-byte name length and 12 reals.
  rows[9] = c.count(154, "axis count");
  for (std::size_t i = 0; i < rows[9]; ++i) {
    auto s = c.In(Row("axis", i));
    c.i32("id");
    Display(c, "display");
    c.str("name");
    for (int k = 0; k < 12; ++k) c.finite(k < 3 ? "origin" : "direction");
  }
  const std::uint32_t notes = c.count(12, "note count");
  // Notes inside a body may name this body's own rows or the body itself.
  for (std::uint32_t i = 0; i < notes; ++i) Note(c, f, number, &own, Row("note", i));
  const std::uint32_t groups = c.count(16, "feature group count");
  for (std::uint32_t i = 0; i < groups; ++i) {
    auto s = c.In(Row("feature group", i));
    c.i32("id"), c.i32("flag");
    c.str("name");
    const std::uint32_t n = c.count(9, "element count");
    // Feature group elements may be of any table, unlike note elements.
    for (std::uint32_t k = 0; k < n; ++k) TypedRef(c, f, number, &own, Row("element", k));
  }
  // Pushed only after the whole body has been read; only at this point do later chunks see its row
  // counts.
  f.bodies.push_back(own);
}

void Assemblies(Cursor& c, File& f, int revision) {
  // revision comes from the file header. Assembly rows are all read before any instance, so
  // instances may name any assembly of this chunk.
  const std::uint32_t n = c.count(130, "assembly count");
  for (std::uint32_t i = 0; i < n; ++i) {
    auto s = c.In(Row("assembly", i));
    c.i32("number"), c.i32("flag 1"), c.i32("flag 2");
    c.str("name");
    c.positive("originating unit");
    c.u8("attached");
    Native(c), Part(c), Mass(c), UserAttributes(c);
  }
  // Set here so that MNOT and LAY2 typed references can name these assemblies.
  f.assemblies = n;
  const std::size_t instances_at = c.pos();
  const std::uint32_t instances = c.count(117, "instance count");
  // children[p] lists the assemblies placed by assembly p, and index 0 collects top-level
  // placements. Instances that place bodies are not added.
  std::vector<std::vector<std::uint32_t>> children(n + 1);
  // parent_of and assembly_placed are indexed by instance - 1. assembly_placed is 0 when the
  // instance places a body.
  std::vector<std::uint32_t> parent_of, assembly_placed;  // per instance; 0: none, or a body
  for (std::uint32_t i = 0; i < instances; ++i) {
    auto s = c.In(Row("instance", i));
    const std::uint32_t parent = c.ref(n, true, "parent");
    const std::uint8_t table = c.u8("content table");
    if (table != 5 && table != 11) Refuse(c.last(), "undefined content table");
    // Body content is checked against the bodies read so far, and assembly content against this
    // chunk's count.
    const std::uint32_t content = c.ref(table == 5 ? f.bodies.size() : n, false, "content");
    c.i32("number");
    c.str("name");
    for (int k = 0; k < 12; ++k) c.finite("placement");
    c.range(0, 1, "visible");
    if (table == 11) children[parent].push_back(content);
    parent_of.push_back(parent);
    assembly_placed.push_back(table == 11 ? content : 0);
  }
  // The instance colour table exists only from revision 2.
  if (revision >= 2) {
    const std::uint32_t colours = c.count(32, "instance colour count");
    std::set<std::vector<std::uint32_t>> paths;
    for (std::uint32_t i = 0; i < colours; ++i) {
      auto s = c.In(Row("instance colour", i));
      const std::size_t row = c.pos();
      const std::uint32_t length = c.count(4, "path length");
      if (length < 1 || length > 1000) Refuse(c.last(), "a path length outside 1..1000");
      std::vector<std::uint32_t> path;
      for (std::uint32_t k = 0; k < length; ++k) {
        const std::uint32_t at = c.ref(instances, false, Row("path instance", k));
        // Each later path step must be an instance whose parent is the assembly that the previous
        // step places. A step that places a body ends the path. Example: instance 1 places
        // assembly 2, and instance 4 with parent 2 may follow it.
        if (!path.empty() &&
            (assembly_placed[path.back() - 1] == 0 || parent_of[at - 1] != assembly_placed[path.back() - 1]))
          Refuse(c.last(), "a path instance not placed in what the one before places");
        path.push_back(at);
      }
      c.unit_interval("red"), c.unit_interval("green"), c.unit_interval("blue");
      // Duplicate paths are found only after the colours are read, and the refusal points at the
      // row start.
      if (!paths.insert(path).second) Refuse(row, "a path given twice");
    }
  }
  // No assembly contains itself: repeatedly drop assemblies without assembly children.
  std::vector<std::size_t> pending(n + 1, 0);
  // pending[p] counts p's assembly children not yet dropped. A child placed twice counts twice in
  // pending and in parents, so the decrements balance.
  std::vector<std::vector<std::uint32_t>> parents(n + 1);
  for (std::uint32_t p = 1; p <= n; ++p)
    for (std::uint32_t ch : children[p]) ++pending[p], parents[ch].push_back(p);
  std::vector<std::uint32_t> ready;
  // Assemblies that place no assembly start out ready.
  for (std::uint32_t p = 1; p <= n; ++p)
    if (pending[p] == 0) ready.push_back(p);
  std::size_t done = 0;
  // Levels of an assembly: itself and its deepest chain of assemblies below, at most 1000.
  constexpr int kMaxLevels = 1000;
  // Each level starts at 1. Example: 3 in 2 in 1 gives levels 1, 2 and 3. A level is final when
  // its assembly is dropped, since all its children were dropped earlier.
  std::vector<int> levels(n + 1, 1);
  while (!ready.empty()) {
    const std::uint32_t a = ready.back();
    ready.pop_back();
    ++done;
    for (std::uint32_t ch : children[a]) levels[a] = std::max(levels[a], levels[ch] + 1);
    if (levels[a] > kMaxLevels) Refuse(instances_at, "an assembly chain is deeper than the limit");
    for (std::uint32_t p : parents[a])
      if (--pending[p] == 0) ready.push_back(p);
  }
  // An assembly on a cycle never reaches pending 0, so done stays below n. The refusal points at
  // the instance count.
  if (done != n) Refuse(instances_at, "an assembly contains itself");
}

// Rows of types 1 and 12 are also allowed in the annotation table. The messages below call them
// planes and graphic elements, and they fail this test.
bool IsAnnotationType(int type) { return (type >= 100 && type <= 108) || type == 198; }

void Polylines(Cursor& c, std::uint32_t per_point, const std::string& name) {
  // A row needs at least a 4-byte count and one point of 8-byte reals. Values must be at least one
  // point and a whole number of points: with per_point 3, 9 values pass and 7 are refused.
  const std::uint32_t n = c.count(4 + 8 * per_point, name + " count");
  for (std::uint32_t i = 0; i < n; ++i) {
    auto s = c.In(Row(name.c_str(), i));
    const std::uint32_t values = c.count(8, "value count", per_point);
    if (values % per_point != 0) Refuse(c.last(), "a polyline of broken points");
    for (std::uint32_t k = 0; k < values; ++k) c.finite("value");
  }
}

void SecondLayer(Cursor& c, File& f) {
  // Lists come in a fixed order: components, representations, occurrences, polygon sets, volumes,
  // faces, annotations, links, cameras. Each list refers back only to those before it, except that
  // links may name any annotation.
  const std::uint32_t components = c.count(13, "component count");
  std::set<std::uint32_t> bound;
  for (std::uint32_t i = 0; i < components; ++i) {
    auto s = c.In(Row("component", i));
    c.range(3, 3, "kind");
    c.flag("has name");
    c.str("name");
    const std::uint32_t body = c.ref(f.bodies.size(), true, "body");
    // A component may stand for no body, but one body has at most one component.
    if (body != 0 && !bound.insert(body).second) Refuse(c.last(), "two components stand for one body");
  }
  const std::uint32_t reps = c.count(5, "representation count");
  std::vector<bool> rep_polygon;
  std::set<std::uint32_t> brep_owner;
  for (std::uint32_t i = 0; i < reps; ++i) {
    auto s = c.In(Row("representation", i));
    const std::uint32_t owner = c.ref(components, false, "component");
    const bool polygon = c.flag("polygon");
    // Each component may own at most one non-polygon representation; polygon ones are unlimited.
    if (!polygon && !brep_owner.insert(owner).second) Refuse(c.last(), "two B-rep representations");
    rep_polygon.push_back(polygon);
  }
  const std::uint32_t occurrences = c.count(5, "occurrence count");
  for (std::uint32_t i = 0; i < occurrences; ++i) {
    auto s = c.In(Row("occurrence", i));
    c.ref(reps, false, "representation");
    c.flag("attached");
  }
  const std::uint32_t sets = c.count(28, "polygon set count");
  std::vector<std::uint64_t> set_groups;
  for (std::uint32_t i = 0; i < sets; ++i) {
    auto s = c.In(Row("polygon set", i));
    c.range(2, 2, "kind");
    // Each vertex is three finite reals, hence 24 bytes.
    const std::uint64_t vertices = c.count64(24, "vertex count");
    for (std::uint64_t v = 0; v < 3 * vertices; ++v) c.finite("coordinate");
    const std::uint64_t polygons = c.count64(16, "polygon count");
    // Every polygon needs at least one loop, and every loop at least one vertex. Vertex indices
    // are 1-based and local to this set.
    for (std::uint64_t p = 0; p < polygons; ++p) {
      const std::uint32_t loops = c.count(12, "loop count", 1);
      for (std::uint32_t l = 0; l < loops; ++l) {
        const std::uint32_t n = c.count(8, "loop vertex count", 1);
        for (std::uint32_t k = 0; k < n; ++k) {
          const std::uint64_t v = c.u64("vertex index");
          if (v == 0 || v > vertices) Refuse(c.last(), "no such vertex");
        }
      }
    }
    const std::uint64_t groups = c.count64(12, "group count");
    // Each group has at least one member, and each member is a 1-based polygon of this same set.
    for (std::uint64_t g = 0; g < groups; ++g) {
      const std::uint32_t n = c.count(8, "group member count", 1);
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint64_t p = c.u64("polygon index");
        if (p == 0 || p > polygons) Refuse(c.last(), "no such polygon");
      }
    }
    set_groups.push_back(groups);
  }
  const std::uint32_t volumes = c.count(8, "polygon volume count");
  std::vector<std::uint64_t> volume_groups;
  std::set<std::uint32_t> used_sets;
  for (std::uint32_t i = 0; i < volumes; ++i) {
    auto s = c.In(Row("polygon volume", i));
    const std::size_t at = c.pos();
    const std::uint32_t rep = c.ref(reps, false, "representation");
    // A volume may have no set. Each set serves at most one volume, and the representation must be
    // a polygon one.
    const std::uint32_t set = c.ref(sets, true, "polygon set");
    if (!rep_polygon[rep - 1]) Refuse(at, "a polygon volume in a B-rep representation");
    if (set != 0 && !used_sets.insert(set).second) Refuse(c.last(), "a polygon set in two volumes");
    // A volume without a set records 0 groups, so any face placed in it is refused below.
    volume_groups.push_back(set == 0 ? 0 : set_groups[set - 1]);
  }
  const std::uint32_t faces = c.count(45, "polygon face count");
  for (std::uint32_t i = 0; i < faces; ++i) {
    auto s = c.In(Row("polygon face", i));
    const std::uint32_t volume = c.ref(volumes, false, "volume");
    const std::uint64_t group = c.u64("group");
    // group is 1-based within the set of the face's own volume.
    if (group == 0 || group > volume_groups[volume - 1]) Refuse(c.last(), "no such group");
    c.i32("layer");
    c.range(0, 1, "visible");
    c.flag("has colour");
    c.unit_interval("red"), c.unit_interval("green"), c.unit_interval("blue");
  }
  const std::uint32_t annotations = c.count(183, "annotation count");
  std::vector<int> types;
  for (std::uint32_t i = 0; i < annotations; ++i) {
    auto s = c.In(Row("annotation", i));
    const std::size_t at = c.pos();
    // Each annotation must name a body, unlike components.
    c.ref(f.bodies.size(), false, "body");
    const int type = c.i32("type");
    if (!IsAnnotationType(type) && type != 1 && type != 12) Refuse(c.last(), "undefined annotation type");
    types.push_back(type);
    const bool top = IsAnnotationType(type);
    c.finite("x"), c.finite("y"), c.finite("z");
    const bool feature = c.flag("has feature name");
    c.str("feature name");
    c.range(0, 1, "visible");
    const bool pmi = c.flag("has graphic PMI type");
    const int pmi_type = c.i32("graphic PMI type");
    if (pmi && !IsAnnotationType(pmi_type)) Refuse(c.last(), "undefined graphic PMI type");
    c.flag("has colour");
    for (const char* n : {"red", "green", "blue", "alpha"}) c.unit_interval(n);
    c.flag("has line type");
    c.i32("line type");
    const bool thickness = c.flag("has line thickness");
    const int thickness_class = c.i32("line thickness");
    if (thickness && (thickness_class < 1 || thickness_class > 16)) Refuse(c.last(), "line thickness outside 1..16");
    const bool gdt = c.flag("has GD&T type");
    c.i32("GD&T type");
    const bool dimension = c.flag("has dimension type");
    c.i32("dimension type");
    for (int k = 0; k < 9; ++k) c.finite("reference plane");
    const std::size_t at3d = c.pos();
    Polylines(c, 3, "3D polyline");
    // Polylines always reads a 4-byte count, so moving exactly 4 bytes means zero polylines: that
    // is has3d false.
    const bool has3d = c.pos() != at3d + 4;
    const std::size_t at2d = c.pos();
    Polylines(c, 2, "2D polyline");
    const bool has2d = c.pos() != at2d + 4;
    const bool has_set = c.ref(sets, true, "polygon set") != 0;
    // These checks run once the row is fully read, and all of them point at the row start.
    if ((feature || pmi || gdt || dimension) && !top) Refuse(at, "annotation fields on a plane or graphic element");
    if (gdt && type != 104) Refuse(at, "a GD&T type off type 104");
    if (dimension && type != 105) Refuse(at, "a dimension type off type 105");
    if ((has3d || has2d || has_set) && type != 12) Refuse(at, "graphic data off type 12");
  }
  f.annotations = annotations;
  // A second pass with one links row per annotation, in the same order; references may name later
  // annotations too.
  for (std::uint32_t i = 0; i < annotations; ++i) {
    auto s = c.In(Row("links", i));
    const std::size_t at = c.pos();
    // A reference plane must be a type 1 row, each graphic must be a type 12 row, and a stacked
    // annotation must be a real annotation type other than this row.
    const std::uint32_t plane = c.ref(annotations, true, "reference plane");
    if (plane != 0 && types[plane - 1] != 1) Refuse(c.last(), "a reference plane that is not one");
    std::uint32_t n = c.count(4, "graphic count");
    const bool any = plane != 0 || n != 0;
    for (std::uint32_t k = 0; k < n; ++k)
      if (types[c.ref(annotations, false, "graphic") - 1] != 12) Refuse(c.last(), "a graphic that is not one");
    const std::uint32_t stacked = c.count(4, "stack count");
    for (std::uint32_t k = 0; k < stacked; ++k) {
      const std::uint32_t a = c.ref(annotations, false, "stacked");
      if (a == i + 1 || !IsAnnotationType(types[a - 1]))
        Refuse(c.last(), "a stacked annotation that is itself or none");
    }
    const std::uint32_t related = c.count(9, "related count");
    // Related elements are typed references made outside any body, so any body already read may be
    // named.
    for (std::uint32_t k = 0; k < related; ++k) TypedRef(c, f, 0, nullptr, Row("related", k));
    // Plane and graphic rows must have every link list empty.
    if (!IsAnnotationType(types[i]) && (any || stacked != 0 || related != 0))
      Refuse(at, "links on a plane or graphic element");
  }
  const std::uint32_t cameras = c.count(167, "camera count");
  for (std::uint32_t i = 0; i < cameras; ++i) {
    auto s = c.In(Row("camera", i));
    c.ref(components, false, "component");
    c.range(0, 1, "projection");
    for (int k = 0; k < 12; ++k) c.finite(k < 9 ? "axis" : "eye");
    c.flag("has name");
    c.str("name");
    c.flag("has target");
    for (int k = 0; k < 3; ++k) c.finite("target");
    c.flag("has zoom");
    c.finite("zoom width"), c.finite("zoom height");
    c.finite("view field");
    c.i32("default PMI visibility");
    const std::uint32_t shown = c.count(5, "shown count");
    for (std::uint32_t k = 0; k < shown; ++k) {
      auto ss = c.In(Row("shown", k));
      // Kind 1 is a typed reference, kinds 2 and 3 name an annotation of a real annotation type,
      // and any other kind is refused.
      const std::uint8_t kind = c.u8("kind");
      if (kind == 1) {
        TypedRef(c, f, 0, nullptr, "element");
      } else if (kind == 2 || kind == 3) {
        if (!IsAnnotationType(types[c.ref(annotations, false, "annotation") - 1]))
          Refuse(c.last(), "a shown annotation that is a plane or graphic element");
      } else {
        Refuse(c.last(), "undefined shown kind");
      }
    }
  }
}

std::uint32_t Tag(const char* t) {
  // Four tag characters read by memcpy, as the chunk tag is, so the two compare as equal integers
  // in host order. "END " keeps its trailing space.
  std::uint32_t v;
  std::memcpy(&v, t, 4);
  return v;
}

void ReadAll(const unsigned char* data, std::size_t size, std::vector<Field>& fields) {
  // Header field offsets are recorded before the size check, so Find can locate them even in a
  // short file.
  for (const auto& [name, offset] :
       {std::pair<const char*, std::size_t>{"signature", 0}, {"version", 8}, {"revision", 10}, {"header checksum", 12}})
    fields.push_back({name, offset});
  if (size < 16) Refuse(0, "shorter than the file header");
  static const unsigned char kMagic[8] = {0x89, 'G', 'A', 'V', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(data, kMagic, 8) != 0) Refuse(0, "wrong signature");
  std::uint16_t version, revision;
  std::uint32_t crc;
  std::memcpy(&version, data + 8, 2);
  std::memcpy(&revision, data + 10, 2);
  std::memcpy(&crc, data + 12, 4);
  // The checksum is checked before the version, so a changed version byte with the old CRC fails
  // as a checksum.
  if (crc != Crc(data, 12)) Refuse(12, "file header checksum");
  if (version != 1) Refuse(8, "unknown version");

  File f;
  // Chunks must run HEAD, BODYs, at most one ASMB, then at most one MNOT, then LAY2 at any point
  // after HEAD, then END. END is accepted right after HEAD, and no BODY may follow ASMB.
  enum { kStart, kHead, kBodies, kAssemblies, kNotes, kLayer2, kEnd } stage = kStart;
  std::size_t pos = 16;
  while (pos < size) {
    if (stage == kEnd) Refuse(pos, "data after the END chunk");
    // 20 is the 16-byte chunk header plus its 4-byte checksum.
    if (size - pos < 20) Refuse(pos, "a truncated chunk");
    std::uint32_t tag, flags;
    std::uint64_t length;
    std::memcpy(&tag, data + pos, 4);
    std::memcpy(&flags, data + pos + 4, 4);
    std::memcpy(&length, data + pos + 8, 8);
    // Field prefix: the tag text, with BODY numbered as in "BODY2" and "END " written "END".
    std::string chunk = std::string(reinterpret_cast<const char*>(data + pos), 4);
    if (tag == Tag("BODY")) chunk += std::to_string(f.bodies.size() + 1);
    if (tag == Tag("END ")) chunk = "END";
    for (const auto& [name, offset] :
         {std::pair<const char*, std::size_t>{".chunk tag", 0}, {".chunk flags", 4}, {".chunk length", 8}})
      fields.push_back({chunk + name, pos + offset});
    // Only bit 0 is defined. On an unknown tag it marks the chunk critical.
    if ((flags & ~1u) != 0) Refuse(pos + 4, "undefined chunk flags");
    // There is no wrap here, since at least 20 bytes remain after the check above.
    if (length > size - pos - 20) Refuse(pos + 8, "chunk length past the file");
    const std::size_t payload = pos + 16, next = payload + length + 4;
    std::memcpy(&crc, data + payload + length, 4);
    fields.push_back({chunk + ".chunk checksum", payload + length});
    // The CRC covers tag, flags, length and payload, but not the checksum itself.
    if (crc != Crc(data + pos, 16 + length)) Refuse(payload + length, "chunk checksum");

    Cursor c(data, payload, payload + length, fields);
    auto in_order = [&](bool ok) {
      if (!ok) Refuse(pos, "chunk out of order");
    };
    if (tag == Tag("HEAD")) {
      in_order(stage == kStart);
      auto s = c.In("HEAD");
      Head(c);
      stage = kHead;
    } else if (stage == kStart) {
      Refuse(pos, "the first chunk is not HEAD");
    } else if (tag == Tag("BODY")) {
      in_order(stage == kHead || stage == kBodies);
      auto s = c.In("BODY" + std::to_string(f.bodies.size() + 1));
      Body(c, f);
      stage = kBodies;
    } else if (tag == Tag("ASMB")) {
      in_order(stage == kHead || stage == kBodies);
      auto s = c.In("ASMB");
      Assemblies(c, f, revision);
      stage = kAssemblies;
    } else if (tag == Tag("MNOT")) {
      in_order(stage == kHead || stage == kBodies || stage == kAssemblies);
      auto s = c.In("MNOT");
      const std::uint32_t n = c.count(12, "note count");
      for (std::uint32_t i = 0; i < n; ++i) Note(c, f, 0, nullptr, Row("note", i));
      stage = kNotes;
    } else if (tag == Tag("LAY2")) {
      // LAY2 needs revision 1 or later, and it may appear only once.
      if (revision < 1) Refuse(pos, "a LAY2 chunk in a revision-0 file");
      in_order(stage != kLayer2);
      auto s = c.In("LAY2");
      SecondLayer(c, f);
      stage = kLayer2;
    } else if (tag == Tag("END ")) {
      auto s = c.In("END");
      const std::uint32_t bodies = c.u32("body count");
      const std::uint32_t assemblies = c.u32("assembly count");
      // END holds two u32 counts that must equal the bodies and assemblies already read; the
      // refusal points at the payload start.
      if (bodies != f.bodies.size() || assemblies != f.assemblies) Refuse(payload, "END counts disagree");
      stage = kEnd;
    } else {
      // Unknown non-critical chunks are skipped whole: the stage is unchanged and no leftover
      // check is made.
      if (flags & 1u) Refuse(pos, "an unknown critical chunk");
      pos = next;
      continue;
    }
    // Up to revision 2, a known chunk must be read to its last byte; later revisions may carry
    // trailing bytes.
    if (!c.at_end() && revision <= 2) Refuse(c.pos(), "bytes left at the end of the chunk");
    pos = next;
  }
  // A file that ends without END is refused at offset size.
  if (stage != kEnd) Refuse(size, "no END chunk");
}

}  // namespace

namespace {
// Whether name matches pattern, where '#' in the pattern stands for a row number.
bool Matches(const std::string& pattern, const std::string& name) {
  // A '#' takes one or more digits. Example: "BODY#.vertex#.x" matches "BODY1.vertex12.x" but not
  // "BODY.vertex1.x". Both strings must be used up.
  std::size_t p = 0, n = 0;
  while (p < pattern.size() && n < name.size()) {
    if (pattern[p] == '#') {
      if (!std::isdigit(static_cast<unsigned char>(name[n]))) return false;
      while (n < name.size() && std::isdigit(static_cast<unsigned char>(name[n]))) ++n;
      ++p;
    } else if (pattern[p++] != name[n++]) {
      return false;
    }
  }
  return p == pattern.size() && n == name.size();
}
}  // namespace

// Returns the first match in reading order, or npos. Fields are recorded before checks, so the
// field that failed can also be found.
std::size_t Result::Find(const std::string& pattern) const {
  for (const Field& f : fields)
    if (Matches(pattern, f.name)) return f.offset;
  return std::string::npos;
}

// ok is set only when ReadAll returns. On refusal, fields keeps what was recorded up to the
// failing field.
Result Read(const std::vector<char>& bytes) {
  Result result;
  try {
    ReadAll(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), result.fields);
    result.ok = true;
  } catch (const Refusal& r) {
    result.error = r.what;
    result.error_offset = r.offset;
  }
  return result;
}

// A path that cannot be opened yields an empty buffer, which is refused at offset 0 as shorter
// than the header.
Result ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Read(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace gav_reference
