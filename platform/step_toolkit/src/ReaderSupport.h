// What the Part 21 and Part 28 readers share: messages counted into the
// result, the table from instance numbers to instances, aggregates made from
// the value stack, values of defined types, and the closing pass that turns
// instance numbers into instances.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "CompactListBuffer.h"
#include "RoseArena.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseP21.h"

// The readers' stack of values read and not yet stored: every value of a
// file passes through it, so a push is a check and a store, and growing,
// rare once the stack has its working size, is kept apart from it.
class RoseValueStack {
 public:
  void push_back(RoseValue v) {  // a copy: `v` may be an element of the stack
    if (m_size == m_values.size()) [[unlikely]]
      grow();
    m_values[m_size++] = v;
  }
  size_t size() const { return m_size; }
  void clear() { m_size = 0; }
  // Pops down to `n` values (never grows).
  void resize(size_t n) { m_size = std::min(n, m_size); }
  RoseValue& operator[](size_t i) { return m_values[i]; }
  const RoseValue& operator[](size_t i) const { return m_values[i]; }
  const RoseValue* begin() const { return m_values.data(); }
  const RoseValue* end() const { return m_values.data() + m_size; }

 private:
  [[gnu::noinline]] void grow() { m_values.resize(std::max<size_t>(64, m_values.size() * 2)); }

  std::vector<RoseValue> m_values;  // its size is the capacity
  size_t m_size = 0;
};

struct RoseReaderSupport {
  static constexpr int kMaxDepth = 64;  // nesting of aggregates and typed values
  static constexpr unsigned kMaxDetailedErrors = 50;
  // The number a reference to no possible instance is read as; its warning
  // is given where it is read, so resolving does not name it again.
  static constexpr uint64_t kNoInstance = ~uint64_t(0) >> 1;

  // Counts the message in `result` and hands it to the reporter as
  // "file:line: text"; past kMaxDetailedErrors of a severity only counts.
  static void message(RoseReadResult& result, RoseErrorReporter& reporter, const std::string& fileName, int severity,
                      long line, const std::string& text);

  // Counts `n` messages past the limit, which are not shown.
  static void count(RoseReadResult& result, int severity, unsigned n) {
    if (severity >= ROSE_ERROR)
      result.errors += n;
    else
      result.warnings += n;
  }

  // Instance number -> position in the design's instance list: a dense table
  // for numbers up to a limit that grows with the file, a map beyond.
  class InstanceTable {
   public:
    InstanceTable(RoseDesign& design, size_t fileSize)
        : m_design(design), m_denseLimit(std::max<size_t>(size_t(1) << 20, fileSize / 8)) {}

    // Room for numbers up to about `count` without reallocating.
    void reserve(size_t count) { m_dense.reserve(std::min(count, m_denseLimit)); }

    // Claims `id` for the instance appended next; false when it is taken.
    bool add(uint32_t id) {
      uint32_t pos = uint32_t(m_design.m_instances.size()) + 1;
      if (id < m_denseLimit) {
        // Grown by an eighth: zeroing touches the table's memory, and a
        // doubling past the last number would touch up to twice what it needs.
        if (id >= m_dense.size())
          m_dense.resize(
              std::min<size_t>(m_denseLimit, std::max<size_t>({id + 1, m_dense.size() + m_dense.size() / 8, 4096})), 0);
        if (m_dense[id]) return false;
        m_dense[id] = pos;
        return true;
      }
      return m_sparse.emplace(id, pos).second;
    }

    RoseObject* find(uint64_t id) const {
      if (id > 0xFFFFFFFFull) return nullptr;
      uint32_t pos = 0;
      if (id < m_dense.size())
        pos = m_dense[id];
      else if (auto it = m_sparse.find(uint32_t(id)); it != m_sparse.end())
        pos = it->second;
      return pos ? m_design.m_instances[pos - 1] : nullptr;
    }

   private:
    RoseDesign& m_design;
    size_t m_denseLimit;
    std::vector<uint32_t> m_dense;
    std::unordered_map<uint32_t, uint32_t> m_sparse;
  };

