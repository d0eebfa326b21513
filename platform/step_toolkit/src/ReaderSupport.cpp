/*
 * Gives the Part 21 and Part 28 readers their shared helpers: counted messages, packing of
 * value-stack runs into aggregates, inline typed values, a per-thread store, and the pass that
 * resolves instance numbers. A `RoseReaderStore` serves each reading thread from its own arena and
 * caches, taking the shared mutex only on a cache miss. `resolve` splits the design's instances
 * into contiguous ranges, one `Resolver` per range, and runs them on threads. Once all are joined,
 * it reports the dangling references and merges the schema checks in range order.
 */
#include "ReaderSupport.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "ValueRules.h"

void RoseReaderSupport::message(RoseReadResult& result, RoseErrorReporter& reporter, const std::string& fileName,
                                int severity, long line, const std::string& text) {
  std::string full = fileName + ":" + std::to_string(line) + ": " + text;
  if (severity >= ROSE_ERROR) {
    // The first error is kept without the file name. The counter is still zero here, so only the
    // first error is stored.
    if (result.errors == 0) result.firstError = "line " + std::to_string(line) + ": " + text;
    ++result.errors;
    if (result.errors > kMaxDetailedErrors) return;
    // With the limit at 50, the 50th error is reported with this suffix, and the 51st onward
    // return above with only the count raised. Warnings stop at the same limit but get no suffix.
    if (result.errors == kMaxDetailedErrors) full += " (further errors not shown)";
  } else {
    ++result.warnings;
    if (result.warnings > kMaxDetailedErrors) return;
  }
  reporter.report(severity, full.c_str());
}

// All reals give Reals, all integers give Integers, and any mix of references and unresolved
// numbers gives Objects. Anything else gives Values. An empty range leaves every flag true and so
// gives Reals.
RoseAggregate::Rep RoseReaderSupport::repOf(const RoseValueStack& stack, size_t first) {
  bool reals = true, ints = true, refs = true;
  for (size_t i = first; i < stack.size(); ++i) {
    RoseValueKind k = stack[i].kind;
    reals = reals && k == RoseValueKind::Real;
    ints = ints && k == RoseValueKind::Integer;
    refs = refs && (k == RoseValueKind::Ref || k == RoseValueKind::Unresolved);
  }
  return reals  ? RoseAggregate::Rep::Reals
         : ints ? RoseAggregate::Rep::Integers
         : refs ? RoseAggregate::Rep::Objects
                : RoseAggregate::Rep::Values;
}

// Reads the integer member of every value, so it is only meaningful after `repOf` returned
// Integers.
bool RoseReaderSupport::fitsNarrow(const RoseValueStack& stack, size_t first) {
  for (size_t i = first; i < stack.size(); ++i)
    if (stack[i].i < INT32_MIN || stack[i].i > INT32_MAX) return false;
  return true;
}

void RoseReaderSupport::fillAggregate(RoseAggregate& a, RoseAggregate::Rep rep, RoseValueStack& stack, size_t first) {
  const size_t n = stack.size() - first;
  a.m_size = uint32_t(n);
  a.setRep(rep);
  auto* data = static_cast<uint64_t*>(a.storage());
  for (size_t i = 0; i < n; ++i) {
    const RoseValue& v = stack[first + i];
    // For Objects, an instance number is tagged as (id << 1) | 1 so the low bit tells it from a
    // pointer; id 7 is stored as 15. For Reals and Integers, the value's 8 payload bytes are
    // copied raw.
    if (rep == RoseAggregate::Rep::Objects)
      data[i] = v.kind == RoseValueKind::Ref ? reinterpret_cast<uintptr_t>(v.obj) : (uint64_t(v.i) << 1) | 1;
    else
      std::memcpy(&data[i], &v.i, 8);
  }
  stack.resize(first);
}

// Typed, boxed, unset, derived and unresolved inner values are refused, so `typedValue` boxes them
// instead.
bool RoseReaderSupport::inlineable(const RoseValue& inner) {
  return inner.kind != RoseValueKind::Typed && inner.kind != RoseValueKind::Boxed &&
         inner.kind != RoseValueKind::Unset && inner.kind != RoseValueKind::Derived &&
         inner.kind != RoseValueKind::Unresolved;
}

// The payload stays as read. The inner kind moves to `inner` and the schema index goes in `aux`.
RoseValue RoseReaderSupport::inlineTyped(const RoseTypeInfo& info, const RoseValue& inner) {
  RoseValue v = inner;
  v.inner = inner.kind;
  v.kind = RoseValueKind::Typed;
  v.aux = uint32_t(info.index);
  return v;
}

