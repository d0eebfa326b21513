/*
 * Keeps one STEP design: its name and save path, the arenas its instances and values live in, and
 * its list of instances by position, with a number registered in a process-wide table of open
 * designs. Values given to the design are copied into its arenas by adopt, and objects are made
 * from schema types or from late-bound and complex types made here. Saving goes through the P21
 * writer or a writer registered for the design's format. A back-pointer index, built on request
 * and dropped whenever instances are added or deleted, answers which instances refer to which. Two
 * release paths give memory back while keeping positions stable: instances only one root reaches,
 * and instances already written ahead.
 */
#include "step_toolkit/RoseDesign.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "NumberPool.h"
#include "RoseArena.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP21.h"
#include "WriteAhead.h"
#include "WriterSupport.h"

namespace {
// Shared by all designs: each empty name takes the next value, so the first becomes "unnamed_1",
// the second "unnamed_2".
int g_unnamedCounter = 0;

// One number pool for all designs, made on the first call through this function-local static.
RoseNumberPool& designNumbers() {
  static RoseNumberPool& numbers = RoseNumberPool::make();
  return numbers;
}
}  // namespace

// Maps a design's number to the design; take fills an entry and release clears it.
RoseDesign* RoseDesignNumbers::s_designs[RoseDesignNumbers::kCount];

// Asks the pool for a number no larger than kCount - 1, passing the message to report when none is
// left; the callback records the design under the number it got.
uint16_t RoseDesignNumbers::take(RoseDesign* design) {
  return uint16_t(designNumbers().take(kCount - 1, "too many STEP designs open at once",
                                       [&](uint32_t n) { s_designs[n] = design; }));
}

// Gives the number back to the pool and clears its entry, so the table no longer points at a
// destroyed design.
void RoseDesignNumbers::release(uint16_t number) {
  designNumbers().give(number, [](uint32_t n) { s_designs[n] = nullptr; });
}

// A null schema falls back to the merged schema, and m_current starts at the main arena. The name
// goes through name() so an empty one gets a generated name, and the number is taken last.
RoseDesign::RoseDesign(std::string name, RoseSchema* schema)
    : m_schema(schema ? schema : &RoseSchema::merged()),
      m_arena(std::make_unique<RoseArena>()),
      m_current(m_arena.get()) {
  this->name(std::move(name));
  m_number = RoseDesignNumbers::take(this);
}

// If the context still has this design as current, it is cleared so it does not point at freed
// memory; then the number goes back to the pool.
RoseDesign::~RoseDesign() {
  RoseContext& ctx = RoseContext::instance();
  if (ctx.currentDesign() == this) ctx.currentDesign(nullptr);
  RoseDesignNumbers::release(m_number);
}

void RoseDesign::name(std::string n) {
  if (n.empty()) n = "unnamed_" + std::to_string(++g_unnamedCounter);
  m_name = std::move(n);
}

// The separator is added only when the directory is not empty and does not already end in one; the
// extension is added only when set. Directory "out", name "part", extension "stp" give
// "out/part.stp"; with no directory, "part.stp".
std::string RoseDesign::path() const {
  std::string p = m_directory;
  if (!p.empty() && p.back() != '/' && p.back() != '\\') p += '/';
  p += m_name;
  if (!m_extension.empty()) p += "." + m_extension;
  return p;
}

namespace {
// A save's hooks for as long as it lasts; then those of the save around it again.
class HooksOfSave {
 public:
  // Keeps a reference to the slot and its value on entry, then installs the save's hooks. Copying
  // is deleted so exactly one object puts the outer value back.
  HooksOfSave(const RoseWriteHooks*& slot, const RoseWriteHooks* hooks) : m_slot(slot), m_outer(slot) {
    m_slot = hooks;
  }
  HooksOfSave(const HooksOfSave&) = delete;
  HooksOfSave& operator=(const HooksOfSave&) = delete;
  ~HooksOfSave() { m_slot = m_outer; }

 private:
  const RoseWriteHooks*& m_slot;
  const RoseWriteHooks* m_outer;
};
}  // namespace

// The "step" format, or no format at all, goes to the P21 writer; any other format needs a writer
// registered with the context. An unknown format is reported and returns false without touching
// m_writeError.
bool RoseDesign::save(const RoseWriteHooks* hooks) {
  const HooksOfSave scope(m_saveHooks, hooks);
  bool written = false;
  if (m_format == "step" || m_format.empty()) {
    written = RoseP21Writer::writeFile(*this, path());
  } else if (RoseContext::FormatWriter w = RoseContext::instance().formatWriter(m_format)) {
    written = w(*this, path());
  } else {
    RoseContext::instance().error(ROSE_ERROR, "Save format \"%s\" is not available", m_format.c_str());
    return false;
  }
  // As saveTo: this save's reason, else that of the text written ahead and lost.
  const int reason = written ? 0 : rose_write::lastWriteError();
  // Success clears the error. On failure a nonzero reason is kept; a zero reason with nothing lost
  // ahead stores 0; a zero reason after text written ahead was lost keeps the reason
  // dropWriteAhead saved.
  m_writeError = written ? 0 : reason != 0 || !m_aheadLost ? reason : m_writeError;
  return written;
}

// Writes P21 text to a file the caller opened; any other format is refused here.
bool RoseDesign::saveTo(std::FILE* file, const RoseWriteHooks* hooks) {
  if (!(m_format == "step" || m_format.empty())) {
    RoseContext::instance().error(ROSE_ERROR, "Save format \"%s\" is written by save() alone", m_format.c_str());
    return false;
  }
  const HooksOfSave scope(m_saveHooks, hooks);
  bool written = false;
  int reason = 0;
  {
    RoseOutputStream out(file);
    written = RoseP21Writer::write(*this, out) && out.flush();
    reason = out.error();
  }
  // Even if the stream reports success, an error flag set on the file makes the save fail.
  written = written && std::ferror(file) == 0;
  // This save's reason; else that of the text written ahead and lost.
  if (reason == 0 && m_aheadLost) reason = m_writeError;
  m_writeError = written ? 0 : reason;
  if (!written) {
    // The message includes the system's text for the reason only when a reason is known.
    if (m_writeError != 0)
      RoseContext::instance().error(ROSE_ERROR, "Cannot write %s: %s", path().c_str(), std::strerror(m_writeError));
    else
      RoseContext::instance().error(ROSE_ERROR, "Cannot write %s", path().c_str());
  }
  return written;
}

// Draws from m_current, which allocateObject and adoptFor point at the arena chosen for the
// instance being made.
void* RoseDesign::allocate(size_t bytes) { return m_current->allocate(bytes); }

