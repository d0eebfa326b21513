// One attribute or aggregate element value (16 bytes), and the 8-byte slot an
// instance keeps each of its attribute values in.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>

class RoseObject;
class RoseAggregate;
class RoseDesign;

// What typed getters return for an unset REAL or INTEGER attribute.
inline constexpr double ROSE_NULL_REAL = std::numeric_limits<double>::lowest();
inline constexpr long ROSE_NULL_INT = std::numeric_limits<long>::min();

enum class RoseLogical : int8_t { False = 0, True = 1, Unknown = 2, Unset = -1 };

enum class RoseValueKind : uint8_t {
  Unset,       // $
  Derived,     // *
  Integer,     // i
  Real,        // r
  String,      // s: NUL-terminated UTF-8, aux = byte length
  Binary,      // s: hex digits as written (first digit = unused bit count), aux = length
  Enum,        // s: upper-case item name without dots, aux = length
  Logical,     // i: 0 false, 1 true, 2 unknown
  Ref,         // obj
  Unresolved,  // i: instance number not (yet) found; reads as null
  Aggregate,   // agg
  Typed,       // aux = defined-type index in the schema, inner = payload kind, payload in the union
  Boxed,       // boxed: typed value whose type is outside the schema or whose payload is typed
};

struct RoseBoxedValue;

struct RoseValue {
  RoseValueKind kind = RoseValueKind::Unset;
  RoseValueKind inner = RoseValueKind::Unset;
  uint8_t flags = 0;  // kExternal: s points at memory the design does not own
  uint8_t reserved = 0;
  uint32_t aux = 0;
  union {
    int64_t i;
    double r;
    const char* s;
    RoseObject* obj;
    RoseAggregate* agg;
    const RoseBoxedValue* boxed;
  };

  static constexpr uint8_t kExternal = 1;

  RoseValue() : i(0) {}
  static RoseValue unset() { return RoseValue(); }
  static RoseValue derived() {
    RoseValue v;
    v.kind = RoseValueKind::Derived;
    return v;
  }
  static RoseValue integer(int64_t x) {
    RoseValue v;
    v.kind = RoseValueKind::Integer;
    v.i = x;
    return v;
  }
  static RoseValue real(double x) {
    RoseValue v;
    v.kind = RoseValueKind::Real;
    v.r = x;
    return v;
  }
  static RoseValue logical(RoseLogical x);
  static RoseValue boolean(bool x) { return logical(x ? RoseLogical::True : RoseLogical::False); }
  static RoseValue ref(RoseObject* o) {
    RoseValue v;
    if (o) {
      v.kind = RoseValueKind::Ref;
      v.obj = o;
    }
    return v;
  }
  static RoseValue aggregate(RoseAggregate* a) {
    RoseValue v;
    if (a) {
      v.kind = RoseValueKind::Aggregate;
      v.agg = a;
    }
    return v;
  }
  // Text and enum names are not copied here; the design copies them when the value is stored.
  static RoseValue string(const char* utf8);
  static RoseValue enumeration(const char* name);

  bool isUnset() const { return kind == RoseValueKind::Unset; }
  // The payload kind: for typed values the kind inside the type.
  RoseValueKind payloadKind() const;
  RoseValue payload() const;
  // Object referred to (typed or not); null for unresolved or other kinds.
  RoseObject* object() const;
  bool asReal(double& out) const;  // integer payloads widen
  bool asInteger(int64_t& out) const;
  const char* asString() const;  // null unless string payload
  const char* typeName() const;  // defined type of a typed value, else null
};
static_assert(sizeof(RoseValue) == 16, "values are packed into arrays by the reader");

// An attribute value as an instance keeps it, in 8 bytes: a real is its own
// bits; every other kind sits in the negative quiet-NaN space (13 leading
// ones), its kind in the next 4 bits and 47 bits of payload (an integer, a
// number, or an 8-aligned pointer shifted by 3). A value that does not fit (a
// typed value, an integer past 47 bits, a real in that NaN space, text with
// a NUL inside or not 8-aligned) is kept whole out of line, the slot pointing
// at it. Reading a slot gives the RoseValue back as it was stored.
class RoseSlot {
 public:
  RoseSlot() : m_bits(kTagged) {}  // unset
  static RoseSlot derived() { return tagged(uint64_t(RoseValueKind::Derived), 0); }

  // The slot for `v` when it fits; false when `v` must be kept out of line.
  static bool pack(const RoseValue& v, RoseSlot& out);
  // A slot for a value kept out of line at `held` (8-aligned; outlives the slot).
  static RoseSlot outOfLine(const RoseValue* held) { return tagged(kOutOfLine, uint64_t(held) >> 3); }

