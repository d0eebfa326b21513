/*
 * Keeps a list in one of four 8-byte representations (reals, integers, object pointers or general
 * value slots). It switches to general slots the first time an element of another kind is added or
 * any element is put. Growing storage sits behind a 64-bit capacity word and comes from the owning
 * design's arena, or from malloc when there is no design. Exact and packed lists have no such word
 * and report their size as their capacity. Mutations call changing() first, which drops the cached
 * numbers-only flag and tells a design that wrote the list ahead, once.
 */
#include "step_toolkit/RoseAggregate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseDesign.h"

namespace {
constexpr size_t kElement = 8;  // every representation
}  // namespace

RoseAggregate::~RoseAggregate() {
  freeHeld();
  freeStorage();
}

// Small values fit in the slot itself. Others are copied out of line, into the design's arena
// beside this list when there is a design, else onto the heap, where freeHeld or putValue deletes
// them.
RoseSlot RoseAggregate::slotFor(const RoseValue& v) {
  RoseSlot slot;
  if (RoseSlot::pack(v, slot)) return slot;
  RoseDesign* d = design();
  return RoseSlot::outOfLine(d ? new (d->allocateBeside(this, sizeof(RoseValue))) RoseValue(v) : new RoseValue(v));
}

void RoseAggregate::freeHeld() {
  // Values out of line in a design go with its arena.
  if (m_design || rep() != Rep::Values) return;
  for (size_t i = 0; i < m_size; ++i) delete valueData()[i].held();
}

// Growing storage keeps its capacity in the word just before m_data, as allocateStorage writes it,
// while exact and packed lists count as full.
uint32_t RoseAggregate::capacity() const {
  if (m_state & (kExact | kPacked)) return m_size;
  if (!m_data) return 0;
  return uint32_t(static_cast<const uint64_t*>(m_data)[-1]);
}

void RoseAggregate::setCapacity(uint32_t capacity) {
  // A packed list's m_data holds elements: the state is checked first.
  if (!(m_state & (kExact | kPacked)) && m_data) static_cast<uint64_t*>(m_data)[-1] = capacity;
}

void* RoseAggregate::allocateStorage(uint32_t capacity) {
  // One capacity word plus 8 bytes per element: a capacity of 4 takes 40 bytes, and the caller
  // gets the address 8 bytes in.
  const size_t bytes = 8 + size_t(capacity) * kElement;
  RoseDesign* d = design();
  void* block = d ? d->allocateBeside(this, bytes) : std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  static_cast<uint64_t*>(block)[0] = capacity;
  return static_cast<uint64_t*>(block) + 1;
}

void RoseAggregate::freeStorage() {
  // Design storage goes with the design's arena; standalone storage always has its capacity word.
  if (!m_design && !(m_state & kPacked) && m_data) std::free(static_cast<uint64_t*>(m_data) - 1);
}

void RoseAggregate::moveTo(void* data) {
  freeStorage();
  m_data = data;
  m_state &= uint8_t(~(kExact | kPacked));
}

RoseAggregate* RoseAggregate::create(RoseAggKind kind, RoseDesign* design) {
  if (!design) design = RoseContext::instance().currentDesign();
  return design ? design->newAggregate(kind) : nullptr;
}

size_t RoseAggregate::packedBytes() const {
  constexpr size_t header = sizeof(RoseAggregate) - sizeof(void*);  // the elements overlay the data pointer
  // Narrow elements are 4 bytes, rounded up to whole 8-byte units: 3 elements take 12 bytes,
  // stored as 16. The result never falls below the size of the object itself.
  const size_t elements = narrow() ? (size_t(m_size) * 4 + 7) & ~size_t(7) : size_t(m_size) * kElement;
  return std::max(sizeof(RoseAggregate), header + elements);
}

void RoseAggregate::widen() {
  if (!narrow()) return;
  // Each 4-byte integer is copied out to 8 bytes in fresh storage; an empty narrow list still gets
  // room for 4.
  void* p = allocateStorage(m_size ? m_size : 4);
  for (uint32_t i = 0; i < m_size; ++i) static_cast<int64_t*>(p)[i] = integerAt(i);
  m_kind &= uint8_t(~kNarrow);
  moveTo(p);
}

