/*
 * Tests the code-page layer: UTF-8/UTF-16 conversion both ways, rejection of malformed input,
 * argument and buffer rules, ConvertCodePage's 259-character limit, and how the character-type
 * locale decides what CP_ACP means. Tests that need a Japanese locale skip when the system lacks
 * it. ToWide and FromWide wrap the size-then-fill call pair and turn failures into marker strings
 * that show up in a failed comparison.
 */
#include "win32/CodePages.h"

#include <gtest/gtest.h>

#include <string>

#include "ScopedLocale.h"

namespace {

using win32::CP_ACP;
using win32::CP_UTF8;

// The first call, with no buffer, returns the needed length; the second fills exactly that much. A
// written count that differs from the first answer gives its own marker.
std::u16string ToWide(win32::UINT code_page, const std::string& text) {
  const int needed = win32::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Zero means failure here, so an empty input also reads as "<failed>".
  if (needed == 0) return u"<failed>";
  std::u16string wide(static_cast<std::size_t>(needed), u'\0');
  const int written =
      win32::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), needed);
  return written == needed ? wide : u"<size mismatch>";
}

// Same two-pass pattern as ToWide, in the other direction; the default-character arguments stay
// null.
std::string FromWide(win32::UINT code_page, const std::u16string& wide) {
  const int needed = win32::WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                nullptr, nullptr);
  if (needed == 0) return "<failed>";
  std::string text(static_cast<std::size_t>(needed), '\0');
  const int written = win32::WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                                 needed, nullptr, nullptr);
  return written == needed ? text : "<size mismatch>";
}

// Each case must convert both ways to exactly the other column, so encoder and decoder are checked
// against each other.
TEST(CodePages, Utf8AndUtf16RoundTrip) {
  const struct {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"part-01", u"part-01"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // needs a surrogate pair
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(FromWide(CP_UTF8, c.wide), c.utf8) << c.utf8;
  }
}

// Each malformed input must fail the whole conversion rather than yield replacement characters.
TEST(CodePages, InvalidTextFails) {
  const char* bad_utf8[] = {
      "\xC0\x80",          // overlong zero
      "\xE0\x80\xAF",      // overlong slash
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE3\x81",          // cut short
      "\x80",              // lone continuation byte
      "\xFF",
  };
  for (const char* text : bad_utf8) {
    EXPECT_EQ(ToWide(CP_UTF8, text), u"<failed>") << testing::PrintToString(text);
  }
  // UTF-16 input is checked as well: a surrogate without its partner fails in either position.
  EXPECT_EQ(FromWide(CP_UTF8, u"a\xD800z"), "<failed>");  // unpaired high surrogate
  EXPECT_EQ(FromWide(CP_UTF8, std::u16string(1, u'\xDC00')), "<failed>");
}

TEST(CodePages, ArgumentsAndBufferLimits) {
  char16_t wide[8];
  // -1 takes the terminating zero along.
  EXPECT_EQ(win32::MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(wide[3], u'\0');
  // Three slots cannot hold those 4, and the call fails instead of cutting the text.
  EXPECT_EQ(win32::MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  // A length of 0 and a null source both fail.
  EXPECT_EQ(win32::MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8), 0);
  EXPECT_EQ(win32::MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8), 0);
  // Code page 1252 is not one this layer converts, so the call reports failure.
  EXPECT_EQ(win32::MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 0);
  char text[8];
  // A code point between U+0800 and U+FFFF takes 3 UTF-8 bytes, plus the zero makes 4; 3 bytes of
  // room fail.
  EXPECT_EQ(win32::WideCharToMultiByte(CP_UTF8, 0, u"\u65E5", -1, text, 8, nullptr, nullptr), 4);
  EXPECT_EQ(win32::WideCharToMultiByte(CP_UTF8, 0, u"\u65E5", -1, text, 3, nullptr, nullptr), 0);
  bool used_default = true;
  // With CP_UTF8 a default character is refused: the call fails and the flag is cleared, not left
  // true.
  EXPECT_EQ(win32::WideCharToMultiByte(CP_UTF8, 0, u"a", -1, text, 8, "?", &used_default), 0);
  EXPECT_FALSE(used_default);
}

// 259 bytes pass and 260 give nullopt; the limit holds in every direction tested below.
TEST(CodePages, ConvertCodePageKeepsTo259Characters) {
  const std::string fits(259, 'a');
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, fits.c_str()), fits);
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, std::string(260, 'a').c_str()), std::nullopt);
  // 100 characters fit the wide form but not the 260 bytes of UTF-8 (3 each).
  std::string japanese;
  // 100 three-byte characters make 300 bytes, past 259, even though the wide form holds only 100.
  for (int i = 0; i < 100; ++i) japanese += "\xE6\x97\xA5";
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_UTF8, japanese.c_str()), std::nullopt);
  // A null or empty input gives an empty string, not a failure; a cut sequence gives nullopt.
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, nullptr), "");
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, ""), "");
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, "\xE3\x81"), std::nullopt);
}

// Under the plain C locale CP_ACP behaves as UTF-8: UTF-8 passes through unchanged, and the first
// two bytes of kJapanese932 are not valid text.
TEST(CodePages, PlainCLocaleCountsAsUtf8) {
  ScopedCharacterType c("C");
  ASSERT_TRUE(c.active());
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, "\xE6\x97\xA5\xE6\x9C\xAC.stp"), "\xE6\x97\xA5\xE6\x9C\xAC.stp");
  EXPECT_TRUE(win32::IsValidMultibyteText("\xE6\x97\xA5", 3));
  EXPECT_FALSE(win32::IsValidMultibyteText("\x93\xFA", 2));
}

