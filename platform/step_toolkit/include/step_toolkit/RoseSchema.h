// Schema descriptors: entity types (domains), attributes, defined, SELECT and ENUMERATION types.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class RoseEntityType;
class RoseSchema;

enum class RoseAttrShape : uint8_t {
  Other,  // reference, select, nested aggregates, ...
  Real,   // REAL or a defined type over it
  Integer,
  String,
  Logical,  // LOGICAL and BOOLEAN
  Enumeration,
  ListOfReal,  // aggregate of reals (any depth is in depth)
  ListOfInteger,
  ListOfEntity,
  ListOfOther,
};

struct RoseAttribute {
  std::string name;
  std::string typeText;  // EXPRESS type as declared
  const RoseEntityType* owner = nullptr;
  uint16_t index = 0;  // position among the owner's own attributes
  bool optional = false;
  RoseAttrShape shape = RoseAttrShape::Other;
  uint8_t depth = 0;  // aggregate nesting depth
  // An aggregate's lower bound in each protocol declaring it, where they differ.
  std::vector<std::pair<std::string, uint32_t>> protocolLowerBounds;
  // The protocols requiring it, where some declaring it make it OPTIONAL and some do not.
  std::vector<std::string> protocolsRequiring;
  const std::string& typeName() const { return typeText; }
};

// An inherited attribute an entity type narrows, in the protocols listed
// (lower case, as "ap214e3"); others may narrow it otherwise or not at all.
struct RoseRedeclaration {
  const RoseAttribute* attribute;
  std::string typeText;
  std::vector<std::string> protocols;
};

// A part of an instance's attribute layout: the attributes one entity declares.
struct RoseEntityPart {
  const RoseEntityType* entity;  // null for a partial type outside the schema
  std::string name;              // lower case
  uint16_t firstSlot;
  uint16_t count;
};

// Every entity type has a number, by which an instance names its type in four
// bytes. Numbers are handed out and taken back as types come and go.
class RoseEntityTypeNumbers {
 public:
  static const RoseEntityType* type(uint32_t number) { return s_chunks[number >> kChunkBits][number & kChunkMask]; }

 private:
  friend class RoseEntityType;
  static constexpr unsigned kChunkBits = 16;
  static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
  static uint32_t take(const RoseEntityType* type);  // throws std::length_error when all are in use
  static void release(uint32_t number);
  // Chunks are made as needed and never move, so a lookup needs no lock.
  static const RoseEntityType** s_chunks[size_t(1) << (32 - kChunkBits)];
};

class RoseEntityType {
 public:
  RoseEntityType() : m_number(RoseEntityTypeNumbers::take(this)) {}
  ~RoseEntityType() { RoseEntityTypeNumbers::release(m_number); }
  RoseEntityType(const RoseEntityType&) = delete;
  RoseEntityType& operator=(const RoseEntityType&) = delete;

  uint32_t number() const { return m_number; }
  const std::string& name() const { return m_name; }        // lower case
  const std::string& upperName() const { return m_upper; }  // as written in files
  bool isKnown() const { return m_known; }                  // false: late-bound
  bool isComplex() const { return m_complex; }
  bool isAbstract() const { return m_abstract; }
  const std::vector<const RoseEntityType*>& supertypes() const { return m_supertypes; }
  const std::vector<RoseAttribute>& ownAttributes() const { return m_attributes; }
  // Instance layout: parts in file order (internal mapping: supertypes first;
  // complex: partial records in the order of their upper-case names).
  const std::vector<RoseEntityPart>& parts() const { return m_parts; }
  uint16_t slotCount() const { return m_slotCount; }
  const RoseAttribute* attributeAtSlot(unsigned slot) const;
  bool slotIsDerived(unsigned slot) const { return slot < m_derived.size() && m_derived[slot]; }
  // Inherited attributes this type (not its supertypes) narrows.
  const std::vector<RoseRedeclaration>& redeclarations() const { return m_redeclarations; }
  // Slot of an attribute declared by `owner`, -1 when this layout lacks it.
  int slotOf(const RoseEntityType* owner, unsigned index) const;
  int slotOf(const RoseAttribute* attribute) const;
  // Attribute by name, searching this type and its supertypes.
  const RoseAttribute* findAttribute(std::string_view name) const;
  // Is-a: this type is `other` or a subtype (for complex types: of any partial).
  bool isa(const RoseEntityType* other) const;
  bool isaName(std::string_view lowerName) const;
  int schemaIndex() const { return m_index; }  // -1 outside the schema

 private:
  friend class RoseSchema;
  friend class RoseTypeFactory;
  std::string m_name, m_upper;
  bool m_known = false, m_complex = false, m_abstract = false;
  int m_index = -1;
  std::vector<const RoseEntityType*> m_supertypes;
  std::vector<RoseAttribute> m_attributes;
  std::vector<RoseEntityPart> m_parts;
  std::vector<bool> m_derived;
  std::vector<std::pair<const RoseEntityType*, unsigned>>
      m_redeclaredDerived;  // inherited attributes this type derives
  std::vector<RoseRedeclaration> m_redeclarations;
  std::vector<uint64_t> m_ancestors;  // bit per schema entity index
  uint16_t m_slotCount = 0;
  uint32_t m_number;
};
using RoseDomain = RoseEntityType;

