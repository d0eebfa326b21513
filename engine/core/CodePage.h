#pragma once

#include <string>
#include <string_view>

// Conversions between the local code page (the codeset of LC_CTYPE), UTF-16
// and UTF-8. Each returns false, with an empty result, when a character has no
// counterpart or the input is malformed: nothing is replaced by a default.
namespace codepage {

bool LocalToWide(std::string_view text, std::u16string& wide);
bool WideToLocal(std::u16string_view wide, std::string& text);
bool Utf8ToWide(std::string_view text, std::u16string& wide);
bool WideToUtf8(std::u16string_view wide, std::string& text);

// The local code page is UTF-8 itself (the usual case on Linux).
bool LocalIsUtf8();

}  // namespace codepage
