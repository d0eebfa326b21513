#pragma once
// Wide text. wchar_t holds one code point here (32 bits on Linux); archives
// store text as UTF-16 (BinaryArchive.h).

#include <cstddef>
#include <string>

class ON_wString {
 public:
  ON_wString() = default;
  ON_wString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}  // NOLINT: implicit as the platform's
  ON_wString(const std::wstring& text) : text_(text) {}                     // NOLINT
  // From UTF-8; bytes that are not UTF-8 become U+FFFD.
  static ON_wString FromUtf8(const char* utf8);

  int Length() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const wchar_t* Array() const { return text_.c_str(); }
  operator const wchar_t*() const { return text_.c_str(); }  // NOLINT: the platform converts implicitly
  const std::wstring& Text() const { return text_; }
  std::string ToUtf8() const;

  // printf-style formatting into this string (vswprintf rules: "%ls" for a
  // wide string, "%s" for a narrow one). False, and the string empty, when
  // the format fails.
  bool Format(const wchar_t* format, ...);

  ON_wString& operator+=(const ON_wString& s) {
    text_ += s.text_;
    return *this;
  }
  ON_wString operator+(const ON_wString& s) const { return ON_wString(text_ + s.text_); }
  wchar_t operator[](int i) const { return text_[static_cast<std::size_t>(i)]; }
  friend bool operator==(const ON_wString& a, const ON_wString& b) { return a.text_ == b.text_; }
  friend bool operator==(const ON_wString& a, const wchar_t* b) { return a.text_ == (b != nullptr ? b : L""); }

  // Splits a path into drive ("X:"), directory (up to and including the last
  // "\" or "/"), file name without extension, and extension (from the last
  // "." of the file name on, the dot included). A file name that starts with
  // its only dot (".hidden") has no extension. Any output may be null; absent
  // parts are empty.
  static void SplitPath(const wchar_t* path, ON_wString* drive, ON_wString* directory, ON_wString* file_name,
                        ON_wString* extension);

 private:
  std::wstring text_;
};
