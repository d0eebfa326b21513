/*
 * Builds the merged schema from static tables: entity types with their attributes, supertypes,
 * protocol bounds and requirements, and their derived and redeclared attributes, together with
 * defined, select and enumeration types. It then lays out the slots of every entity. A layout
 * lists each entity of the supertype closure as a part with a first slot and a count. Each type
 * keeps an ancestor bitset keyed by schema index, so isa against a schema type is a bit test.
 * RoseTypeFactory also builds late-bound and complex types, which have no index and are matched by
 * name.
 */
#include "step_toolkit/RoseSchema.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <new>

#include "NumberPool.h"

const RoseSchemaTables& rose_merged_schema_tables();

namespace {
RoseNumberPool& typeNumbers() {
  static RoseNumberPool& numbers = RoseNumberPool::make();
  return numbers;
}
}  // namespace

// One pointer per chunk of 2^kChunkBits numbers covers the whole 32-bit range, and a chunk is
// allocated only when a number in it is first taken.
const RoseEntityType** RoseEntityTypeNumbers::s_chunks[size_t(1) << (32 - kChunkBits)];

uint32_t RoseEntityTypeNumbers::take(const RoseEntityType* type) {
  // The callback fills the entry for the number the pool hands out and allocates its chunk zeroed
  // on first use; a failed allocation throws bad_alloc.
  return typeNumbers().take(UINT32_MAX, "too many entity types at once", [&](uint32_t n) {
    const RoseEntityType**& chunk = s_chunks[n >> kChunkBits];
    if (!chunk)
      chunk = static_cast<const RoseEntityType**>(std::calloc(size_t(1) << kChunkBits, sizeof(RoseEntityType*)));
    if (!chunk) throw std::bad_alloc();
    chunk[n & kChunkMask] = type;
  });
}

void RoseEntityTypeNumbers::release(uint32_t number) {
  // Only the entry is cleared; its chunk stays allocated.
  typeNumbers().give(number, [](uint32_t n) { s_chunks[n >> kChunkBits][n & kChunkMask] = nullptr; });
}

// Names are ASCII: their letters map the same in every locale (a Turkish
// one maps 'I' and 'i' otherwise), with no library call a byte; other bytes
// still go through the C library.
std::string rose_lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    // The cast keeps bytes from 0x80 up non-negative before they reach tolower.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
      c = char(b + ('a' - 'A'));
    else if (b >= 0x80)
      c = char(std::tolower(b));
  }
  return r;
}

// Works like rose_lower in the other direction: ASCII letters are shifted by hand, bytes from 0x80
// up go through toupper, and other bytes stay as they are.
std::string rose_upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
      c = char(b - ('a' - 'A'));
    else if (b >= 0x80)
      c = char(std::toupper(b));
  }
  return r;
}

namespace {
// The pieces of `text` between separators, empty ones left out.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    // A separator at the very start gives end 0 and adds nothing, which is how empty pieces are
    // skipped; for example, "a; ; b" split on "; " gives "a" and "b".
    if (end != 0) out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + separator.size());
  }
  return out;
}