  // Values are made through a `Store`: the design itself, or a
  // RoseReaderStore (a reading thread's own arena).

  // A string or binary value: a copy of `text` in the store.
  template <class Store>
  static RoseValue copiedText(Store& store, RoseValueKind kind, std::string_view text) {
    RoseValue v;
    v.kind = kind;
    v.s = store.copyString(text);
    v.aux = uint32_t(text.size());
    return v;
  }

  // The slot an instance keeps `v` in: out of line in the store when it does not fit.
  template <class Store>
  static RoseSlot slotFor(Store& store, const RoseValue& v) {
    RoseSlot slot;
    if (RoseSlot::pack(v, slot)) [[likely]]
      return slot;
    return RoseSlot::outOfLine(new (store.allocate(sizeof(RoseValue))) RoseValue(v));
  }

  // An enumeration value: the name in upper case, shared through the design.
  template <class Store>
  static RoseValue enumValue(Store& store, std::string_view name) {
    RoseValue v;
    v.kind = RoseValueKind::Enum;
    std::string upper = rose_upper(name);
    v.s = store.intern(upper);
    v.aux = uint32_t(upper.size());
    return v;
  }

  // An aggregate of the values stack[first..]; they are popped. Lists of
  // reals, integers or references get the compact representations.
  template <class Store>
  static RoseAggregate* makeAggregate(Store& store, RoseValueStack& stack, size_t first) {
    const size_t n = stack.size() - first;
    if (!n) {
      // Packed too, so that it goes with its instance like the reader's other
      // lists (left behind, the headers of empty lists keep whole pages); the
      // first element added still chooses its representation.
      RoseAggregate* a = store.newPackedAggregate(0);
      a->m_state &= uint8_t(~RoseAggregate::kFixedRep);
      return a;
    }
    const RoseAggregate::Rep rep = repOf(stack, first);
    if (rep == RoseAggregate::Rep::Integers && fitsNarrow(stack, first)) {
      RoseAggregate* a = store.newPackedAggregate((n * 4 + 7) & ~size_t(7));
      a->m_size = uint32_t(n);
      a->setRep(rep);
      a->m_kind |= RoseAggregate::kNarrow;
      auto* data = static_cast<int32_t*>(a->storage());
      for (size_t i = 0; i < n; ++i) data[i] = int32_t(stack[first + i].i);
      stack.resize(first);
      return a;
    }
    RoseAggregate* a = store.newPackedAggregate(n * 8);
    if (rep == RoseAggregate::Rep::Values) {
      a->m_size = uint32_t(n);
      a->setRep(rep);
      RoseSlot* slots = a->valueData();
      for (size_t i = 0; i < n; ++i) slots[i] = slotFor(store, stack[first + i]);
      stack.resize(first);
      return a;
    }
    fillAggregate(*a, rep, stack, first);
    return a;
  }

  // The aggregate of the elements in `list`, which is emptied: the packed
  // list makeAggregate makes of the same elements on the stack.
  template <class Store>
  static RoseAggregate* makeAggregate(Store& store, CompactListBuffer& list) {
    const size_t n = list.size();
    const CompactListBuffer::Kind kind = list.kind();
    if (kind == CompactListBuffer::Kind::Integers) {
      RoseAggregate* a = store.newPackedAggregate((n * 4 + 7) & ~size_t(7));
      a->m_size = uint32_t(n);
      a->setRep(RoseAggregate::Rep::Integers);
      a->m_kind |= RoseAggregate::kNarrow;
      auto* data = static_cast<int32_t*>(a->storage());
      list.drain([&](uint64_t w) { *data++ = int32_t(int64_t(w)); });
      return a;
    }
    RoseAggregate* a = store.newPackedAggregate(n * 8);
    a->m_size = uint32_t(n);
    auto* data = static_cast<uint64_t*>(a->storage());
    if (kind == CompactListBuffer::Kind::Reals) {
      a->setRep(RoseAggregate::Rep::Reals);
      list.drain([&](uint64_t w) { *data++ = w; });
    } else {
      // Instance numbers, unresolved until the whole file is read.
      a->setRep(RoseAggregate::Rep::Objects);
      list.drain([&](uint64_t w) { *data++ = (w << 1) | 1; });
    }
    return a;
  }

