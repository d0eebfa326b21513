#pragma once

#include <cstdio>

#include "core/KernelCalls.h"

// The number a message without one of its own carries: the catalogue's free-text code.
inline constexpr int kFreeTextMessage = 1;

// The kernel's message function: "%s: %s\n" with a seven-character tag, dropped
// when the level is above the kernel's debug level. A warning or error line it
// shows is also entered into the XML log, with the number of the innermost
// MessageNumbering alive, else kFreeTextMessage.
void ShowMessage(int type, int level, const char* text);

// Gives the warning and error lines shown while it lives their number in the XML log.
class MessageNumbering {
 public:
  explicit MessageNumbering(int number);
  ~MessageNumbering();
  MessageNumbering(const MessageNumbering&) = delete;
  MessageNumbering& operator=(const MessageNumbering&) = delete;

 private:
  int saved_;
};

// Progress of a stage ("STATUS : Read  40% of STEP file"), on standard output.
// On a terminal each call rewrites the line in place and the next message, or
// EndProgressLine, ends it; elsewhere (a pipe, a file) each call is a whole line.
void ShowProgress(const char* text);

// Ends a progress line left open on the terminal.
void EndProgressLine();

// An error line, and its message and error entries in the XML log when the kernel log is enabled.
void ReportError(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text);

// The kernel's warning callback: flag 0 warnings become errors of category 0.
int OnKernelWarning(int flag, const char* text);

// The value of an environment variable; never null.
const char* GetEnvText(const char* name);

// Process-wide because the kernel's message callbacks carry no run: the facade
// sets both for the log it opens and takes them back when it closes it.
// The text log the message functions write to; null means standard output.
extern std::FILE* TextLogHandle;
// ReportError also enters errors into the kernel's XML log.
extern bool KernelLogEnabled;
