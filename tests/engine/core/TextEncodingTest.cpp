#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/ConversionFlags.h"
#include "core/TextEncoding.h"

namespace {

// Switches LC_CTYPE (the local code page) for one test.
class LocalCodePage {
 public:
  explicit LocalCodePage(const char* locale) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~LocalCodePage() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool available() const { return available_; }

 private:
  std::string previous_;
  bool available_ = false;
};

#define REQUIRE_LOCALE(guard) \
  if (!(guard).available()) GTEST_SKIP() << "locale not installed (scripts/install-deps adds it)"

// 日本語 in the three forms.
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";
// The toolkit's widening of each byte 0x80-0xFF of the Shift_JIS form to Latin-1 UTF-8.
const std::string kNihongoWidened = "\xC2\x93\xC3\xBA\xC2\x96\x7B\xC2\x8C\xC3\xAA";

TEST(TextEncoding, ShiftJisRoundTripsThroughUtf8) {
  LocalCodePage sjis("ja_JP.SJIS");
  REQUIRE_LOCALE(sjis);
  EXPECT_EQ(STEPUtil::LocalToUtf8(kNihongoSjis.c_str()), kNihongoUtf8);
  EXPECT_EQ(STEPUtil::Utf8ToLocal(kNihongoUtf8.c_str()), kNihongoSjis);
  EXPECT_EQ(STEPUtil::LocalToUtf8(nullptr), "");
}

TEST(TextEncoding, LongPathsComeThroughWholeAndUnconvertibleOnesGiveNothing) {
  LocalCodePage sjis("ja_JP.SJIS");
  REQUIRE_LOCALE(sjis);
  std::string local_path = "C:\\data\\";
  std::string utf8_path = "C:\\data\\";
  for (int i = 0; i < 60; ++i) {
    local_path += kNihongoSjis;
    utf8_path += kNihongoUtf8;
  }
  local_path += ".stp";
  utf8_path += ".stp";
  ASSERT_GT(utf8_path.size(), 260u);
  EXPECT_EQ(STEPUtil::LocalToUtf8(local_path.c_str()), utf8_path);
  EXPECT_EQ(STEPUtil::Utf8ToLocal(utf8_path.c_str()), local_path);
  // A lead byte without its second byte, and UTF-8 that is broken.
  EXPECT_EQ(STEPUtil::LocalToUtf8("abc\x93"), "");
  EXPECT_EQ(STEPUtil::Utf8ToLocal("abc\xE6\x97"), "");
}

TEST(TextEncoding, LocalTextBecomesStepTextWithX2Groups) {
  LocalCodePage sjis("ja_JP.SJIS");
  REQUIRE_LOCALE(sjis);
  struct Case {
    std::string local;
    std::string step;
  };
  const Case cases[] = {
      {"AB" + kNihongoSjis.substr(0, 4) + "C", "AB\\X2\\65E5672C\\X0\\C"},
      {"plain 'text' \\ kept", "plain 'text' \\ kept"},
      {"\x83\xBF", "\\X2\\03B1\\X0\\"},  // Greek alpha: four digits, leading zero
      {"\xB1"
       "x",
       "\\X2\\FF71\\X0\\x"},  // one-byte katakana
      {kNihongoSjis.substr(0, 2) + "-" + kNihongoSjis.substr(2, 2), "\\X2\\65E5\\X0\\-\\X2\\672C\\X0\\"},
      {"A" + kNihongoSjis.substr(0, 2) + "\x93", "A\\X2\\65E5\\X0\\"},  // trailing lead byte dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(STEPUtil::LocalToStepText(c.local), c.step) << c.step;
  EXPECT_EQ(STEPUtil::EncodeX2(""), "");
  EXPECT_EQ(STEPUtil::EncodeX2(nullptr), "");
  EXPECT_EQ(STEPUtil::EncodeX2(kNihongoSjis.c_str()), "\\X2\\65E5672C8A9E\\X0\\");
}

TEST(TextEncoding, Utf8LocalTextBecomesStepText) {
  LocalCodePage utf8("C.UTF-8");
  REQUIRE_LOCALE(utf8);
  EXPECT_EQ(STEPUtil::LocalToStepText("AB" + kNihongoUtf8 + "C"), "AB\\X2\\65E5672C8A9E\\X0\\C");
  EXPECT_EQ(STEPUtil::LocalToStepText("caf\xC3\xA9"), "caf\\X2\\00E9\\X0\\");
  EXPECT_EQ(STEPUtil::LocalToStepText("A\xE6\x97\xA5\xE6\x9C"), "A\\X2\\65E5\\X0\\");
  EXPECT_EQ(STEPUtil::LocalToStepText("\xE6\x97\xA5\x9C\xE6\x9C\xAC"), "\\X2\\65E5672C\\X0\\");
}

class StepText : public ::testing::Test {
 protected:
  // The one-byte flag is process-wide; the facade's constructor sets it.
  static void SetOneByteFlag(bool on) { CurrentConversionFlags.read_1byte_encoded_char = on; }
  void TearDown() override { SetOneByteFlag(false); }
};

TEST_F(StepText, WidenedLocalTextBecomesUtf8) {
  LocalCodePage sjis("ja_JP.SJIS");
  REQUIRE_LOCALE(sjis);
  SetOneByteFlag(false);
  EXPECT_EQ(STEPUtil::StepTextToUtf8(kNihongoWidened.c_str()), kNihongoUtf8);
  EXPECT_EQ(STEPUtil::StepTextToUtf8("plain ASCII"), "plain ASCII");
  EXPECT_EQ(STEPUtil::StepTextToUtf8(kNihongoUtf8.c_str()), kNihongoUtf8);  // already UTF-8
  EXPECT_EQ(STEPUtil::StepTextToUtf8("a\xE8z"), "a\xE8z");
  EXPECT_EQ(STEPUtil::StepTextToUtf8(nullptr), "");
  // A pair cut off at the end is dropped.
  EXPECT_EQ(STEPUtil::StepTextToUtf8("\xC2\x93\xC3\xBA\xC2"), kNihongoUtf8.substr(0, 3));
}

TEST_F(StepText, OneByteFlagKeepsTheToolkitsText) {
  SetOneByteFlag(true);
  EXPECT_EQ(STEPUtil::StepTextToUtf8(kNihongoWidened.c_str()), kNihongoWidened);
}

TEST_F(StepText, Utf8LocaleUndoesTheWideningOfRawUtf8Bytes) {
  LocalCodePage utf8("C.UTF-8");
  REQUIRE_LOCALE(utf8);
  SetOneByteFlag(false);
  // 日 as three raw bytes in the file, each widened by the toolkit.
  EXPECT_EQ(STEPUtil::StepTextToUtf8("\xC3\xA6\xC2\x97\xC2\xA5"), kNihongoUtf8.substr(0, 3));
}

}  // namespace