  RoseValue get() const {
    if ((m_bits & kTagged) != kTagged) {
      RoseValue v;
      v.kind = RoseValueKind::Real;
      std::memcpy(&v.r, &m_bits, 8);
      return v;
    }
    return getTagged();
  }
  // The value kept out of line; null when the slot holds its value itself.
  RoseValue* held() const { return tag() == kOutOfLine ? reinterpret_cast<RoseValue*>(payload() << 3) : nullptr; }
  // The stored kind (Typed and the other out-of-line values read as kOutOfLine).
  unsigned tag() const {
    return (m_bits & kTagged) == kTagged ? unsigned(m_bits >> 47) & 15 : unsigned(RoseValueKind::Real);
  }
  static constexpr unsigned kOutOfLine = 15;
  // False for the kinds that hold no memory of their own (numbers, references, names).
  bool mayOwnMemory() const {
    constexpr unsigned owners = 1u << unsigned(RoseValueKind::String) | 1u << unsigned(RoseValueKind::Binary) |
                                1u << unsigned(RoseValueKind::Aggregate) | 1u << unsigned(RoseValueKind::Boxed) |
                                1u << kOutOfLine;
    return (owners >> tag()) & 1;
  }

 private:
  static constexpr uint64_t kTagged = 0xFFF8000000000000ull;
  static constexpr uint64_t kPayload = (uint64_t(1) << 47) - 1;
  static RoseSlot tagged(uint64_t tag, uint64_t payload) {
    RoseSlot s;
    s.m_bits = kTagged | (tag << 47) | payload;
    return s;
  }
  uint64_t payload() const { return m_bits & kPayload; }
  RoseValue getTagged() const;
  static constexpr char kEmptyText[1] = "";  // what an empty text reads as

  uint64_t m_bits;
};
static_assert(sizeof(RoseSlot) == 8);

inline bool RoseSlot::pack(const RoseValue& v, RoseSlot& out) {
  // Fields a slot has no room for are kept with the value out of line.
  if (v.flags != 0 || v.inner != RoseValueKind::Unset || v.reserved != 0) return false;
  const uint64_t kind = uint64_t(v.kind);
  auto pointer = [&](const void* p) {
    const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(p));
    if ((a & 7) != 0 || (a >> 3) > kPayload) return false;
    out = tagged(kind, a >> 3);
    return true;
  };
  switch (v.kind) {
    case RoseValueKind::Unset:
    case RoseValueKind::Derived:
      if (v.aux != 0 || v.i != 0) return false;
      out = tagged(kind, 0);
      return true;
    case RoseValueKind::Real: {
      uint64_t bits;
      std::memcpy(&bits, &v.r, 8);
      if (v.aux != 0 || (bits & kTagged) == kTagged) return false;
      out.m_bits = bits;
      return true;
    }
    case RoseValueKind::Integer:
    case RoseValueKind::Logical:
    case RoseValueKind::Unresolved: {
      const int64_t limit = int64_t(1) << 46;
      if (v.aux != 0 || v.i < (v.kind == RoseValueKind::Integer ? -limit : 0) || v.i >= limit) return false;
      out = tagged(kind, uint64_t(v.i) & kPayload);
      return true;
    }
    case RoseValueKind::String:
    case RoseValueKind::Binary:
    case RoseValueKind::Enum:
      // The length is the text's own; an empty text is payload 0.
      if (v.s == nullptr || std::strlen(v.s) != v.aux) return false;
      if (v.aux == 0) {
        out = tagged(kind, 0);
        return true;
      }
      return pointer(v.s);
    case RoseValueKind::Ref:
    case RoseValueKind::Aggregate:
    case RoseValueKind::Boxed: return v.aux == 0 && v.obj != nullptr && pointer(v.obj);
    default: return false;
  }
}

inline RoseValue RoseSlot::getTagged() const {
  const unsigned t = tag();
  if (t == kOutOfLine) return *held();
  RoseValue v;
  v.kind = RoseValueKind(t);
  const uint64_t x = payload();
  switch (v.kind) {
    case RoseValueKind::Integer: v.i = int64_t(x << 17) >> 17; break;
    case RoseValueKind::Logical:
    case RoseValueKind::Unresolved: v.i = int64_t(x); break;
    case RoseValueKind::String:
    case RoseValueKind::Binary:
    case RoseValueKind::Enum:
      v.s = x ? reinterpret_cast<const char*>(x << 3) : kEmptyText;
      v.aux = uint32_t(std::strlen(v.s));
      break;
    case RoseValueKind::Ref:
    case RoseValueKind::Aggregate:
    case RoseValueKind::Boxed: v.i = int64_t(x << 3); break;
    default: break;
  }
  return v;
}

struct RoseBoxedValue {
  const char* typeName;  // upper case as written
  RoseValue inner;
};
