// A second GAV reader, written from docs/gav-format.md alone: it builds nothing, it checks every
// rule the document states and records where each field starts. Every GAV file the tests write
// goes through it, so a rule the document leaves out shows up as a disagreement.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gav_reference {

struct Field {
  std::string name;  // e.g. "BODY1.curve2.analytic tag"
  std::size_t offset = 0;
};

struct Result {
  bool ok = false;
  std::string error;
  std::size_t error_offset = 0;
  std::vector<Field> fields;  // in file order, up to the failure

  // Offset of the first field whose name matches the pattern ('#' stands for any row number);
  // npos when there is none.
  std::size_t Find(const std::string& pattern) const;
};

Result Read(const std::vector<char>& bytes);
Result ReadFile(const std::string& path);

}  // namespace gav_reference