// The separate arena is made on the first call only. The cached answers are cleared because they
// belong to the previous test.
void RoseDesign::allocateApart(RoseTypeTest lasting) {
  if (!m_lasting) m_lasting = std::make_unique<RoseArena>();
  m_lastingTest = std::move(lasting);
  m_typeLasting = {};
}

// Runs the test and caches the answer by type number, growing the table with kUnknown. For type 7
// in a table of size 3, the table becomes 8 long, entries 3 to 6 stay unknown and entry 7 holds
// the answer.
bool RoseDesign::TypeAnswers::first(const RoseTypeTest& test, const RoseEntityType* type) {
  const uint32_t n = type->number();
  if (n >= kLargest) return test(type);  // not met in practice: type numbers are handed out from 1
  if (n >= answers.size()) answers.resize(n + 1, kUnknown);
  answers[n] = test(type) ? 1 : 0;
  return answers[n] == 1;
}

// With no test set, everything goes to the main arena. allocateApart sets the test and makes
// m_lasting together, so m_lasting exists whenever the test is set.
RoseArena& RoseDesign::arenaFor(const RoseEntityType* type) {
  if (!m_lastingTest) return *m_arena;
  return m_typeLasting.ask(m_lastingTest, type) ? *m_lasting : *m_arena;
}

// Puts new bytes in the arena that holds p, so that related storage stays together in the same
// arena.
void* RoseDesign::allocateBeside(const void* p, size_t bytes) {
  return (m_lasting && m_lasting->holds(p) ? *m_lasting : *m_arena).allocate(bytes);
}

// An estimate: arena bytes plus index vectors counted by capacity, 4 bytes an entry for users and
// bases and 1 for slots and counts. The overflow maps and the interned table are not counted.
size_t RoseDesign::memoryUsed() const {
  return m_arena->bytesUsed() + (m_lasting ? m_lasting->bytesUsed() : 0) + m_instances.capacity() * sizeof(void*) +
         m_useUser.capacity() * 4 + m_useSlot.capacity() + m_useCount.capacity() + m_useBase.capacity() * 4;
}