  // A value of the type named `upper` (info: its schema entry, if any): kept
  // inline for a defined type over a plain value, boxed otherwise.
  template <class Store>
  static RoseValue typedValue(Store& store, const RoseTypeInfo* info, const std::string& upper,
                              const RoseValue& inner) {
    if (info && info->kind == RoseTypeInfo::Kind::Defined && inlineable(inner)) return inlineTyped(*info, inner);
    auto* box = static_cast<RoseBoxedValue*>(store.allocate(sizeof(RoseBoxedValue)));
    box->typeName = store.intern(upper);
    box->inner = inner;
    RoseValue v;
    v.kind = RoseValueKind::Boxed;
    v.boxed = box;
    return v;
  }

  // Replaces instance numbers in every instance's values by the instances.
  // A number not in the table stays unresolved, counts as a warning, and is
  // described by `describe(user, id)` for the first few; a summary follows.
  using DanglingText = std::function<std::string(const RoseObject* user, uint64_t id)>;
  // `threads`: ranges of instances resolved at once (big designs only).
  static void resolve(RoseDesign& design, const InstanceTable& table, RoseReadResult& result,
                      RoseErrorReporter& reporter, const std::string& fileName, const DanglingText& describe,
                      unsigned threads = 1);

 private:
  // How an aggregate of stack[first..] is kept: packed (8 bytes an element) or as values.
  static RoseAggregate::Rep repOf(const RoseValueStack& stack, size_t first);
  // Whether the integers stack[first..] all fit 32 bits (a list of them keeps 4 bytes each).
  static bool fitsNarrow(const RoseValueStack& stack, size_t first);
  // Fills the packed list `a` (room for them in `rep`, not Values) from stack[first..] and pops them.
  static void fillAggregate(RoseAggregate& a, RoseAggregate::Rep rep, RoseValueStack& stack, size_t first);
  static bool inlineable(const RoseValue& inner);
  static RoseValue inlineTyped(const RoseTypeInfo& info, const RoseValue& inner);
};

// Where one reading thread puts what it makes: an arena of its own, and
// caches in front of the design's shared names and run-time types, which it
// reaches under a lock. The instances and values it makes belong to the
// design; `handOver` gives the design the memory once the read is done.
class RoseReaderStore {
 public:
  RoseReaderStore(RoseDesign& design, std::mutex& shared, size_t expectedBytes);
  RoseReaderStore(const RoseReaderStore&) = delete;
  RoseReaderStore& operator=(const RoseReaderStore&) = delete;

  void* allocate(size_t bytes) { return m_arena.allocate(bytes); }
  const char* copyString(std::string_view s);
  const char* intern(std::string_view s);
  RoseAggregate* newAggregate(RoseAggKind kind) { return m_design.newAggregate(m_arena, kind); }
  RoseAggregate* newPackedAggregate(size_t bytes) { return m_design.newPackedAggregate(m_arena, bytes); }
  RoseObject* allocateObject(const RoseEntityType* type, unsigned slots) {
    return m_design.allocateObject(m_arena, type, slots);
  }
  const RoseEntityType* lateBoundType(std::string_view upper, unsigned slots);
  const RoseEntityType* complexType(const std::vector<RoseTypeFactory::Partial>& partials);
  void handOver() { m_design.adoptArena(m_arena); }
  // Nothing more is made here: the pages of the arena's block past what was made go back.
  void finish() { m_arena.giveBackTail(); }

 private:
  RoseDesign& m_design;
  std::mutex& m_shared;
  RoseArena m_arena;
  std::unordered_map<std::string_view, const char*> m_names;
  std::unordered_map<std::string, const RoseEntityType*> m_types;
};