RoseReaderStore::RoseReaderStore(RoseDesign& design, std::mutex& shared, size_t expectedBytes)
    : m_design(design), m_shared(shared) {
  m_arena.expect(expectedBytes, false);
}

const char* RoseReaderStore::copyString(std::string_view s) {
  // An empty string takes no arena memory.
  if (s.empty()) return "";
  char* p = static_cast<char*>(m_arena.allocate(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

const char* RoseReaderStore::intern(std::string_view s) {
  auto it = m_names.find(s);
  if (it != m_names.end()) return it->second;
  const char* shared;
  {
    std::lock_guard<std::mutex> lock(m_shared);
    shared = m_design.intern(s);
  }
  // The key views the design's copy, not `s`, which the caller may free.
  m_names.emplace(std::string_view(shared, s.size()), shared);  // the shared copy outlives the key
  return shared;
}

const RoseEntityType* RoseReaderStore::lateBoundType(std::string_view upper, unsigned slots) {
  // The slot count is part of the key, so "NAME/2" and "NAME/3" are cached apart.
  std::string key = std::string(upper) + "/" + std::to_string(slots);
  auto it = m_types.find(key);
  if (it != m_types.end()) return it->second;
  const RoseEntityType* type;
  {
    std::lock_guard<std::mutex> lock(m_shared);
    type = m_design.lateBoundType(upper, slots);
  }
  m_types.emplace(std::move(key), type);
  return type;
}

const RoseEntityType* RoseReaderStore::complexType(const std::vector<RoseTypeFactory::Partial>& partials) {
  std::string key = "&";
  // The "&" prefix keeps complex keys apart from late-bound keys in the same map. Partials A with
  // 2 and B with 1 give "&A/2/B/1/".
  for (const auto& p : partials) key += p.upper + "/" + std::to_string(p.count) + "/";
  auto it = m_types.find(key);
  if (it != m_types.end()) return it->second;
  const RoseEntityType* type;
  {
    std::lock_guard<std::mutex> lock(m_shared);
    type = m_design.complexType(partials);
  }
  m_types.emplace(std::move(key), type);
  return type;
}

namespace {
// The cap on described references across all resolvers together.
constexpr size_t kDanglingShown = 20;

// Resolves the references of a range of instances; the dangling ones are
// noted (the first few kept to be described) and reported afterwards in
// instance order, so ranges can be resolved on several threads.
struct Resolver {
  const RoseReaderSupport::InstanceTable& table;
  RoseValueChecker checker;
  size_t dangling = 0;
  std::vector<std::pair<const RoseObject*, uint64_t>> shown;

  void noteDangling(const RoseObject* user, uint64_t id) {
    // Numbers at or above kNoInstance were already warned about where they were read.
    if (id >= RoseReaderSupport::kNoInstance) return;
    ++dangling;
    // Every dangling reference is counted, but each resolver keeps at most 20 to describe.
    if (shown.size() < kDanglingShown) shown.emplace_back(user, id);
  }

  void instances(RoseObject* const* begin, RoseObject* const* end) {
    for (RoseObject* const* it = begin; it != end; ++it) {
      RoseObject* o = *it;
      RoseSlot* v = o->values();
      const std::vector<const RoseValueRule*>* rules = checker.rules(o);
      if (!rules) {
        for (unsigned i = 0; i < o->slotCount(); ++i) slot(v[i], o, 0);
        continue;
      }
      // Each value is checked against the schema as its references are found.
      for (unsigned i = 0; i < o->slotCount(); ++i) {
        slot(v[i], o, 0);
        // The check runs after `slot`, so the rule sees resolved instances.
        if (const RoseValueRule* rule = (*rules)[i]) checker.check(o, i, v[i], *rule);
      }
    }
  }

  void slot(RoseSlot& s, const RoseObject* user, int depth) {
    // Kinds ordered before Unresolved carry no reference, so they are skipped.
    if (s.tag() < unsigned(RoseValueKind::Unresolved)) return;
    // An out-of-line value is resolved in place, and the slot keeps pointing to it.
    if (RoseValue* held = s.held()) return value(*held, user, depth);
    RoseValue x = s.get();
    value(x, user, depth);
    // A reference found (the rest change what they point at, not the slot).
    if (x.kind == RoseValueKind::Ref) RoseSlot::pack(x, s);
  }

  void value(RoseValue& v, const RoseObject* user, int depth) {
    // Stops recursion more than two levels past kMaxDepth.
    if (depth > RoseReaderSupport::kMaxDepth + 2) return;
    switch (v.kind) {
      case RoseValueKind::Unresolved:
        // On a miss, the value stays Unresolved with its number.
        if (RoseObject* o = table.find(uint64_t(v.i)))
          v = RoseValue::ref(o);
        else
          noteDangling(user, uint64_t(v.i));
        break;
      // The box's inner value is resolved in place, through the pointer.
      case RoseValueKind::Boxed: value(const_cast<RoseBoxedValue*>(v.boxed)->inner, user, depth + 1); break;
      case RoseValueKind::Typed:
        // A typed aggregate is walked through a temporary value. Its elements change in the shared
        // aggregate, while the typed value itself is unchanged.
        if (v.inner == RoseValueKind::Aggregate) {
          RoseValue a = RoseValue::aggregate(v.agg);
          value(a, user, depth + 1);
        }
        break;
      case RoseValueKind::Aggregate: {
        RoseAggregate* a = v.agg;
        if (a->rep() == RoseAggregate::Rep::Objects) {
          uintptr_t* d = a->objectData();
          for (size_t i = 0; i < a->size(); ++i) {
            // Entries with the low bit clear are already pointers.
            if (!RoseAggregate::isTaggedId(d[i])) continue;
            if (RoseObject* o = table.find(d[i] >> 1))
              d[i] = reinterpret_cast<uintptr_t>(o);
            else
              noteDangling(user, d[i] >> 1);
          }
        } else if (a->rep() == RoseAggregate::Rep::Values) {
          RoseSlot* d = a->valueData();
          for (size_t i = 0; i < a->size(); ++i) slot(d[i], user, depth + 1);
        }
        break;
      }
      default: break;
    }
  }
};
}  // namespace

void RoseReaderSupport::resolve(RoseDesign& design, const InstanceTable& table, RoseReadResult& result,
                                RoseErrorReporter& reporter, const std::string& fileName, const DanglingText& describe,
                                unsigned threads) {
  const std::vector<RoseObject*>& list = design.m_instances;
  // A part needs at least 4096 instances. With 8 threads and 10000 instances, 10000 / 4096 = 2
  // parts; under 8192 instances there is one part.
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, list.size() / 4096));
  std::vector<Resolver> resolvers;
  resolvers.reserve(parts);
  const std::vector<std::string> editions = RoseValueChecker::editionsOf(design.header().schemas);
  for (size_t k = 0; k < parts; ++k)
    resolvers.push_back(Resolver{table, RoseValueChecker(*design.schema(), editions), 0, {}});
  auto range = [&](size_t k) {
    // Part k covers [size·k/parts, size·(k+1)/parts). With 10000 instances in 2 parts, that is
    // 0..5000 and 5000..10000.
    resolvers[k].instances(list.data() + list.size() * k / parts, list.data() + list.size() * (k + 1) / parts);
  };
  std::vector<std::thread> running;
  running.reserve(parts);
  size_t k = 1;
  for (; k < parts; ++k) {
    // If a thread cannot be started, the remaining parts run on this thread.
    try {
      running.emplace_back(range, k);
    } catch (const std::system_error&) {
      break;
    }
  }
  for (; k < parts; ++k) range(k);
  // The first part always runs on the calling thread.
  range(0);
  for (std::thread& t : running) t.join();

  size_t dangling = 0;
  for (const Resolver& r : resolvers) {
    // Resolvers are visited in range order, so descriptions come in instance order. They stop once
    // 20 have been given in all.
    for (size_t i = 0; i < r.shown.size() && dangling + i < kDanglingShown; ++i)
      reporter.error(ROSE_WARNING, "%s", describe(r.shown[i].first, r.shown[i].second).c_str());
    dangling += r.dangling;
  }
  result.warnings += unsigned(dangling);
  // The summary appears only when some dangling references went undescribed.
  if (dangling > kDanglingShown)
    reporter.error(ROSE_WARNING, "%s: %zu references to instances not in the file", fileName.c_str(), dangling);
  // Damage the schema tells: each kind once per entity type and attribute.
  for (size_t r = 1; r < resolvers.size(); ++r) resolvers[0].checker.merge(resolvers[r].checker);
  // The merged checker reports once, and its count of warnings is added.
  result.warnings += resolvers[0].checker.report(reporter, fileName);
}