std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  // Spaces are dropped anywhere in an entry, not just at its ends, and empty entries are skipped,
  // so " a b, ,c" gives "ab" and "c".
  for (const char* p = text; *p; ++p) {
    if (*p == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (*p != ' ') {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void collectClosure(const RoseEntityType* t, std::vector<const RoseEntityType*>& out) {
  // Supertypes are added before the type and duplicates are skipped, so the closure runs from the
  // roots down and lists a shared ancestor once.
  for (const RoseEntityType* s : t->supertypes()) collectClosure(s, out);
  if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
}
}  // namespace

// ---- RoseEntityType ------------------------------------------------------

const RoseAttribute* RoseEntityType::attributeAtSlot(unsigned slot) const {
  // The part holding the slot maps it to the attribute at the same offset in that part's entity; a
  // part with no entity gives null.
  for (const RoseEntityPart& p : m_parts)
    if (slot >= p.firstSlot && slot < unsigned(p.firstSlot + p.count))
      return p.entity && slot - p.firstSlot < p.entity->m_attributes.size()
                 ? &p.entity->m_attributes[slot - p.firstSlot]
                 : nullptr;
  return nullptr;
}

int RoseEntityType::slotOf(const RoseEntityType* owner, unsigned index) const {
  for (const RoseEntityPart& p : m_parts)
    if (p.entity == owner) return index < p.count ? int(p.firstSlot + index) : -1;
  return -1;
}

int RoseEntityType::slotOf(const RoseAttribute* a) const { return a ? slotOf(a->owner, a->index) : -1; }

const RoseAttribute* RoseEntityType::findAttribute(std::string_view name) const {
  // Own attributes first, then the layout's parts from the most derived.
  for (const RoseAttribute& a : m_attributes)
    if (a.name == name) return &a;
  for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it)
    if (it->entity)
      for (const RoseAttribute& a : it->entity->m_attributes)
        if (a.name == name) return &a;
  return nullptr;
}

bool RoseEntityType::isa(const RoseEntityType* other) const {
  if (!other) return false;
  if (other == this) return true;
  // A schema type is found in the ancestor bitset built by finish; for example, index 70 is word
  // 1, bit 6.
  if (other->m_index >= 0) {
    size_t word = size_t(other->m_index) / 64;
    return word < m_ancestors.size() && (m_ancestors[word] >> (other->m_index % 64) & 1);
  }
  // A runtime type: complex types match when all of other's partials are here.
  if (other->m_complex) {
    for (const RoseEntityPart& p : other->m_parts)
      if (!(p.entity ? isa(p.entity) : isaName(p.name))) return false;
    return true;
  }
  return isaName(other->m_name);
}

bool RoseEntityType::isaName(std::string_view lowerName) const {
  if (m_name == lowerName) return true;
  // For a name that is a schema entity the bitset alone decides, so the part-name check below only
  // applies to names outside the schema's entity list.
  if (const RoseEntityType* t = RoseSchema::merged().findType(lowerName)) {
    if (t->m_index >= 0) return isa(t);
  }
  for (const RoseEntityPart& p : m_parts)
    if (p.name == lowerName) return true;
  return false;
}

// ---- RoseTypeInfo --------------------------------------------------------

int RoseTypeInfo::itemIndex(std::string_view lowerName) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].size() == lowerName.size() &&
        std::equal(items[i].begin(), items[i].end(), lowerName.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return int(i);
  return -1;
}

// ---- RoseTypeFactory -------------------------------------------------------

void RoseTypeFactory::layoutSimple(const RoseSchema& schema, RoseEntityType& t) {
  std::vector<const RoseEntityType*> closure;
  // For example, if C's supertype is B and B's supertype is A, with 2, 1 and 3 own attributes, the
  // parts are A at slot 0, B at 2 and C at 3, and the slot count is 6.
  for (const RoseEntityType* s : t.m_supertypes) collectClosure(s, closure);
  closure.push_back(&t);
  uint16_t slot = 0;
  for (const RoseEntityType* e : closure) {
    t.m_parts.push_back({e, e->m_name, slot, uint16_t(e->m_attributes.size())});
    slot = uint16_t(slot + e->m_attributes.size());
  }
  t.m_slotCount = slot;
  finish(schema, t);
}

void RoseTypeFactory::finish(const RoseSchema& schema, RoseEntityType& t) {
  // One bit per schema entity, rounded up to whole 64-bit words.
  t.m_ancestors.assign((size_t(schema.entityCount()) + 63) / 64, 0);
  t.m_derived.assign(t.m_slotCount, false);
  for (const RoseEntityPart& p : t.m_parts) {
    if (!p.entity) continue;
    std::vector<const RoseEntityType*> closure;
    collectClosure(p.entity, closure);
    for (const RoseEntityType* e : closure) {
      if (e->m_index >= 0) t.m_ancestors[size_t(e->m_index) / 64] |= uint64_t(1) << (e->m_index % 64);
      // A derived redeclaration from any ancestor marks its slot in this layout, but only when the
      // owner is one of this layout's parts.
      for (auto& [owner, index] : e->m_redeclaredDerived) {
        int s = t.slotOf(owner, index);
        if (s >= 0) t.m_derived[size_t(s)] = true;
      }
    }
  }
}

