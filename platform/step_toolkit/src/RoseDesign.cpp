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

namespace {
int g_unnamedCounter = 0;

RoseNumberPool& designNumbers() {
  static RoseNumberPool& numbers = RoseNumberPool::make();
  return numbers;
}
}  // namespace

RoseDesign* RoseDesignNumbers::s_designs[RoseDesignNumbers::kCount];

uint16_t RoseDesignNumbers::take(RoseDesign* design) {
  return uint16_t(designNumbers().take(kCount - 1, "too many STEP designs open at once",
                                       [&](uint32_t n) { s_designs[n] = design; }));
}

void RoseDesignNumbers::release(uint16_t number) {
  designNumbers().give(number, [](uint32_t n) { s_designs[n] = nullptr; });
}

RoseDesign::RoseDesign(std::string name, RoseSchema* schema)
    : m_schema(schema ? schema : &RoseSchema::merged()),
      m_arena(std::make_unique<RoseArena>()),
      m_current(m_arena.get()) {
  this->name(std::move(name));
  m_number = RoseDesignNumbers::take(this);
}

RoseDesign::~RoseDesign() {
  RoseContext& ctx = RoseContext::instance();
  if (ctx.currentDesign() == this) ctx.currentDesign(nullptr);
  RoseDesignNumbers::release(m_number);
}

void RoseDesign::name(std::string n) {
  if (n.empty()) n = "unnamed_" + std::to_string(++g_unnamedCounter);
  m_name = std::move(n);
}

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

bool RoseDesign::save(const RoseWriteHooks* hooks) {
  const HooksOfSave scope(m_saveHooks, hooks);
  if (m_format == "step" || m_format.empty()) return RoseP21Writer::writeFile(*this, path());
  if (RoseContext::FormatWriter w = RoseContext::instance().formatWriter(m_format)) return w(*this, path());
  RoseContext::instance().error(ROSE_ERROR, "Save format \"%s\" is not available", m_format.c_str());
  return false;
}

bool RoseDesign::saveTo(std::FILE* file, const RoseWriteHooks* hooks) {
  if (!(m_format == "step" || m_format.empty())) {
    RoseContext::instance().error(ROSE_ERROR, "Save format \"%s\" is written by save() alone", m_format.c_str());
    return false;
  }
  const HooksOfSave scope(m_saveHooks, hooks);
  bool written = false;
  {
    RoseOutputStream out(file);
    written = RoseP21Writer::write(*this, out) && out.flush();
  }
  written = written && std::ferror(file) == 0;
  if (!written) RoseContext::instance().error(ROSE_ERROR, "Cannot write %s", path().c_str());
  return written;
}

void* RoseDesign::allocate(size_t bytes) { return m_current->allocate(bytes); }

void RoseDesign::allocateApart(RoseTypeTest lasting) {
  if (!m_lasting) m_lasting = std::make_unique<RoseArena>();
  m_lastingTest = std::move(lasting);
  m_typeLasting = {};
}

bool RoseDesign::TypeAnswers::first(const RoseTypeTest& test, const RoseEntityType* type) {
  const uint32_t n = type->number();
  if (n >= kLargest) return test(type);  // not met in practice: type numbers are handed out from 1
  if (n >= answers.size()) answers.resize(n + 1, kUnknown);
  answers[n] = test(type) ? 1 : 0;
  return answers[n] == 1;
}

RoseArena& RoseDesign::arenaFor(const RoseEntityType* type) {
  if (!m_lastingTest) return *m_arena;
  return m_typeLasting.ask(m_lastingTest, type) ? *m_lasting : *m_arena;
}

void* RoseDesign::allocateBeside(const void* p, size_t bytes) {
  return (m_lasting && m_lasting->holds(p) ? *m_lasting : *m_arena).allocate(bytes);
}

size_t RoseDesign::memoryUsed() const {
  return m_arena->bytesUsed() + (m_lasting ? m_lasting->bytesUsed() : 0) + m_instances.capacity() * sizeof(void*) +
         m_uses.capacity() * sizeof(RoseUse) + m_useStart.capacity() * 4;
}

