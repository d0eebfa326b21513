// One attribute or aggregate element value, 16 bytes, as stored in a design.
#pragma once
#include <cstdint>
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

struct RoseBoxedValue {
  const char* typeName;  // upper case as written
  RoseValue inner;
};
