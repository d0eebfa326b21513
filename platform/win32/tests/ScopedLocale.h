/*
 * ScopedCharacterType saves the current LC_CTYPE, tries the given locale and restores the saved
 * one on destruction. active() reports whether the switch worked, and SKIP_WITHOUT_LOCALE skips
 * the test when it did not.
 */
#pragma once
// Switches the C library's LC_CTYPE for one test and puts it back.

#include <clocale>
#include <string>

class ScopedCharacterType {
 public:
  // The name is copied into a string, because the next setlocale call may overwrite the buffer it
  // returned.
  explicit ScopedCharacterType(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    active_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCharacterType() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  ScopedCharacterType(const ScopedCharacterType&) = delete;
  ScopedCharacterType& operator=(const ScopedCharacterType&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

#define SKIP_WITHOUT_LOCALE(scoped, name) \
  if (!(scoped).active()) GTEST_SKIP() << "locale " << (name) << " is not installed (scripts/install-deps makes it)"
