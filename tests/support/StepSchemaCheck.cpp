/*
 * Checks a Part 21 STEP file against the EXPRESS long form its FILE_SCHEMA names. Part21Reader
 * makes one pass over the text: ReadHeader must run first and returns the FILE_SCHEMA name; then
 * each Next call hands out one instance and adds every reference it holds to a list kept by the
 * caller. Checker takes each instance in turn, records its id, looks up its entity, builds or
 * reuses the slots the instance must fill, and checks each value against the declared type.
 * Dangling references can only be judged once every id is known, so that check comes after the
 * last instance. Faults collect in a SchemaCheck, which Summary groups into lines and
 * ExpectSchemaValid turns into test failures.
 */
#include "StepSchemaCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "ExpressSchema.h"
#include "SharedDir.h"

namespace pellam_test {
namespace {

// Entity and type names are kept in lower case in the schema, so every lookup goes through this;
// the unsigned char cast keeps tolower defined for bytes above 127.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}
// Upper case is used for names in fault messages and for ordering the partial records of a complex
// instance.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// text is a view into the file text, so a Value is only valid while that text lives. Integer, Real
// and String keep their literal in it, Enum keeps the item without dots, Typed keeps the type
// keyword with its parameters in items, and Binary keeps nothing.
struct Value {
  enum class Kind : unsigned char { Unset, Derived, Integer, Real, String, Binary, Enum, Ref, List, Typed };
  Kind kind = Kind::Unset;
  std::string_view text;  // enumeration item, typed value's type
  std::vector<Value> items;
};

struct Record {
  std::string_view name;
  std::vector<Value> values;
};

// complex is set for the "#5=(A(...)B(...));" form, whose partial records are kept in written
// order; a simple instance has exactly one record.
struct Instance {
  long id = 0;
  bool complex = false;
  std::vector<Record> records;
};

// A distinct type, so that CheckStepFile reports only parse failures as an unreadable file at a
// line.
class SyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One pass over the exchange structure: the header's FILE_SCHEMA, then the
// instances of the DATA sections one at a time, with every reference seen.
class Part21Reader {
 public:
  // The text must outlive the reader and every Record and Value it hands out, since they all point
  // into it.
  explicit Part21Reader(std::string_view text) : text_(text) {}

  // Reads header entities up to ENDSEC and keeps the first string of FILE_SCHEMA's first list,
  // without the quotes: FILE_SCHEMA(('AUTOMOTIVE_DESIGN')) gives AUTOMOTIVE_DESIGN. The result is
  // empty when there is no such entry or its first value is no list.
  std::string ReadHeader() {
    SkipSpace();
    // Keyword accepts '-', so the whole "ISO-10303-21" reads as one word.
    ExpectWord("ISO-10303-21");
    Expect(';');
    ExpectWord("HEADER");
    Expect(';');
    std::string file_schema;
    for (;;) {
      const std::string_view word = Keyword();
      if (word == "ENDSEC") {
        Expect(';');
        break;
      }
      Record record{word, {}};
      ReadValues(&record.values);
      Expect(';');
      if (word == "FILE_SCHEMA" && !record.values.empty() && !record.values[0].items.empty())
        file_schema = std::string(record.values[0].items[0].text);
    }
    return file_schema;
  }

