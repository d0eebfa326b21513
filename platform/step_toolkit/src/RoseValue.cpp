#include <cstring>

#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseSelect.h"
#include "step_toolkit/RoseValue.h"

RoseValue RoseValue::logical(RoseLogical x) {
  RoseValue v;
  if (x != RoseLogical::Unset) {
    v.kind = RoseValueKind::Logical;
    v.i = int64_t(x);
  }
  return v;
}

RoseValue RoseValue::string(const char* utf8) {
  RoseValue v;
  if (utf8) {
    v.kind = RoseValueKind::String;
    v.flags = kExternal;
    v.s = utf8;
    v.aux = uint32_t(std::strlen(utf8));
  }
  return v;
}

RoseValue RoseValue::enumeration(const char* name) {
  RoseValue v;
  if (name) {
    v.kind = RoseValueKind::Enum;
    v.flags = kExternal;
    v.s = name;
    v.aux = uint32_t(std::strlen(name));
  }
  return v;
}

RoseValueKind RoseValue::payloadKind() const { return payload().kind; }

RoseValue RoseValue::payload() const {
  // Typed values keep their payload inline: a copy with the inner kind.
  RoseValue inlinePayload;
  const RoseValue* v = this;
  for (int depth = 0; depth < 32; ++depth) {
    if (v->kind == RoseValueKind::Boxed) {
      v = &v->boxed->inner;
    } else if (v->kind == RoseValueKind::Typed) {
      inlinePayload = *v;
      inlinePayload.kind = v->inner;
      inlinePayload.inner = RoseValueKind::Unset;
      inlinePayload.aux =
          v->inner == RoseValueKind::String || v->inner == RoseValueKind::Enum || v->inner == RoseValueKind::Binary
              ? uint32_t(std::strlen(v->s))
              : 0;
      return inlinePayload;
    } else {
      return *v;
    }
  }
  return RoseValue();
}

RoseObject* RoseValue::object() const {
  const RoseValue p = payload();
  if (p.kind != RoseValueKind::Ref || p.obj->isDeleted()) return nullptr;
  return p.obj;
}

bool RoseValue::asReal(double& out) const {
  const RoseValue p = payload();
  if (p.kind == RoseValueKind::Real) {
    out = p.r;
    return true;
  }
  if (p.kind == RoseValueKind::Integer) {
    out = double(p.i);
    return true;
  }
  return false;
}

bool RoseValue::asInteger(int64_t& out) const {
  const RoseValue p = payload();
  if (p.kind == RoseValueKind::Integer) {
    out = p.i;
    return true;
  }
  return false;
}

const char* RoseValue::asString() const {
  const RoseValue p = payload();
  return p.kind == RoseValueKind::String ? p.s : nullptr;
}

const char* RoseValue::typeName() const {
  if (kind == RoseValueKind::Typed) return RoseSchema::merged().typeInfo(int(aux))->name.c_str();
  if (kind == RoseValueKind::Boxed) return boxed->typeName;
  return nullptr;
}

// ---- RoseSelect ----------------------------------------------------------

const char* RoseSelect::memberName() const {
  if (const char* t = m_value.typeName()) return t;
  if (RoseObject* o = m_value.object()) return o->typeName();
  return nullptr;
}

bool RoseSelect::holdsTyped(int typeIndex) const {
  if (m_value.kind == RoseValueKind::Typed) return int(m_value.aux) == typeIndex;
  if (m_value.kind == RoseValueKind::Boxed) {
    const RoseTypeInfo* t = RoseSchema::merged().typeInfo(typeIndex);
    return t->upper == m_value.boxed->typeName || t->name == m_value.boxed->typeName;
  }
  return false;
}

void RoseSelect::setTyped(int typeIndex, const RoseValue& payload) {
  if (payload.kind == RoseValueKind::Typed || payload.kind == RoseValueKind::Boxed ||
      payload.kind == RoseValueKind::Unset) {
    m_value = RoseValue();
    return;
  }
  m_value = payload;
  m_value.inner = payload.kind;
  m_value.kind = RoseValueKind::Typed;
  m_value.aux = uint32_t(typeIndex);
}

bool RoseSelect::holdsObject(const RoseEntityType* type) const {
  RoseObject* o = m_value.object();
  return o && o->isa(type);
}

bool RoseSelect::holdsSelect(int selectIndex) const {
  const RoseSchema& schema = RoseSchema::merged();
  const RoseTypeInfo& sel = *schema.typeInfo(selectIndex);
  if (const char* t = m_value.typeName()) return schema.selectAccepts(sel, rose_lower(t));
  if (RoseObject* o = m_value.object()) return schema.selectAcceptsObject(sel, o->domain());
  return false;
}

namespace {
// What an empty string slot reads as.
constexpr char kEmptyText[1] = "";
}  // namespace

bool RoseSlot::pack(const RoseValue& v, RoseSlot& out) {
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

RoseValue RoseSlot::getTagged() const {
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
