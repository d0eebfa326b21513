/*
 * Checks how the shim turns the POSIX locale variables into a Windows language id, its table of
 * Windows primary-language names, and its setlocale wrapper that maps Windows names to installed
 * locales. The fixture clears LC_ALL, LC_CTYPE and LANG before each test and puts back the saved
 * values afterwards, so tests that set them leave the runner's environment as it was. The
 * setlocale tests also hold a ScopedCharacterType so that the C library's LC_CTYPE is restored.
 */
#include "win32/Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "ScopedLocale.h"

namespace {

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves each variable in kVariables order, with nullopt for an unset one, then unsets it.
    // TearDown relies on saved_ having that same index order.
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      // A variable that was set before the test gets its old value back, and one that was unset is
      // unset again.
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, LanguageIdFromTheEnvironment) {
  // The cases show the order of precedence: LC_ALL, then LC_CTYPE, then LANG, with the first set,
  // non-empty variable deciding. C, POSIX, an unlisted language or no variable at all each give
  // 0x0400.
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    win32::LANGID expected;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {nullptr, nullptr, "de_DE", 0x0407},
      {nullptr, nullptr, "en_GB.UTF-8@euro", 0x0409},
      {nullptr, nullptr, "nn_NO", 0x0414},
      {nullptr, "ja_JP.SJIS", "en_US.UTF-8", 0x0411},
      {"fr_FR", "ja_JP.SJIS", "en_US.UTF-8", 0x040C},
      {"", nullptr, "ko_KR", 0x0412},  // an empty variable does not count
      {nullptr, nullptr, "C", 0x0400},
      {nullptr, nullptr, "POSIX", 0x0400},
      {nullptr, nullptr, "bg_BG", 0x0400},  // not in the table
      {nullptr, nullptr, nullptr, 0x0400},
  };
  for (const auto& c : cases) {
    // values lines up with kVariables. Every case writes or unsets all three variables, so no case
    // leaks into the next.
    const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (values[i]) {
        setenv(kVariables[i], values[i], 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    EXPECT_EQ(win32::GetUserDefaultLangID(), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Locale, TableOfWindowsNames) {
  // PRIMARYLANGID keeps the low 10 bits: 0x0411 & 0x3FF = 0x11 = 17, the id that names "japanese".
  EXPECT_EQ(win32::PRIMARYLANGID(0x0411), 17u);
  EXPECT_STREQ(win32::LocaleNameOfPrimaryLanguage(17), "japanese");
  EXPECT_STREQ(win32::LocaleNameOfPrimaryLanguage(1), "arabic");
  EXPECT_STREQ(win32::LocaleNameOfPrimaryLanguage(31), "turkish");
  EXPECT_STREQ(win32::LocaleNameOfPrimaryLanguage(20), "norwegian");
  int named = 0;
  // Scans the whole 10-bit primary range, 0 to 0x3FF, and counts the ids that have a name.
  for (unsigned primary = 0; primary < 0x400; ++primary)
    named += win32::LocaleNameOfPrimaryLanguage(primary) != nullptr;
  EXPECT_EQ(named, 23);
  for (unsigned absent : {0u, 2u, 3u, 13u, 23u, 24u, 26u, 28u, 30u, 32u}) {
    EXPECT_EQ(win32::LocaleNameOfPrimaryLanguage(absent), nullptr) << absent;
  }
}

TEST_F(LocaleEnvironment, JapaneseFollowsTheEnvironmentFirst) {
  ScopedCharacterType restore("C");
  setenv("LANG", "ja_JP.UTF-8", 1);
  const char* chosen = win32::setlocale(LC_CTYPE, "Japanese");
  if (chosen == nullptr) GTEST_SKIP() << "no Japanese locale is installed (scripts/install-deps makes them)";
  EXPECT_STREQ(chosen, "ja_JP.UTF-8");
}

TEST_F(LocaleEnvironment, JapaneseOtherwiseTakesTheTwoByteLocale) {
  ScopedCharacterType restore("C");
  setenv("LANG", "C", 1);
  const char* chosen = win32::setlocale(LC_CTYPE, "japanese");
  if (chosen == nullptr) GTEST_SKIP() << "no Japanese locale is installed (scripts/install-deps makes them)";
  ScopedCharacterType probe("ja_JP.SJIS");
  // The expected name depends on whether ja_JP.SJIS can be set on this machine. With LANG=C the
  // two-byte locale is chosen when it exists, and otherwise the UTF-8 one.
  EXPECT_STREQ(chosen, probe.active() ? "ja_JP.SJIS" : "ja_JP.UTF-8");
}

TEST(Locale, UnknownNamesLeaveTheLocale) {
  ScopedCharacterType restore("C");
  // An unknown name returns null and leaves LC_CTYPE as it was. A name the C library accepts
  // passes straight through, and a null query reports it.
  EXPECT_EQ(win32::setlocale(LC_CTYPE, "klingon"), nullptr);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  EXPECT_STREQ(win32::setlocale(LC_CTYPE, "C.UTF-8"), "C.UTF-8");
  EXPECT_STREQ(win32::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
}

}  // namespace