  // False after the last DATA section.
  bool Next(Instance* instance, std::vector<std::pair<long, long>>* references) {
    // Skips section keywords until an instance starts with '#'. A DATA keyword may carry a
    // parameter list, which is read and dropped. After an ENDSEC, reading goes on only when DATA
    // follows; any other text, such as END-ISO-10303-21, ends the data.
    for (;;) {
      SkipSpace();
      if (at_ >= text_.size()) Fail("the file ends inside the data");
      if (text_[at_] == '#') break;
      const std::string_view word = Keyword();
      if (word == "DATA") {
        if (Peek() == '(') {
          std::vector<Value> ignored;
          ReadValues(&ignored);
        }
        Expect(';');
      } else if (word == "ENDSEC") {
        Expect(';');
        SkipSpace();
        // This compare looks ahead without consuming anything; the DATA keyword itself is read on
        // the next turn of the loop.
        if (text_.compare(at_, 4, "DATA") != 0) return false;
      } else {
        Fail("'#' expected");
      }
    }
    ++at_;
    instance->id = Number();
    instance->records.clear();
    Expect('=');
    // From here on, ReadValue adds each '#n' it meets as the pair (n, this id). The list is never
    // cleared here, so it grows over the whole file.
    references_ = references;
    from_ = instance->id;
    if (Peek() == '(') {
      ++at_;
      instance->complex = true;
      // If the text ends inside the list, Peek gives '\0' and Keyword fails, so this loop cannot
      // run on forever.
      while (Peek() != ')') {
        Record& record = instance->records.emplace_back();
        record.name = Keyword();
        ReadValues(&record.values);
      }
      ++at_;
    } else {
      instance->complex = false;
      Record& record = instance->records.emplace_back();
      record.name = Keyword();
      ReadValues(&record.values);
    }
    Expect(';');
    return true;
  }

  // Counts the newlines before the current position. After a SyntaxError, this names the line
  // where reading stopped.
  std::size_t Line() const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + at_, '\n'));
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw SyntaxError(what); }

  void SkipSpace() {
    while (at_ < text_.size()) {
      if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
        ++at_;
      } else if (text_.compare(at_, 2, "/*") == 0) {
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) Fail("a comment does not end");
        at_ = end + 2;
      } else {
        break;
      }
    }
  }
  // Gives '\0' at the end of the text. No expected character equals it, so Expect fails there.
  char Peek() {
    SkipSpace();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++at_;
  }
  void ExpectWord(std::string_view word) {
    if (Keyword() != word) Fail(std::string(word) + " expected");
  }
  // A leading '!' marks a user-defined keyword; after it come letters, digits, '_' and '-'. An
  // empty word fails.
  std::string_view Keyword() {
    SkipSpace();
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '!') ++at_;
    while (at_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' || text_[at_] == '-'))
      ++at_;
    if (at_ == start) Fail("a keyword expected");
    return text_.substr(start, at_ - start);
  }
  // Reads digits only, with no sign, for instance ids and reference targets.
  long Number() {
    SkipSpace();
    const std::size_t start = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ == start) Fail("a number expected");
    return std::stol(std::string(text_.substr(start, at_ - start)));
  }

  // ( value , value ... )
  void ReadValues(std::vector<Value>* values, int depth = 0) {
    // depth grows with each nested list or typed value; the limit of 64 bounds the recursion on a
    // deeply nested file.
    if (depth > 64) Fail("lists nest too deep");
    Expect('(');
    // "()" gives no values. A trailing comma, as in "(1,)", fails in ReadValue with "a value
    // expected".
    if (Peek() == ')') {
      ++at_;
      return;
    }
    for (;;) {
      ReadValue(&values->emplace_back(), depth);
      const char c = Peek();
      ++at_;
      if (c == ')') return;
      if (c != ',') Fail("',' or ')' expected");
    }
  }

  void ReadValue(Value* value, int depth) {
    const char c = Peek();
    if (c == '$') {
      ++at_;
      value->kind = Value::Kind::Unset;
    } else if (c == '*') {
      ++at_;
      value->kind = Value::Kind::Derived;
    } else if (c == '#') {
      ++at_;
      value->kind = Value::Kind::Ref;
      const long target = Number();
      if (references_ != nullptr) references_->emplace_back(target, from_);
    } else if (c == '\'') {
      // An escaped quote is a doubled quote and does not end the string. text keeps the raw
      // content between the outer quotes, escapes included: 'it''s' gives it''s.
      value->kind = Value::Kind::String;
      const std::size_t start = ++at_;
      for (;;) {
        const std::size_t quote = text_.find('\'', at_);
        if (quote == std::string_view::npos) Fail("a string does not end");
        at_ = quote + 1;
        if (at_ < text_.size() && text_[at_] == '\'') {
          ++at_;
          continue;
        }
        break;
      }
      value->text = text_.substr(start, at_ - 1 - start);
    } else if (c == '"') {
      const std::size_t end = text_.find('"', at_ + 1);
      if (end == std::string_view::npos) Fail("a binary value does not end");
      value->kind = Value::Kind::Binary;
      at_ = end + 1;
    } else if (c == '.') {
      const std::size_t end = text_.find('.', at_ + 1);
      if (end == std::string_view::npos) Fail("an enumeration item does not end");
      value->kind = Value::Kind::Enum;
      value->text = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
    } else if (c == '(') {
      value->kind = Value::Kind::List;
      ReadValues(&value->items, depth + 1);
    } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = at_++;
      value->kind = Value::Kind::Integer;
      while (at_ < text_.size()) {
        const char d = text_[at_];
        if (d == '.' || d == 'E' || d == 'e') {
          value->kind = Value::Kind::Real;
        } else if (!std::isdigit(static_cast<unsigned char>(d)) &&
                   !((d == '-' || d == '+') && at_ > start && (text_[at_ - 1] == 'E' || text_[at_ - 1] == 'e'))) {
          break;
        }
        ++at_;
      }
      value->text = text_.substr(start, at_ - start);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '!') {
      value->kind = Value::Kind::Typed;
      value->text = Keyword();
      ReadValues(&value->items, depth + 1);
    } else {
      Fail("a value expected");
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  // This stays null while the header is read, so references there are not collected.
  std::vector<std::pair<long, long>>* references_ = nullptr;
  long from_ = 0;
};

