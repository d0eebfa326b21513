#pragma once
// The user's language and the C library's locale under Windows names.

#include "win32/WindowsTypes.h"

namespace win32 {

// Language id of the user's locale environment (LC_ALL, else LC_CTYPE, else
// LANG): the primary language in the low 10 bits, sublanguage 1 (the
// language's default) above. "C", "POSIX", an unset environment or a language
// unknown here give 0x0400 (primary language 0, neutral).
LANGID GetUserDefaultLangID();

constexpr unsigned PRIMARYLANGID(LANGID language) { return language & 0x3FFu; }

// Windows locale name of a primary language ("japanese" for 17), or null for
// a language outside the translator's table of 23.
const char* LocaleNameOfPrimaryLanguage(unsigned primary_language);

// The C library's setlocale, also taking the 23 Windows names (in any case).
// Such a name chooses the environment's locale when it is of that language,
// else the first installed of the language's usual locales ("japanese":
// ja_JP.SJIS, then ja_JP.UTF-8). Any other name goes to setlocale unchanged.
// Returns the new locale's name, or null with the locale unchanged.
const char* setlocale(int category, const char* name);

}  // namespace win32
