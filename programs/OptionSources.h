#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/OptionText.h"

// Reading option values from their three outside sources (switch texts,
// configuration file, environment) under one set of rules, so that the two
// programs' option functions only say which field each value goes to.
namespace option_sources {

// Option numbers are 32-bit on every platform the records travel to; a value
// beyond that range is taken as the nearest end of it.
long SaturateLong(long long value);

// The number that leads the text, as "%ld" / "%lf" read it (leading blanks and
// a sign allowed, anything after the number ignored). False, value untouched,
// when no number leads; a double that overflows or is not finite counts as none.
bool ScanLong(const char* text, long& value);
bool ScanDouble(const char* text, double& value);

// The value of a flag switch: the number after the letter, 0 when none follows.
long ScanFlag(const char* text);

// Stores as much of text as fits the field (260 bytes) without splitting a
// UTF-8 sequence. For free texts such as header names, where a cut is harmless;
// paths and names that must match use SetOptionText, which refuses.
void CutOptionText(OptionText& field, std::string_view text);

// Appends suffix to a text field, keeping at most 260 bytes.
void AppendOptionText(OptionText& field, std::string_view suffix);

bool IsEqualNoCase(const char* a, const char* b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// One section of a configuration file, read through the kernel. Each getter
// returns whether the key was found with a usable value and only then writes.
class ConfigSection {
 public:
  ConfigSection(std::string path, const char* section) : path_(std::move(path)), section_(section) {}
  bool Text(const char* key, std::string& value) const;
  bool Long(const char* key, long& value) const;
  bool Double(const char* key, double& value) const;
  // A found key stores whether its number is not 0.
  bool Flag(const char* key, bool& value) const;
  // A found key stores map(number).
  template <class Map>
  bool Long(const char* key, long& value, Map map) const {
    long number = 0;
    if (!Long(key, number)) return false;
    value = map(number);
    return true;
  }

 private:
  std::string path_;
  const char* section_;
};

// Environment variables: a variable that is not set changes nothing; a set one
// is read like atol / atof, so a value without a leading number counts as 0.
namespace environment {
bool Text(const char* name, std::string& value);
bool Long(const char* name, long& value);
bool Double(const char* name, double& value);
bool Flag(const char* name, bool& value);
template <class Map>
bool Long(const char* name, long& value, Map map) {
  long number = 0;
  if (!Long(name, number)) return false;
  value = map(number);
  return true;
}
}  // namespace environment

}  // namespace option_sources
