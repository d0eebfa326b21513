// Root of every entity instance. Instances live in their design's arena; the
// attribute values follow the object in memory, 8 bytes each (RoseSlot).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseValue.h"

class RoseDesign;

// Every live design has a number, which its instances and aggregates keep in
// two bytes instead of an 8-byte pointer (0: none, a standalone aggregate).
// Instances keep two flags in the top bits.
class RoseDesignNumbers {
 public:
  static constexpr unsigned kCount = 1u << 14;
  static RoseDesign* design(uint16_t number) { return s_designs[number]; }

 private:
  friend class RoseDesign;
  static uint16_t take(RoseDesign* design);  // throws std::length_error when all are in use
  static void release(uint16_t number);
  static RoseDesign* s_designs[kCount];
};

class RoseObject {
 public:
  const RoseEntityType* domain() const { return RoseEntityTypeNumbers::type(m_type); }
  const RoseEntityType* entityType() const { return domain(); }
  const char* typeName() const { return domain()->name().c_str(); }  // lower case
  RoseDesign* design() const { return RoseDesignNumbers::design(uint16_t(m_design & ~(kDeleted | kNumberOnly))); }
  // Instance number from the file ("#id"); 0 for an instance made in memory.
  uint32_t entityId() const { return m_id; }
  void entityId(uint32_t id) { m_id = id; }
  bool isTypeKnown() const { return domain()->isKnown(); }
  bool isDeleted() const { return (m_design & kDeleted) != 0; }
  // Written ahead and given back but for its number and type, which
  // references to it still print: it has no values, and setting one fails.
  bool isNumberOnly() const { return (m_design & kNumberOnly) != 0; }

  bool isa(const RoseEntityType* type) const { return type && domain()->isa(type); }
  bool isa(std::string_view typeName) const;        // subtypes and complex partials count
  bool isExactly(std::string_view typeName) const;  // no subtypes, no complex instances

  // Attribute values by layout slot.
  unsigned slotCount() const { return m_slots; }
  RoseValue slot(unsigned i) const { return values()[i].get(); }
  // Attribute values by descriptor or name; none when this instance has no such attribute.
  std::optional<RoseValue> value(const RoseAttribute* attribute) const;
  std::optional<RoseValue> value(std::string_view attributeName) const;
  bool setValue(const RoseAttribute* attribute, const RoseValue& v);
  bool setValue(std::string_view attributeName, const RoseValue& v);
  bool setSlot(unsigned slot, const RoseValue& v);

  // Convenience getters by attribute name; unset or mismatched values give
  // ROSE_NULL_REAL, ROSE_NULL_INT or null.
  RoseObject* getObject(std::string_view attributeName) const;
  double getDouble(std::string_view attributeName) const;
  int64_t getInteger(std::string_view attributeName) const;
  const char* getString(std::string_view attributeName) const;
  RoseAggregate* getAggregate(std::string_view attributeName) const;

  // Used by the generated classes: the value of attribute `index` declared by schema entity `entityIndex`.
  std::optional<RoseValue> ownValue(int entityIndex, unsigned index) const;
  void setOwnValue(int entityIndex, unsigned index, const RoseValue& v);

  // The stored slots, for the readers and the design.
  RoseSlot* values() { return reinterpret_cast<RoseSlot*>(this + 1); }
  const RoseSlot* values() const { return reinterpret_cast<const RoseSlot*>(this + 1); }
  uint32_t instanceIndex() const { return m_index; }  // position in the design, for indexes

 protected:
  RoseObject() = default;

 private:
  friend class RoseDesign;
  friend class RoseP21Reader;
  static constexpr uint16_t kDeleted = 0x8000;
  static constexpr uint16_t kNumberOnly = 0x4000;
  uint32_t m_type = 0;  // its number
  uint32_t m_id = 0;
  uint32_t m_index = 0;
  uint16_t m_slots = 0;
  uint16_t m_design = 0;  // its number, kDeleted and kNumberOnly
};
// One per instance in a file: kept to two words, its values following.
static_assert(sizeof(RoseObject) == 16 && sizeof(RoseObject) % alignof(RoseSlot) == 0);

// Checked downcast to a generated class: null when the object is not of that type.
template <class T>
T* rose_cast(RoseObject* o) {
  return (o && !o->isDeleted() && o->isa(T::type())) ? static_cast<T*>(o) : nullptr;
}
template <class T>
const T* rose_cast(const RoseObject* o) {
  return (o && !o->isDeleted() && o->isa(T::type())) ? static_cast<const T*>(o) : nullptr;
}