// Derivations a long form has that earlier editions of its schema lack, with
// the version from which they hold. The AP214 long form is edition 3, whose
// conversion_based_unit derives its dimensions; files of the earlier editions
// (every AP214 writer, and Open CASCADE's reader, which fails on '*' there)
// give them as a value.
struct LaterDerivation {
  const char* schema;
  const char* entity;
  const char* attribute;
  long from_version;
};
// Names are in lower case, as the long form keeps them, and are matched against the schema name,
// the redeclaring entity and the attribute.
constexpr LaterDerivation kLaterDerivations[] = {{"automotive_design", "conversion_based_unit", "dimensions", 3}};

// Returns false only for a listed derivation when the file's version is below from_version. An
// AP214 file of version 1, or one with no version (0), must give conversion_based_unit's
// dimensions as a value; a version 3 file must give '*'.
bool DerivedInVersion(const std::string& schema, const ExpressRedeclaration& r, const std::string& entity,
                      long version) {
  for (const LaterDerivation& later : kLaterDerivations)
    if (schema == later.schema && entity == later.entity && r.name == later.attribute && version < later.from_version)
      return false;
  return true;
}

// An attribute as one instance must fill it.
struct Slot {
  // Uses the declaring entity in upper case, for instance "NAMED_UNIT.dimensions".
  std::string where;  // ENTITY.attribute
  bool derived = false;
  bool optional = false;
  // Points to the attribute's type or its redeclared type inside the schema, so the schema must
  // outlive the slot.
  const ExpressType* type = nullptr;
};

class Checker {
 public:
  Checker(const ExpressSchema& schema, long version, SchemaCheck* result)
      : schema_(schema), version_(version), result_(result) {}

  void Check(const Instance& instance) {
    // A repeated id is reported, but the instance is still checked.
    if (!defined_.insert(instance.id).second)
      Fault(SchemaFaultKind::DuplicateInstance, instance.id, "#" + std::to_string(instance.id), "defined twice");
    if (instance.complex)
      CheckComplex(instance);
    else
      CheckSimple(instance);
  }

