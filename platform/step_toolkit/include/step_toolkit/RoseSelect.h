// Base of the generated SELECT classes: a value that knows which member it holds.
#pragma once
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseValue.h"

class RoseSelect {
 public:
  RoseSelect() = default;
  explicit RoseSelect(const RoseValue& v) : m_value(v) {}
  const RoseValue& value() const { return m_value; }
  bool isSet() const { return !m_value.isUnset(); }
  RoseObject* object() const { return m_value.object(); }
  // Name of the member held: the defined type of a typed value, else the entity type.
  const char* memberName() const;

 protected:
  // Typed member: `typeIndex` is a defined type of the merged schema.
  bool holdsTyped(int typeIndex) const;
  void setTyped(int typeIndex, const RoseValue& payload);
  bool holdsObject(const RoseEntityType* type) const;
  bool holdsSelect(int selectIndex) const;
  void setValue(const RoseValue& v) { m_value = v; }
  RoseValue m_value;
};
