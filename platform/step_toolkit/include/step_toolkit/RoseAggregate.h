// SET, LIST, BAG and ARRAY values. An aggregate made with a design lives in
// that design's arena; one made on its own (a work list) owns heap storage.
#pragma once
#include <cstddef>
#include <cstdint>
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseValue.h"

class RoseDesign;

enum class RoseAggKind : uint8_t { List, Set, Bag, Array };

class RoseAggregate {
 public:
  enum class Rep : uint8_t { Values, Reals, Integers, Objects };

  RoseAggregate() = default;  // standalone work list
  explicit RoseAggregate(RoseAggKind kind) : m_kind(kind) {}
  RoseAggregate(const RoseAggregate&) = delete;
  RoseAggregate& operator=(const RoseAggregate&) = delete;
  ~RoseAggregate();

  // A new aggregate in a design (null: the current design).
  static RoseAggregate* create(RoseAggKind kind = RoseAggKind::List, RoseDesign* design = nullptr);

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  RoseAggKind kind() const { return m_kind; }
  void kind(RoseAggKind k) { m_kind = k; }
  Rep rep() const { return m_rep; }
  RoseDesign* design() const { return m_design; }
  // True for the empty aggregate an absent attribute reads as; it stays empty.
  bool isReadOnly() const { return m_readOnly; }

  RoseValue getValue(size_t i) const;  // unset when out of range
  double getReal(size_t i) const;      // integers widen; 0 otherwise
  int64_t getInteger(size_t i) const;
  RoseObject* getObject(size_t i) const;  // unresolved or deleted: null
  RoseAggregate* getAggregate(size_t i) const;
  const char* getString(size_t i) const;

  void addValue(const RoseValue& v);
  void addReal(double x);
  void addInteger(int64_t x);
  void addObject(RoseObject* o);
  bool putValue(size_t i, const RoseValue& v);
  bool contains(const RoseObject* o) const;
  bool addIfAbsent(RoseObject* o);  // add-once
  void clear() { m_size = 0; }

  // Raw storage, for the reader and writer.
  const RoseValue* valueData() const { return static_cast<const RoseValue*>(m_data); }
  const double* realData() const { return static_cast<const double*>(m_data); }
  const int64_t* integerData() const { return static_cast<const int64_t*>(m_data); }
  const uintptr_t* objectData() const { return static_cast<const uintptr_t*>(m_data); }
  uintptr_t* objectData() { return static_cast<uintptr_t*>(m_data); }
  RoseValue* valueData() { return static_cast<RoseValue*>(m_data); }

  // Unresolved instance numbers in an object list are kept as (id << 1) | 1.
  static bool isTaggedId(uintptr_t e) { return (e & 1) != 0; }

 private:
  friend class RoseDesign;
  friend class RoseP21Reader;
  friend class RoseP28Reader;
  friend struct RoseReaderSupport;
  void reserveOne(size_t elementSize);
  void convertToValues();
  // Elements that fit the storage. A list that grows keeps its capacity in
  // the 8 bytes before its first element; a list the reader made holds
  // exactly its elements and has no such word (most lists are never added to).
  uint32_t capacity() const;
  // Storage for `capacity` elements of `size` bytes, with its capacity word.
  void* allocateStorage(uint32_t capacity, size_t size);
  void freeStorage();
  void setCapacity(uint32_t capacity);

  void* m_data = nullptr;
  RoseDesign* m_design = nullptr;  // null: standalone, heap storage
  uint32_t m_size = 0;
  Rep m_rep = Rep::Values;
  RoseAggKind m_kind = RoseAggKind::List;
  bool m_fixedRep : 1 = false;  // rep chosen; otherwise set by the first element
  bool m_readOnly : 1 = false;  // the shared empty aggregate absent attributes read as
  bool m_exact : 1 = false;     // storage holds m_size elements and no capacity word
};
// One per list in a file: kept to three words.
static_assert(sizeof(RoseAggregate) == 24);

class ListOfDouble : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static ListOfDouble* create(RoseDesign* design = nullptr) {
    return static_cast<ListOfDouble*>(RoseAggregate::create(RoseAggKind::List, design));
  }
  double get(size_t i) const { return getReal(i); }
  void add(double x) { addReal(x); }
};

class ListOfInteger : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static ListOfInteger* create(RoseDesign* design = nullptr) {
    return static_cast<ListOfInteger*>(RoseAggregate::create(RoseAggKind::List, design));
  }
  int64_t get(size_t i) const { return getInteger(i); }
  void add(int64_t x) { addInteger(x); }
};

class ListOfString : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static ListOfString* create(RoseDesign* design = nullptr) {
    return static_cast<ListOfString*>(RoseAggregate::create(RoseAggKind::List, design));
  }
  const char* get(size_t i) const { return getString(i); }
  void add(const char* s) { addValue(RoseValue::string(s)); }
};

// Aggregate of entity references, typed by the element class.
template <class T>
class RoseObjectList : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static RoseObjectList* create(RoseDesign* design = nullptr, RoseAggKind kind = RoseAggKind::List) {
    return static_cast<RoseObjectList*>(RoseAggregate::create(kind, design));
  }
  T* get(size_t i) const { return rose_cast<T>(getObject(i)); }
  void add(T* o) { addObject(o); }
};

template <>
class RoseObjectList<RoseObject> : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  RoseObject* get(size_t i) const { return getObject(i); }
  void add(RoseObject* o) { addObject(o); }
};

class RosePtrList : public RoseObjectList<RoseObject> {
 public:
  RosePtrList() : RoseObjectList<RoseObject>(RoseAggKind::List) {}
  static RosePtrList* create(RoseDesign* design = nullptr) {
    return static_cast<RosePtrList*>(RoseAggregate::create(RoseAggKind::List, design));
  }
};

class RosePtrSet : public RoseObjectList<RoseObject> {
 public:
  RosePtrSet() : RoseObjectList<RoseObject>(RoseAggKind::Set) {}
  static RosePtrSet* create(RoseDesign* design = nullptr) {
    return static_cast<RosePtrSet*>(RoseAggregate::create(RoseAggKind::Set, design));
  }
};

// Aggregate of aggregates (control nets, weights, coordinate lists).
template <class T>
class RoseNestedList : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static RoseNestedList* create(RoseDesign* design = nullptr) {
    return static_cast<RoseNestedList*>(RoseAggregate::create(RoseAggKind::List, design));
  }
  T* get(size_t i) const { return static_cast<T*>(getAggregate(i)); }
  void add(T* a) { addValue(RoseValue::aggregate(a)); }
};

// Aggregate of SELECT values.
template <class S>
class RoseSelectList : public RoseAggregate {
 public:
  using RoseAggregate::RoseAggregate;
  static RoseSelectList* create(RoseDesign* design = nullptr, RoseAggKind kind = RoseAggKind::List) {
    return static_cast<RoseSelectList*>(RoseAggregate::create(kind, design));
  }
  S get(size_t i) const { return S(getValue(i)); }
  void add(const S& s) { addValue(s.value()); }
};

using ListOfListOfDouble = RoseNestedList<ListOfDouble>;
using ListOfListOfInteger = RoseNestedList<ListOfInteger>;