  // Must run after every instance has gone through Check, so that defined_ holds every id; each
  // missing target is reported against the instance that refers to it.
  void CheckReferences(const std::vector<std::pair<long, long>>& references) {
    for (const auto& [target, from] : references)
      if (!defined_.count(target))
        Fault(SchemaFaultKind::DanglingReference, from, "#" + std::to_string(target), "refers to no instance");
  }

 private:
  void Fault(SchemaFaultKind kind, long instance, std::string where, std::string detail) {
    result_->faults.push_back({kind, instance, std::move(where), std::move(detail)});
  }

  // Returns null for a name the schema lacks, after reporting it; callers then stop checking that
  // instance.
  const ExpressEntity* Entity(long id, std::string_view name) {
    const ExpressEntity* entity = schema_.FindEntity(Lower(name));
    if (entity == nullptr) Fault(SchemaFaultKind::UnknownEntity, id, std::string(name), "not in the schema");
    return entity;
  }

  // The attributes `list` as an instance of the entity set `types` fills them.
  std::vector<Slot> Slots(const std::vector<AttributeRef>& list, const std::set<const ExpressEntity*>& types) const {
    std::vector<Slot> slots;
    for (const AttributeRef& a : list) {
      const ExpressAttribute& attribute = a.owner->attributes[static_cast<std::size_t>(a.index)];
      Slot slot{Upper(a.owner->name) + "." + attribute.name, false, attribute.optional, &attribute.type};
      // Every redeclaration of this attribute among the instance's types applies. A derived one
      // marks the slot derived, subject to the edition. An explicit one leaves the slot optional
      // only if both declarations allow it, and replaces the type; with several, the last one met
      // in set order decides the type.
      for (const ExpressEntity* type : types) {
        for (const ExpressRedeclaration& r : type->redeclarations) {
          if (!(r.target == a)) continue;
          if (r.derived) {
            slot.derived = slot.derived || DerivedInVersion(schema_.name(), r, type->name, version_);
          } else {
            slot.optional = slot.optional && r.optional;
            slot.type = &r.type;
          }
        }
      }
      slots.push_back(std::move(slot));
    }
    return slots;
  }

  // A simple instance fills all_attributes, and its types are its ancestors, itself included.
  // Slots are cached per entity, since many instances share one type.
  void CheckSimple(const Instance& instance) {
    const Record& record = instance.records.front();
    const ExpressEntity* entity = Entity(instance.id, record.name);
    if (entity == nullptr) return;
    auto cached = simple_slots_.find(entity);
    if (cached == simple_slots_.end())
      cached = simple_slots_.emplace(entity, Slots(entity->all_attributes, entity->ancestors)).first;
    CheckRecord(instance.id, record, cached->second);
  }

  // Partial records must come in ascending order of name. '>=' also catches the same name given
  // twice; only the first disorder is reported.
  void CheckComplex(const Instance& instance) {
    for (std::size_t i = 1; i < instance.records.size(); ++i) {
      if (Upper(instance.records[i - 1].name) >= Upper(instance.records[i].name)) {
        Fault(SchemaFaultKind::ComplexOrder, instance.id,
              std::string(instance.records[i - 1].name) + " " + std::string(instance.records[i].name),
              "partial records out of order");
        break;
      }
    }
    std::vector<const ExpressEntity*> parts;
    std::string key;
    for (const Record& record : instance.records) {
      const ExpressEntity* entity = Entity(instance.id, record.name);
      if (entity == nullptr) return;
      parts.push_back(entity);
      // The key is the part names in written order, such as "a b ", so each combination builds its
      // slots once.
      key += entity->name + " ";
    }
    auto cached = complex_slots_.find(key);
    if (cached == complex_slots_.end()) {
      // Each partial record holds only the attributes its own entity declares, but a redeclaration
      // in any part applies to them, so the types are the union of all the parts' ancestors.
      std::set<const ExpressEntity*> types;
      for (const ExpressEntity* part : parts) types.insert(part->ancestors.begin(), part->ancestors.end());
      std::vector<std::vector<Slot>> slots;
      for (const ExpressEntity* part : parts) {
        std::vector<AttributeRef> own;
        for (int i = 0; i < static_cast<int>(part->attributes.size()); ++i) own.push_back({part, i});
        slots.push_back(Slots(own, types));
      }
      cached = complex_slots_.emplace(key, std::move(slots)).first;
    }
    // Every ancestor of every part must be a part too: parts {b}, whose supertype a is absent,
    // give "its supertype A is missing". Ancestors include the part itself, so that case never
    // fires for it.
    const std::set<const ExpressEntity*> present(parts.begin(), parts.end());
    for (const ExpressEntity* part : parts)
      for (const ExpressEntity* ancestor : part->ancestors)
        if (!present.count(ancestor))
          Fault(SchemaFaultKind::ComplexIncomplete, instance.id, Upper(part->name),
                "its supertype " + Upper(ancestor->name) + " is missing");
    for (std::size_t i = 0; i < parts.size(); ++i) CheckRecord(instance.id, instance.records[i], cached->second[i]);
  }