// An empty view returns a string literal and uses no arena memory. Otherwise the text is copied
// with a terminating zero, so "AB" takes 3 bytes.
const char* RoseDesign::copyString(std::string_view s) {
  if (s.empty()) return "";
  char* p = static_cast<char*>(m_current->allocate(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

// Equal text always returns the same pointer. The map key views the arena copy rather than the
// caller's text, so the key stays valid after the caller's buffer goes.
const char* RoseDesign::intern(std::string_view s) {
  auto it = m_interned.find(s);
  if (it != m_interned.end()) return it->second;
  const char* p = copyString(s);
  m_interned.emplace(std::string_view(p, s.size()), p);
  return p;
}

RoseAggregate* RoseDesign::newAggregate(RoseAggKind kind) { return newAggregate(*m_current, kind); }

// Placement-new into the given arena; the aggregate carries the design's number so adopt and the
// release paths can tell whose it is.
RoseAggregate* RoseDesign::newAggregate(RoseArena& arena, RoseAggKind kind) {
  auto* a = new (arena.allocate(sizeof(RoseAggregate))) RoseAggregate(kind);
  a->m_design = m_number;
  return a;
}

// Unlike newAggregate, this form always uses the main arena, not m_current.
RoseAggregate* RoseDesign::newPackedAggregate(size_t bytes) { return newPackedAggregate(*m_arena, bytes); }

// The elements start where the data pointer would be, and at least a full aggregate is allocated.
// If an aggregate were 24 bytes, the header would be 16, and 4 bytes of elements would still take
// 24. The state marks it packed, exactly sized and of fixed representation, which releaseOwned
// checks for.
RoseAggregate* RoseDesign::newPackedAggregate(RoseArena& arena, size_t bytes) {
  constexpr size_t header = sizeof(RoseAggregate) - sizeof(void*);  // the elements overlay the data pointer
  auto* a = new (arena.allocate(std::max(sizeof(RoseAggregate), header + bytes))) RoseAggregate(RoseAggKind::List);
  a->m_design = m_number;
  a->m_state = RoseAggregate::kPacked | RoseAggregate::kExact | RoseAggregate::kFixedRep;
  return a;
}

// The main arena takes over the memory of the other arena.
void RoseDesign::adoptArena(RoseArena& arena) { m_arena->absorb(arena); }

// Made once per design and marked read-only. adopt turns any read-only aggregate into an unset
// value.
RoseAggregate* RoseDesign::emptyAggregate() {
  if (!m_empty) {
    m_empty = newAggregate(RoseAggKind::Set);
    m_empty->m_state |= RoseAggregate::kReadOnly;
  }
  return m_empty;
}

// With a lasting test set, a value's text and lists go into the arena chosen for the owner's type.
// m_current is switched for the adopt call and then restored.
RoseValue RoseDesign::adoptFor(const RoseObject* owner, const RoseValue& in) {
  // Numbers and references make nothing to place.
  if (!m_lastingTest || in.kind == RoseValueKind::Ref || in.kind == RoseValueKind::Real ||
      in.kind == RoseValueKind::Integer || in.kind == RoseValueKind::Unset)
    return adopt(in);
  RoseArena* before = m_current;
  m_current = &arenaFor(owner->domain());
  const RoseValue v = adopt(in);
  m_current = before;
  return v;
}

// A value that fits the slot is packed into it. Otherwise a copy of the RoseValue is made in the
// owner's arena, and the slot points to that copy.
RoseSlot RoseDesign::slotFor(const RoseObject* owner, const RoseValue& v) {
  RoseSlot slot;
  if (RoseSlot::pack(v, slot)) return slot;
  return RoseSlot::outOfLine(new (arenaFor(owner->domain()).allocate(sizeof(RoseValue))) RoseValue(v));
}

// Returns a value whose storage this design owns. External text or binary is copied using its
// length aux. External enums are upper-cased and interned, so "a" and "A" share one pointer. Typed
// strings and enums are read up to their zero terminator.
RoseValue RoseDesign::adopt(const RoseValue& in) {
  RoseValue v = in;
  if ((v.kind == RoseValueKind::String || v.kind == RoseValueKind::Binary) && (v.flags & RoseValue::kExternal)) {
    v.s = copyString(std::string_view(v.s, v.aux));
    v.flags = 0;
  } else if (v.kind == RoseValueKind::Enum && (v.flags & RoseValue::kExternal)) {
    std::string upper = rose_upper(std::string_view(v.s, v.aux));
    v.s = intern(upper);
    v.flags = 0;
  } else if (v.kind == RoseValueKind::Typed && (v.inner == RoseValueKind::String || v.inner == RoseValueKind::Enum)) {
    v.s = v.inner == RoseValueKind::String ? copyString(v.s) : intern(rose_upper(v.s));
    v.flags = 0;
  } else if (v.kind == RoseValueKind::Typed && v.inner == RoseValueKind::Aggregate && v.agg &&
             v.agg->design() != this) {
    // Only the inner aggregate of a typed value from another design is adopted; the rest of the
    // typed value is kept.
    RoseValue inner = RoseValue::aggregate(v.agg);
    v.agg = adopt(inner).agg;
  } else if (v.kind == RoseValueKind::Aggregate && v.agg->isReadOnly()) {
    v = RoseValue();  // the shared empty one stands for "absent"
  } else if (v.kind == RoseValueKind::Aggregate && v.agg->design() != this) {
    // A standalone or foreign aggregate: store a copy owned by this design.
    RoseAggregate* copy = newAggregate(v.agg->kind());
    // Elements go one at a time into a new list of the same kind, drawn from the current arena.
    for (size_t i = 0; i < v.agg->size(); ++i) copy->addValue(v.agg->getValue(i));
    v.agg = copy;
  } else if (v.kind == RoseValueKind::Ref && v.obj->design() != this) {
    v = RoseValue();  // references never cross designs
  }
  return v;
}

// m_current stays on this arena after the call, so the instance's text and lists made next land
// beside it.
RoseObject* RoseDesign::allocateObject(const RoseEntityType* type, unsigned slots) {
  // What is made next (its text, lists made with it) goes beside it.
  m_current = &arenaFor(type);
  return allocateObject(*m_current, type, slots);
}

// The slots follow the object in the same block. They are not constructed here; createObject
// constructs them with placement new.
RoseObject* RoseDesign::allocateObject(RoseArena& arena, const RoseEntityType* type, unsigned slots) {
  void* mem = arena.allocate(sizeof(RoseObject) + slots * sizeof(RoseSlot));
  auto* o = new (mem) RoseObject();
  o->m_type = type->number();
  o->m_design = m_number;
  o->m_slots = uint16_t(slots);
  return o;
}

// The index is the instance's position in m_instances. The by-id map is rebuilt on the next
// lookup.
void RoseDesign::appendInstance(RoseObject* o) {
  o->m_index = uint32_t(m_instances.size());
  m_instances.push_back(o);
  m_byIdReady = false;
  // The index has no row for the new instance.
  if (m_usersReady) releaseBackPointers();
}

// A null type gives null. Each slot starts as empty or, for a derived attribute, as the derived
// marker.
RoseObject* RoseDesign::createObject(const RoseEntityType* type) {
  if (!type) return nullptr;
  RoseObject* o = allocateObject(type, type->slotCount());
  RoseSlot* v = o->values();
  for (unsigned i = 0; i < type->slotCount(); ++i)
    new (&v[i]) RoseSlot(type->slotIsDerived(i) ? RoseSlot::derived() : RoseSlot());
  appendInstance(o);
  return o;
}

// Plain types are tried first, then complex ones. An unknown non-empty name gets a late-bound type
// with no slots, kept per design under its upper-case name.
RoseObject* RoseDesign::createObject(std::string_view typeName) {
  if (const RoseEntityType* t = m_schema->findType(typeName)) return createObject(t);
  if (const RoseEntityType* t = m_schema->findComplex(typeName)) return createObject(t);
  if (typeName.empty()) return nullptr;
  return createObject(lateBoundType(rose_upper(typeName), 0));
}

// Each known name brings in its supertypes ahead of it, and each type appears once. Unknown names
// are kept upper-cased with no type and no attributes. Parts are sorted by upper-case name, so
// {"B", "A"} and {"A", "B"} give the same key in complexType. An empty list gives null.
RoseObject* RoseDesign::createComplex(const std::vector<std::string_view>& names) {
  std::vector<const RoseEntityType*> closure;
  std::vector<std::string> unknown;
  std::function<void(const RoseEntityType*)> add = [&](const RoseEntityType* e) {
    for (const RoseEntityType* s : e->supertypes()) add(s);
    if (std::find(closure.begin(), closure.end(), e) == closure.end()) closure.push_back(e);
  };
  for (std::string_view n : names) {
    if (const RoseEntityType* e = m_schema->findType(n))
      add(e);
    else
      unknown.push_back(rose_upper(n));
  }
  std::vector<RoseTypeFactory::Partial> parts;
  for (const RoseEntityType* e : closure) parts.push_back({e->upperName(), e, unsigned(e->ownAttributes().size())});
  for (const std::string& u : unknown) parts.push_back({u, nullptr, 0});
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.upper < b.upper; });
  if (parts.empty()) return nullptr;
  return createObject(complexType(parts));
}

// The key joins the name and slot count, for example "FOO/0". The first request makes the type and
// the design keeps it; later requests for that key return it.
const RoseEntityType* RoseDesign::lateBoundType(std::string_view upper, unsigned slots) {
  std::string key = std::string(upper) + "/" + std::to_string(slots);
  auto it = m_runtimeByKey.find(key);
  if (it != m_runtimeByKey.end()) return it->second;
  m_runtimeTypes.push_back(RoseTypeFactory::lateBound(*m_schema, upper, slots));
  m_runtimeByKey.emplace(std::move(key), m_runtimeTypes.back().get());
  return m_runtimeTypes.back().get();
}

// The key lists each part's name and count in the given order, for example "&A/2/B/1/" for A with
// 2 attributes and B with 1.
const RoseEntityType* RoseDesign::complexType(const std::vector<RoseTypeFactory::Partial>& partials) {
  std::string key = "&";
  for (const auto& p : partials) key += p.upper + "/" + std::to_string(p.count) + "/";
  auto it = m_runtimeByKey.find(key);
  if (it != m_runtimeByKey.end()) return it->second;
  m_runtimeTypes.push_back(RoseTypeFactory::complex(*m_schema, partials));
  m_runtimeByKey.emplace(std::move(key), m_runtimeTypes.back().get());
  return m_runtimeTypes.back().get();
}

// Null, foreign and already-deleted instances are ignored. Every later instance moves down one
// position, so the back-pointer index is dropped and the indexes are renumbered; the cost grows
// with the design's size.
void RoseDesign::deleteObject(RoseObject* o) {
  // The memory stays in the arena: references to a deleted instance read as
  // null and are written as unset.
  if (!o || o->design() != this || o->isDeleted()) return;
  // Its number and position go: the text written ahead no longer holds.
  if (o->m_index < m_aheadCount) dropWriteAhead();
  // The referenced flags are indexed by position, so the deleted one is erased to keep the flags
  // in step with the shift.
  if (o->m_index < m_referenced.size()) m_referenced.erase(m_referenced.begin() + o->m_index);
  o->m_design |= RoseObject::kDeleted;
  releaseBackPointers();
  m_instances.erase(m_instances.begin() + o->m_index);
  m_typesSeenUpTo = std::min<size_t>(m_typesSeenUpTo, o->m_index);  // positions moved down
  // Renumbers from the gap to the end so each m_index matches its position again.
  for (size_t i = o->m_index; i < m_instances.size(); ++i) m_instances[i]->m_index = uint32_t(i);
  m_byIdReady = false;
}

// Id 0 is never found. The map is rebuilt from live instances with a nonzero id. If two instances
// share an id, emplace keeps the first in instance order.
RoseObject* RoseDesign::findById(uint32_t id) const {
  if (id == 0) return nullptr;
  if (!m_byIdReady) {
    m_byId.clear();
    for (RoseObject* o : m_instances)
      if (o->entityId() && !o->isDeleted()) m_byId.emplace(o->entityId(), o);
    m_byIdReady = true;
  }
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

// Scans only the instances added since the last call and records each type number once, in the
// order first met. A delete moves m_typesSeenUpTo back, but m_typeSeen still marks the old types,
// so a type whose instances were all deleted stays listed.
const std::vector<uint32_t>& RoseDesign::typesPresent() const {
  for (; m_typesSeenUpTo < m_instances.size(); ++m_typesSeenUpTo) {
    const uint32_t n = m_instances[m_typesSeenUpTo]->m_type;
    if (n >= m_typeSeen.size()) m_typeSeen.resize(size_t(n) + 1, false);
    if (m_typeSeen[n]) continue;
    m_typeSeen[n] = true;
    m_typesPresent.push_back(n);
  }
  return m_typesPresent;
}

// Asks isa once for each type present and marks the matches by number, then makes one pass over
// the instances. Results keep instance order and leave deleted instances out.
std::vector<RoseObject*> RoseDesign::instancesOf(const RoseEntityType* type) const {
  std::vector<RoseObject*> out;
  if (!type) return out;
  // A design holds few distinct types: each is asked once, and a type none
  // of them is costs no walk through the instances.
  std::vector<uint8_t> matches;
  for (uint32_t n : typesPresent())
    if (RoseEntityTypeNumbers::type(n)->isa(type)) {
      if (n >= matches.size()) matches.resize(size_t(n) + 1, 0);
      matches[n] = 1;
    }
  // No type present matches, so the walk through the instances is skipped.
  if (matches.empty()) return out;
  for (RoseObject* o : m_instances)
    if (o->m_type < matches.size() && matches[o->m_type] && !o->isDeleted()) out.push_back(o);
  return out;
}

// A name the schema does not know is compared, lower-cased, against each live instance's own type.
// This reaches late-bound and complex types.
std::vector<RoseObject*> RoseDesign::instancesOf(std::string_view typeName) const {
  if (const RoseEntityType* t = m_schema->findType(typeName)) return instancesOf(t);
  std::vector<RoseObject*> out;
  std::string lower = rose_lower(typeName);
  for (RoseObject* o : m_instances)
    if (!o->isDeleted() && o->domain()->isaName(lower)) out.push_back(o);
  return out;
}

// ---- back pointers -----------------------------------------------------

namespace {
// Calls f once per reference, so a list that holds the same instance twice calls it twice. Nesting
// deeper than 64 is ignored. Object lists may hold tagged ids instead of pointers, and those are
// skipped. Value lists are walked only when they may hold references.
template <class F>
void forEachRef(const RoseValue& v, F&& f, int depth = 0) {
  if (depth > 64) return;
  switch (v.kind) {
    case RoseValueKind::Ref: f(v.obj); break;
    case RoseValueKind::Typed:
      if (v.inner == RoseValueKind::Ref)
        f(v.obj);
      else if (v.inner == RoseValueKind::Aggregate)
        forEachRef(RoseValue::aggregate(v.agg), f, depth + 1);
      break;
    case RoseValueKind::Boxed: forEachRef(v.boxed->inner, f, depth + 1); break;
    case RoseValueKind::Aggregate: {
      const RoseAggregate* a = v.agg;
      if (a->rep() == RoseAggregate::Rep::Objects) {
        for (size_t i = 0; i < a->size(); ++i)
          if (!RoseAggregate::isTaggedId(a->objectData()[i])) f(reinterpret_cast<RoseObject*>(a->objectData()[i]));
      } else if (a->rep() == RoseAggregate::Rep::Values && a->mayHoldReferences()) {
        for (size_t i = 0; i < a->size(); ++i) forEachRef(a->valueData()[i].get(), f, depth + 1);
      }
      break;
    }
    default: break;
  }
}

// Every list a value holds, nested ones included.
template <class F>
void forEachList(const RoseValue& v, F&& f, int depth = 0) {
  if (depth > 64) return;
  if (v.kind == RoseValueKind::Boxed) return forEachList(v.boxed->inner, f, depth + 1);
  const bool typed = v.kind == RoseValueKind::Typed;
  if ((typed ? v.inner : v.kind) != RoseValueKind::Aggregate || v.agg == nullptr) return;
  // Nested lists are looked for only in value lists; a list of objects holds none.
  f(v.agg);
  if (v.agg->rep() == RoseAggregate::Rep::Values)
    for (size_t i = 0; i < v.agg->size(); ++i) forEachList(v.agg->valueData()[i].get(), f, depth + 1);
}
}  // namespace

// Builds a compact index. The users of the instance at position k are found at
// m_useUser[useStart(k)] through the next useCount(k) entries, with the referring slot in
// m_useSlot. One pass counts references per target, a prefix sum turns the counts into starts, and
// a second pass fills the entries. Because the second pass walks instances in order, each target's
// entries are grouped by user and ordered by slot within each user.
void RoseDesign::buildBackPointers() {
  releaseBackPointers();
  const size_t n = m_instances.size();
  auto live = [this](RoseObject* t) { return t->design() == this && !t->isDeleted(); };
  // Fresh memory costs more than the walks: it is faulted in on huge pages
  // where the kernel grants them.
  auto sized = [](auto& v, size_t size) {
    v.reserve(size);
    RoseArena::adviseHugePages(v.data(), size * sizeof(v[0]));
    v.resize(size);
  };
  // Counted in full first, then kept small. The walk notes the types met on
  // the way, as typesPresent would walk the instances for them.
  std::vector<uint32_t> fill;
  sized(fill, n);
  // The first pass records types only when typesPresent has not scanned yet; afterwards
  // typesPresent has nothing left to walk.
  const bool noteTypes = m_typesSeenUpTo == 0;
  for (const RoseObject* o : m_instances) {
    if (noteTypes) {
      if (o->m_type >= m_typeSeen.size()) m_typeSeen.resize(size_t(o->m_type) + 1, false);
      if (!m_typeSeen[o->m_type]) {
        m_typeSeen[o->m_type] = true;
        m_typesPresent.push_back(o->m_type);
      }
    }
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t)) ++fill[t->m_index];
      });
  }
  if (noteTypes) m_typesSeenUpTo = n;
  sized(m_useCount, n);
  // One stored start for each block of kStartEvery targets, rounded up: 10 targets with a block of
  // 4 give 3 starts, for targets 0, 4 and 8.
  m_useBase.resize((n + kStartEvery - 1) / kStartEvery);
  uint32_t total = 0;
  // Counts 2, 0, 3 turn fill into the starts 0, 2, 2 and give a total of 5.
  for (size_t k = 0; k < n; ++k) {
    if (k % kStartEvery == 0) m_useBase[k / kStartEvery] = total;
    const uint32_t count = fill[k];
    // A count needs only a byte. A count of kWide or more stores kWide here and puts the full
    // count in m_useCountWide.
    m_useCount[k] = uint8_t(std::min<uint32_t>(count, kWide));
    if (count >= kWide) m_useCountWide.emplace(uint32_t(k), count);
    fill[k] = total;
    total += count;
  }
  sized(m_useUser, total);
  sized(m_useSlot, total);
  for (const RoseObject* o : m_instances)
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (!live(t)) return;
        // fill[t] moves forward as t's entries are written; when the pass ends it sits at the end
        // of t's range.
        const uint32_t at = fill[t->m_index]++;
        m_useUser[at] = o->m_index;
        // Slot numbers use the same byte-with-overflow scheme, with the full slot number in
        // m_useSlotWide.
        m_useSlot[at] = uint8_t(std::min<unsigned>(s, kWide));
        if (s >= kWide) m_useSlotWide.emplace(at, s);
      });
  m_usersReady = true;
}

