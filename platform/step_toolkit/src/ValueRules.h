// What the schema allows in each attribute of an instance, checked where the
// reader resolves the instance's references: an unset attribute the schema
// requires, a value of a kind it does not allow there (a reference to the
// wrong entity type, a string where a number belongs, a number where a
// reference, a string or an enumeration belongs, a value that is none of a
// SELECT's members, or a member's typed value holding what its type does not
// allow), a list shorter than its bound,
// an unset element and an enumeration item the type does not define. Each
// kind is tallied per entity type and attribute with the first instance
// numbers, to be named once per file; so is each instance of an entity type
// no protocol declares (a misspelt name), and a reference to one is a value
// of the wrong kind. An attribute is judged by the type the file's protocol
// gives it: narrowed where a subtype redeclares it, bounded as that protocol
// bounds it.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseValue.h"

class RoseErrorReporter;

struct RoseValueRule {
  enum class Kind : uint8_t { Any, Number, String, Binary, Entity, Select, Enumeration, Boolean, Logical, Aggregate };
  Kind kind = Kind::Any;
  bool required = false;  // an unset value is damage
  bool bounded = false;   // Aggregate: LIST, SET or BAG (an ARRAY's bounds are indices)
  // Select: the kinds of plain (untyped) value one of its members takes.
  enum Plain : uint8_t { Number = 1, String = 2, Binary = 4, Enumeration = 8, List = 16 };
  uint8_t plain = 0;
  uint32_t lower = 0;  // Aggregate: fewest elements
  // Entity: null for an entity type of the protocols this schema does not describe.
  const RoseEntityType* entity = nullptr;
  const RoseTypeInfo* info = nullptr;
  const RoseValueRule* element = nullptr;
};

enum class RoseDamage : uint8_t { Unset, WrongKind, Short, UnsetElement, UnknownItem, UnknownType };

class RoseValueChecker {
 public:
  // `editions`: the protocol editions the file may be of (editionsOf), none
  // when unknown: then the merged schema's types are the rule.
  RoseValueChecker(const RoseSchema& schema, std::vector<std::string> editions)
      : m_schema(schema), m_editions(std::move(editions)) {}
  // The editions a file of these FILE_SCHEMA names may be of, as the schema
  // names them ("ap214e3"): those its name allows, narrowed by the edition
  // its object identifier gives.
  static std::vector<std::string> editionsOf(const std::vector<std::string>& fileSchemas);
  RoseValueChecker(const RoseValueChecker&) = delete;
  RoseValueChecker& operator=(const RoseValueChecker&) = delete;
  RoseValueChecker(RoseValueChecker&&) = default;

  // The rules of `type`'s slots (null: none to check), or null for a type
  // the schema does not describe (late bound) or an instance whose number
  // of values differs from its type's. An instance of a type no protocol
  // declares is noted here.
  const std::vector<const RoseValueRule*>* rules(const RoseObject* o);
  // Checks slot `slot` of `o`, its references resolved, against `rule`:
  // the values clean files hold pass on the slot's tag, or one is-a test.
  void check(const RoseObject* o, unsigned slot, const RoseSlot& s, const RoseValueRule& rule) {
    using K = RoseValueRule::Kind;
    const unsigned tag = s.tag();
    if (tag == unsigned(RoseValueKind::Unset)) {
      if (rule.required) note(o, slot, RoseDamage::Unset, rule, RoseValue());
      return;
    }
    switch (rule.kind) {
      case K::Any: return;
      case K::Number:
        if (tag == unsigned(RoseValueKind::Real) || tag == unsigned(RoseValueKind::Integer)) return;
        break;
      case K::String:
        if (tag == unsigned(RoseValueKind::String)) return;
        break;
      case K::Logical:
        if (tag == unsigned(RoseValueKind::Logical)) return;
        break;
      case K::Entity:
        if (tag == unsigned(RoseValueKind::Ref)) {
          const RoseObject* target = s.get().obj;
          if (!target || fits(rule, target)) return;
        }
        break;
      case K::Aggregate:
        if (tag == unsigned(RoseValueKind::Aggregate) && listFits(rule, *s.get().agg)) return;
        break;
      default: break;
    }
    value(o, slot, s.get(), rule, 0);
  }

  struct Finding {
    const RoseEntityType* type;
    unsigned slot;
    RoseDamage what;
    size_t count;
    std::vector<uint32_t> first;
    std::string found;     // what the first such value was
    std::string expected;  // what the schema allows there
  };
  // Adds `other`'s findings (of later instances) to these.
  void merge(const RoseValueChecker& other);
  // One warning per finding; returns their number.
  unsigned report(RoseErrorReporter& reporter, const std::string& fileName) const;
  const std::vector<Finding>& findings() const { return m_findings; }

