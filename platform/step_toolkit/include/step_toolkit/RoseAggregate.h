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
  explicit RoseAggregate(RoseAggKind kind) : m_kind(uint8_t(kind)) {}
  RoseAggregate(const RoseAggregate&) = delete;
  RoseAggregate& operator=(const RoseAggregate&) = delete;
  ~RoseAggregate();

  // A new aggregate in a design (null: the current design).
  static RoseAggregate* create(RoseAggKind kind = RoseAggKind::List, RoseDesign* design = nullptr);

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  RoseAggKind kind() const { return RoseAggKind(m_kind & kKindMask); }
  void kind(RoseAggKind k) { m_kind = uint8_t((m_kind & ~kKindMask) | uint8_t(k)); }
  Rep rep() const { return Rep(m_state & kRepMask); }
  RoseDesign* design() const { return RoseDesignNumbers::design(m_design); }
  // True for the empty aggregate an absent attribute reads as; it stays empty.
  bool isReadOnly() const { return (m_state & kReadOnly) != 0; }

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
  void clear();

  // Raw storage, for the reader and writer: 8 bytes an element, values kept
  // as instances keep theirs (RoseSlot).
  const RoseSlot* valueData() const { return static_cast<const RoseSlot*>(storage()); }
  const double* realData() const { return static_cast<const double*>(storage()); }
  // Element i of a list of integers (a reader's list of integers that all fit
  // 32 bits keeps them in 4 bytes each).
  int64_t integerAt(size_t i) const {
    return narrow() ? static_cast<const int32_t*>(storage())[i] : static_cast<const int64_t*>(storage())[i];
  }
  const uintptr_t* objectData() const { return static_cast<const uintptr_t*>(storage()); }
  // Whether a list of values may hold a reference, at any depth. A long list
  // of numbers and lists of numbers is looked through once: the answer stays
  // until the list itself changes (its nested lists are not to change after).
  bool mayHoldReferences() const;
  uintptr_t* objectData() { return static_cast<uintptr_t*>(storage()); }
  RoseSlot* valueData() { return static_cast<RoseSlot*>(storage()); }

  // Unresolved instance numbers in an object list are kept as (id << 1) | 1.
  static bool isTaggedId(uintptr_t e) { return (e & 1) != 0; }

  // For the writer: the text of this list went to a design's write-ahead
  // file, so a change to it is reported to the design.
  void markWrittenAhead() { m_state = uint8_t((m_state | kWrittenAhead) & ~kChangedAfterWrittenAhead); }
  // Changed since; its instances are written anew.
  bool changedAfterWrittenAhead() const { return (m_state & kChangedAfterWrittenAhead) != 0; }

 private:
  friend class RoseDesign;
  friend class RoseP21Reader;
  friend class RoseP28Reader;
  friend struct RoseReaderSupport;
  void reserveOne();
  bool narrow() const { return (m_kind & kNarrow) != 0; }
  // A narrow list turns to 8 bytes an element before it changes.
  void widen();
  // Bytes of a packed list: header and elements.
  size_t packedBytes() const;
  void convertToValues();
  // The slot this list keeps `v` in; out of line in its design, or on the
  // heap for a standalone list (freed with it: freeHeld).
  RoseSlot slotFor(const RoseValue& v);
  void freeHeld();
  void setRep(Rep r) { m_state = uint8_t((m_state & ~kRepMask) | uint8_t(r)); }
  void changing();
  // Elements that fit the storage. A list that grows keeps its capacity in
  // the 8 bytes before its first element; a list the reader made holds
  // exactly its elements and has no such word (most lists are never added to).
  uint32_t capacity() const;
  // Storage for `capacity` elements, with its capacity word.
  void* allocateStorage(uint32_t capacity);
  void freeStorage();
  void setCapacity(uint32_t capacity);
  // Replaces the storage by `data` from allocateStorage.
  void moveTo(void* data);
  // A packed list's elements take the place of the pointer to them.
  void* storage() { return (m_state & kPacked) ? static_cast<void*>(&m_data) : m_data; }
  const void* storage() const { return (m_state & kPacked) ? static_cast<const void*>(&m_data) : m_data; }

  static constexpr uint8_t kRepMask = 3;
  static constexpr uint8_t kFixedRep = 4;  // rep chosen; otherwise set by the first element
  static constexpr uint8_t kReadOnly = 8;  // the shared empty aggregate absent attributes read as
  static constexpr uint8_t kExact = 16;    // storage holds m_size elements and no capacity word
  static constexpr uint8_t kPacked = 32;   // the elements follow the header, from m_data on
  static constexpr uint8_t kWrittenAhead = 64;
  static constexpr uint8_t kChangedAfterWrittenAhead = 128;

  static constexpr uint8_t kKindMask = 3;
  static constexpr uint8_t kNarrow = 128;     // in m_kind: integers in 4 bytes each (a reader's packed list)
  static constexpr uint8_t kNumbersOnly = 4;  // in m_kind: a long list found to hold numbers and their lists only

  uint32_t m_size = 0;
  uint16_t m_design = 0;                                // its design's number; 0: standalone, heap storage
  mutable uint8_t m_kind = uint8_t(RoseAggKind::List);  // and kNarrow, kNumbersOnly
  uint8_t m_state = uint8_t(Rep::Values);
  void* m_data = nullptr;
};
// One per list in a file: a packed list of n elements takes 8 + 8n bytes (8 +
// 4n, rounded up to 8, for integers that fit 32 bits).
static_assert(sizeof(RoseAggregate) == 16 && alignof(RoseAggregate) == 8);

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
