#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Text fields of the option records: at most 260 bytes of UTF-8 and a zero.
inline constexpr std::size_t kOptionTextSize = 261;
using OptionText = char[kOptionTextSize];

// Stores text in a field; false, leaving the field unchanged, when it does not fit.
inline bool SetOptionText(OptionText& field, std::string_view text) {
  if (text.size() >= kOptionTextSize) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}