// Adds to the block's stored start the counts of the earlier targets in the same block. With
// blocks of 4, k = 6 gives m_useBase[1] + useCount(4) + useCount(5).
uint32_t RoseDesign::useStart(size_t k) const {
  uint32_t start = m_useBase[k / kStartEvery];
  for (size_t j = k - k % kStartEvery; j < k; ++j) start += useCount(j);
  return start;
}

// Swapping with empty containers frees their capacity, which clear would keep. With m_usersReady
// false, users and hasUsers answer as if nothing refers to anything.
void RoseDesign::releaseBackPointers() {
  std::vector<uint8_t>().swap(m_useCount);
  std::unordered_map<uint32_t, uint32_t>().swap(m_useCountWide);
  std::vector<uint32_t>().swap(m_useBase);
  std::vector<uint32_t>().swap(m_useUser);
  std::vector<uint8_t>().swap(m_useSlot);
  std::unordered_map<uint32_t, uint32_t>().swap(m_useSlotWide);
  m_usersReady = false;
}

// Returns an empty cursor when there is no index or the target is null, foreign or deleted.
// Otherwise the cursor covers the target's range, filtered to one attribute when through is given.
RoseBackPointerCursor RoseDesign::users(const RoseObject* target, const RoseAttribute* through) const {
  RoseBackPointerCursor c;
  if (!m_usersReady || !target || target->design() != this || target->isDeleted()) return c;
  // An instance made after the index was built has no users in it.
  if (size_t(target->m_index) >= m_useCount.size()) return c;
  c.m_design = this;
  c.m_begin = c.m_pos = useStart(target->m_index);
  c.m_end = c.m_begin + useCount(target->m_index);
  c.m_filter = through;
  return c;
}