void RoseAggregate::reserveOne() {
  widen();
  const uint32_t old = capacity();
  if (m_size < old) return;
  // Capacity doubles, starting at 4: a full list of 4 moves to room for 8, which is 72 bytes with
  // its capacity word.
  const uint32_t cap = old ? old * 2 : 4;
  void* p = allocateStorage(cap);
  if (m_size) std::memcpy(p, storage(), m_size * kElement);
  // Storage outgrown is never read again.
  RoseDesign* d = design();
  // Only storage with a capacity word came from allocateStorage, so only it can be handed back to
  // the arena with its true size.
  if (d && m_data && !(m_state & (kExact | kPacked)))
    d->releaseStorage(static_cast<uint64_t*>(m_data) - 1, 8 + size_t(old) * kElement);
  moveTo(p);
}

void RoseAggregate::convertToValues() {
  // Elements of every representation are 8 bytes: converted in place.
  if (rep() == Rep::Values) return;
  // Values are read out before widen and setRep change how the same 8-byte words are interpreted,
  // then written back as slots.
  std::vector<RoseValue> vals(m_size);
  for (uint32_t i = 0; i < m_size; ++i) vals[i] = getValue(i);
  widen();
  setRep(Rep::Values);
  for (uint32_t i = 0; i < m_size; ++i) valueData()[i] = slotFor(vals[i]);
}

RoseValue RoseAggregate::getValue(size_t i) const {
  if (i >= m_size) return RoseValue();
  switch (rep()) {
    case Rep::Reals: return RoseValue::real(realData()[i]);
    case Rep::Integers: return RoseValue::integer(integerAt(i));
    case Rep::Objects: {
      uintptr_t e = objectData()[i];
      // An object entry with its tag bit set carries a not yet resolved instance id in the bits
      // above it, returned as an Unresolved value.
      if (isTaggedId(e)) {
        RoseValue v;
        v.kind = RoseValueKind::Unresolved;
        v.i = int64_t(e >> 1);
        return v;
      }
      return RoseValue::ref(reinterpret_cast<RoseObject*>(e));
    }
    case Rep::Values: return valueData()[i].get();
  }
  return RoseValue();
}

double RoseAggregate::getReal(size_t i) const {
  if (i >= m_size) return 0;
  if (rep() == Rep::Reals) return realData()[i];
  double x = 0;
  getValue(i).asReal(x);
  return x;
}

int64_t RoseAggregate::getInteger(size_t i) const {
  if (i >= m_size) return 0;
  if (rep() == Rep::Integers) return integerAt(i);
  int64_t x = 0;
  getValue(i).asInteger(x);
  return x;
}

// Deleted instances and unresolved ids both read as null, so contains(nullptr) matches either.
RoseObject* RoseAggregate::getObject(size_t i) const {
  if (i >= m_size) return nullptr;
  if (rep() == Rep::Objects) {
    uintptr_t e = objectData()[i];
    if (isTaggedId(e)) return nullptr;
    auto* o = reinterpret_cast<RoseObject*>(e);
    return o->isDeleted() ? nullptr : o;
  }
  return getValue(i).object();
}

RoseAggregate* RoseAggregate::getAggregate(size_t i) const {
  RoseValue v = getValue(i).payload();
  return v.kind == RoseValueKind::Aggregate ? v.agg : nullptr;
}

const char* RoseAggregate::getString(size_t i) const { return getValue(i).asString(); }

bool RoseAggregate::mayHoldReferences() const {
  const Rep r = rep();
  if (r == Rep::Reals || r == Rep::Integers) return false;
  if (r == Rep::Objects) return m_size != 0;
  // A flag left by an earlier walk of a long list; changing() clears it on any mutation.
  if (m_kind & kNumbersOnly) return false;
  const RoseSlot* data = valueData();
  for (size_t i = 0; i < m_size; ++i) {
    const RoseValue v = data[i].get().payload();
    if (v.kind == RoseValueKind::Real || v.kind == RoseValueKind::Integer) continue;
    // Anything but a number or a list of plain reals or integers may reference an instance, a null
    // aggregate included.
    if (v.kind != RoseValueKind::Aggregate || v.agg == nullptr) return true;
    if (v.agg->rep() != Rep::Reals && v.agg->rep() != Rep::Integers) return true;
  }
  // Short lists cost less to walk than to remember.
  constexpr size_t kLongList = 64;
  if (m_size >= kLongList) m_kind |= kNumbersOnly;
  return false;
}