const char* RoseDesign::copyString(std::string_view s) {
  if (s.empty()) return "";
  char* p = static_cast<char*>(m_current->allocate(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

const char* RoseDesign::intern(std::string_view s) {
  auto it = m_interned.find(s);
  if (it != m_interned.end()) return it->second;
  const char* p = copyString(s);
  m_interned.emplace(std::string_view(p, s.size()), p);
  return p;
}

RoseAggregate* RoseDesign::newAggregate(RoseAggKind kind) { return newAggregate(*m_current, kind); }

RoseAggregate* RoseDesign::newAggregate(RoseArena& arena, RoseAggKind kind) {
  auto* a = new (arena.allocate(sizeof(RoseAggregate))) RoseAggregate(kind);
  a->m_design = m_number;
  return a;
}

RoseAggregate* RoseDesign::newPackedAggregate(size_t bytes) { return newPackedAggregate(*m_arena, bytes); }

RoseAggregate* RoseDesign::newPackedAggregate(RoseArena& arena, size_t bytes) {
  constexpr size_t header = sizeof(RoseAggregate) - sizeof(void*);  // the elements overlay the data pointer
  auto* a = new (arena.allocate(std::max(sizeof(RoseAggregate), header + bytes))) RoseAggregate(RoseAggKind::List);
  a->m_design = m_number;
  a->m_state = RoseAggregate::kPacked | RoseAggregate::kExact | RoseAggregate::kFixedRep;
  return a;
}

void RoseDesign::adoptArena(RoseArena& arena) { m_arena->absorb(arena); }

RoseAggregate* RoseDesign::emptyAggregate() {
  if (!m_empty) {
    m_empty = newAggregate(RoseAggKind::Set);
    m_empty->m_state |= RoseAggregate::kReadOnly;
  }
  return m_empty;
}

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
    RoseValue inner = RoseValue::aggregate(v.agg);
    v.agg = adopt(inner).agg;
  } else if (v.kind == RoseValueKind::Aggregate && v.agg->isReadOnly()) {
    v = RoseValue();  // the shared empty one stands for "absent"
  } else if (v.kind == RoseValueKind::Aggregate && v.agg->design() != this) {
    // A standalone or foreign aggregate: store a copy owned by this design.
    RoseAggregate* copy = newAggregate(v.agg->kind());
    for (size_t i = 0; i < v.agg->size(); ++i) copy->addValue(v.agg->getValue(i));
    v.agg = copy;
  } else if (v.kind == RoseValueKind::Ref && v.obj->design() != this) {
    v = RoseValue();  // references never cross designs
  }
  return v;
}

RoseObject* RoseDesign::allocateObject(const RoseEntityType* type, unsigned slots) {
  // What is made next (its text, lists made with it) goes beside it.
  m_current = &arenaFor(type);
  return allocateObject(*m_current, type, slots);
}

RoseObject* RoseDesign::allocateObject(RoseArena& arena, const RoseEntityType* type, unsigned slots) {
  void* mem = arena.allocate(sizeof(RoseObject) + slots * sizeof(RoseValue));
  auto* o = new (mem) RoseObject();
  o->m_type = type->number();
  o->m_design = m_number;
  o->m_slots = uint16_t(slots);
  return o;
}

void RoseDesign::appendInstance(RoseObject* o) {
  o->m_index = uint32_t(m_instances.size());
  m_instances.push_back(o);
  m_byIdReady = false;
  // The index has no row for the new instance.
  if (m_usersReady) releaseBackPointers();
}

RoseObject* RoseDesign::createObject(const RoseEntityType* type) {
  if (!type) return nullptr;
  RoseObject* o = allocateObject(type, type->slotCount());
  RoseValue* v = o->values();
  for (unsigned i = 0; i < type->slotCount(); ++i)
    new (&v[i]) RoseValue(type->slotIsDerived(i) ? RoseValue::derived() : RoseValue());
  appendInstance(o);
  return o;
}

RoseObject* RoseDesign::createObject(std::string_view typeName) {
  if (const RoseEntityType* t = m_schema->findType(typeName)) return createObject(t);
  if (const RoseEntityType* t = m_schema->findComplex(typeName)) return createObject(t);
  if (typeName.empty()) return nullptr;
  return createObject(lateBoundType(rose_upper(typeName), 0));
}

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

const RoseEntityType* RoseDesign::lateBoundType(std::string_view upper, unsigned slots) {
  std::string key = std::string(upper) + "/" + std::to_string(slots);
  auto it = m_runtimeByKey.find(key);
  if (it != m_runtimeByKey.end()) return it->second;
  m_runtimeTypes.push_back(RoseTypeFactory::lateBound(*m_schema, upper, slots));
  m_runtimeByKey.emplace(std::move(key), m_runtimeTypes.back().get());
  return m_runtimeTypes.back().get();
}

const RoseEntityType* RoseDesign::complexType(const std::vector<RoseTypeFactory::Partial>& partials) {
  std::string key = "&";
  for (const auto& p : partials) key += p.upper + "/" + std::to_string(p.count) + "/";
  auto it = m_runtimeByKey.find(key);
  if (it != m_runtimeByKey.end()) return it->second;
  m_runtimeTypes.push_back(RoseTypeFactory::complex(*m_schema, partials));
  m_runtimeByKey.emplace(std::move(key), m_runtimeTypes.back().get());
  return m_runtimeTypes.back().get();
}

void RoseDesign::deleteObject(RoseObject* o) {
  // The memory stays in the arena: references to a deleted instance read as
  // null and are written as unset.
  if (!o || o->design() != this || o->isDeleted()) return;
  // Its number and position go: the text written ahead no longer holds.
  if (o->m_index < m_aheadCount) dropWriteAhead();
  if (o->m_index < m_referenced.size()) m_referenced.erase(m_referenced.begin() + o->m_index);
  o->m_design |= RoseObject::kDeleted;
  releaseBackPointers();
  m_instances.erase(m_instances.begin() + o->m_index);
  for (size_t i = o->m_index; i < m_instances.size(); ++i) m_instances[i]->m_index = uint32_t(i);
  m_byIdReady = false;
}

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

std::vector<RoseObject*> RoseDesign::instancesOf(const RoseEntityType* type) const {
  std::vector<RoseObject*> out;
  if (!type) return out;
  for (RoseObject* o : m_instances)
    if (!o->isDeleted() && o->isa(type)) out.push_back(o);
  return out;
}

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
      } else if (a->rep() == RoseAggregate::Rep::Values) {
        for (size_t i = 0; i < a->size(); ++i) forEachRef(a->valueData()[i], f, depth + 1);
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
  f(v.agg);
  if (v.agg->rep() == RoseAggregate::Rep::Values)
    for (size_t i = 0; i < v.agg->size(); ++i) forEachList(v.agg->valueData()[i], f, depth + 1);
}
}  // namespace