  // A count mismatch is reported, and the values both sides share are still checked one by one.
  void CheckRecord(long id, const Record& record, const std::vector<Slot>& slots) {
    if (record.values.size() != slots.size())
      Fault(SchemaFaultKind::AttributeCount, id, Upper(record.name),
            std::to_string(record.values.size()) + " values where the schema has " + std::to_string(slots.size()));
    for (std::size_t i = 0; i < std::min(slots.size(), record.values.size()); ++i)
      CheckSlot(id, slots[i], record.values[i]);
  }

  // The order matters. A derived slot accepts only '*' and checks nothing more; '*' anywhere else
  // is a fault; '$' is allowed only when optional; only then is the type checked.
  void CheckSlot(long id, const Slot& slot, const Value& value) {
    if (slot.derived) {
      if (value.kind != Value::Kind::Derived)
        Fault(SchemaFaultKind::DerivedValue, id, slot.where, "a value where a subtype derives the attribute");
      return;
    }
    if (value.kind == Value::Kind::Derived) {
      Fault(SchemaFaultKind::DerivedValue, id, slot.where, "'*' where the attribute is not derived");
      return;
    }
    if (value.kind == Value::Kind::Unset) {
      if (!slot.optional) Fault(SchemaFaultKind::UnsetMandatory, id, slot.where, "'$' in a mandatory attribute");
      return;
    }
    CheckValue(id, slot.where, *slot.type, value);
  }

