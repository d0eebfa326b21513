/*
 * Checks the attribute values of entity instances against the types the schema declares for them,
 * adjusted for the protocol editions the file's schema names. Declared type text is parsed into
 * RoseValueRule objects, which are cached by text and requiredness and stored in m_rules; the
 * caches keep their addresses. rules(o) builds and caches one rule per slot for each entity type.
 * value and aggregate walk a value against its rule, recursing into list elements and typed select
 * members, and every mismatch goes through note, which groups findings by type, slot and damage
 * and keeps a count and the first five instance ids. merge folds in another checker's findings,
 * and report turns each group into one warning.
 */
#include "ValueRules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseErrorReporter.h"

namespace {
constexpr size_t kFirstShown = 5;
constexpr int kMaxRuleDepth = 8;

// Takes the next space-separated word off the front of s and advances s past it; the result is
// empty when only spaces remain.
std::string_view word(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  size_t n = 0;
  while (n < s.size() && s[n] != ' ') ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

const char* kindText(const RoseValue& v) {
  switch (v.kind) {
    case RoseValueKind::Integer:
    case RoseValueKind::Real: return "a number";
    case RoseValueKind::String: return "a string";
    case RoseValueKind::Binary: return "a binary value";
    case RoseValueKind::Enum: return "an enumeration";
    // An i of 2 is the unknown logical, which a BOOLEAN rule rejects.
    case RoseValueKind::Logical: return v.i == 2 ? "an unknown logical" : "a logical";
    case RoseValueKind::Aggregate: return "a list";
    case RoseValueKind::Typed:
    case RoseValueKind::Boxed: return "a typed value";
    default: return "a value";
  }
}

// The bit of RoseValueRule::Plain a plain value is of.
uint8_t plainKind(const RoseValue& v) {
  // Logicals share the Enumeration bit with enumerations; typed values and references give 0,
  // which no select's mask matches.
  switch (v.kind) {
    case RoseValueKind::Integer:
    case RoseValueKind::Real: return RoseValueRule::Number;
    case RoseValueKind::String: return RoseValueRule::String;
    case RoseValueKind::Binary: return RoseValueRule::Binary;
    case RoseValueKind::Enum:
    case RoseValueKind::Logical: return RoseValueRule::Enumeration;
    case RoseValueKind::Aggregate: return RoseValueRule::List;
    default: return 0;
  }
}

std::string expectedText(const RoseValueRule& r) {
  switch (r.kind) {
    case RoseValueRule::Kind::Entity: return r.entity ? "a reference to " + r.entity->upperName() : "a reference";
    case RoseValueRule::Kind::Select: return "a " + r.info->upper;
    case RoseValueRule::Kind::Enumeration: return "an enumeration of " + r.info->upper;
    case RoseValueRule::Kind::Boolean: return "a BOOLEAN";
    case RoseValueRule::Kind::Logical: return "a LOGICAL";
    case RoseValueRule::Kind::Aggregate: return "a list";
    case RoseValueRule::Kind::Number: return "a number";
    case RoseValueRule::Kind::String: return "a string";
    case RoseValueRule::Kind::Binary: return "a binary value";
    default: return "";
  }
}
}  // namespace

// Returns a rule for declared type text such as "LIST [2:?] OF REAL". The cache key is prefixed
// with ! or ? by required, so the same text parsed with either requiredness gets its own rule; a
// leading OPTIONAL in the text still clears required on the new rule.
const RoseValueRule* RoseValueChecker::parse(std::string text, bool required, int depth) {
  std::string key = (required ? "!" : "?") + text;
  if (auto it = m_byText.find(key); it != m_byText.end()) return it->second;
  RoseValueRule r;
  r.required = required;
  std::string_view s = text;
  std::string_view w = word(s);
  if (w == "OPTIONAL") {
    r.required = false;
    w = word(s);
  }
  if (depth > kMaxRuleDepth) {
    // Nothing checked past this depth.
  } else if (w == "LIST" || w == "SET" || w == "BAG" || w == "ARRAY") {
    r.kind = RoseValueRule::Kind::Aggregate;
    // Only LIST, SET and BAG get their lower bound checked; an ARRAY's is not.
    r.bounded = w != "ARRAY";
    std::string_view bounds = word(s);  // [lo:hi]
    // Reads lo from "[lo:hi]", e.g. "[2:?]" gives 2; strtoul stops at the colon.
    if (bounds.size() > 1 && bounds.front() == '[') r.lower = uint32_t(std::strtoul(bounds.data() + 1, nullptr, 10));
    if (word(s) == "OF") {
      bool elementRequired = true;
      std::string_view rest = s;
      // Modifiers are read ahead on rest and committed to s only when one matched, so for "OF
      // UNIQUE OPTIONAL foo" s ends at foo and the element is optional.
      for (std::string_view m = word(rest); m == "OPTIONAL" || m == "UNIQUE"; m = word(rest)) {
        if (m == "OPTIONAL") elementRequired = false;
        s = rest;
      }
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      r.element = parse(std::string(s), elementRequired, depth + 1);
    } else {
      // With no OF, the element rule comes from empty text, which sets no kind.
      r.element = parse("", true, depth + 1);
    }
  } else {
    // Drops a width or parameter part, e.g. STRING(80) is read as STRING.
    std::string_view name = w.substr(0, w.find('('));
    if (name == "REAL" || name == "INTEGER" || name == "NUMBER") {
      r.kind = RoseValueRule::Kind::Number;
    } else if (name == "STRING") {
      r.kind = RoseValueRule::Kind::String;
    } else if (name == "BINARY") {
      r.kind = RoseValueRule::Kind::Binary;
    } else if (name == "BOOLEAN") {
      r.kind = RoseValueRule::Kind::Boolean;
    } else if (name == "LOGICAL") {
      r.kind = RoseValueRule::Kind::Logical;
    } else if (!name.empty()) {
      // Only an entity type with a schema index counts as described.
      if (const RoseEntityType* e = m_schema.findType(name); e && e->schemaIndex() >= 0) {
        r.kind = RoseValueRule::Kind::Entity;
        r.entity = e;
      } else if (const RoseTypeInfo* info = m_schema.findTypeInfo(name)) {
        // A defined type is its underlying type: this key is cached to the same rule, and no rule
        // of its own is made.
        if (info->kind == RoseTypeInfo::Kind::Defined) {
          const RoseValueRule* under = parse(info->underlying, r.required, depth + 1);
          m_byText.emplace(key, under);
          return under;
        }
        r.info = info;
        if (info->kind == RoseTypeInfo::Kind::Enumeration) {
          r.kind = RoseValueRule::Kind::Enumeration;
        } else {
          r.kind = RoseValueRule::Kind::Select;
          // A select also records which plain value kinds its members allow, for values that are
          // not references.
          r.plain = plainKinds(info->name, depth);
        }
      } else if (m_schema.protocolHoldsEntity(rose_lower(name))) {
        // An entity the schema does not describe: any reference but one to a type of no protocol.
        r.kind = RoseValueRule::Kind::Entity;
      }
      // Other names: anything is taken.
    }
  }
  // The rule is stored once in m_rules, and every cache hands out its address.
  m_rules.push_back(r);
  m_byText.emplace(key, &m_rules.back());
  return &m_rules.back();
}

// Returns the plain bits a named type allows for a value that is not a reference, e.g. a select of
// a defined REAL type and a defined STRING type gives Number | String. A select ORs its members'
// bits, and a defined type follows its underlying names until it reaches a base type.
uint8_t RoseValueChecker::plainKinds(const std::string& name, int depth) {
  using R = RoseValueRule;
  const RoseTypeInfo* info = m_schema.findTypeInfo(name);
  // An entity member (described or not) takes references only.
  if (!info || depth > kMaxRuleDepth) return 0;
  switch (info->kind) {
    case RoseTypeInfo::Kind::Enumeration: return R::Enumeration;
    case RoseTypeInfo::Kind::Select: {
      uint8_t kinds = 0;
      for (const std::string& m : info->items) kinds |= plainKinds(m, depth + 1);
      return kinds;
    }
    case RoseTypeInfo::Kind::Defined: break;
  }
  std::string_view s = info->underlying;
  const std::string_view w = word(s);
  if (w == "LIST" || w == "SET" || w == "BAG" || w == "ARRAY") return R::List;
  const std::string_view under = w.substr(0, w.find('('));
  if (under == "REAL" || under == "INTEGER" || under == "NUMBER") return R::Number;
  if (under == "STRING") return R::String;
  if (under == "BINARY") return R::Binary;
  if (under == "BOOLEAN" || under == "LOGICAL") return R::Enumeration;
  return plainKinds(std::string(under), depth + 1);
}

// Picks the edition tags whose protocol rules apply, from the first schema the file names,
// compared upper-case by prefix; an empty result leaves narrowing and required to the attribute's
// merged declaration.
std::vector<std::string> RoseValueChecker::editionsOf(const std::vector<std::string>& fileSchemas) {
  if (fileSchemas.empty()) return {};
  const std::string name = rose_upper(fileSchemas.front());
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  // An edition-1 file of the configuration-controlled design takes the
  // second edition's rules where the first declares nothing.
  if (starts("CONFIG_CONTROL_DESIGN")) return {"ap203e1", "ap203e2"};
  if (starts("AP203_CONFIGURATION_CONTROLLED_3D_DESIGN") || starts("CONFIGURATION_CONTROL_3D_DESIGN"))
    return {"ap203e2"};
  if (starts("AUTOMOTIVE_DESIGN")) return {"ap214e3"};
  if (starts("AP242_MANAGED_MODEL_BASED_3D_ENGINEERING")) {
    // { 1 0 10303 442 <edition> 1 4 }
    const size_t at = name.find("10303 442 ");
    if (at != std::string::npos) {
      // The edition digit follows "10303 442 ", e.g. "{ 1 0 10303 442 3 1 4 }" gives ap242e3; any
      // other character leaves all three editions possible.
      const char edition = name[at + 10];
      if (edition >= '1' && edition <= '3') return {std::string("ap242e") + edition};
    }
    return {"ap242e1", "ap242e2", "ap242e3"};
  }
  return {};
}

// The redeclaration of `a` the file's protocol gives in `t` or the nearest
// supertype narrowing it: one that every edition the file may be of gives.
const RoseRedeclaration* RoseValueChecker::narrowing(const RoseEntityType* t, const RoseAttribute& a, int depth) const {
  if (m_editions.empty() || depth > kMaxRuleDepth) return nullptr;
  const RoseRedeclaration* found = nullptr;
  bool everyEdition = false;
  // The first redeclaration of a that lists every edition wins; otherwise found only records that
  // one exists.
  for (const RoseRedeclaration& r : t->redeclarations()) {
    if (r.attribute != &a) continue;
    found = &r;
    everyEdition = std::all_of(m_editions.begin(), m_editions.end(), [&](const std::string& e) {
      return std::find(r.protocols.begin(), r.protocols.end(), e) != r.protocols.end();
    });
    if (everyEdition) return found;
  }
  // Narrowed here otherwise for some edition: the supertypes' narrowing is not the rule either.
  if (found) return nullptr;
  // Supertypes are tried in order, depth first, and the first narrowing found is used.
  for (const RoseEntityType* s : t->supertypes())
    if (const RoseRedeclaration* r = narrowing(s, a, depth + 1)) return r;
  return nullptr;
}

// Gives the type text to check a with: a narrowing from t (for a complex type, from the first part
// that has one), else the attribute's own text with its lower bound set to the smallest one the
// file's editions declare. E.g. "LIST [2:?] OF x" with bounds 1 and 2 for the two editions becomes
// "LIST [1:?] OF x".
std::string RoseValueChecker::declaredType(const RoseEntityType* t, const RoseAttribute& a) const {
  const RoseRedeclaration* narrowed = nullptr;
  if (t->isComplex()) {
    for (const RoseEntityPart& p : t->parts())
      if (p.entity && !narrowed) narrowed = narrowing(p.entity, a, 0);
  } else {
    narrowed = narrowing(t, a, 0);
  }
  if (narrowed) return narrowed->typeText;
  std::string text = a.typeText;
  // The fewest elements any of the editions allows, where they differ.
  uint32_t lower = UINT32_MAX;
  for (const auto& [edition, bound] : a.protocolLowerBounds)
    if (std::find(m_editions.begin(), m_editions.end(), edition) != m_editions.end()) lower = std::min(lower, bound);
  const size_t open = text.find('['), colon = text.find(':', open);
  if (lower != UINT32_MAX && open != std::string::npos && colon != std::string::npos)
    text.replace(open + 1, colon - open - 1, std::to_string(lower));
  return text;
}

// Required as every edition the file may be of declares it, where protocols
// differ (CURVE_STYLE.curve_colour: OPTIONAL in AP242, not in AP214).
bool RoseValueChecker::required(const RoseAttribute& a) const {
  // Without per-protocol data or known editions, the merged OPTIONAL decides.
  if (a.protocolsRequiring.empty() || m_editions.empty()) return !a.optional;
  return std::all_of(m_editions.begin(), m_editions.end(), [&](const std::string& e) {
    return std::find(a.protocolsRequiring.begin(), a.protocolsRequiring.end(), e) != a.protocolsRequiring.end();
  });
}

const RoseValueRule* RoseValueChecker::ruleOf(const RoseEntityType* t, const RoseAttribute& a) {
  std::string text = declaredType(t, a);
  const bool needed = required(a);
  // The merged type's OPTIONAL is not the rule for a file of a protocol requiring it.
  if (needed && text.rfind("OPTIONAL ", 0) == 0) text.erase(0, 9);
  const RoseValueRule* r = parse(std::move(text), needed, 0);
  // An optional Any rule checks nothing: no rule at all.
  return r->kind == RoseValueRule::Kind::Any && !r->required ? nullptr : r;
}

// Returns the per-slot rules for o's type, or null when the type has none or o's slot count
// differs from its type's. Rules are built on the first instance of a type: m_typeState is 0
// before that, 1 when some slot has a rule (kept in m_byType), and 2 when none does. The last
// type's answer is kept, so runs of one type skip the lookup.
const std::vector<const RoseValueRule*>* RoseValueChecker::rules(const RoseObject* o) {
  const RoseEntityType* t = o->domain();
  if (t != m_lastType) {
    const uint32_t n = t->number();
    if (n >= m_typeState.size()) {
      m_typeState.resize(n + 1, 0);
      m_byType.resize(n + 1, nullptr);
    }
    if (m_typeState[n] == 0) {
      m_typeState[n] = 2;
      bool any = false;
      std::vector<const RoseValueRule*> slots(t->slotCount(), nullptr);
      for (const RoseEntityPart& p : t->parts()) {
        // A partial record of another length than its entity's is not checked.
        if (!p.entity || p.count != p.entity->ownAttributes().size()) continue;
        for (unsigned k = 0; k < p.count; ++k) {
          const unsigned slot = p.firstSlot + k;
          // Slots past the type's count and derived slots get no rule.
          if (slot >= slots.size() || t->slotIsDerived(slot)) continue;
          slots[slot] = ruleOf(t, p.entity->ownAttributes()[k]);
          any = any || slots[slot] != nullptr;
        }
      }
      if (any) {
        m_typeRules.push_back(std::move(slots));
        m_byType[n] = &m_typeRules.back();
        m_typeState[n] = 1;
      }
    }
    m_lastType = t;
    m_lastRules = m_typeState[n] == 1 ? m_byType[n] : nullptr;
    m_lastForeign = foreign(t);
  }
  // Runs for each instance, not only the first of its type, so the UnknownType finding counts them
  // all; slot 0 and a default-constructed rule and value are passed.
  if (m_lastForeign) note(o, 0, RoseDamage::UnknownType, RoseValueRule(), RoseValue());
  return o->slotCount() == t->slotCount() ? m_lastRules : nullptr;
}

// Decides whether an object may be referenced where rule applies: Entity rules go to fits, objects
// of unknown types go to undescribedFits, and described types checked against a select are cached
// with the select index in the high half and the type number in the low half.
bool RoseValueChecker::accepts(const RoseValueRule& rule, const RoseObject* target) {
  if (rule.kind == RoseValueRule::Kind::Entity) return fits(rule, target);
  const RoseEntityType* t = target->domain();
  if (!t->isKnown()) return undescribedFits(rule, t);
  if (rule.kind != RoseValueRule::Kind::Select) return false;
  const uint64_t key = uint64_t(uint32_t(rule.info->index)) << 32 | t->number();
  auto it = m_selectAccepts.find(key);
  if (it != m_selectAccepts.end()) return it->second;
  const bool ok = m_schema.selectAcceptsObject(*rule.info, t);
  m_selectAccepts.emplace(key, ok);
  return ok;
}

// An object of an undescribed type fits when any of its parts does: described parts by isa or
// select membership, named parts through the protocols' supertype names. Results are cached with
// bit 63 set for Entity rules, keeping them apart from select keys.
bool RoseValueChecker::undescribedFits(const RoseValueRule& rule, const RoseEntityType* t) {
  using K = RoseValueRule::Kind;
  if (foreign(t)) return false;
  // A slot of an undescribed entity type: any reference of the protocols.
  if (rule.kind == K::Entity && !rule.entity) return true;
  if (rule.kind != K::Entity && rule.kind != K::Select) return false;
  const uint64_t key = rule.kind == K::Entity ? uint64_t(1) << 63 | uint64_t(uint32_t(rule.entity->schemaIndex())) << 32
                                              : uint64_t(uint32_t(rule.info->index)) << 32;
  auto it = m_undescribedFits.find(key | t->number());
  if (it != m_undescribedFits.end()) return it->second;
  bool ok = false;
  for (const RoseEntityPart& p : t->parts())
    ok = ok || (p.entity ? describedFits(rule, p.entity) : namedFits(rule, p.name, 0));
  m_undescribedFits.emplace(key | t->number(), ok);
  return ok;
}

bool RoseValueChecker::describedFits(const RoseValueRule& rule, const RoseEntityType* t) const {
  return rule.kind == RoseValueRule::Kind::Entity ? t->isa(rule.entity) : m_schema.selectAcceptsObject(*rule.info, t);
}

// Follows the protocols' space-separated supertype names of lowerName, switching to describedFits
// at the first described supertype; only select membership is tested on names themselves, so an
// Entity rule matches only through a described supertype.
bool RoseValueChecker::namedFits(const RoseValueRule& rule, std::string_view lowerName, int depth) const {
  if (rule.kind == RoseValueRule::Kind::Select && m_schema.selectAccepts(*rule.info, lowerName)) return true;
  // Deeper than any chain of supertypes the protocols declare.
  if (depth > 4 * kMaxRuleDepth) return false;
  std::string_view supertypes = m_schema.protocolSupertypes(lowerName);
  for (std::string_view s = word(supertypes); !s.empty(); s = word(supertypes)) {
    const RoseEntityType* d = m_schema.findType(s);
    if (d && d->schemaIndex() >= 0 ? describedFits(rule, d) : namedFits(rule, s, depth + 1)) return true;
  }
  return false;
}

// Checks one value against rule and notes the first mismatch; depth is 0 for a slot's own value
// and grows inside lists and typed members.
void RoseValueChecker::value(const RoseObject* o, unsigned slot, const RoseValue& v, const RoseValueRule& rule,
                             int depth) {
  using K = RoseValueRule::Kind;
  switch (v.kind) {
    case RoseValueKind::Unset:
      // An unset slot is not noted here; only an unset required element of a list or typed member
      // is.
      if (depth > 0 && rule.required) note(o, slot, RoseDamage::UnsetElement, rule, v);
      return;
    case RoseValueKind::Derived:
    case RoseValueKind::Unresolved: return;  // a dangling reference is named where it is resolved
    default: break;
  }
  bool wrong = false;
  switch (rule.kind) {
    case K::Any: return;
    case K::Number:
    case K::String:
    case K::Binary: {
      // A typed value in a simple slot is read by its payload.
      RoseValueKind payload = v.kind;
      if (v.kind == RoseValueKind::Typed) payload = v.inner;
      // Boxed values are read through their inner value, one Typed layer deep.
      if (v.kind == RoseValueKind::Boxed)
        payload = v.boxed->inner.kind == RoseValueKind::Typed ? v.boxed->inner.inner : v.boxed->inner.kind;
      if (rule.kind == K::Number)
        wrong = payload != RoseValueKind::Integer && payload != RoseValueKind::Real;
      else
        wrong = payload != (rule.kind == K::String ? RoseValueKind::String : RoseValueKind::Binary);
      break;
    }
    // A reference to null passes; anything that is not a reference is wrong.
    case K::Entity: wrong = v.kind == RoseValueKind::Ref ? v.obj != nullptr && !accepts(rule, v.obj) : true; break;
    case K::Select:
      if (v.kind == RoseValueKind::Ref) {
        wrong = v.obj != nullptr && !accepts(rule, v.obj);
      } else if (v.kind == RoseValueKind::Typed || v.kind == RoseValueKind::Boxed) {
        // A typed value names its member.
        if (v.kind == RoseValueKind::Typed) {
          // Typed-member results share m_selectAccepts with object results and are marked by bit
          // 31 in the low half, beside the type index.
          const uint64_t key = uint64_t(uint32_t(rule.info->index)) << 32 | 0x80000000u | v.aux;
          auto it = m_selectAccepts.find(key);
          if (it == m_selectAccepts.end())
            it = m_selectAccepts.emplace(key, m_schema.selectAccepts(*rule.info, m_schema.typeInfo(int(v.aux))->name))
                     .first;
          wrong = !it->second;
        } else {
          wrong = !m_schema.selectAccepts(*rule.info, rose_lower(v.boxed->typeName));
        }
        // A member taken holds what its own type allows: LENGTH_MEASURE('x') is no length.
        if (!wrong) {
          if (const RoseValueRule* member = typedRule(v, depth))
            value(o, slot, v.kind == RoseValueKind::Typed ? v.payload() : v.boxed->inner, *member, depth + 1);
        }
      } else {
        // A plain value must be of a kind in the select's plain mask, e.g. a string against a
        // select whose members are all REAL-based is wrong.
        wrong = (rule.plain & plainKind(v)) == 0;
      }
      break;
    case K::Enumeration:
      if (v.kind == RoseValueKind::Enum) {
        // Item lookups are cached by enumeration index and the address of the item's text.
        const uint64_t key = uint64_t(uint32_t(rule.info->index)) << 48 | uint64_t(uintptr_t(v.s));
        auto it = m_itemKnown.find(key);
        if (it == m_itemKnown.end())
          it = m_itemKnown.emplace(key, rule.info->itemIndex(std::string_view(v.s, v.aux)) >= 0).first;
        // An unknown item is its own damage, not WrongKind.
        if (!it->second) note(o, slot, RoseDamage::UnknownItem, rule, v);
        return;
      }
      wrong = true;
      break;
    case K::Boolean:
    case K::Logical:
      // Another enumeration is read as false and named by the reader of the value.
      wrong = (v.kind != RoseValueKind::Logical && v.kind != RoseValueKind::Enum) ||
              (rule.kind == K::Boolean && v.kind == RoseValueKind::Logical && v.i == 2);
      break;
    case K::Aggregate:
      if (v.kind == RoseValueKind::Aggregate) {
        // Only the lower bound is checked, and the elements of a short list are not looked into
        // further.
        if (rule.bounded && v.agg->size() < rule.lower) {
          note(o, slot, RoseDamage::Short, rule, v);
          return;
        }
        if (rule.element) aggregate(o, slot, *v.agg, *rule.element, depth + 1);
        return;
      }
      // A typed or boxed value where a list is declared passes unchecked.
      wrong = v.kind != RoseValueKind::Typed && v.kind != RoseValueKind::Boxed;
      break;
  }
  if (wrong) note(o, slot, RoseDamage::WrongKind, rule, v);
}

// Gives the rule that a typed or boxed value's own type imposes, parsed by type name once per type
// index and cached in m_typedRules; returns null for a type the schema does not index.
const RoseValueRule* RoseValueChecker::typedRule(const RoseValue& v, int depth) {
  const RoseTypeInfo* info = v.kind == RoseValueKind::Typed ? m_schema.typeInfo(int(v.aux))
                                                            : m_schema.findTypeInfo(rose_lower(v.boxed->typeName));
  if (!info || info->index < 0) return nullptr;
  const size_t n = size_t(info->index);
  if (n >= m_typedRules.size()) m_typedRules.resize(n + 1, nullptr);
  if (!m_typedRules[n]) m_typedRules[n] = parse(info->name, true, depth + 1);
  return m_typedRules[n];
}

// Checks list elements against element at the given depth, stopping at the first noted element, so
// one attribute of one instance gets at most one note from its elements.
void RoseValueChecker::aggregate(const RoseObject* o, unsigned slot, const RoseAggregate& a,
                                 const RoseValueRule& element, int depth) {
  using K = RoseValueRule::Kind;
  if (depth > kMaxRuleDepth || a.size() == 0) return;
  switch (a.rep()) {
    case RoseAggregate::Rep::Reals:
    case RoseAggregate::Rep::Integers: {
      // Numbers all: wrong where the elements are anything else.
      const bool wrong = element.kind != K::Any && element.kind != K::Number &&
                         (element.kind != K::Select || !(element.plain & RoseValueRule::Number));
      if (wrong) {
        RoseValue v;
        v.kind = RoseValueKind::Real;
        note(o, slot, RoseDamage::WrongKind, element, v);
      }
      return;
    }
    case RoseAggregate::Rep::Objects: {
      if (element.kind == K::Any) return;
      const uintptr_t* d = a.objectData();
      for (size_t i = 0; i < a.size(); ++i) {
        if (d[i] == 0 || RoseAggregate::isTaggedId(d[i])) continue;
        const RoseValue v = RoseValue::ref(reinterpret_cast<RoseObject*>(d[i]));
        if (element.kind == K::Entity) {
          if (!fits(element, v.obj)) return note(o, slot, RoseDamage::WrongKind, element, v);
        } else if (element.kind == K::Select) {
          if (!accepts(element, v.obj)) return note(o, slot, RoseDamage::WrongKind, element, v);
        } else {
          // An object where the element is neither Entity nor Select is wrong.
          return note(o, slot, RoseDamage::WrongKind, element, v);
        }
      }
      return;
    }
    case RoseAggregate::Rep::Values: {
      const RoseSlot* d = a.valueData();
      for (size_t i = 0; i < a.size(); ++i) {
        const size_t before = m_findingCount;
        value(o, slot, d[i].get(), element, depth);
        // One note per attribute of an instance is enough.
        if (m_findingCount != before) return;
      }
      return;
    }
  }
}

// Counts every call in m_findingCount, then adds o to the group for its type, slot and damage. The
// key packs all three, e.g. type 7, slot 3 and damage 1 give 0x7000031. The found and expected
// texts come only from the first value noted in a group; later values just raise the count and add
// their id while fewer than five are kept.
void RoseValueChecker::note(const RoseObject* o, unsigned slot, RoseDamage what, const RoseValueRule& rule,
                            const RoseValue& v) {
  ++m_findingCount;
  const RoseEntityType* t = o->domain();
  const uint64_t key = uint64_t(t->number()) << 24 | uint64_t(slot) << 4 | uint64_t(what);
  auto it = m_findingOf.find(key);
  if (it == m_findingOf.end()) {
    Finding f{t, slot, what, 0, {}, {}, {}};
    if (what == RoseDamage::WrongKind) {
      if (v.kind == RoseValueKind::Ref && v.obj)
        f.found = "a reference to " + v.obj->domain()->upperName();
      else if (const char* typed = v.typeName())
        f.found = "a typed value of " + rose_upper(typed);
      else
        f.found = kindText(v);
      f.expected = expectedText(rule);
    } else if (what == RoseDamage::UnknownItem) {
      f.found = "." + std::string(v.s, v.aux) + ".";
      f.expected = rule.info->upper;
    } else if (what == RoseDamage::Short) {
      f.expected = std::to_string(rule.lower);
    }
    it = m_findingOf.emplace(key, m_findings.size()).first;
    m_findings.push_back(std::move(f));
  }
  Finding& f = m_findings[it->second];
  ++f.count;
  if (f.first.size() < kFirstShown) f.first.push_back(o->entityId());
}

// Adds another checker's groups by the same key: new groups are copied, matching ones add their
// counts and take ids up to five, and m_findingCount adds up too.
void RoseValueChecker::merge(const RoseValueChecker& other) {
  for (const Finding& g : other.m_findings) {
    const uint64_t key = uint64_t(g.type->number()) << 24 | uint64_t(g.slot) << 4 | uint64_t(g.what);
    auto it = m_findingOf.find(key);
    if (it == m_findingOf.end()) {
      m_findingOf.emplace(key, m_findings.size());
      m_findings.push_back(g);
      continue;
    }
    Finding& f = m_findings[it->second];
    f.count += g.count;
    for (uint32_t id : g.first)
      if (f.first.size() < kFirstShown) f.first.push_back(id);
  }
  m_findingCount += other.m_findingCount;
}

// Writes one warning per group and returns how many it wrote.
unsigned RoseValueChecker::report(RoseErrorReporter& reporter, const std::string& fileName) const {
  // Types of no protocol by name: instances of one name may differ in their number of values.
  std::vector<std::pair<std::string, Finding>> foreign;
  // UnknownType groups are regrouped by the upper-case names of the parts that no protocol holds,
  // since one such name may come from several type numbers.
  for (const Finding& f : m_findings) {
    if (f.what != RoseDamage::UnknownType) continue;
    std::string name;
    for (const RoseEntityPart& p : f.type->parts())
      if (!p.entity && !m_schema.protocolHoldsEntity(p.name)) name += (name.empty() ? "" : ", ") + rose_upper(p.name);
    auto same = std::find_if(foreign.begin(), foreign.end(), [&](const auto& g) { return g.first == name; });
    if (same == foreign.end()) {
      foreign.emplace_back(name, f);
      continue;
    }
    same->second.count += f.count;
    for (uint32_t id : f.first) same->second.first.push_back(id);
    std::sort(same->second.first.begin(), same->second.first.end());
    if (same->second.first.size() > kFirstShown) same->second.first.resize(kFirstShown);
  }
  auto idList = [](const Finding& f) {
    std::string ids;
    for (uint32_t id : f.first) ids += (ids.empty() ? "#" : ", #") + std::to_string(id);
    // e.g. ids 12 and 40 with a count of 3 give "#12, #40, ...".
    if (f.count > f.first.size()) ids += ", ...";
    return ids;
  };
  for (const auto& [name, f] : foreign)
    reporter.error(ROSE_WARNING, "%s: %s: an entity type the schema does not hold, not read: %zu instance%s (%s)",
                   fileName.c_str(), name.c_str(), f.count, f.count == 1 ? "" : "s", idList(f).c_str());
  for (const Finding& f : m_findings) {
    if (f.what == RoseDamage::UnknownType) continue;
    // The entity type the attribute belongs to as the file names it: the
    // instance's own, or in a complex instance the partial type's.
    std::string where;
    // Uses the attribute name, or the slot number when the type has no attribute at that slot.
    const RoseAttribute* a = f.type->attributeAtSlot(f.slot);
    if (f.type->isComplex()) {
      for (const RoseEntityPart& p : f.type->parts())
        if (f.slot >= p.firstSlot && f.slot < unsigned(p.firstSlot + p.count)) where = rose_upper(p.name);
    } else {
      where = f.type->upperName();
    }
    where += "." + (a ? a->name : std::to_string(f.slot));
    std::string what;
    switch (f.what) {
      case RoseDamage::Unset: what = " is unset, which the schema requires"; break;
      case RoseDamage::WrongKind: what = " holds " + f.found + " where the schema allows " + f.expected; break;
      case RoseDamage::Short: what = " has fewer elements than the schema's bound of " + f.expected; break;
      case RoseDamage::UnsetElement: what = " has an unset element"; break;
      case RoseDamage::UnknownItem: what = " holds " + f.found + ", which " + f.expected + " does not define"; break;
      case RoseDamage::UnknownType: break;
    }
    reporter.error(ROSE_WARNING, "%s: %s%s: %zu instance%s (%s)", fileName.c_str(), where.c_str(), what.c_str(),
                   f.count, f.count == 1 ? "" : "s", idList(f).c_str());
  }
  return unsigned(foreign.size() + m_findings.size() -
                  size_t(std::count_if(m_findings.begin(), m_findings.end(),
                                       [](const Finding& f) { return f.what == RoseDamage::UnknownType; })));
}
