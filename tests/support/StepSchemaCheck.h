#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Checks a Part 21 file against the EXPRESS long form of the schema its
// FILE_SCHEMA names (from the shared folder's express/): every entity type
// known, attribute counts (inherited attributes and the partial records of
// complex instances included), no '$' in a mandatory attribute or aggregate
// element, '*' exactly where a subtype derives the attribute, aggregate sizes
// within literal bounds, enumeration items known, typed values of known types,
// references that resolve, and complex instances complete and in order.
namespace pellam_test {

enum class SchemaFaultKind {
  Unreadable,         // not Part 21, or its syntax is broken
  UnknownEntity,      // an entity type the schema lacks
  AttributeCount,     // more or fewer values than the schema's attributes
  UnsetMandatory,     // '$' in a mandatory attribute or aggregate element
  DerivedValue,       // '*' where the attribute is not derived, or a value where it is
  AggregateSize,      // fewer or more elements than the bounds allow, or no list at all
  UnknownValue,       // an enumeration item or a typed value's type the schema lacks
  DanglingReference,  // '#n' that no instance of the file has
  DuplicateInstance,  // '#n' defined twice
  ComplexOrder,       // partial records not in the order of their upper-case names
  ComplexIncomplete,  // a partial record's supertype missing from the instance
};
const char* KindName(SchemaFaultKind kind);

struct SchemaFault {
  SchemaFaultKind kind;
  long instance = 0;  // '#n', 0 for the file as a whole
  std::string where;  // ENTITY or ENTITY.attribute
  std::string detail;
};

struct SchemaCheck {
  bool checked = false;  // false when skipped: see skip_reason
  std::string skip_reason;
  bool long_form_missing = false;  // skipped for want of shared data
  std::string file_schema;         // as FILE_SCHEMA gives it
  std::string schema_file;         // the long form checked against
  long instances = 0;
  std::vector<SchemaFault> faults;
  // One line per kind, place and detail, with its count and first instance.
  std::string Summary(std::size_t max_lines = 40) const;
};

// Skipped rather than failed: the long forms are absent, the file is not
// Part 21 (Part 28 XML), or its schema has no long form in the folder.
SchemaCheck CheckStepFile(const std::filesystem::path& file);

// A test's check of a file it wrote: a failure (not fatal) naming every fault,
// or naming the missing long form where the shared folder is required.
void ExpectSchemaValid(const std::filesystem::path& file);

}  // namespace pellam_test
