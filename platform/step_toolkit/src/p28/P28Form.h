// Names and value kinds shared by the ISO 10303-28 reader and writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseValue.h"

namespace p28 {

constexpr char kExpNamespace[] = "urn:oid:1.0.10303.28.2.1.1";
constexpr char kXsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr int kMaxDepth = 64;  // nesting of aggregates and typed values, as in Part 21

// The simple kind an attribute or defined type holds, so that a value of that
// kind is written as bare text; anything else carries its own element.
enum class Expect : uint8_t { None, Real, Integer, String, Logical, Enum };

class Kinds {
 public:
  explicit Kinds(const RoseSchema& schema) : m_schema(schema) {}
  Expect ofAttribute(const RoseAttribute* a);
  Expect ofType(const RoseTypeInfo* t);
  // Whether a value is written (and read back) as bare text under `e`.
  static bool bare(Expect e, const RoseValue& v);

 private:
  Expect ofText(std::string_view typeText, int depth);
  const RoseSchema& m_schema;
  std::unordered_map<const void*, Expect> m_cache;
};

// "cartesian_point" or "CARTESIAN_POINT" -> "Cartesian_point".
std::string elementName(std::string_view expressName);
// Letters, digits and '_' after a letter: usable as an element name as it stands.
bool isPlainName(std::string_view name);

// Shortest text that reads back to the same double; INF, -INF and NaN as in XML Schema.
void appendReal(double x, std::string& out);
bool parseReal(std::string_view text, double& out);
bool parseInteger(std::string_view text, int64_t& out);
std::string_view trim(std::string_view s);

// Text that XML 1.0 can carry as it stands: valid UTF-8, no control characters
// other than tab, line feed and carriage return, no U+FFFE/U+FFFF.
bool isXmlSafe(std::string_view utf8);

}  // namespace p28