struct RoseTypeInfo {
  enum class Kind : uint8_t { Defined, Select, Enumeration };
  std::string name;  // lower case
  std::string upper;
  Kind kind = Kind::Defined;
  std::string underlying;          // defined types: EXPRESS text
  std::vector<std::string> items;  // select members or enumeration items (lower case, declaration order)
  int index = -1;
  int itemIndex(std::string_view lowerName) const;  // -1 when absent
};

// Tables the generator emits.
struct RoseSchemaTables {
  struct Attr {
    const char* name;
    const char* type;
  };
  struct Entity {
    const char* name;
    bool abstract;
    const char* supertypes;  // comma separated
    int firstAttr, attrCount;
    const char* derived;     // comma separated entity.attr
    const char* redeclared;  // "entity.attr : type @ protocol ...", separated by "; "
    const char* bounds;      // "attr : protocol lower, ...", separated by "; "
    const char* required;    // "attr : protocol ...", separated by "; "
  };
  struct Type {
    const char* name;
    char kind;
    const char* body;
  };  // kind 'D', 'S', 'E'
  struct Complex {
    const char* name;
    const char* partials;
  };
  const Entity* entities;
  int entityCount;
  const Attr* attrs;
  const Type* types;
  int typeCount;
  const Complex* complexes;
  int complexCount;
  const char* const* protocolEntities;    // sorted, lower case
  const char* const* protocolSupertypes;  // of each protocol entity: its supertypes, space separated
  int protocolEntityCount;
};

class RoseSchema {
 public:
  explicit RoseSchema(std::string name, const RoseSchemaTables& tables);
  // The schema every design uses: step_merged_cad_schema.
  static RoseSchema& merged();
  static RoseSchema* find(std::string_view name);  // case-insensitive; null when not loaded

  const std::string& name() const { return m_name; }
  bool isReady() const { return true; }
  const RoseEntityType* findType(std::string_view name) const;        // any case
  const RoseEntityType* findTypeUpper(std::string_view upper) const;  // fast path for files
  const RoseEntityType* entity(int index) const { return m_entities[index].get(); }
  int entityCount() const { return int(m_entities.size()); }
  const RoseTypeInfo* findTypeInfo(std::string_view name) const;
  const RoseTypeInfo* typeInfo(int index) const { return &m_types[index]; }
  const std::vector<RoseTypeInfo>& typeInfos() const { return m_types; }
  // Complex type declared in the schema (e.g. length_unit_and_si_unit), by name.
  const RoseEntityType* complexType(int index) const { return m_complex[index].get(); }
  int complexCount() const { return int(m_complex.size()); }
  const RoseEntityType* findComplex(std::string_view name) const;
  // Whether a select accepts a value of the named type (entity or defined), nested selects included.
  bool selectAccepts(const RoseTypeInfo& select, std::string_view lowerName, int depth = 0) const;
  bool selectAcceptsObject(const RoseTypeInfo& select, const RoseEntityType* type, int depth = 0) const;
  // Whether any protocol declares an entity type of this (lower-case) name,
  // whether or not this schema describes it.
  bool protocolHoldsEntity(std::string_view lowerName) const;
  // The supertypes any protocol gives the entity type of this (lower-case)
  // name, space separated; empty for none or a type of no protocol.
  std::string_view protocolSupertypes(std::string_view lowerName) const;

 private:
  std::string m_name;
  std::vector<std::unique_ptr<RoseEntityType>> m_entities;
  std::vector<std::unique_ptr<RoseEntityType>> m_complex;
  std::vector<RoseTypeInfo> m_types;
  const char* const* m_protocolEntities = nullptr;
  const char* const* m_protocolSupertypes = nullptr;
  int m_protocolEntityCount = 0;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, const RoseEntityType*, Hash, std::equal_to<>> m_byUpper;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> m_typeByName;
};

// Builds layouts for types met at run time: late-bound names and complex combinations.
class RoseTypeFactory {
 public:
  static std::unique_ptr<RoseEntityType> lateBound(const RoseSchema& schema, std::string_view upper, unsigned slots);
  struct Partial {
    std::string upper;
    const RoseEntityType* entity;
    unsigned count;
  };
  static std::unique_ptr<RoseEntityType> complex(const RoseSchema& schema, const std::vector<Partial>& partials);
  static void layoutSimple(const RoseSchema& schema, RoseEntityType& t);
  static void finish(const RoseSchema& schema, RoseEntityType& t);
};

std::string rose_lower(std::string_view s);
std::string rose_upper(std::string_view s);
