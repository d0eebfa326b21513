/*
 * Turns switch values, configuration-file keys and environment variables into numbers, flags and
 * bounded texts. Every value that is refused, clamped, mapped or cut is reported as a `ValueNote`
 * to the innermost `NoteCollector`. Collectors form a stack through a global pointer: each saves
 * the one before and restores it when destroyed. Without a collector, notes are dropped. Each
 * configuration read records the key in `AskedKeys` by lowercased section, so `NoteUnknownKeys`
 * only means something after all reads of that section. Numbers are saturated to the 32-bit range.
 */
#include "OptionSources.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "core/KernelCalls.h"
#include "win32/Files.h"

namespace option_sources {

namespace {
// The scan's collector: the programs run one scan at a time, on one thread.
NoteCollector* Collector = nullptr;

// The text after a number: blanks alone count as nothing.
bool OnlyBlanks(const char* text) {
  // An empty text counts as only blanks.
  for (; *text != '\0'; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

// How a note says a text gives no value: empty, or blanks only (which a header
// name or path of nothing but blanks would be no better than).
std::string NoValue(const std::string& text) {
  // Says which case applies, so a note separates "Key=" from "Key=   ".
  return text.empty() ? " has no value" : " has only blanks, which count as no value";
}

// Rebuilds the argument as typed, such as "-d12"; a null value gives just "-d".
std::string SwitchArgument(char letter, const char* text) { return std::string("-") + letter + (text ? text : ""); }
}  // namespace

// Nested collectors must be destroyed in reverse order of creation, or the global pointer is left
// at a destroyed one.
NoteCollector::NoteCollector() : outer_(Collector) { Collector = this; }

NoteCollector::~NoteCollector() { Collector = outer_; }

// The swap empties the collector, so notes after this call start a new batch.
std::vector<ValueNote> NoteCollector::Take() {
  std::vector<ValueNote> notes;
  notes.swap(notes_);
  return notes;
}

void Note(const std::string& text, bool error) {
  if (Collector != nullptr) Collector->notes_.push_back({error, text});
}

std::string ShownNumber(long value) { return std::to_string(value); }

// `%g` shows 125.0 as "125" and 0.00001 as "1e-05".
std::string ShownNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

namespace {

// Parses again only to find where the number ends; it is called only after the scan succeeded.
const char* AfterLong(const char* text) {
  char* end = nullptr;
  std::strtoll(text, &end, 10);
  return end;
}

const char* AfterDouble(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  return end;
}

// A failed scan leaves value unchanged, since the scanners write only on success. With "-d12abc",
// 12 is read, "abc" is noted, and the result is still true.
template <class Number>
bool SwitchNumber(char letter, const char* text, Number& value, const std::string& kept,
                  bool (*scan)(const char*, Number&), const char* (*after)(const char*)) {
  const bool read = scan(text, value);
  if (!read) {
    Note(SwitchArgument(letter, text) + ": not a number; " + kept + " is used");
  } else if (const char* rest = after(text); !OnlyBlanks(rest)) {
    Note(SwitchArgument(letter, text) + ": only the number " + ShownNumber(value) + " is read; " + rest +
         " is not understood");
  }
  return read;
}

// The number leading an environment variable's value, as atol / atof read
// it; a value without one changes nothing (false). Either is noted.
template <class Number>
bool EnvironmentNumber(const char* name, const char* text, Number& value, const std::string& kept,
                       bool (*scan)(const char*, Number&), const char* (*after)(const char*)) {
  // Leading blanks are skipped as in `strtoll` and `strtod`, so "  7" reads 7 without a note, and
  // "7 " is accepted since trailing blanks count as nothing.
  if (!scan(text, value)) {
    Note(environment::Source(name) + ": not a number; " + kept + " is used");
    return false;
  }
  if (const char* rest = after(text); !OnlyBlanks(rest))
    Note(environment::Source(name) + ": only the number " + ShownNumber(value) + " is read; " + rest +
         " is not understood");
  return true;
}

// A flag's number other than 0 and 1 is taken as 1, and said so.
bool FlagValue(const std::string& source, long number) {
  // For example, 5 or -1 reads as true and notes that 1 is used.
  if (number != 0 && number != 1) NoteMapped(source, number, 1);
  return number != 0;
}

}  // namespace

bool SwitchLong(char letter, const char* text, long& value) {
  return SwitchLong(letter, text, value, ShownNumber(value));
}

bool SwitchLong(char letter, const char* text, long& value, const std::string& kept) {
  return SwitchNumber(letter, text, value, kept, ScanLong, AfterLong);
}

bool SwitchDouble(char letter, const char* text, double& value) {
  return SwitchNumber(letter, text, value, ShownNumber(value), ScanDouble, AfterDouble);
}

// Reads into a copy, so a refused value leaves the field alone. For example, -L7 maps through
// `LayerMode` to 2 with a note.
void SwitchMode(char letter, const char* text, long& field, long (*map)(long)) {
  long mode = field;
  if (!SwitchLong(letter, text, mode)) return;
  field = map(mode);
  if (field != mode) NoteMapped(SwitchArgument(letter, text), mode, field);
}

// A bare switch such as "-X" reads as 0 and turns the flag off.
bool SwitchFlagNumber(char letter, const char* text, long& number, const std::string& kept) {
  if (text == nullptr || *text == '\0') {
    number = 0;
    return true;
  }
  return SwitchLong(letter, text, number, kept);
}

void SwitchFlag(char letter, const char* text, bool& field) {
  long number = 0;
  if (SwitchFlagNumber(letter, text, number, field ? "1" : "0"))
    field = FlagValue(SwitchArgument(letter, text), number);
}

void NoteMapped(const std::string& source, long read, long used) {
  Note(source + ": " + ShownNumber(read) + " is not a value it takes; " + ShownNumber(used) + " is used");
}

// Clamps to the 32-bit range whatever the width of long: 5000000000 becomes 2147483647 and
// -5000000000 becomes -2147483648.
long SaturateLong(long long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<long>(value);
}

// Reads a leading decimal integer: "  -42 rest" gives -42. Null or text with no digits returns
// false and leaves value as it was.
bool ScanLong(const char* text, long& value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (end == text) return false;
  value = SaturateLong(number);  // strtoll itself saturates at its own range
  return true;
}

// "1e999" overflows (`ERANGE`), and "nan" or "inf" parse but are not finite; each returns false
// and keeps value.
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

// Text with no number gives 0; any other number is returned as is, so "3" gives 3 rather than 1.
long ScanFlag(const char* text) {
  long value = 0;
  ScanLong(text, value);
  return value;
}

// `kOptionTextSize` - 1 leaves room for the terminator. If the cut would fall inside a multi-byte
// character, the whole character is dropped rather than half of it.
void CutOptionText(OptionText& field, std::string_view text) {
  std::size_t length = text.size() < kOptionTextSize - 1 ? text.size() : kOptionTextSize - 1;
  if (length < text.size()) {
    // Step back over continuation bytes so that the cut lands before a lead byte.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  SetOptionText(field, text.substr(0, length));
}

// The joined text is cut like any other, so a full field can lose its end rather than the suffix.
void AppendOptionText(OptionText& field, std::string_view suffix) {
  std::string text = field;
  text += suffix;
  CutOptionText(field, text);
}

// Nothing happens when the log is empty or names a different file. `IsSameFile` lets two spellings
// of one path count as one; then "x.xml" becomes "x.xml_log".
void KeepXmlLogApart(OptionText& xml_log, const std::string& data_path, const char* data_file) {
  if (xml_log[0] == '\0' || !win32::IsSameFile(xml_log, data_path.c_str())) return;
  const std::string given = xml_log;
  AppendOptionText(xml_log, "_log");
  Note("The XML log " + given + " would take the place of " + data_file + " " + data_path + ": it is written to " +
       xml_log);
}

// Stops at the shorter text's end; the texts are equal only if both end together, so "ab" and
// "abc" differ.
bool IsEqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// An empty suffix always matches.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

namespace {
// The keys each section was asked for, in lower case: those the program knows.
std::map<std::string, std::set<std::string>>& AskedKeys() {
  // Built on first use and kept for the whole run, so keys asked in one scan stay known in any
  // later one.
  static std::map<std::string, std::set<std::string>> keys;
  return keys;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Both names are lowercased, matching the case-insensitive key lookup of the file reader.
void Asked(const char* section, const char* key) { AskedKeys()[Lower(section)].insert(Lower(key)); }
}  // namespace

// An empty kept value gives "nothing is set" instead of " is used".
std::string TextUsed(const std::string& text) { return text.empty() ? "nothing is set" : text + " is used"; }

// True when the text has anything but blanks; otherwise notes it and returns false so the caller
// keeps its value.
bool SwitchText(char letter, const std::string& text, const std::string& kept) {
  if (!OnlyBlanks(text.c_str())) return true;
  Note(std::string("-") + letter + NoValue(text) + "; " + TextUsed(kept));
  return false;
}

// The key is recorded as asked before the read, so even a key absent from this file is never
// reported as unknown.
bool ConfigSection::Text(const char* key, std::string& value) const {
  Asked(section_, key);
  return dv_RecordConfigOption(path_.c_str(), section_, key, &value) == dv_OK;
}

// The raw line decides about comments: with User=A#1 the reader gives "A", and the note suggests
// writing User="A#1". Blank text is refused, and the kept value named in the note stays.
bool ConfigSection::FreeText(const char* key, std::string& value, const std::string& kept, bool name_cut) const {
  std::string text;
  if (!Text(key, text)) return false;
  const std::string written = Written(key);
  const bool cut = CutAtComment(written);
  const std::string keep_it = cut ? " (a '#' or ';' there starts a comment: write " + std::string(key) + "=\"" +
                                        written + "\" to keep the whole text)"
                                  : std::string();
  if (OnlyBlanks(text.c_str())) {
    Note(std::string(key) + " in the configuration file " + path_ + NoValue(text) + keep_it + "; " + TextUsed(kept));
    return false;
  }
  // With `name_cut` false, the cut value is still taken, but without a note.
  if (cut && name_cut)
    Note(std::string(key) + "=" + written + " in the configuration file " + path_ + ": only " + text + " is read" +
         keep_it);
  value = text;
  return true;
}

// Returns false only when the section lists no entries; true when it cannot be listed or when it
// was checked.
bool NoteUnknownKeys(const std::string& path, const char* section) {
  std::vector<dv_ConfigEntry> entries;
  if (dv_ConfigSectionEntries(path.c_str(), section, &entries) != dv_OK) return true;
  if (entries.empty()) return false;
  const std::set<std::string>& known = AskedKeys()[Lower(section)];
  const std::string in_file = " in the configuration file " + path;
  // The file's reader keeps the last value of a key given twice.
  std::map<std::string, std::size_t> last;
  // Keeps the last index of each lowercased key, so every earlier copy is noted as dropped and
  // only the last is checked further.
  for (std::size_t i = 0; i < entries.size(); ++i) last[Lower(entries[i].key)] = i;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const dv_ConfigEntry& entry = entries[i];
    if (known.count(Lower(entry.key)) == 0) {
      Note(entry.key + in_file + " is no key of the section [" + section + "]; it is ignored");
      continue;
    }
    const dv_ConfigEntry& later = entries[last[Lower(entry.key)]];
    if (&later != &entry) {
      Note(entry.key + "=" + entry.written + in_file + " is given again further on (" + later.key + "=" +
           later.written + "): the later value is read, this one is dropped");
      continue;
    }
    const std::string& written = entry.written;
    // A value opening with a quote that never closes is read to the line's end; the note shows
    // what was read.
    if (!written.empty() && (written[0] == '"' || written[0] == '\'') &&
        written.find(written[0], 1) == std::string::npos) {
      std::string value;
      dv_RecordConfigOption(path.c_str(), section, entry.key.c_str(), &value);
      Note(entry.key + "=" + written + in_file + ": its quote is not closed; " + value +
           " is read, as far as the line's end");
    }
  }
  return true;
}

// Notes nothing when the dropped spelling is absent; reading it through `Text` also marks it as
// asked, so it is not reported again as unknown.
void ConfigSection::NoteOtherSpellingDropped(const char* dropped, const char* used) const {
  std::string text;
  if (!Text(dropped, text)) return;
  Note(std::string(dropped) + "=" + text + " in the configuration file " + path_ + " is not read: " + used +
       ", which names the same setting, is given beside it and decides");
}

bool ConfigSection::Long(const char* key, long& value) const { return Long(key, value, ShownNumber(value)); }

// An absent key and a value that is no number both return false; `NoteUnread` stays silent for the
// first.
bool ConfigSection::Long(const char* key, long& value, const std::string& kept) const {
  Asked(section_, key);
  long number = 0;
  if (dv_RecordConfigOptionLong(path_.c_str(), section_, key, &number) != dv_OK) {
    NoteUnread(key, kept);
    return false;
  }
  value = SaturateLong(number);
  return true;
}

// The kept value is captured before the read, so the note names the value held on entry.
bool ConfigSection::Double(const char* key, double& value) const {
  Asked(section_, key);
  const std::string kept = ShownNumber(value);
  if (dv_RecordConfigOptionDouble(path_.c_str(), section_, key, &value) == dv_OK) return true;
  NoteUnread(key, kept);
  return false;
}

std::string ConfigSection::Source(const char* key, long value) const {
  return std::string(key) + "=" + ShownNumber(value) + " in the configuration file " + path_;
}

// Compares without regard to case, and a later entry replaces an earlier one, matching the
// reader's last-value rule. Returns "" when the key is absent or the section cannot be listed.
std::string ConfigSection::Written(const char* key) const {
  std::string written;
  std::vector<dv_ConfigEntry> entries;
  if (dv_ConfigSectionEntries(path_.c_str(), section_, &entries) == dv_OK)
    for (const dv_ConfigEntry& entry : entries)
      if (IsEqualNoCase(entry.key.c_str(), key)) written = entry.written;
  return written;
}

// Quoted values are read whole, so only an unquoted one containing '#' or ';' counts as cut.
bool ConfigSection::CutAtComment(const std::string& written) {
  return !written.empty() && written[0] != '"' && written[0] != '\'' &&
         written.find_first_of("#;") != std::string::npos;
}

void ConfigSection::NoteUnread(const char* key, const std::string& kept) const {
  std::string text;
  if (!Text(key, text)) return;
  // The empty case splits on the raw line: "Key=" gets a plain no-value note, "Key=#59" gets
  // advice to write the number alone.
  if (text.empty() && !CutAtComment(Written(key)))
    Note(std::string(key) + " in the configuration file " + path_ + NoValue(Written(key)) + "; " + kept + " is used");
  // The file's reader takes what follows a '#' or ';' as a comment: "Key=#59" arrives empty.
  else if (text.empty())
    Note(std::string(key) + " in the configuration file " + path_ +
         " has no value (a '#' or ';' there starts a comment: write the number alone); " + kept + " is used");
  else
    Note(std::string(key) + "=" + text + " in the configuration file " + path_ + ": not a number; " + kept +
         " is used");
}

// Any non-zero number reads as true; a number other than 0 or 1 is also noted.
bool ConfigSection::Flag(const char* key, bool& value) const {
  long number = 0;
  if (!Long(key, number, value ? "1" : "0")) return false;
  value = FlagValue(Source(key, number), number);
  return true;
}

namespace environment {

// An unset variable shows as "NAME=", with nothing after the sign.
std::string Source(const char* name) {
  const char* text = std::getenv(name);
  return std::string(name) + "=" + (text != nullptr ? text : "");
}

bool Text(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

// An unset variable returns false without a note; a blank one is noted and keeps the old text.
bool FreeText(const char* name, std::string& value, const std::string& kept) {
  std::string text;
  if (!Text(name, text)) return false;
  if (OnlyBlanks(text.c_str())) {
    Note(std::string(name) + NoValue(text) + "; " + TextUsed(kept));
    return false;
  }
  value = std::move(text);
  return true;
}

bool Long(const char* name, long& value) { return Long(name, value, ShownNumber(value)); }

// An unset variable returns false silently; a set one goes through the same checks as a switch
// number.
bool Long(const char* name, long& value, const std::string& kept) {
  const char* text = std::getenv(name);
  return text != nullptr && EnvironmentNumber(name, text, value, kept, ScanLong, AfterLong);
}

bool Double(const char* name, double& value) {
  const char* text = std::getenv(name);
  return text != nullptr && EnvironmentNumber(name, text, value, ShownNumber(value), ScanDouble, AfterDouble);
}

// The same mapping as a configuration flag: 5 reads as true, with a note that 1 is used.
bool Flag(const char* name, bool& value) {
  long number = 0;
  if (!Long(name, number, value ? "1" : "0")) return false;
  value = FlagValue(Source(name), number);
  return true;
}

}  // namespace environment
}  // namespace option_sources