void RoseDesign::buildBackPointers() {
  const size_t n = m_instances.size();
  m_useStart.assign(n + 1, 0);
  auto live = [this](RoseObject* t) { return t->design() == this && !t->isDeleted(); };
  for (RoseObject* o : m_instances)
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t)) ++m_useStart[t->m_index + 1];
      });
  for (size_t i = 0; i < n; ++i) m_useStart[i + 1] += m_useStart[i];
  m_uses.assign(m_useStart[n], RoseUse{0, 0});
  std::vector<uint32_t> fill(m_useStart.begin(), m_useStart.end() - 1);
  for (RoseObject* o : m_instances)
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t)) m_uses[fill[t->m_index]++] = RoseUse{o->m_index, s};
      });
  m_usersReady = true;
}

void RoseDesign::releaseBackPointers() {
  std::vector<uint32_t>().swap(m_useStart);
  std::vector<RoseUse>().swap(m_uses);
  m_usersReady = false;
}

RoseBackPointerCursor RoseDesign::users(const RoseObject* target, const RoseAttribute* through) const {
  RoseBackPointerCursor c;
  if (!m_usersReady || !target || target->design() != this || target->isDeleted()) return c;
  // An instance made after the index was built has no users in it.
  if (size_t(target->m_index) + 1 >= m_useStart.size()) return c;
  c.m_instances = &m_instances;
  c.m_begin = c.m_pos = m_uses.data() + m_useStart[target->m_index];
  c.m_end = m_uses.data() + m_useStart[target->m_index + 1];
  c.m_filter = through;
  return c;
}

RoseObject* RoseBackPointerCursor::next() {
  while (m_pos != m_end) {
    const RoseUse& u = *m_pos++;
    RoseObject* user = (*m_instances)[u.user];
    if (user->isDeleted()) continue;  // released since the index was built
    const RoseAttribute* a = user->domain()->attributeAtSlot(u.slot);
    if (m_filter && a != m_filter) continue;
    // A user that refers through several slots or elements is met once per reference;
    // skip repeats of the same user and slot.
    if (m_pos - 1 != m_begin && (m_pos - 2)->user == u.user && (m_pos - 2)->slot == u.slot) continue;
    m_lastAttr = a;
    return user;
  }
  return nullptr;
}