std::unique_ptr<RoseEntityType> RoseTypeFactory::lateBound(const RoseSchema& schema, std::string_view upper,
                                                           unsigned slots) {
  auto t = std::make_unique<RoseEntityType>();
  t->m_upper = std::string(upper);
  t->m_name = rose_lower(upper);
  // The single part has no entity, so findAttribute finds nothing by name and isa relies on the
  // type's name.
  t->m_slotCount = uint16_t(slots);
  t->m_parts.push_back({nullptr, t->m_name, 0, uint16_t(slots)});
  finish(schema, *t);
  return t;
}

std::unique_ptr<RoseEntityType> RoseTypeFactory::complex(const RoseSchema& schema,
                                                         const std::vector<Partial>& partials) {
  auto t = std::make_unique<RoseEntityType>();
  t->m_complex = true;
  t->m_known = true;
  uint16_t slot = 0;
  for (const Partial& p : partials) {
    std::string lower = rose_lower(p.upper);
    // Partial names are joined with "_and_" in lower case and "_AND_" in upper case, so A and B
    // give "a_and_b"; any partial without an entity marks the type as not known.
    if (!t->m_name.empty()) {
      t->m_name += "_and_";
      t->m_upper += "_AND_";
    }
    t->m_name += lower;
    t->m_upper += p.upper;
    t->m_parts.push_back({p.entity, lower, slot, uint16_t(p.count)});
    slot = uint16_t(slot + p.count);
    if (!p.entity) t->m_known = false;
  }
  t->m_slotCount = slot;
  finish(schema, *t);
  return t;
}

// ---- RoseSchema --------------------------------------------------------------

