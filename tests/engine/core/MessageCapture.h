#pragma once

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