  // A typed value is checked against its own named type, not against the declared one. Its type
  // must be defined, and only a single parameter is checked further.
  void CheckValue(long id, const std::string& where, const ExpressType& declared, const Value& value) {
    if (value.kind == Value::Kind::Typed) {
      const std::string type_name = Lower(value.text);
      if (schema_.FindType(type_name) == nullptr) {
        Fault(SchemaFaultKind::UnknownValue, id, where, "a typed value of the unknown type " + std::string(value.text));
      } else if (value.items.size() == 1) {
        ExpressType named;
        named.kind = ExpressType::Kind::Named;
        named.name = type_name;
        CheckValue(id, where, named, value.items[0]);
      }
      return;
    }
    // Plain defined types down to what they stand for.
    const ExpressType* type = &declared;
    const ExpressDefinedType* defined = nullptr;
    // Follows plain defined types down to what they stand for; the guard stops a cycle after 32
    // steps. defined stays non-null only when the chain stops at a SELECT or ENUMERATION.
    for (int guard = 0; type->kind == ExpressType::Kind::Named && guard < 32; ++guard) {
      defined = schema_.FindType(type->name);
      if (defined == nullptr || defined->kind != ExpressDefinedType::Kind::Plain) break;
      type = &defined->underlying;
      defined = nullptr;
    }
    if (type->kind == ExpressType::Kind::Aggregate) {
      if (value.kind != Value::Kind::List) {
        Fault(SchemaFaultKind::AggregateSize, id, where, "no list where the schema has an aggregate");
        return;
      }
      const long size = static_cast<long>(value.items.size());
      // With LIST [2:3], one element gives "fewer elements than the schema's 2" and none gives
      // "empty where the schema wants at least 2". A high of -1 skips the upper check.
      if (size < type->low)
        Fault(SchemaFaultKind::AggregateSize, id, where,
              size == 0 ? "empty where the schema wants at least " + std::to_string(type->low)
                        : "fewer elements than the schema's " + std::to_string(type->low));
      if (type->high >= 0 && size > type->high)
        Fault(SchemaFaultKind::AggregateSize, id, where,
              "more elements than the schema's " + std::to_string(type->high));
      for (const Value& item : value.items) {
        if (item.kind == Value::Kind::Unset) {
          if (!type->optional_elements)
            Fault(SchemaFaultKind::UnsetMandatory, id, where, "'$' as an aggregate element");
        } else if (item.kind == Value::Kind::Derived) {
          Fault(SchemaFaultKind::DerivedValue, id, where, "'*' as an aggregate element");
        } else if (type->element) {
          // Elements are checked against the element type, nesting included; a missing element
          // type leaves them unchecked.
          CheckValue(id, where, *type->element, item);
        }
      }
      return;
    }
    // Only enumeration items have their content checked here; numbers, strings, references and
    // lists that meet a non-aggregate type pass.
    if (value.kind != Value::Kind::Enum) return;
    const std::string item = Lower(value.text);
    // Items are compared in lower case. LOGICAL takes .T., .F. and .U.; BOOLEAN takes only .T. and
    // .F..
    if (type->kind == ExpressType::Kind::Builtin && (type->name == "logical" || type->name == "boolean")) {
      if (item != "t" && item != "f" && !(item == "u" && type->name == "logical"))
        Fault(SchemaFaultKind::UnknownValue, id, where, "." + std::string(value.text) + ". is no " + type->name);
    } else if (defined != nullptr && defined->kind == ExpressDefinedType::Kind::Enumeration && !defined->extensible) {
      if (std::find(defined->items.begin(), defined->items.end(), item) == defined->items.end())
        Fault(SchemaFaultKind::UnknownValue, id, where,
              "." + std::string(value.text) + ". is no item of " + type->name);
    }
  }

  const ExpressSchema& schema_;
  long version_;
  SchemaCheck* result_;
  std::unordered_set<long> defined_;
  std::unordered_map<const ExpressEntity*, std::vector<Slot>> simple_slots_;
  std::unordered_map<std::string, std::vector<std::vector<Slot>>> complex_slots_;
};

}  // namespace

// The fault names printed by Summary; "?" covers any value outside the enumeration.
const char* KindName(SchemaFaultKind kind) {
  switch (kind) {
    case SchemaFaultKind::Unreadable: return "unreadable";
    case SchemaFaultKind::UnknownEntity: return "unknown entity";
    case SchemaFaultKind::AttributeCount: return "attribute count";
    case SchemaFaultKind::UnsetMandatory: return "unset mandatory";
    case SchemaFaultKind::DerivedValue: return "derived value";
    case SchemaFaultKind::AggregateSize: return "aggregate size";
    case SchemaFaultKind::UnknownValue: return "unknown value";
    case SchemaFaultKind::DanglingReference: return "dangling reference";
    case SchemaFaultKind::DuplicateInstance: return "duplicate instance";
    case SchemaFaultKind::ComplexOrder: return "complex order";
    case SchemaFaultKind::ComplexIncomplete: return "complex incomplete";
  }
  return "?";
}