// Users replaced by the placeholder read as deleted, so an instance whose only users were released
// has none.
bool RoseDesign::hasUsers(const RoseObject* target) const {
  if (!m_usersReady || !target || target->design() != this || target->isDeleted()) return false;
  if (size_t(target->m_index) >= m_useCount.size()) return false;
  const uint32_t from = useStart(target->m_index), to = from + useCount(target->m_index);
  for (uint32_t at = from; at < to; ++at)
    if (!m_instances[m_useUser[at]]->isDeleted()) return true;
  return false;
}

// Returns each live user once per slot and notes the attribute it refers through in m_lastAttr.
RoseObject* RoseBackPointerCursor::next() {
  while (m_pos != m_end) {
    const uint32_t at = m_pos++;
    const uint32_t position = m_design->m_useUser[at];
    RoseObject* user = m_design->m_instances[position];
    if (user->isDeleted()) continue;  // released since the index was built
    const uint32_t slot = m_design->useSlot(at);
    const RoseAttribute* a = user->domain()->attributeAtSlot(slot);
    if (m_filter && a != m_filter) continue;
    // A user that refers through several slots or elements is met once per reference;
    // skip repeats of the same user and slot.
    if (at != m_begin && m_design->m_useUser[at - 1] == position && m_design->useSlot(at - 1) == slot) continue;
    m_lastAttr = a;
    return user;
  }
  return nullptr;
}

// Appends to out each instance of the given type whose attribute's value refers to target, and
// returns how many were added. With the index it walks only the target's users through that
// attribute; without it, every instance.
size_t RoseDesign::usedin(const RoseEntityType* type, const RoseAttribute* attribute, const RoseObject* target,
                          RoseAggregate& out) const {
  if (!type || !attribute || !target || target->design() != this) return 0;
  size_t found = 0;
  const RoseObject* last = nullptr;
  auto check = [&](RoseObject* user) {
    // The cursor may return one user again for a different slot; last keeps such a user from being
    // added twice in a row.
    if (user == last || user->isDeleted() || !user->isa(type)) return;
    const std::optional<RoseValue> v = user->value(attribute);
    if (!v) return;
    bool hit = false;
    forEachRef(*v, [&](RoseObject* t) { hit = hit || t == target; });
    if (hit) {
      last = user;
      out.addObject(user);
      ++found;
    }
  };
  if (m_usersReady) {
    RoseBackPointerCursor c = users(target, attribute);
    while (RoseObject* u = c.next()) check(u);
  } else {
    for (RoseObject* o : m_instances) check(o);
  }
  return found;
}

