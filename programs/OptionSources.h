#pragma once

#include <cstddef>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/OptionText.h"

// Reading option values from their three outside sources (switch texts,
// configuration file, environment) under one set of rules, so that the two
// programs' option functions only say which field each value goes to.
namespace option_sources {

// What a source met that it did not take as given: a value not understood or
// out of its field's range, said with what is used instead; an error is a
// value that leaves the run nothing sound to do. Notes are collected while a
// NoteCollector lives (the scan's, on the programs' one thread); without
// one they are dropped.
struct ValueNote {
  bool error = false;
  std::string text;
};
void Note(const std::string& text, bool error = false);
class NoteCollector {
 public:
  NoteCollector();
  ~NoteCollector();
  NoteCollector(const NoteCollector&) = delete;
  NoteCollector& operator=(const NoteCollector&) = delete;
  // The notes so far, in order; the collector starts empty again.
  std::vector<ValueNote> Take();

 private:
  friend void Note(const std::string& text, bool error);
  NoteCollector* outer_;
  std::vector<ValueNote> notes_;
};

// Numbers as the notes show them ("0.01", "-1").
std::string ShownNumber(long value);
std::string ShownNumber(double value);

// A value that is no number changes nothing, whatever its source: the field
// keeps the value it has, and the note says which (`kept`, by default the
// value passed in, so callers pass the field or its value as a number).

// A switch's number: the whole text after the letter must be one. A text
// without a leading number leaves value untouched (false); text after the
// number is ignored. Either is noted, naming the argument (-<letter><text>)
// and the value used.
bool SwitchLong(char letter, const char* text, long& value);
bool SwitchLong(char letter, const char* text, long& value, const std::string& kept);
bool SwitchDouble(char letter, const char* text, double& value);
// A flag switch's number: no text means 0, silently; a text that is no number
// leaves number untouched (false), noted with kept.
bool SwitchFlagNumber(char letter, const char* text, long& number, const std::string& kept);
// A flag switch into its field: not 0 is on, and a number other than 0 and 1
// is noted as 1.
void SwitchFlag(char letter, const char* text, bool& field);
// A mode switch: its number, brought into the field's values by map; a
// number map changes is noted with the one used.
void SwitchMode(char letter, const char* text, long& field, long (*map)(long));

// Notes that a value read from `source` ("-L7", "KOR_X=5", "Key=5 in the
// configuration file") became another one.
void NoteMapped(const std::string& source, long read, long used);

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

// An XML log that names the same file as an XML data file (an XML input, a
// Part 28 output) would take its place: it gets "_log" after its name, noted
// with the name it is written under. `data_file` says which file ("the input file").
void KeepXmlLogApart(OptionText& xml_log, const std::string& data_path, const char* data_file);

bool IsEqualNoCase(const char* a, const char* b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// How a note names a text kept or used: "Bob is used", or "nothing is set"
// for an empty one.
std::string TextUsed(const std::string& text);

// A free text (a name, a path) from a switch or variable: an empty one changes
// nothing, noted with the text kept, as a number that is none is; false then.
bool SwitchText(char letter, const std::string& text, const std::string& kept);

// One section of a configuration file, read through the kernel. Each getter
// returns whether the key was found with a usable value and only then writes.
// The keys asked for are those the program knows (see NoteUnknownKeys).
class ConfigSection {
 public:
  ConfigSection(std::string path, const char* section) : path_(std::move(path)), section_(section) {}
  // The value as the file's reader gives it, empty or not.
  bool Text(const char* key, std::string& value) const;
  // A free text: a key with no value changes nothing (noted with `kept`); a
  // text the file's reader cut at a '#' or ';' (which start a comment) is
  // noted with what is read, when `name_cut`.
  bool FreeText(const char* key, std::string& value, const std::string& kept, bool name_cut = true) const;
  bool Long(const char* key, long& value) const;
  bool Long(const char* key, long& value, const std::string& kept) const;
  bool Double(const char* key, double& value) const;
  // A found key stores whether its number is not 0; one other than 0 and 1 is noted as 1.
  bool Flag(const char* key, bool& value) const;
  // A found key stores map(number).
  template <class Map>
  requires std::is_invocable_r_v<long, Map, long>
  bool Long(const char* key, long& value, Map map) const {
    long number = value;
    if (!Long(key, number)) return false;
    const long used = map(number);
    if (used != number) NoteMapped(Source(key, number), number, used);
    value = used;
    return true;
  }
  // Notes that `dropped`, when the section has it, is not read because
  // `used`, another spelling of the same setting beside it, decides.
  void NoteOtherSpellingDropped(const char* dropped, const char* used) const;
  // How a note names a key of this file: "Key=5 in the configuration file x.ini".
  std::string Source(const char* key, long value) const;
  // The key's value as the file writes it, comment and all ("" without the key).
  std::string Written(const char* key) const;
  // A written value the file's reader cuts at a '#' or ';' (unquoted).
  static bool CutAtComment(const std::string& written);

 private:
  // A key present whose value is no number (or none: a '#' or ';' starts a
  // comment in the file): noted with the value kept.
  void NoteUnread(const char* key, const std::string& kept) const;
  std::string path_;
  const char* section_;
};

// Environment variables: a variable that is not set changes nothing; a set one
// is read like atol / atof, but a value without a leading number changes
// nothing either (noted with the value kept).
// Notes each key of the section the program did not ask for (a misspelt
// key, one of the other program), each value a later line of the same key
// drops, and a quote that is not closed; false when the file, read, has
// nothing for the section at all. Called once the file has been read.
bool NoteUnknownKeys(const std::string& path, const char* section);

namespace environment {
// How a note names a variable: "NAME=value".
std::string Source(const char* name);
bool Text(const char* name, std::string& value);
// A free text: a variable set to nothing changes nothing (noted with `kept`).
bool FreeText(const char* name, std::string& value, const std::string& kept);
bool Long(const char* name, long& value);
bool Long(const char* name, long& value, const std::string& kept);
bool Double(const char* name, double& value);
// A number other than 0 and 1 is noted as 1.
bool Flag(const char* name, bool& value);
template <class Map>
requires std::is_invocable_r_v<long, Map, long>
bool Long(const char* name, long& value, Map map) {
  long number = value;
  if (!Long(name, number)) return false;
  const long used = map(number);
  if (used != number) NoteMapped(Source(name), number, used);
  value = used;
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

inline std::string SourceName(const ConfigSection& file, const char* key, long value) {
  return file.Source(key, value);
}
inline std::string SourceName(Environment, const char* name, long) { return environment::Source(name); }
template <class Source, class Options, class Field, std::size_t N>
void ReadSettings(const Source& source, const char* Setting<Options, Field>::*name,
                  const Setting<Options, Field> (&settings)[N], Options& options) {
  for (const Setting<Options, Field>& setting : settings) {
    Field value = options.*setting.field;  // what a value that is no number leaves
    if (setting.*name == nullptr || !Read(source, setting.*name, value)) continue;
    Field used = value;
    if (setting.map != nullptr) used = setting.map(value);
    if constexpr (std::is_same_v<Field, long>) {
      if (used != value) NoteMapped(SourceName(source, setting.*name, value), value, used);
    }
    options.*setting.field = used;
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
