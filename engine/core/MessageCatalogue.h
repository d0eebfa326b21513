#pragma once

#include <set>
#include <string>

// The record a catalogue message travels in to the toolkit's error facility.
struct MessageEntry {
  int code = 0;
  int severity = 0;  // 1 plain, 2 warning, 3 error; 0 not set
  const char* text = nullptr;
  void* reserved1 = nullptr;
  void* reserved2 = nullptr;
};

// Longest formatted catalogue text, terminating zero excluded.
inline constexpr std::size_t kMessageTextCapacity = 1023;

// Fills severity and text for a catalogue code; leaves the entry untouched for
// an unknown code. The text lives in a per-thread buffer valid until the next call.
void GetMessageText(int code, MessageEntry* entry, const char* argument);

// Reports one catalogue message to the toolkit and to the kernel's message channel.
void ReportMessage(const char* context, int code, const char* argument);

// While true, ReportMessage does nothing (set around noisy probing computations).
extern bool ReportMuted;

// Category names already asked about; each is tested against the environment once.
extern std::set<std::string> SeenErrorCategories;

// True exactly once for a category named by KOR_TEST_XML_ERROR1..3: turns the
// first success of that kind of step into a failure, to exercise failure paths.
bool IsForcedErrorCategory(const std::string& category);
