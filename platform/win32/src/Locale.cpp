/*
 * Maps Windows-style language names and IDs onto POSIX locales. The table links a numeric primary
 * language, a Windows language name, an ISO code and a fallback locale. GetUserDefaultLangID reads
 * the environment as setlocale(…, "") would and looks up its ISO code. The setlocale wrapper turns
 * a Windows name into a POSIX locale, preferring the environment's own locale when it is of the
 * same language, and passes names missing from the table to the C library unchanged.
 */
#include "win32/Locale.h"

#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace win32 {
namespace {

// One row of the table. Lookups scan it in order by primary number, ISO code or case-insensitive
// Windows name, and the first match wins.
struct Language {
  unsigned primary;
  const char* windows_name;
  const char* iso_code;      // ISO 639-1, as locale names begin
  const char* usual_locale;  // tried when the environment is of another language
};

// The translator's table of languages it sets a character type for.
constexpr Language kLanguages[] = {
    {1, "arabic", "ar", "ar_SA.UTF-8"},      {4, "chinese", "zh", "zh_CN.UTF-8"},
    {5, "czech", "cs", "cs_CZ.UTF-8"},       {6, "danish", "da", "da_DK.UTF-8"},
    {7, "german", "de", "de_DE.UTF-8"},      {8, "greek", "el", "el_GR.UTF-8"},
    {9, "english", "en", "en_US.UTF-8"},     {10, "spanish", "es", "es_ES.UTF-8"},
    {11, "finnish", "fi", "fi_FI.UTF-8"},    {12, "french", "fr", "fr_FR.UTF-8"},
    {14, "hungarian", "hu", "hu_HU.UTF-8"},  {15, "icelandic", "is", "is_IS.UTF-8"},
    {16, "italian", "it", "it_IT.UTF-8"},    {17, "japanese", "ja", "ja_JP.SJIS"},
    {18, "korean", "ko", "ko_KR.UTF-8"},     {19, "dutch", "nl", "nl_NL.UTF-8"},
    {20, "norwegian", "nb", "nb_NO.UTF-8"},  {21, "polish", "pl", "pl_PL.UTF-8"},
    {22, "portuguese", "pt", "pt_BR.UTF-8"}, {25, "russian", "ru", "ru_RU.UTF-8"},
    {27, "slovak", "sk", "sk_SK.UTF-8"},     {29, "swedish", "sv", "sv_SE.UTF-8"},
    {31, "turkish", "tr", "tr_TR.UTF-8"},
};

// Returned when the environment's language has no row in the table.
constexpr LANGID kNeutral = 0x0400;
constexpr LANGID kDefaultSublanguage = 1;

// The locale the environment asks for, as setlocale(…, "") would take it.
std::string EnvironmentLocale(const char* category_variable) {
  // Same precedence as the C library: LC_ALL beats the category variable, which beats LANG, and an
  // empty value counts as unset. A null category variable, from an unknown category, is skipped.
  for (const char* variable : {"LC_ALL", category_variable, "LANG"}) {
    if (variable == nullptr) continue;
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "ja_JP.UTF-8" -> "ja"; "nn"/"no" count as Norwegian.
std::string_view LanguageOf(std::string_view locale) {
  // With no separator, find_first_of gives npos and substr keeps the whole string, so "C" stays
  // "C", which no row matches.
  const std::size_t end = locale.find_first_of("_.@");
  std::string_view language = locale.substr(0, end);
  if (language == "nn" || language == "no") return "nb";
  return language;
}

const Language* FindByIso(std::string_view iso) {
  for (const Language& language : kLanguages) {
    if (iso == language.iso_code) return &language;
  }
  return nullptr;
}

const Language* FindByWindowsName(const char* name) {
  for (const Language& language : kLanguages) {
    if (strcasecmp(name, language.windows_name) == 0) return &language;
  }
  return nullptr;
}

const char* CategoryVariable(int category) {
  switch (category) {
    case LC_CTYPE: return "LC_CTYPE";
    case LC_COLLATE: return "LC_COLLATE";
    case LC_NUMERIC: return "LC_NUMERIC";
    case LC_TIME: return "LC_TIME";
    case LC_MONETARY: return "LC_MONETARY";
    case LC_MESSAGES: return "LC_MESSAGES";
    default: return nullptr;
  }
}

}  // namespace

LANGID GetUserDefaultLangID() {
  const std::string locale = EnvironmentLocale("LC_CTYPE");
  const Language* language = FindByIso(LanguageOf(locale));
  if (language == nullptr) return kNeutral;
  // The sublanguage goes above bit 10 and the primary number below it: for "de_DE.UTF-8", German
  // has primary 7, so the result is (1 << 10) | 7 = 1031.
  return static_cast<LANGID>((kDefaultSublanguage << 10) | language->primary);
}

const char* LocaleNameOfPrimaryLanguage(unsigned primary_language) {
  for (const Language& language : kLanguages) {
    if (language.primary == primary_language) return language.windows_name;
  }
  return nullptr;
}

// A null name only queries the current locale, as the standard call does.
const char* setlocale(int category, const char* name) {
  if (name == nullptr) return std::setlocale(category, nullptr);
  const Language* language = FindByWindowsName(name);
  if (language == nullptr) return std::setlocale(category, name);
  const std::string environment = EnvironmentLocale(CategoryVariable(category));
  // E.g. setlocale(LC_CTYPE, "German") with LANG=de_AT.UTF-8 tries de_AT.UTF-8 first and falls
  // back to de_DE.UTF-8 if that cannot be set.
  if (!environment.empty() && LanguageOf(environment) == language->iso_code) {
    if (const char* result = std::setlocale(category, environment.c_str())) return result;
  }
  if (const char* result = std::setlocale(category, language->usual_locale)) return result;
  // Japanese text also comes as UTF-8 where the two-byte locale is not installed.
  if (language->primary == 17) return std::setlocale(category, "ja_JP.UTF-8");
  // Null, as std::setlocale returns, when no candidate locale could be set.
  return nullptr;
}

}  // namespace win32
