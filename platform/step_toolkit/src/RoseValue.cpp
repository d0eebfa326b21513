/*
 * Builds RoseValue constants and reads their payload through Typed and Boxed wrappers, and lets
 * RoseSelect test and set which member a select value holds. The string and enum factories keep
 * the caller's pointer, mark it external and store its length in aux. Each reader starts from
 * payload(), so typed and boxed values convert like plain ones.
 */
#include <cstring>

#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseSelect.h"
#include "step_toolkit/RoseValue.h"

RoseValue RoseValue::logical(RoseLogical x) {
  RoseValue v;
  // Unset leaves a default value, so logical(Unset) cannot be told apart from a missing value.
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
    // The pointer is kept, not copied; a null pointer gives a default value.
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
  // Boxed values may nest; after 32 levels a default value is returned, so a cycle cannot loop
  // forever.
  for (int depth = 0; depth < 32; ++depth) {
    if (v->kind == RoseValueKind::Boxed) {
      v = &v->boxed->inner;
    } else if (v->kind == RoseValueKind::Typed) {
      inlinePayload = *v;
      inlinePayload.kind = v->inner;
      inlinePayload.inner = RoseValueKind::Unset;
      // In a Typed value aux holds the type index, so the copy recomputes aux as the text length
      // for text kinds and as zero for all others.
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
  // A reference to a deleted object reads as null.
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
  // For a Typed value, aux is the type's index in the merged schema.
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
    // The boxed name may match either the lowercase or the upper-case form of the type name.
    return t->upper == m_value.boxed->typeName || t->name == m_value.boxed->typeName;
  }
  return false;
}

void RoseSelect::setTyped(int typeIndex, const RoseValue& payload) {
  // Typed, boxed or unset payloads clear the select and are not wrapped.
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
  // A typed member is checked by its type name, and an entity reference by its object's domain
  // type.
  if (const char* t = m_value.typeName()) return schema.selectAccepts(sel, rose_lower(t));
  if (RoseObject* o = m_value.object()) return schema.selectAcceptsObject(sel, o->domain());
  return false;
}