 private:
  void value(const RoseObject* o, unsigned slot, const RoseValue& v, const RoseValueRule& rule, int depth);
  void aggregate(const RoseObject* o, unsigned slot, const RoseAggregate& a, const RoseValueRule& element, int depth);
  bool accepts(const RoseValueRule& rule, const RoseObject* target);
  // Whether a list of numbers, or of references to entities of the type
  // wanted, of no fewer elements than the bound, is what `rule` allows.
  bool listFits(const RoseValueRule& rule, const RoseAggregate& a) {
    if ((rule.bounded && a.size() < rule.lower) || !rule.element) return false;
    const RoseValueRule::Kind element = rule.element->kind;
    switch (a.rep()) {
      case RoseAggregate::Rep::Reals:
      case RoseAggregate::Rep::Integers:
        return element == RoseValueRule::Kind::Any || element == RoseValueRule::Kind::Number;
      case RoseAggregate::Rep::Objects:
        if (element != RoseValueRule::Kind::Entity) return false;
        for (size_t i = 0; i < a.size(); ++i) {
          const uintptr_t e = a.objectData()[i];
          if (e != 0 && !RoseAggregate::isTaggedId(e) && !fits(*rule.element, reinterpret_cast<const RoseObject*>(e)))
            return false;
        }
        return true;
      default: return false;
    }
  }
  bool fits(const RoseValueRule& rule, const RoseObject* target) {
    const RoseEntityType* t = target->domain();
    if (!t->isKnown()) return undescribedFits(rule, t);
    return !rule.entity || t->isa(rule.entity);
  }
  // Whether `t` (or a partial type of it) is an entity type no protocol declares.
  bool foreign(const RoseEntityType* t) {
    if (t->isKnown()) return false;
    const uint32_t n = t->number();
    if (n >= m_foreign.size()) m_foreign.resize(n + 1, 0);
    if (m_foreign[n] == 0) {
      m_foreign[n] = 1;
      for (const RoseEntityPart& p : t->parts())
        if (!p.entity && !m_schema.protocolHoldsEntity(p.name)) m_foreign[n] = 2;
    }
    return m_foreign[n] == 2;
  }
  // Whether `t`, of a type (or with a partial type) the schema does not
  // describe, fits an entity or SELECT `rule`: by the supertypes the
  // protocols give it; a type of no protocol fits nothing.
  bool undescribedFits(const RoseValueRule& rule, const RoseEntityType* t);
  bool describedFits(const RoseValueRule& rule, const RoseEntityType* t) const;
  bool namedFits(const RoseValueRule& rule, std::string_view lowerName, int depth) const;
  // The rule of the defined type (or enumeration) a typed value names; null for one the schema does not hold.
  const RoseValueRule* typedRule(const RoseValue& v, int depth);
  uint8_t plainKinds(const std::string& name, int depth);
  void note(const RoseObject* o, unsigned slot, RoseDamage what, const RoseValueRule& rule, const RoseValue& v);
  const RoseValueRule* ruleOf(const RoseEntityType* t, const RoseAttribute& a);
  std::string declaredType(const RoseEntityType* t, const RoseAttribute& a) const;
  bool required(const RoseAttribute& a) const;
  const RoseRedeclaration* narrowing(const RoseEntityType* t, const RoseAttribute& a, int depth) const;
  const RoseValueRule* parse(std::string text, bool required, int depth);

  const RoseSchema& m_schema;
  std::vector<std::string> m_editions;
  std::deque<RoseValueRule> m_rules;
  std::unordered_map<std::string, const RoseValueRule*> m_byText;
  std::vector<std::vector<const RoseValueRule*>*> m_byType;  // by type number
  std::deque<std::vector<const RoseValueRule*>> m_typeRules;
  const RoseEntityType* m_lastType = nullptr;  // instances of a type come in runs
  const std::vector<const RoseValueRule*>* m_lastRules = nullptr;
  bool m_lastForeign = false;
  std::vector<uint8_t> m_foreign;    // by type number: 0 unknown, 1 of a protocol, 2 of none
  std::vector<uint8_t> m_typeState;  // by type number: 0 unknown, 1 checked, 2 not checked
  // select index << 32 | entity type number, or | 1 << 31 | defined type index for a typed value
  std::unordered_map<uint64_t, bool> m_selectAccepts;
  // 1 << 63 for an entity rule | its entity or SELECT index << 32 | type number
  std::unordered_map<uint64_t, bool> m_undescribedFits;
  std::vector<const RoseValueRule*> m_typedRules;    // by type index, made on first use
  std::unordered_map<uint64_t, bool> m_itemKnown;    // enumeration index << 48 | interned item
  std::unordered_map<uint64_t, size_t> m_findingOf;  // type number, slot, damage
  std::vector<Finding> m_findings;
  size_t m_findingCount = 0;  // damaged values noted
};
