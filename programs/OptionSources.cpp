#include "OptionSources.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/KernelCalls.h"

namespace option_sources {

long SaturateLong(long long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<long>(value);
}

bool ScanLong(const char* text, long& value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (end == text) return false;
  value = SaturateLong(number);  // strtoll itself saturates at its own range
  return true;
}

bool ScanDouble(const char* text, double& value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text, &end);
  // A tolerance of infinity or NaN would poison every comparison made with it.
  if (end == text || errno == ERANGE || !std::isfinite(number)) return false;
  value = number;
  return true;
}

long ScanFlag(const char* text) {
  long value = 0;
  ScanLong(text, value);
  return value;
}

void CutOptionText(OptionText& field, std::string_view text) {
  std::size_t length = text.size() < kOptionTextSize - 1 ? text.size() : kOptionTextSize - 1;
  if (length < text.size()) {
    // Step back over continuation bytes so that the cut lands before a lead byte.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  SetOptionText(field, text.substr(0, length));
}

void AppendOptionText(OptionText& field, std::string_view suffix) {
  std::string text = field;
  text += suffix;
  CutOptionText(field, text);
}

bool IsEqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

bool ConfigSection::Text(const char* key, std::string& value) const {
  return dv_RecordConfigOption(path_.c_str(), section_, key, &value) == dv_OK;
}

bool ConfigSection::Long(const char* key, long& value) const {
  long number = 0;
  if (dv_RecordConfigOptionLong(path_.c_str(), section_, key, &number) != dv_OK) return false;
  value = SaturateLong(number);
  return true;
}

bool ConfigSection::Double(const char* key, double& value) const {
  return dv_RecordConfigOptionDouble(path_.c_str(), section_, key, &value) == dv_OK;
}

bool ConfigSection::Flag(const char* key, bool& value) const {
  long number = 0;
  if (!Long(key, number)) return false;
  value = number != 0;
  return true;
}

namespace environment {

bool Text(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

bool Long(const char* name, long& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  long number = 0;
  ScanLong(text, number);
  value = number;
  return true;
}

bool Double(const char* name, double& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  double number = 0.0;
  ScanDouble(text, number);
  value = number;
  return true;
}

bool Flag(const char* name, bool& value) {
  long number = 0;
  if (!Long(name, number)) return false;
  value = number != 0;
  return true;
}

}  // namespace environment
}  // namespace option_sources
