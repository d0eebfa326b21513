#pragma once
// The character set behind CP_ACP, as the conversions and the path rule see it.

#include <string>

namespace win32::detail {

struct LocalCharset {
  bool is_utf8 = true;
  std::string iconv_name;  // set when !is_utf8
};

// Read from LC_CTYPE on every call: the locale may change during a run.
LocalCharset CurrentLocalCharset();

}  // namespace win32::detail
