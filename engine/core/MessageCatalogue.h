#pragma once

#include <optional>
#include <set>
#include <string>

// MessageEntry, the record a catalogue message travels in to the toolkit.
#include "step_toolkit/RoseErrorReporter.h"

// Longest formatted catalogue text, terminating zero excluded.
inline constexpr std::size_t kMessageTextCapacity = 1023;

// Fills severity (1 plain, 2 warning, 3 error) and text (the entry's format
// field) for a catalogue code; leaves the entry untouched for
// an unknown code. The text lives in a per-thread buffer valid until the next call.
void GetMessageText(int code, MessageEntry* entry, const char* argument);

// Reports one catalogue message to the toolkit and to the kernel's message channel.
void ReportMessage(const char* context, int code, const char* argument);

// While true, ReportMessage does nothing (set around noisy probing computations).
// Process-wide because the messages leave through the kernel's channel, which
// carries no run; set it through ReportMuting only, so it never outlives the call.
extern bool ReportMuted;

// Sets ReportMuted for its lifetime and puts back the value before it on every
// way out, an exception's included.
class ReportMuting {
 public:
  explicit ReportMuting(bool muted) : saved_(ReportMuted) { ReportMuted = muted; }
  ~ReportMuting() { ReportMuted = saved_; }
  ReportMuting(const ReportMuting&) = delete;
  ReportMuting& operator=(const ReportMuting&) = delete;

 private:
  bool saved_;
};

// The catalogue warnings shown in this run, kept while a facade lives (it
// starts and ends the record): an identical one is not shown again.
// Process-wide like the message channel.
extern std::optional<std::set<std::string>> ShownCatalogueWarnings;

// Category names already asked about; each is tested against the environment
// once. Process-wide like the environment it is read from.
extern std::set<std::string> SeenErrorCategories;

// True exactly once for a category named by KOR_TEST_XML_ERROR1..3: turns the
// first success of that kind of step into a failure, to exercise failure paths.
bool IsForcedErrorCategory(const std::string& category);