RoseSchema::RoseSchema(std::string name, const RoseSchemaTables& tables)
    : m_name(std::move(name)),
      m_protocolEntities(tables.protocolEntities),
      m_protocolSupertypes(tables.protocolSupertypes),
      m_protocolEntityCount(tables.protocolEntityCount) {
  // Every entity is created before supertypes are resolved, because a supertype may come later in
  // the table.
  for (int i = 0; i < tables.entityCount; ++i) {
    auto t = std::make_unique<RoseEntityType>();
    t->m_name = tables.entities[i].name;
    t->m_upper = rose_upper(t->m_name);
    t->m_known = true;
    t->m_abstract = tables.entities[i].abstract;
    t->m_index = i;
    m_byUpper.emplace(t->m_upper, t.get());
    m_entities.push_back(std::move(t));
  }
  for (int i = 0; i < tables.typeCount; ++i) {
    RoseTypeInfo info;
    info.name = tables.types[i].name;
    info.upper = rose_upper(info.name);
    info.index = i;
    char k = tables.types[i].kind;
    info.kind = k == 'S'   ? RoseTypeInfo::Kind::Select
                : k == 'E' ? RoseTypeInfo::Kind::Enumeration
                           : RoseTypeInfo::Kind::Defined;
    // The body of a select or enumeration is a comma-separated item list; a defined type keeps its
    // body as underlying type text.
    if (k == 'D')
      info.underlying = tables.types[i].body;
    else
      info.items = splitList(tables.types[i].body);
    m_typeByName.emplace(info.name, i);
    m_types.push_back(std::move(info));
  }
  for (int i = 0; i < tables.entityCount; ++i) {
    RoseEntityType& t = *m_entities[size_t(i)];
    for (const std::string& s : splitList(tables.entities[i].supertypes))
      if (const RoseEntityType* st = findType(s)) t.m_supertypes.push_back(st);
    for (int a = 0; a < tables.entities[i].attrCount; ++a) {
      const RoseSchemaTables::Attr& ta = tables.attrs[tables.entities[i].firstAttr + a];
      RoseAttribute attr;
      attr.name = ta.name;
      attr.typeText = ta.type;
      attr.owner = &t;
      attr.index = uint16_t(a);
      // An attribute is optional only when its type text begins with "OPTIONAL ".
      attr.optional = attr.typeText.rfind("OPTIONAL ", 0) == 0;
      t.m_attributes.push_back(std::move(attr));
    }
  }
  for (int i = 0; i < tables.entityCount; ++i) {
    RoseEntityType& t = *m_entities[size_t(i)];
    for (std::string_view b : splitOn(tables.entities[i].bounds, "; ")) {
      // attr : protocol lower, ...
      const size_t colon = b.find(" : ");
      if (colon == std::string_view::npos) continue;
      for (RoseAttribute& a : t.m_attributes) {
        if (a.name != b.substr(0, colon)) continue;
        for (std::string_view p : splitOn(b.substr(colon + 3), ", ")) {
          const size_t space = p.find(' ');
          // Each entry pairs a protocol name with a decimal lower bound, and entries without a
          // space are skipped.
          if (space != std::string_view::npos)
            a.protocolLowerBounds.emplace_back(
                std::string(p.substr(0, space)),
                uint32_t(std::strtoul(std::string(p.substr(space + 1)).c_str(), nullptr, 10)));
        }
      }
    }
    for (std::string_view r : splitOn(tables.entities[i].required, "; ")) {
      // attr : protocol ...
      const size_t colon = r.find(" : ");
      if (colon == std::string_view::npos) continue;
      for (RoseAttribute& a : t.m_attributes)
        if (a.name == r.substr(0, colon))
          for (std::string_view p : splitOn(r.substr(colon + 3), " ")) a.protocolsRequiring.emplace_back(p);
    }
    for (const std::string& d : splitList(tables.entities[i].derived)) {
      size_t dot = d.find('.');
      // Entries have the form owner.attr; when the owner is not in the schema the entry is
      // skipped.
      const RoseEntityType* owner = findType(d.substr(0, dot));
      if (!owner) continue;
      for (const RoseAttribute& a : owner->m_attributes)
        if (a.name == d.substr(dot + 1)) m_entities[size_t(i)]->m_redeclaredDerived.push_back({owner, a.index});
    }
  }
  // Layout needs every supertype list and attribute list to be complete, so it runs as its own
  // pass; finish also reads the derived redeclarations gathered above.
  for (auto& t : m_entities) RoseTypeFactory::layoutSimple(*this, *t);
  // After the layouts: a narrowed attribute may be named through a subtype of its owner.
  for (int i = 0; i < tables.entityCount; ++i) {
    RoseEntityType& t = *m_entities[size_t(i)];
    for (std::string_view r : splitOn(tables.entities[i].redeclared, "; ")) {
      // entity.attr : type @ protocol ...
      const size_t dot = r.find('.'), colon = r.find(" : "), at = r.find(" @ ");
      // Entries that lack the colon or the " @ ", or whose dot does not come before the colon, are
      // skipped.
      if (dot >= colon || colon == std::string_view::npos || at == std::string_view::npos) continue;
      const RoseEntityType* owner = findType(r.substr(0, dot));
      // findAttribute searches the owner's whole layout, so the named attribute may belong to one
      // of the owner's ancestors.
      const RoseAttribute* a = owner ? owner->findAttribute(r.substr(dot + 1, colon - dot - 1)) : nullptr;
      if (!a) continue;
      RoseRedeclaration d{a, std::string(r.substr(colon + 3, at - colon - 3)), {}};
      for (std::string_view p : splitOn(r.substr(at + 3), " ")) d.protocols.emplace_back(p);
      t.m_redeclarations.push_back(std::move(d));
    }
  }
  for (int i = 0; i < tables.complexCount; ++i) {
    // Partial records: every entity of the partials' closures, ordered by the
    // upper-case names they are written with ('_' sorts after the letters there).
    std::vector<const RoseEntityType*> closure;
    for (const std::string& p : splitList(tables.complexes[i].partials))
      if (const RoseEntityType* e = findType(p)) collectClosure(e, closure);
    std::sort(closure.begin(), closure.end(),
              [](const RoseEntityType* a, const RoseEntityType* b) { return a->upperName() < b->upperName(); });
    std::vector<RoseTypeFactory::Partial> parts;
    for (const RoseEntityType* e : closure) parts.push_back({e->upperName(), e, unsigned(e->ownAttributes().size())});
    auto t = RoseTypeFactory::complex(*this, parts);
    // The name from the table replaces the joined partial name that complex built.
    t->m_name = tables.complexes[i].name;
    m_complex.push_back(std::move(t));
  }
}

