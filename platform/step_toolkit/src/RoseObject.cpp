/*
 * Gives RoseObject attribute access by name, by attribute descriptor, or by entity index and
 * position. Each form is turned into a slot number by the domain type's slotOf and checked against
 * m_slots. Every write goes through setSlot, which rejects number-only objects, lets the design
 * adopt the value and tells the design when an already written-ahead object changes. The rose_gen
 * functions wrap ownValue and setOwnValue for the generated accessors and turn absent or
 * mismatched values into null markers. Names are lower-cased before lookup, so callers may pass
 * any case.
 */
#include "step_toolkit/RoseObject.h"

#include "RoseGenerated.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseDesign.h"

bool RoseObject::isa(std::string_view typeName) const { return domain()->isaName(rose_lower(typeName)); }

bool RoseObject::isExactly(std::string_view typeName) const {
  // A complex type never matches exactly, even when its joined name equals the argument.
  return !domain()->isComplex() && domain()->name() == rose_lower(typeName);
}

std::optional<RoseValue> RoseObject::value(const RoseAttribute* attribute) const {
  int s = domain()->slotOf(attribute);
  // A null attribute, or one the domain does not lay out, makes slotOf return -1, so the result is
  // empty; a slot at or past m_slots is also treated as absent.
  if (s >= 0 && unsigned(s) < m_slots) return slot(unsigned(s));
  return std::nullopt;
}

std::optional<RoseValue> RoseObject::value(std::string_view attributeName) const {
  return value(domain()->findAttribute(rose_lower(attributeName)));
}

bool RoseObject::setSlot(unsigned slot, const RoseValue& v) {
  if (isNumberOnly()) {
    RoseContext::instance().error(ROSE_ERROR, "#%u was given back after it was written: it cannot change",
                                  unsigned(m_id));
    return false;
  }
  // The number-only check comes first, so such objects always report the error, even for a bad
  // slot.
  if (slot >= m_slots) return false;
  RoseDesign* d = design();
  if (!d) return false;
  // The design adopts the value before it is stored, and this adopted form is also what
  // changedAfterWrittenAhead receives.
  const RoseValue stored = d->adoptFor(this, v);
  values()[slot] = d->slotFor(this, stored);
  // Objects whose index is below m_aheadCount were already written ahead, so the design must be
  // told of the change.
  if (m_index < d->m_aheadCount) d->changedAfterWrittenAhead(this, stored);
  return true;
}

bool RoseObject::setValue(const RoseAttribute* attribute, const RoseValue& v) {
  int s = domain()->slotOf(attribute);
  return s >= 0 && setSlot(unsigned(s), v);
}

bool RoseObject::setValue(std::string_view attributeName, const RoseValue& v) {
  return setValue(domain()->findAttribute(rose_lower(attributeName)), v);
}

RoseObject* RoseObject::getObject(std::string_view name) const {
  const std::optional<RoseValue> v = value(name);
  return v ? v->object() : nullptr;
}

double RoseObject::getDouble(std::string_view name) const {
  double x = 0;
  const std::optional<RoseValue> v = value(name);
  // An integer attribute converts through asReal; anything else, including an unknown name, gives
  // ROSE_NULL_REAL.
  return v && v->asReal(x) ? x : ROSE_NULL_REAL;
}

int64_t RoseObject::getInteger(std::string_view name) const {
  int64_t x = 0;
  const std::optional<RoseValue> v = value(name);
  return v && v->asInteger(x) ? x : ROSE_NULL_INT;
}

const char* RoseObject::getString(std::string_view name) const {
  const std::optional<RoseValue> v = value(name);
  return v ? v->asString() : nullptr;
}

RoseAggregate* RoseObject::getAggregate(std::string_view name) const {
  const std::optional<RoseValue> v = value(name);
  if (v && v->kind == RoseValueKind::Aggregate) return v->agg;
  // A value that is present but not an aggregate gives the design's empty aggregate, while an
  // unknown attribute gives null, so callers can tell the two apart.
  return v ? design()->emptyAggregate() : nullptr;
}

std::optional<RoseValue> RoseObject::ownValue(int entityIndex, unsigned index) const {
  int s = domain()->slotOf(RoseSchema::merged().entity(entityIndex), index);
  if (s >= 0 && unsigned(s) < m_slots) return slot(unsigned(s));
  return std::nullopt;
}

