#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/KernelCalls.h"
#include "core/Messages.h"

// Routes the kernel's message channel to ShowMessage and ShowMessage into a
// temporary file, for as long as it lives.
class MessageCapture {
 public:
  explicit MessageCapture(int debug_level = 0) : file_(std::tmpfile()) {
    dv_SetFuncShowMessageString(ShowMessage);
    dv_stdbfg(debug_level);
    TextLogHandle = file_;
  }
  ~MessageCapture() {
    TextLogHandle = nullptr;
    dv_stdbfg(0);
    std::fclose(file_);
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  std::FILE* file_;
};

// The console as a user sees it: warnings and errors go to standard error, the
// rest to standard output; both are captured together, in the order written.
inline int& SavedStandardError() {
  static int saved = -1;
  return saved;
}

inline void CaptureConsole() {
  std::fflush(nullptr);
  testing::internal::CaptureStdout();
  SavedStandardError() = ::dup(STDERR_FILENO);
  ::dup2(STDOUT_FILENO, STDERR_FILENO);
}

inline std::string GetCapturedConsole() {
  std::fflush(nullptr);
  ::dup2(SavedStandardError(), STDERR_FILENO);
  ::close(SavedStandardError());
  SavedStandardError() = -1;
  return testing::internal::GetCapturedStdout();
}