// ---- releasing what a reader has converted -------------------------------

bool RoseDesign::holds(const RoseObject* o) const {
  return o != nullptr && (m_arena->holds(o) || (m_lasting && m_lasting->holds(o)));
}

size_t RoseDesign::bytesReleased() const {
  return m_arena->bytesReleased() + (m_lasting ? m_lasting->bytesReleased() : 0);
}

// Includes the largest id of instances already released, so their numbers count too.
uint32_t RoseDesign::largestEntityId() const {
  uint32_t largest = m_largestReleasedId;
  for (const RoseObject* o : m_instances)
    if (!o->isDeleted()) largest = std::max(largest, o->entityId());
  return largest;
}

// The storage a reader made for a value alone: its text, its box, its lists
// (packed, exactly as long as they are). Interned names and lists grown since
// stay in the arena: they may be shared.
void RoseDesign::releaseOwned(const RoseValue& v, int depth) {
  if (depth > 64) return;
  const bool typed = v.kind == RoseValueKind::Typed;
  const RoseValueKind kind = typed ? v.inner : v.kind;
  if (kind == RoseValueKind::String || kind == RoseValueKind::Binary) {
    if (!(v.flags & RoseValue::kExternal) && v.aux > 0) m_arena->release(v.s, size_t(v.aux) + 1);
    return;
  }
  if (v.kind == RoseValueKind::Boxed) {
    releaseOwned(v.boxed->inner, depth + 1);
    m_arena->release(v.boxed, sizeof(RoseBoxedValue));
    return;
  }
  if (kind != RoseValueKind::Aggregate) return;
  const RoseAggregate* a = v.agg;
  if (a == nullptr || a == m_empty || a->m_design != m_number) return;
  constexpr uint8_t kReaderMade = RoseAggregate::kPacked | RoseAggregate::kExact;
  if ((a->m_state & kReaderMade) != kReaderMade || a->isReadOnly()) return;
  if (a->rep() == RoseAggregate::Rep::Values)
    for (size_t i = 0; i < a->size(); ++i) releaseOwnedSlot(a->valueData()[i], depth + 1);
  m_arena->release(a, a->packedBytes());
}

// After the value's own storage, the RoseValue that slotFor placed out of line is released too.
void RoseDesign::releaseOwnedSlot(const RoseSlot& s, int depth) {
  if (!s.mayOwnMemory()) return;
  releaseOwned(s.get(), depth);
  if (const RoseValue* held = s.held()) m_arena->release(held, sizeof(RoseValue));
}

// Expects write-ahead state to exist. Marking the position as changed keeps the instance from
// being released ahead.
void RoseDesign::changedAfterWrittenAhead(const RoseObject* o, const RoseValue& v) {
  m_ahead->changed[o->m_index] = true;
  referencedAfterWrittenAhead(v);
}

// Positions before m_releasedAhead are ignored. The flags grow to at least the instance count.
void RoseDesign::markReferenced(const RoseObject* t) {
  // A reference to an instance given back entirely reads its header here:
  // poisoned, the address sanitizer reports it.
  if (t == nullptr || t->design() != this || t->isDeleted() || t->m_index < m_releasedAhead) return;
  if (m_referenced.size() <= t->m_index) m_referenced.resize(std::max<size_t>(m_instances.size(), t->m_index + 1));
  m_referenced[t->m_index] = true;
}

void RoseDesign::referencedAfterWrittenAhead(const RoseValue& v) {
  forEachRef(v, [this](const RoseObject* t) { markReferenced(t); });
  // Lists set into what was written report what is added to them later.
  forEachList(v, [](RoseAggregate* a) {
    // Read-only lists are skipped, so the shared empty list is never flagged.
    if (!a->isReadOnly()) a->m_state |= RoseAggregate::kWrittenAhead;
  });
}

// Without write-ahead state this does nothing.
void RoseDesign::changedAfterWrittenAhead() {
  if (m_ahead) m_ahead->someListChanged = true;
}

// Throws away the write-ahead state. When instances were already released ahead, m_aheadLost is
// set and later saves report the saved reason.
void RoseDesign::dropWriteAhead() {
  if (!m_ahead) return;
  // The first write that failed gives the reason a later save reports.
  if (m_writeError == 0 && m_ahead->out) m_writeError = m_ahead->out->error();
  if (m_releasedAheadCount > 0) m_aheadLost = true;
  m_releasedAhead = 0;
  std::vector<bool>().swap(m_referenced);
  // Ids in the range that was written ahead are reset to 0.
  for (RoseObject* o : m_instances)
    if (!o->isDeleted() && o->entityId() >= m_ahead->firstNumber && o->entityId() <= m_ahead->lastNumber)
      o->entityId(0);
  m_ahead.reset();
  m_aheadCount = 0;
  m_byIdReady = false;
}

// The position keeps a shared placeholder, so the positions of other instances and the
// back-pointer index stay valid. The placeholder is made once per design, with a late-bound
// "RELEASED" type, no slots and the deleted flag, so every check reads it as deleted.
void RoseDesign::forgetInstance(RoseObject* o) {
  if (m_placeholder == nullptr) {
    m_placeholder = allocateObject(lateBoundType("RELEASED", 0), 0);
    m_placeholder->m_design |= RoseObject::kDeleted;
  }
  m_largestReleasedId = std::max(m_largestReleasedId, o->entityId());
  m_instances[o->m_index] = m_placeholder;
  if (m_byIdReady) {
    // The by-id entry is removed only if it is o's, since another instance may hold the same id.
    const auto found = m_byId.find(o->entityId());
    if (found != m_byId.end() && found->second == o) m_byId.erase(found);
  }
  ++m_releasedCount;
}

// The slots are read and their storage released before the object's own block goes back to the
// main arena.
void RoseDesign::releaseInstance(RoseObject* o) {
  forgetInstance(o);
  for (unsigned i = 0; i < o->slotCount(); ++i) releaseOwnedSlot(o->values()[i], 0);
  // A reference met later reads as one to a deleted instance while the page stays.
  o->m_design |= RoseObject::kDeleted;
  m_arena->release(o, sizeof(RoseObject) + o->slotCount() * sizeof(RoseSlot));
}

// Needs the back-pointer index. An instance with any live user is left alone, and the call returns
// false.
bool RoseDesign::releaseIfUnused(RoseObject* o) {
  if (!m_usersReady || o == nullptr || o->design() != this || o->isDeleted()) return false;
  if (hasUsers(o)) return false;
  releaseInstance(o);
  return true;
}