void RoseAggregate::changing() {
  m_kind &= uint8_t(~kNumbersOnly);
  // Only the first change after the list was written ahead reaches the design; later ones find
  // kChangedAfterWrittenAhead already set.
  if ((m_state & kWrittenAhead) && !(m_state & kChangedAfterWrittenAhead)) {
    m_state |= kChangedAfterWrittenAhead;
    if (RoseDesign* d = design()) d->changedAfterWrittenAhead();
  }
}

void RoseAggregate::clear() {
  // Storage is kept for reuse, while values held out of line on the heap are deleted.
  if (m_size) changing();
  freeHeld();
  m_size = 0;
  m_kind &= uint8_t(~kNarrow);  // no elements: its storage holds as many of any size
}

void RoseAggregate::addValue(const RoseValue& in) {
  if (isReadOnly()) return;
  changing();
  RoseDesign* d = design();
  RoseValue v = d ? d->adopt(in) : in;
  // The first element picks the representation unless it is fixed: adding 1.5 to an empty list
  // makes it a list of reals.
  if (m_size == 0 && !(m_state & kFixedRep)) {
    setRep(v.kind == RoseValueKind::Real      ? Rep::Reals
           : v.kind == RoseValueKind::Integer ? Rep::Integers
           : v.kind == RoseValueKind::Ref     ? Rep::Objects
                                              : Rep::Values);
  }
  const Rep r = rep();
  bool fits = (r == Rep::Reals && v.kind == RoseValueKind::Real) ||
              (r == Rep::Integers && v.kind == RoseValueKind::Integer) ||
              (r == Rep::Objects && v.kind == RoseValueKind::Ref) || r == Rep::Values;
  // A mismatch, such as adding an integer to a list of reals, turns every element into a general
  // slot for good.
  if (!fits) convertToValues();
  // The slot is made before reserveOne, and only for general lists; the other representations
  // store the raw 8 bytes.
  const RoseSlot slot = rep() == Rep::Values ? slotFor(v) : RoseSlot();
  reserveOne();
  void* data = storage();
  switch (rep()) {
    case Rep::Reals: static_cast<double*>(data)[m_size] = v.r; break;
    case Rep::Integers: static_cast<int64_t*>(data)[m_size] = v.i; break;
    case Rep::Objects: static_cast<uintptr_t*>(data)[m_size] = reinterpret_cast<uintptr_t>(v.obj); break;
    case Rep::Values: static_cast<RoseSlot*>(data)[m_size] = slot; break;
  }
  ++m_size;
  // A list already written ahead tells the design of each value it newly references.
  if ((m_state & kWrittenAhead) && d) d->referencedAfterWrittenAhead(v);
}

void RoseAggregate::addReal(double x) { addValue(RoseValue::real(x)); }
void RoseAggregate::addInteger(int64_t x) { addValue(RoseValue::integer(x)); }
void RoseAggregate::addObject(RoseObject* o) { addValue(RoseValue::ref(o)); }

bool RoseAggregate::putValue(size_t i, const RoseValue& in) {
  if (i >= m_size || isReadOnly()) return false;
  changing();
  RoseDesign* d = design();
  RoseValue v = d ? d->adopt(in) : in;
  // Any put makes the list general, even when the new value matches the current representation.
  convertToValues();
  const RoseSlot slot = slotFor(v);
  // A replaced value held out of line on the heap is deleted; inside a design it stays with the
  // arena.
  if (!m_design) delete valueData()[i].held();
  valueData()[i] = slot;
  if ((m_state & kWrittenAhead) && d) d->referencedAfterWrittenAhead(v);
  return true;
}

bool RoseAggregate::contains(const RoseObject* o) const {
  for (size_t i = 0; i < m_size; ++i)
    if (getObject(i) == o) return true;
  return false;
}

// Linear in the list's size, since contains walks every element.
bool RoseAggregate::addIfAbsent(RoseObject* o) {
  if (contains(o)) return false;
  addObject(o);
  return true;
}