void RoseObject::setOwnValue(int entityIndex, unsigned index, const RoseValue& v) {
  int s = domain()->slotOf(RoseSchema::merged().entity(entityIndex), index);
  if (s >= 0) setSlot(unsigned(s), v);
}

namespace rose_gen {
namespace {
// An absent slot becomes a default RoseValue, so each getter works on a value rather than an empty
// optional.
RoseValue get(const RoseObject* o, int e, unsigned a) { return o->ownValue(e, a).value_or(RoseValue()); }
}  // namespace

RoseObject* create(const RoseEntityType* type, RoseDesign* design) {
  if (!design) design = RoseContext::instance().currentDesign();
  return design ? design->createObject(type) : nullptr;
}

long getInteger(const RoseObject* o, int e, unsigned a) {
  int64_t x = 0;
  // Only Integer payloads count; a real value gives ROSE_NULL_INT and is not truncated.
  return get(o, e, a).asInteger(x) ? long(x) : ROSE_NULL_INT;
}

double getReal(const RoseObject* o, int e, unsigned a) {
  double x = 0;
  return get(o, e, a).asReal(x) ? x : ROSE_NULL_REAL;
}

const char* getString(const RoseObject* o, int e, unsigned a) {
  RoseValue v = get(o, e, a).payload();
  // Binary payloads are returned as text too, unlike RoseObject::getString, which accepts only
  // String.
  return v.kind == RoseValueKind::String || v.kind == RoseValueKind::Binary ? v.s : nullptr;
}

RoseLogical getLogical(const RoseObject* o, int e, unsigned a) {
  RoseValue v = get(o, e, a).payload();
  return v.kind == RoseValueKind::Logical ? RoseLogical(v.i) : RoseLogical::Unset;
}

int getEnum(const RoseObject* o, int e, unsigned a, int typeIndex) {
  RoseValue v = get(o, e, a).payload();
  if (v.kind != RoseValueKind::Enum) return -1;
  // The stored text is bounded by its length in aux and matched against the type's items without
  // regard to case; an unknown item gives -1.
  return RoseSchema::merged().typeInfo(typeIndex)->itemIndex(std::string_view(v.s, v.aux));
}

RoseObject* getObject(const RoseObject* o, int e, unsigned a) { return get(o, e, a).object(); }

RoseAggregate* getAggregate(const RoseObject* o, int e, unsigned a) {
  RoseValue v = get(o, e, a).payload();
  // Unlike the by-name getter, every non-aggregate, including an absent slot, gives the empty
  // aggregate.
  return v.kind == RoseValueKind::Aggregate ? v.agg : o->design()->emptyAggregate();
}

RoseValue getValue(const RoseObject* o, int e, unsigned a) { return get(o, e, a); }

void setInteger(RoseObject* o, int e, unsigned a, long v) { o->setOwnValue(e, a, RoseValue::integer(v)); }
void setReal(RoseObject* o, int e, unsigned a, double v) { o->setOwnValue(e, a, RoseValue::real(v)); }
void setString(RoseObject* o, int e, unsigned a, const char* v) { o->setOwnValue(e, a, RoseValue::string(v)); }
void setLogical(RoseObject* o, int e, unsigned a, RoseLogical v) { o->setOwnValue(e, a, RoseValue::logical(v)); }

void setEnum(RoseObject* o, int e, unsigned a, int typeIndex, int item) {
  const RoseTypeInfo* t = RoseSchema::merged().typeInfo(typeIndex);
  if (item < 0 || size_t(item) >= t->items.size()) {
    o->setOwnValue(e, a, RoseValue());
    return;
  }
  // Items are stored upper-cased and interned in the design, with aux set to the length; for
  // example, item 2 of {"a","b","mm"} stores "MM" with aux 2.
  std::string upper = rose_upper(t->items[size_t(item)]);
  RoseValue v;
  v.kind = RoseValueKind::Enum;
  v.s = o->design()->intern(upper);
  v.aux = uint32_t(upper.size());
  o->setOwnValue(e, a, v);
}

void setObject(RoseObject* o, int e, unsigned a, RoseObject* v) { o->setOwnValue(e, a, RoseValue::ref(v)); }
void setAggregate(RoseObject* o, int e, unsigned a, RoseAggregate* v) { o->setOwnValue(e, a, RoseValue::aggregate(v)); }
void setValue(RoseObject* o, int e, unsigned a, const RoseValue& v) { o->setOwnValue(e, a, v); }
}  // namespace rose_gen
