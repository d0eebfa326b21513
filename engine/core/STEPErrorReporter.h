#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "step_toolkit/RoseErrorReporter.h"

// The library's error reporter: one per process, made by the first Pellam
// constructor and deleted by the destructor. Its existence is what enables the
// text log and the kernel log entries of ReportError.
class STEPErrorReporter : public RoseErrorReporter {
 public:
  STEPErrorReporter() = default;
  ~STEPErrorReporter() override;
};

// The reporter of the toolkit's own context while a facade lives: the toolkit's
// messages (a damaged line of the file, an entity it cannot take) are counted
// as before and shown through the message channel, with the library's tags and
// streams and in the XML log, like every other message of the run.
class ToolkitMessageReporter : public RoseErrorReporter {
 public:
  void report(int severity, const char* text) override;
  // Asked for each message about to be shown (its text as the toolkit gives
  // it, which it may change): false leaves it out. Empty: every message is
  // shown as it is.
  using Filter = std::function<bool(std::string& text)>;
  void filter(Filter f) { filter_ = std::move(f); }
  // Messages held instead of shown (severity, line as it would be shown);
  // null shows them. Returns the earlier holder.
  using Held = std::vector<std::pair<int, std::string>>;
  Held* hold(Held* held) { return std::exchange(held_, held); }
  // A line as report shows it, with the toolkit's severity.
  static void Show(int severity, const std::string& line);

 private:
  Filter filter_;
  Held* held_ = nullptr;
};

// While it lives, the toolkit's messages are held, to be shown (Release) or
// told otherwise by the caller (Take).
class ToolkitMessageHold {
 public:
  ToolkitMessageHold();
  ~ToolkitMessageHold() { Release(); }
  ToolkitMessageHold(const ToolkitMessageHold&) = delete;
  ToolkitMessageHold& operator=(const ToolkitMessageHold&) = delete;
  // Stops holding; what was held is shown.
  void Release();
  // Stops holding; what was held is handed over, not shown.
  ToolkitMessageReporter::Held Take();

 private:
  void Stop();
  ToolkitMessageReporter* reporter_;
  ToolkitMessageReporter::Held held_;
  ToolkitMessageReporter::Held* outer_ = nullptr;
};

// While it lives, the toolkit's messages pass through a filter (when the
// toolkit reports through the library's reporter).
class ToolkitMessageFilter {
 public:
  explicit ToolkitMessageFilter(ToolkitMessageReporter::Filter filter);
  ~ToolkitMessageFilter() { Stop(); }
  ToolkitMessageFilter(const ToolkitMessageFilter&) = delete;
  ToolkitMessageFilter& operator=(const ToolkitMessageFilter&) = delete;
  void Stop();

 private:
  ToolkitMessageReporter* reporter_;
};