size_t RoseDesign::usedin(const RoseEntityType* type, const RoseAttribute* attribute, const RoseObject* target,
                          RoseAggregate& out) const {
  if (!type || !attribute || !target || target->design() != this) return 0;
  size_t found = 0;
  const RoseObject* last = nullptr;
  auto check = [&](RoseObject* user) {
    if (user == last || user->isDeleted() || !user->isa(type)) return;
    const RoseValue* v = user->value(attribute);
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
  const bool values = a->rep() == RoseAggregate::Rep::Values;
  if (values)
    for (size_t i = 0; i < a->size(); ++i) releaseOwned(a->valueData()[i], depth + 1);
  constexpr size_t header = sizeof(RoseAggregate) - sizeof(void*);
  m_arena->release(a, std::max(sizeof(RoseAggregate), header + a->size() * (values ? sizeof(RoseValue) : 8)));
}

void RoseDesign::changedAfterWrittenAhead(const RoseObject* o, const RoseValue& v) {
  m_ahead->changed[o->m_index] = true;
  referencedAfterWrittenAhead(v);
}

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
    if (!a->isReadOnly()) a->m_state |= RoseAggregate::kWrittenAhead;
  });
}

void RoseDesign::changedAfterWrittenAhead() {
  if (m_ahead) m_ahead->someListChanged = true;
}

void RoseDesign::dropWriteAhead() {
  if (!m_ahead) return;
  if (m_releasedAheadCount > 0) m_aheadLost = true;
  m_releasedAhead = 0;
  std::vector<bool>().swap(m_referenced);
  for (RoseObject* o : m_instances)
    if (!o->isDeleted() && o->entityId() >= m_ahead->firstNumber && o->entityId() <= m_ahead->lastNumber)
      o->entityId(0);
  m_ahead.reset();
  m_aheadCount = 0;
  m_byIdReady = false;
}

void RoseDesign::forgetInstance(RoseObject* o) {
  if (m_placeholder == nullptr) {
    m_placeholder = allocateObject(lateBoundType("RELEASED", 0), 0);
    m_placeholder->m_design |= RoseObject::kDeleted;
  }
  m_largestReleasedId = std::max(m_largestReleasedId, o->entityId());
  m_instances[o->m_index] = m_placeholder;
  if (m_byIdReady) {
    const auto found = m_byId.find(o->entityId());
    if (found != m_byId.end() && found->second == o) m_byId.erase(found);
  }
  ++m_releasedCount;
}

void RoseDesign::releaseInstance(RoseObject* o) {
  forgetInstance(o);
  for (unsigned i = 0; i < o->slotCount(); ++i) releaseOwned(o->slot(i), 0);
  // A reference met later reads as one to a deleted instance while the page stays.
  o->m_design |= RoseObject::kDeleted;
  m_arena->release(o, sizeof(RoseObject) + o->slotCount() * sizeof(RoseValue));
}

bool RoseDesign::releaseIfUnused(RoseObject* o) {
  if (!m_usersReady || o == nullptr || o->design() != this || o->isDeleted()) return false;
  if (users(o).next() != nullptr) return false;
  releaseInstance(o);
  return true;
}