namespace {
// The marks of one walk by instance position, in an open-addressed table
// sized to the walk rather than to the design: a walk meets a handful of
// instances, the design may hold millions. An entry is (position + 1) << 2
// with the mark in the low bits; 0 is empty.
class WalkMarks {
 public:
  // kNone is 0, as are the low bits of an empty entry, so get on an unmarked position returns
  // kNone. Position 5 marked kept is stored as (6 << 2) | 2 = 26.
  static constexpr uint8_t kNone = 0, kReached = 1, kKept = 2;
  // Borrows a vector the design keeps, so its memory is reused across walks. Sizes start at 64 and
  // double, staying powers of two so the mask works.
  explicit WalkMarks(std::vector<uint64_t>& table) : m_table(table) {
    if (m_table.size() < kSmallest) m_table.assign(kSmallest, 0);
    m_mask = m_table.size() - 1;
  }
  uint8_t get(uint32_t position) const { return uint8_t(m_table[find(position)] & 3); }
  // A new entry that would make the table more than half full doubles it first, and its place is
  // looked up again. At 64 entries, the 33rd new position triggers the growth to 128.
  void set(uint32_t position, uint8_t mark) {
    size_t at = find(position);
    if (m_table[at] == 0) {
      if (2 * (m_count + 1) > m_table.size()) {
        grow();
        at = find(position);
      }
      ++m_count;
    }
    m_table[at] = (uint64_t(position) + 1) << 2 | mark;
  }
  // Empties the table for the next walk: `positions` holds every position marked.
  template <class Positions>
  void clear(const Positions& positions) {
    // Small tables are kept for the next walk. Mostly empty ones clear only the entries for
    // `positions`; any marked position missing from it would stay marked.
    if (m_table.size() > kLargestKept) {
      std::vector<uint64_t>().swap(m_table);  // a big walk's table is not kept
    } else if (8 * m_count >= m_table.size()) {
      std::fill(m_table.begin(), m_table.end(), 0);
    } else {
      std::vector<size_t> slots;
      slots.reserve(m_count);
      for (uint32_t p : positions) slots.push_back(find(p));
      for (size_t at : slots) m_table[at] = 0;
    }
    m_count = 0;
  }

 private:
  static constexpr size_t kSmallest = 64, kLargestKept = size_t(1) << 16;
  // A multiplicative hash of the position with linear probing. The search stops at an empty entry
  // or at the one whose key bits match.
  size_t find(uint32_t position) const {
    const uint64_t key = (uint64_t(position) + 1) << 2;
    size_t at = size_t((uint64_t(position) * 0x9E3779B97F4A7C15ull) >> 20) & m_mask;
    while (m_table[at] != 0 && (m_table[at] & ~uint64_t(3)) != key) at = (at + 1) & m_mask;
    return at;
  }
  // Doubles the table and puts every entry back in its new place.
  void grow() {
    std::vector<uint64_t> old(2 * m_table.size(), 0);
    old.swap(m_table);
    m_mask = m_table.size() - 1;
    for (uint64_t e : old)
      if (e != 0) m_table[find(uint32_t((e >> 2) - 1))] = e;
  }
  std::vector<uint64_t>& m_table;
  size_t m_mask = 0;
  size_t m_count = 0;
};
}  // namespace

// Releases the instances reached from root that nothing outside the walk uses, and returns how
// many. Root itself never goes. stays picks instances to keep along with all they reach; usersStay
// keeps the reached users of a staying instance. Needs the back-pointer index.
size_t RoseDesign::releaseReachedOnlyFrom(RoseObject* root, const RoseObjectTest& stays,
                                          const RoseObjectTest& usersStay) {
  if (!m_usersReady || root == nullptr || root->design() != this || root->isDeleted()) return 0;
  const size_t n = m_instances.size();
  // Three walks: what root reaches, what stays of it, and the rest.
  constexpr uint8_t reached = WalkMarks::kReached, kept = WalkMarks::kKept;
  WalkMarks marks(m_walkMarks);
  auto live = [this, n](const RoseObject* t) {
    return t != nullptr && t->design() == this && !t->isDeleted() && t->m_index < n;
  };
  // below serves as the queue and as the list of reached instances in the order found, with root
  // at index 0.
  std::vector<RoseObject*> below{root};
  marks.set(root->m_index, reached);
  for (size_t i = 0; i < below.size(); ++i) {
    const RoseObject* o = below[i];
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t) && marks.get(t->m_index) == WalkMarks::kNone) {
          marks.set(t->m_index, reached);
          below.push_back(t);
        }
      });
  }
  // Instances with a user elsewhere, those asked for, and all they lead to, stay.
  std::vector<RoseObject*> stay;
  // Marking root kept means it is never released, and its references into the walk count as users
  // from inside.
  marks.set(root->m_index, kept);
  for (size_t i = 1; i < below.size(); ++i) {
    RoseObject* o = below[i];
    if (stays && stays(o)) {
      marks.set(o->m_index, kept);
      stay.push_back(o);
      continue;
    }
    // Whether a live user lies outside the walk is all that counts here:
    // users by position, without their attributes.
    if (size_t(o->m_index) >= m_useCount.size()) continue;
    const uint32_t from = useStart(o->m_index), to = from + useCount(o->m_index);
    for (uint32_t at = from; at < to; ++at) {
      const uint32_t user = m_useUser[at];
      // A marked user lies within the walk; the first live user that is not marked keeps o.
      if (marks.get(user) != WalkMarks::kNone || m_instances[user]->isDeleted()) continue;
      marks.set(o->m_index, kept);
      stay.push_back(o);
      break;
    }
  }
  // Anything still only reached that a staying instance leads to also stays, and is walked in
  // turn.
  for (size_t i = 0; i < stay.size(); ++i) {
    const RoseObject* o = stay[i];
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t) && marks.get(t->m_index) == reached) {
          marks.set(t->m_index, kept);
          stay.push_back(t);
        }
      });
  }
  // The users below root of those asked for stay as well (without what they lead to).
  std::vector<RoseObject*> users_kept;
  for (const RoseObject* o : stay) {
    if (!usersStay || !usersStay(o)) continue;
    RoseBackPointerCursor users = this->users(o);
    for (RoseObject* u = users.next(); u != nullptr; u = users.next())
      if (marks.get(u->m_index) == reached) users_kept.push_back(u);
  }
  // The users are marked after collection, so they stay without what they lead to being kept.
  for (RoseObject* u : users_kept) marks.set(u->m_index, kept);

  // Walks follow one another through the file: the pages they give back
  // are returned in runs rather than one call each.
  m_arena->holdReturns();
  size_t released = 0;
  std::vector<uint32_t> positions;
  positions.reserve(below.size());
  for (const RoseObject* o : below) positions.push_back(o->m_index);
  // Starts at 1 to spare root; only instances still marked reached are released.
  for (size_t i = 1; i < below.size(); ++i) {
    if (marks.get(below[i]->m_index) != reached) continue;
    releaseInstance(below[i]);
    ++released;
  }
  // Every position marked lies in below, so clearing by these positions empties the table.
  marks.clear(positions);
  return released;
}

