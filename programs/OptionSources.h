#pragma once

#include <cstddef>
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

// One option field under its configuration key and its environment variable,
// so that the two sources cannot drift apart. A null name: that source does not
// set the field. `map` (longs only) brings a value read into the field's range.
template <class Options, class Field>
struct Setting {
  const char* key;
  const char* variable;
  Field Options::*field;
  Field (*map)(Field) = nullptr;
};

namespace detail {
struct Environment {};
inline bool Read(const ConfigSection& file, const char* key, bool& value) { return file.Flag(key, value); }
inline bool Read(const ConfigSection& file, const char* key, long& value) { return file.Long(key, value); }
inline bool Read(const ConfigSection& file, const char* key, double& value) { return file.Double(key, value); }
inline bool Read(Environment, const char* name, bool& value) { return environment::Flag(name, value); }
inline bool Read(Environment, const char* name, long& value) { return environment::Long(name, value); }
inline bool Read(Environment, const char* name, double& value) { return environment::Double(name, value); }

template <class Source, class Options, class Field, std::size_t N>
void ReadSettings(const Source& source, const char* Setting<Options, Field>::*name,
                  const Setting<Options, Field> (&settings)[N], Options& options) {
  for (const Setting<Options, Field>& setting : settings) {
    Field value{};
    if (setting.*name == nullptr || !Read(source, setting.*name, value)) continue;
    options.*setting.field = setting.map != nullptr ? setting.map(value) : value;
  }
}
}  // namespace detail

// Each setting with a configuration key that the section has.
template <class Options, class Field, std::size_t N>
void ReadSettings(const ConfigSection& file, const Setting<Options, Field> (&settings)[N], Options& options) {
  detail::ReadSettings(file, &Setting<Options, Field>::key, settings, options);
}

namespace environment {
// Each setting with an environment variable that is set.
template <class Options, class Field, std::size_t N>
void ReadSettings(const Setting<Options, Field> (&settings)[N], Options& options) {
  option_sources::detail::ReadSettings(detail::Environment{}, &Setting<Options, Field>::variable, settings, options);
}
}  // namespace environment

}  // namespace option_sources
