#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// What a Part 21 check needs of an EXPRESS long form: entity types with their
// supertypes and explicit attributes, the attributes subtypes redeclare
// (explicit or derived), and the defined, SELECT and ENUMERATION types.
// Rules, functions and WHERE clauses are skipped. Names are kept in lower case.
namespace pellam_test {

struct ExpressType {
  enum class Kind { Named, Aggregate, Builtin };
  Kind kind = Kind::Builtin;
  std::string name;  // Named: a type or entity; Builtin: real, integer, string, logical, ...
  // Aggregate bounds; a bound that is no literal number counts as unbounded.
  long low = 0;
  long high = -1;  // -1: '?' or unknown
  bool optional_elements = false;
  std::shared_ptr<ExpressType> element;
};

struct ExpressAttribute {
  std::string name;
  bool optional = false;
  ExpressType type;
};

struct ExpressEntity;

// An attribute as it is written: its declaring entity and its place there.
struct AttributeRef {
  const ExpressEntity* owner = nullptr;
  int index = -1;
  bool operator==(const AttributeRef& o) const { return owner == o.owner && index == o.index; }
};

// SELF\entity.attribute redeclared in a subtype, explicit or derived.
struct ExpressRedeclaration {
  std::string entity;
  std::string name;
  bool derived = false;
  bool optional = false;
  ExpressType type;
  AttributeRef target;  // resolved after reading
};

struct ExpressEntity {
  std::string name;
  std::vector<std::string> supertype_names;
  std::vector<ExpressAttribute> attributes;  // declared here, in order
  std::vector<ExpressRedeclaration> redeclarations;
  // Resolved after reading:
  std::vector<const ExpressEntity*> supertypes;
  std::vector<AttributeRef> all_attributes;  // as a simple instance lists them
  std::set<const ExpressEntity*> ancestors;  // itself included
};

struct ExpressDefinedType {
  enum class Kind { Plain, Select, Enumeration };
  Kind kind = Kind::Plain;
  ExpressType underlying;          // Plain
  std::vector<std::string> items;  // Select members or Enumeration items
  bool extensible = false;         // its items may grow elsewhere (EXTENSIBLE, BASED_ON)
};

class ExpressSchema {
 public:
  // Reads a long form; throws std::runtime_error when it cannot be read.
  static std::unique_ptr<ExpressSchema> Read(const std::filesystem::path& file);

  const std::string& name() const { return name_; }
  const ExpressEntity* FindEntity(const std::string& lower_name) const;
  const ExpressDefinedType* FindType(const std::string& lower_name) const;
  std::size_t EntityCount() const { return entities_.size(); }

 private:
  friend class ExpressReader;
  void Resolve();

  std::string name_;
  std::unordered_map<std::string, ExpressEntity> entities_;
  std::unordered_map<std::string, ExpressDefinedType> types_;
};

// The folder of the long forms: <shared folder>/express.
std::filesystem::path ExpressDir();

// The version in a FILE_SCHEMA entry's object identifier ("{ 1 0 10303 214 3
// 1 1 1 }" gives 3), 0 when it has none.
long SchemaVersion(const std::string& file_schema);

// The long form a FILE_SCHEMA entry names ("AUTOMOTIVE_DESIGN { 1 0 10303
// 214 1 1 1 1 }"), read once per process; null when the folder has none.
// Several long forms of one schema are its editions in file-name order, told
// apart by the object identifier's version (none: the first edition).
const ExpressSchema* SchemaForFileSchema(const std::string& file_schema, std::string* file_used);

}  // namespace pellam_test