RoseSchema& RoseSchema::merged() {
  // Built on the first call and shared after that.
  static RoseSchema schema("step_merged_cad_schema", rose_merged_schema_tables());
  return schema;
}

RoseSchema* RoseSchema::find(std::string_view name) {
  // Only the merged schema is known; any other name gives null.
  return rose_lower(name) == "step_merged_cad_schema" ? &merged() : nullptr;
}

const RoseEntityType* RoseSchema::findTypeUpper(std::string_view upper) const {
  auto it = m_byUpper.find(upper);
  return it == m_byUpper.end() ? nullptr : it->second;
}

// Lookups in any case go through the upper-case keys.
const RoseEntityType* RoseSchema::findType(std::string_view name) const { return findTypeUpper(rose_upper(name)); }

const RoseEntityType* RoseSchema::findComplex(std::string_view name) const {
  std::string lower = rose_lower(name);
  for (const auto& c : m_complex)
    if (c->name() == lower) return c.get();
  return nullptr;
}

const RoseTypeInfo* RoseSchema::findTypeInfo(std::string_view name) const {
  auto it = m_typeByName.find(rose_lower(name));
  return it == m_typeByName.end() ? nullptr : &m_types[size_t(it->second)];
}

bool RoseSchema::selectAccepts(const RoseTypeInfo& select, std::string_view lowerName, int depth) const {
  // Recursion stops after depth 16, so a cyclic or very deep select answers false.
  if (select.kind != RoseTypeInfo::Kind::Select || depth > 16) return false;
  for (const std::string& m : select.items) {
    if (m == lowerName) return true;
    const RoseTypeInfo* nested = findTypeInfo(m);
    if (nested && nested->kind == RoseTypeInfo::Kind::Select && selectAccepts(*nested, lowerName, depth + 1))
      return true;
  }
  return false;
}

namespace {
// The position of `lowerName` among the sorted protocol entity names, or `end`.
const char* const* findProtocolEntity(const char* const* begin, const char* const* end, std::string_view lowerName) {
  // lower_bound needs the protocol names to be sorted, and a hit must match exactly.
  const char* const* it = std::lower_bound(begin, end, lowerName,
                                           [](const char* a, std::string_view b) { return std::string_view(a) < b; });
  return it != end && std::string_view(*it) == lowerName ? it : end;
}
}  // namespace

bool RoseSchema::protocolHoldsEntity(std::string_view lowerName) const {
  const char* const* end = m_protocolEntities + m_protocolEntityCount;
  return findProtocolEntity(m_protocolEntities, end, lowerName) != end;
}

std::string_view RoseSchema::protocolSupertypes(std::string_view lowerName) const {
  const char* const* end = m_protocolEntities + m_protocolEntityCount;
  const char* const* it = findProtocolEntity(m_protocolEntities, end, lowerName);
  // The supertype strings run parallel to the entity names, so one position indexes both arrays.
  return it == end ? std::string_view() : std::string_view(m_protocolSupertypes[it - m_protocolEntities]);
}

bool RoseSchema::selectAcceptsObject(const RoseTypeInfo& select, const RoseEntityType* type, int depth) const {
  if (!type || select.kind != RoseTypeInfo::Kind::Select || depth > 16) return false;
  for (const std::string& m : select.items) {
    // A member that names a type is either a nested select, searched recursively, or a non-select
    // type that cannot hold an object; all other members are taken as entity names.
    const RoseTypeInfo* nested = findTypeInfo(m);
    if (nested) {
      if (nested->kind == RoseTypeInfo::Kind::Select && selectAcceptsObject(*nested, type, depth + 1)) return true;
    } else if (type->isaName(m)) {
      return true;
    }
  }
  return false;
}