// "日本語テキスト" in UTF-8 and in code page 932.
const char kJapaneseUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88";
const char kJapanese932[] = "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67";

// Shift_JIS-locale tests return early through SKIP_WITHOUT_LOCALE when that locale cannot be set.
TEST(CodePages, JapaneseRoundTripUnderShiftJis) {
  ScopedCharacterType sjis("ja_JP.SJIS");
  SKIP_WITHOUT_LOCALE(sjis, "ja_JP.SJIS");
  const auto local = win32::ConvertCodePage(CP_UTF8, CP_ACP, kJapaneseUtf8);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(*local, kJapanese932);
  // Converting the local form back must restore the original UTF-8 byte for byte.
  EXPECT_EQ(win32::ConvertCodePage(CP_ACP, CP_UTF8, local->c_str()), kJapaneseUtf8);
  // Code page 932, not plain Shift_JIS: 0x5C stays a backslash, 0x7E a tilde.
  EXPECT_EQ(ToWide(CP_ACP, "a\\b~"), u"a\\b~");
  // Half-width katakana (one byte each) and an NEC extension (circled one).
  EXPECT_EQ(ToWide(CP_ACP, "\xB1\xB2\x87\x40"), u"\uFF71\uFF72\u2460");
}

// Here CP_ACP is UTF-8, so both directions are the identity and the code page 932 bytes are
// rejected.
TEST(CodePages, JapaneseRoundTripUnderUtf8Locale) {
  ScopedCharacterType utf8("ja_JP.UTF-8");
  SKIP_WITHOUT_LOCALE(utf8, "ja_JP.UTF-8");
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, kJapaneseUtf8), kJapaneseUtf8);
  EXPECT_EQ(win32::ConvertCodePage(CP_ACP, CP_UTF8, kJapaneseUtf8), kJapaneseUtf8);
  EXPECT_EQ(win32::ConvertCodePage(CP_ACP, CP_UTF8, kJapanese932), std::nullopt);
}

TEST(CodePages, FailedLocalConversionsReportFailure) {
  ScopedCharacterType sjis("ja_JP.SJIS");
  SKIP_WITHOUT_LOCALE(sjis, "ja_JP.SJIS");
  // No default character: a letter code page 932 lacks fails the whole text.
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, "caf\xC3\xA9"), std::nullopt);
  EXPECT_EQ(FromWide(CP_ACP, u"caf\u00E9"), "<failed>");
  // A lead byte with nothing after it, and a lead byte with an impossible second byte.
  EXPECT_EQ(win32::ConvertCodePage(CP_ACP, CP_UTF8, "ab\x93"), std::nullopt);
  EXPECT_EQ(ToWide(CP_ACP, "\x93\x20"), u"<failed>");
  // More than 259 bytes after conversion: 130 two-byte characters.
  std::string long_text;
  // 130 characters of two bytes each in code page 932 make 260 bytes, one more than fits.
  for (int i = 0; i < 130; ++i) long_text += "\xE6\x97\xA5";
  EXPECT_EQ(win32::ConvertCodePage(CP_UTF8, CP_ACP, long_text.c_str()), std::nullopt);
}

// IsValidMultibyteText decides by the current locale; a lead byte cut off at the end, or followed
// by an impossible byte, makes the line invalid, and an empty line is valid.
TEST(CodePages, MultibyteValidityFollowsTheLocale) {
  ScopedCharacterType sjis("ja_JP.SJIS");
  SKIP_WITHOUT_LOCALE(sjis, "ja_JP.SJIS");
  const struct {
    std::string line;
    bool valid;
  } cases[] = {
      {"#12=PRODUCT('part','part','',(#3));", true},
      {std::string("#1=PRODUCT('") + kJapanese932 + "');", true},
      {"\xB1\xB2", true},
      {"#1=PRODUCT('\x93", false},  // cut after a lead byte
      {"\x93\x20", false},
      {"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::IsValidMultibyteText(c.line.data(), c.line.size()), c.valid) << c.line;
  }
  // Long lines decode in pieces; a fault at the very end still counts.
  std::string long_line;
  // 600 copies of a 7-character string must decode to 4200 wide characters, so nothing is lost or
  // doubled where the decoding pieces meet.
  for (int i = 0; i < 600; ++i) long_line += kJapanese932;
  EXPECT_TRUE(win32::IsValidMultibyteText(long_line.data(), long_line.size()));
  EXPECT_EQ(ToWide(CP_ACP, long_line).size(), 600u * 7u);
  // One trailing lead byte after that long run must still be caught.
  long_line += '\x93';
  EXPECT_FALSE(win32::IsValidMultibyteText(long_line.data(), long_line.size()));
}

// Checks bytes on each side of the class boundaries, including 0x5C and 0x7E, which stay single.
TEST(CodePages, DoubleByteClasses) {
  using win32::DoubleByteClass;
  const struct {
    unsigned char byte;
    DoubleByteClass kind;
  } cases[] = {
      {0x00, DoubleByteClass::Single},         {0x5C, DoubleByteClass::Single},
      {0x7E, DoubleByteClass::Single},         {0x7F, DoubleByteClass::LeadByte},
      {0x80, DoubleByteClass::LeadByte},       {0xA0, DoubleByteClass::LeadByte},
      {0xA1, DoubleByteClass::SingleKatakana}, {0xDF, DoubleByteClass::SingleKatakana},
      {0xE0, DoubleByteClass::LeadByte},       {0xFF, DoubleByteClass::LeadByte},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::ClassifyDoubleByte(c.byte), c.kind) << int(c.byte);
}

}  // namespace