size_t RoseDesign::releaseReachedOnlyFrom(RoseObject* root, const RoseObjectTest& stays,
                                          const RoseObjectTest& usersStay) {
  if (!m_usersReady || root == nullptr || root->design() != this || root->isDeleted()) return 0;
  const size_t n = m_instances.size();
  if (m_walkMarks.size() != n) m_walkMarks.assign(n, 0);
  if (m_walk > 0xFFFFFFF0u) {
    std::fill(m_walkMarks.begin(), m_walkMarks.end(), 0);
    m_walk = 0;
  }
  // Three walks: what root reaches, what stays of it, and the rest.
  const uint32_t reached = ++m_walk;
  const uint32_t kept = ++m_walk;
  auto live = [this, n](const RoseObject* t) {
    return t != nullptr && t->design() == this && !t->isDeleted() && t->m_index < n;
  };
  std::vector<RoseObject*> below{root};
  m_walkMarks[root->m_index] = reached;
  for (size_t i = 0; i < below.size(); ++i) {
    const RoseObject* o = below[i];
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t) && m_walkMarks[t->m_index] != reached && m_walkMarks[t->m_index] != kept) {
          m_walkMarks[t->m_index] = reached;
          below.push_back(t);
        }
      });
  }
  // Instances with a user elsewhere, those asked for, and all they lead to, stay.
  std::vector<RoseObject*> stay;
  m_walkMarks[root->m_index] = kept;
  for (size_t i = 1; i < below.size(); ++i) {
    RoseObject* o = below[i];
    if (stays && stays(o)) {
      m_walkMarks[o->m_index] = kept;
      stay.push_back(o);
      continue;
    }
    RoseBackPointerCursor users = this->users(o);
    for (RoseObject* u = users.next(); u != nullptr; u = users.next()) {
      if (m_walkMarks[u->m_index] == reached || m_walkMarks[u->m_index] == kept) continue;
      if (m_walkMarks[o->m_index] != kept) {
        m_walkMarks[o->m_index] = kept;
        stay.push_back(o);
      }
      break;
    }
  }
  for (size_t i = 0; i < stay.size(); ++i) {
    const RoseObject* o = stay[i];
    for (unsigned s = 0; s < o->slotCount(); ++s)
      forEachRef(o->slot(s), [&](RoseObject* t) {
        if (live(t) && m_walkMarks[t->m_index] == reached) {
          m_walkMarks[t->m_index] = kept;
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
      if (m_walkMarks[u->m_index] == reached) users_kept.push_back(u);
  }
  for (RoseObject* u : users_kept) m_walkMarks[u->m_index] = kept;

  size_t released = 0;
  for (size_t i = 1; i < below.size(); ++i) {
    if (m_walkMarks[below[i]->m_index] != reached) continue;
    releaseInstance(below[i]);
    ++released;
  }
  return released;
}

// ---- releasing what was written ahead ------------------------------------

void RoseDesign::releaseStorage(const void* p, size_t bytes) {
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
  if (std::binary_search(kept.begin(), kept.end(), a)) return;
  const bool values = a->rep() == RoseAggregate::Rep::Values;
  const size_t element = values ? sizeof(RoseValue) : 8;
  if (values)
    for (size_t i = 0; i < a->size(); ++i) releaseWritten(a->valueData()[i], kept, depth + 1);
  constexpr size_t header = sizeof(RoseAggregate) - sizeof(void*);
  if (a->m_state & RoseAggregate::kPacked) {
    releaseStorage(a, std::max(sizeof(RoseAggregate), header + a->size() * element));
    return;
  }
  if (a->m_data != nullptr) {
    if (a->m_state & RoseAggregate::kExact)
      releaseStorage(a->m_data, a->size() * element);
    else
      releaseStorage(static_cast<const uint64_t*>(a->m_data) - 1, 8 + a->capacity() * element);
  }
  releaseStorage(a, sizeof(RoseAggregate));
}

size_t RoseDesign::releaseWrittenAhead(const RoseTypeTest& mayGo, const std::vector<const RoseObject*>& held) {
  if (!m_ahead || m_aheadLost || !mayGo) return 0;
  const uint32_t from = m_releasedAhead, to = m_aheadCount;
  if (m_referenced.size() < m_instances.size()) m_referenced.resize(m_instances.size());
  // What may go: unchanged since written, of a type the caller no longer reads.
  std::vector<bool> goes(to - from);
  for (uint32_t k = from; k < to; ++k) {
    const RoseObject* o = m_instances[k];
    if (o->isDeleted() || o->isNumberOnly() || m_ahead->changed[k]) continue;
    goes[k - from] = m_typeMayGo.ask(mayGo, o->domain());
  }
  // What stays keeps the numbers of what it refers to, and its lists.
  for (const RoseObject* o : held) markReferenced(o);
  std::vector<const RoseAggregate*> kept;
  for (size_t k = from; k < m_instances.size(); ++k) {
    const RoseObject* o = m_instances[k];
    if (o->isDeleted() || o->isNumberOnly() || (k < to && goes[k - from])) continue;
    for (unsigned i = 0; i < o->slotCount(); ++i) {
      forEachRef(o->slot(i), [this](const RoseObject* t) { markReferenced(t); });
      forEachList(o->slot(i), [&kept](const RoseAggregate* a) { kept.push_back(a); });
    }
  }
  std::sort(kept.begin(), kept.end());
  size_t released = 0;
  m_arena->holdReturns();
  if (m_lasting) m_lasting->holdReturns();
  for (uint32_t k = from; k < to; ++k) {
    if (!goes[k - from]) continue;
    RoseObject* o = m_instances[k];
    for (unsigned i = 0; i < o->slotCount(); ++i) releaseWritten(o->slot(i), kept, 0);
    const size_t valueBytes = o->slotCount() * sizeof(RoseValue);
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
  m_releasedAhead = to;
  m_releasedAheadCount += released;

  return released;
}