// ---- releasing what was written ahead ------------------------------------

void RoseDesign::releaseStorage(const void* p, size_t bytes) {
  // The block is offered to the main arena first, then to the separate one.
  if (!m_arena->release(p, bytes, true) && m_lasting) m_lasting->release(p, bytes, true);
}

// Unlike a reader's, the writer's lists grow: their storage sits apart, with
// its capacity word before it.
void RoseDesign::releaseWritten(const RoseValue& v, const std::vector<const RoseAggregate*>& kept, int depth) {
  if (depth > 64) return;
  const bool typed = v.kind == RoseValueKind::Typed;
  const RoseValueKind kind = typed ? v.inner : v.kind;
  if (kind == RoseValueKind::String || kind == RoseValueKind::Binary) {
    if (!(v.flags & RoseValue::kExternal) && v.aux > 0) releaseStorage(v.s, size_t(v.aux) + 1);
    return;
  }
  if (v.kind == RoseValueKind::Boxed) {
    releaseWritten(v.boxed->inner, kept, depth + 1);
    releaseStorage(v.boxed, sizeof(RoseBoxedValue));
    return;
  }
  if (kind != RoseValueKind::Aggregate) return;
  const RoseAggregate* a = v.agg;
  if (a == nullptr || a == m_empty || a->m_design != m_number || a->isReadOnly()) return;
  // Lists still held by instances that stay were collected and sorted by the caller and are
  // skipped.
  if (std::binary_search(kept.begin(), kept.end(), a)) return;
  constexpr size_t element = 8;
  if (a->rep() == RoseAggregate::Rep::Values)
    for (size_t i = 0; i < a->size(); ++i) releaseWrittenSlot(a->valueData()[i], kept, depth + 1);
  if (a->m_state & RoseAggregate::kPacked) {
    releaseStorage(a, a->packedBytes());
    return;
  }
  // An exactly sized list's elements are size × 8 bytes. A growable list's block starts at the
  // 8-byte capacity word before the data, so capacity 4 frees 8 + 32 = 40 bytes.
  if (a->m_data != nullptr) {
    if (a->m_state & RoseAggregate::kExact)
      releaseStorage(a->m_data, a->size() * element);
    else
      releaseStorage(static_cast<const uint64_t*>(a->m_data) - 1, 8 + a->capacity() * element);
  }
  releaseStorage(a, sizeof(RoseAggregate));
}

void RoseDesign::releaseWrittenSlot(const RoseSlot& s, const std::vector<const RoseAggregate*>& kept, int depth) {
  if (!s.mayOwnMemory()) return;
  releaseWritten(s.get(), kept, depth);
  if (const RoseValue* held = s.held()) releaseStorage(held, sizeof(RoseValue));
}

// Releases storage of instances written ahead since the last call and returns how many went. There
// is nothing to do without write-ahead state, after text was lost, or without a test. held lists
// instances whose referenced numbers must survive.
size_t RoseDesign::releaseWrittenAhead(const RoseTypeTest& mayGo, const std::vector<const RoseObject*>& held) {
  if (!m_ahead || m_aheadLost || !mayGo) return 0;
  const uint32_t from = m_releasedAhead, to = m_aheadCount;
  if (m_referenced.size() < m_instances.size()) m_referenced.resize(m_instances.size());
  // What may go: unchanged since written, of a type the caller no longer reads.
  std::vector<bool> goes(to - from);
  for (uint32_t k = from; k < to; ++k) {
    const RoseObject* o = m_instances[k];
    // Deleted, already number-only and changed instances never go. The type test's answers are
    // cached per type in m_typeMayGo.
    if (o->isDeleted() || o->isNumberOnly() || m_ahead->changed[k]) continue;
    goes[k - from] = m_typeMayGo.ask(mayGo, o->domain());
  }
  // What stays keeps the numbers of what it refers to, and its lists.
  for (const RoseObject* o : held) markReferenced(o);
  std::vector<const RoseAggregate*> kept;
  // Every instance that stays, including those past the written range, marks what it refers to and
  // collects its lists, so shared lists are not freed.
  for (size_t k = from; k < m_instances.size(); ++k) {
    const RoseObject* o = m_instances[k];
    if (o->isDeleted() || o->isNumberOnly() || (k < to && goes[k - from])) continue;
    for (unsigned i = 0; i < o->slotCount(); ++i) {
      forEachRef(o->slot(i), [this](const RoseObject* t) { markReferenced(t); });
      forEachList(o->slot(i), [&kept](const RoseAggregate* a) { kept.push_back(a); });
    }
  }
  // Sorted so releaseWritten can find kept lists by binary search.
  std::sort(kept.begin(), kept.end());
  size_t released = 0;
  m_arena->holdReturns();
  if (m_lasting) m_lasting->holdReturns();
  for (uint32_t k = from; k < to; ++k) {
    if (!goes[k - from]) continue;
    RoseObject* o = m_instances[k];
    for (unsigned i = 0; i < o->slotCount(); ++i) releaseWrittenSlot(o->values()[i], kept, 0);
    const size_t valueBytes = o->slotCount() * sizeof(RoseSlot);
    // An instance something still refers to keeps its header and number but loses its values and
    // becomes number-only. Any other is forgotten and freed whole.
    if (m_referenced[k]) {
      releaseStorage(o->values(), valueBytes);
      o->m_slots = 0;
      o->m_design |= RoseObject::kNumberOnly;
    } else {
      forgetInstance(o);
      o->m_design |= RoseObject::kDeleted;
      releaseStorage(o, sizeof(RoseObject) + valueBytes);
    }
    ++released;
  }
  m_arena->returnHeld();
  if (m_lasting) m_lasting->returnHeld();
  // The next call starts after this range, and the running count lets dropWriteAhead know text was
  // lost.
  m_releasedAhead = to;
  m_releasedAheadCount += released;

  return released;
}
