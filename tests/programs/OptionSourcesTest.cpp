/*
 * Checks the helpers the option readers share: number reads that report whether a number was found
 * and leave the target as it was when not, integers clamped to the 32-bit range, doubles that must
 * be finite, fixed-size texts cut only between whole characters, and comparisons that ignore case
 * and refuse null.
 */
#include "OptionSources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GavToStepCommandLine.h"

namespace {

using namespace option_sources;

TEST(OptionSources, NumbersReadLikeTheCLibraryButStayInRange) {
  struct Case {
    const char* text;
    bool found;
    long value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"  -7x", true, -7},
      {"+3", true, 3},
      {"", false, 99},
      {"abc", false, 99},
      {"-", false, 99},
      {"4294967296", true, INT32_MAX},
      {"-99999999999999999999999", true, INT32_MIN},
  };
  for (const Case& c : cases) {
    long value = 99;
    EXPECT_EQ(ScanLong(c.text, value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  long untouched = 5;
  EXPECT_FALSE(ScanLong(nullptr, untouched));
  EXPECT_EQ(ScanFlag("x"), 0);
}

TEST(OptionSources, DoublesMustBeFinite) {
  struct Case {
    const char* text;
    bool found;
    double value;
  };
  const Case cases[] = {{"0.5", true, 0.5},  {"-1e-3mm", true, -1e-3}, {"inf", false, 9.0},
                        {"nan", false, 9.0}, {"1e999", false, 9.0},    {"x", false, 9.0}};
  for (const Case& c : cases) {
    double value = 9.0;
    EXPECT_EQ(ScanDouble(c.text, value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(OptionSources, CutTextsKeepWholeCharacters) {
  OptionText field = {};
  CutOptionText(field, std::string(258, 'a') + "\xE6\x97\xA5");  // 日 would end at byte 261
  EXPECT_EQ(std::string(field), std::string(258, 'a'));
  CutOptionText(field, std::string(257, 'a') + "\xE6\x97\xA5");
  EXPECT_EQ(std::string(field), std::string(257, 'a') + "\xE6\x97\xA5");
  // Together with the previous case, this shows the field holds 260 bytes of text. Since the field
  // is full, appending leaves it unchanged rather than storing part of _log.
  AppendOptionText(field, "_log");
  EXPECT_EQ(std::string(field), std::string(257, 'a') + "\xE6\x97\xA5");
}

TEST(OptionSources, ComparisonsIgnoringCase) {
  EXPECT_TRUE(option_sources::IsEqualNoCase("Ed2", "eD2"));
  EXPECT_FALSE(option_sources::IsEqualNoCase("ed2", "ed"));
  // Two null pointers compare unequal, and so does null against any text.
  EXPECT_FALSE(option_sources::IsEqualNoCase(nullptr, nullptr));
  EXPECT_FALSE(::IsEqualNoCase("tc", nullptr));
  EXPECT_TRUE(EndsWithNoCase("dir/A.XML", ".xml"));
  // A text no longer than the suffix never ends with it; here xml lacks the dot.
  EXPECT_FALSE(EndsWithNoCase("xml", ".xml"));
}

}  // namespace