std::string SchemaCheck::Summary(std::size_t max_lines) const {
  struct Group {
    long first = 0;
    std::size_t count = 0;
  };
  std::map<std::tuple<int, std::string, std::string>, Group> groups;
  for (const SchemaFault& fault : faults) {
    // Dangling references group by the instance that holds them, not the target.
    const std::string where = fault.kind == SchemaFaultKind::DanglingReference ? "" : fault.where;
    // Groups are keyed by kind, place and detail, and the map keeps them in that order. Three '$'
    // faults at #4, #9 and #12 with the same place give one line: "... (#4 and 2 more)".
    Group& group = groups[{static_cast<int>(fault.kind), where, fault.detail}];
    if (group.count++ == 0) group.first = fault.instance;
  }
  std::ostringstream out;
  std::size_t lines = 0;
  for (const auto& [key, group] : groups) {
    // After max_lines groups, one closing line counts the rest: with 12 groups and a max_lines of
    // 10, it is "... and 2 more kinds of fault".
    if (lines++ == max_lines) {
      out << "... and " << groups.size() - max_lines << " more kinds of fault\n";
      break;
    }
    const auto& [kind, where, detail] = key;
    out << KindName(static_cast<SchemaFaultKind>(kind)) << ": " << (where.empty() ? "" : where + ": ") << detail
        << " (#" << group.first << (group.count > 1 ? " and " + std::to_string(group.count - 1) + " more" : "")
        << ")\n";
  }
  return out.str();
}

// Three outcomes. It may skip with a reason, and then long_form_missing tells absent shared data
// apart from XML. It may report a file that was checked, with its faults. Or it may report an
// unreadable file as a single fault.
SchemaCheck CheckStepFile(const std::filesystem::path& file) {
  SchemaCheck result;
  if (!std::filesystem::is_directory(ExpressDir())) {
    result.skip_reason = "no long forms in " + ExpressDir().string();
    result.long_form_missing = true;
    return result;
  }
  // Binary mode keeps the text exact; a carriage return then reads as whitespace.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.checked = true;
    result.faults.push_back({SchemaFaultKind::Unreadable, 0, file.string(), "cannot be opened"});
    return result;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // A first non-blank '<' marks Part 28 XML, which this reader does not take.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '<') {
    result.skip_reason = "Part 28 XML";
    return result;
  }
  Part21Reader reader(text);
  try {
    result.file_schema = reader.ReadHeader();
    // The FILE_SCHEMA's version picks the edition; schema_file records which long form was used.
    const ExpressSchema* schema = SchemaForFileSchema(result.file_schema, &result.schema_file);
    if (schema == nullptr) {
      result.skip_reason = "no long form of " + result.file_schema + " in " + ExpressDir().string();
      result.long_form_missing = true;
      return result;
    }
    result.checked = true;
    Checker checker(*schema, SchemaVersion(result.file_schema), &result);
    std::vector<std::pair<long, long>> references;
    Instance instance;
    // One Instance is reused; Next clears its records on each call.
    while (reader.Next(&instance, &references)) {
      ++result.instances;
      checker.Check(instance);
    }
    checker.CheckReferences(references);
  } catch (const SyntaxError& error) {
    // Faults found before the syntax error are kept. References are then not checked, since not
    // every id was seen.
    result.checked = true;
    result.faults.push_back({SchemaFaultKind::Unreadable, 0, "line " + std::to_string(reader.Line()), error.what()});
  }
  return result;
}

// A skipped file fails only when its long form is missing and the shared folder is required; Part
// 28 XML never fails.
void ExpectSchemaValid(const std::filesystem::path& file) {
  const SchemaCheck check = CheckStepFile(file);
  if (check.long_form_missing && SharedFolderRequired())
    ADD_FAILURE() << file.string() << " not checked: " << check.skip_reason << ", and PELLAM_REQUIRE_SHARED is set";
  if (check.checked && !check.faults.empty())
    ADD_FAILURE() << file.string() << " breaks " << check.schema_file << " (" << check.faults.size() << " faults):\n"
                  << check.Summary();
}

}  // namespace pellam_test
