// Every box a number is typed into follows one rule: a text that is no number
// in the box's range is refused when the typing ends, in the box's own words
// and the session's language, the value in effect stays and the box shows it.
#include <vector>

#include "NumberBox.h"
#include "SessionTestSupport.h"
#include "SystemSettings.h"

namespace nubra4rhino_test {
namespace {

using nb4rhino::NumberRule;
using nb4rhino::ReadNumber;
using rhino_host::Input;

// The three rules differ in their lower end: above_zero refuses 0 and zero_or_more accepts it, as
// the cases below check. The scale divides the typed value, so 0.25 at scale 0.001 reads 250, and
// 1e38 at 0.001 becomes 1e41, past the float limit of about 3.4e38, and is refused.
TEST(ReadNumberTest, OnlyANumberInTheRangeIsRead) {
  const NumberRule above_zero{0, false, 1e300, false, L"Section", L"InvalidNumber"};
  const NumberRule zero_or_more{0, true, 3.4e38, false, L"View", L"InvalidEdgeWidth"};
  const NumberRule any{-3.4e38, true, 3.4e38, false, L"View", L"InvalidTop"};
  const struct {
    const char* why;
    const wchar_t* text;
    const NumberRule& rule;
    double scale;
    std::optional<double> read;
  } cases[] = {
      {"letters", L"abc", any, 1, std::nullopt},
      {"not a number", L"nan", any, 1, std::nullopt},
      {"infinite", L"inf", any, 1, std::nullopt},
      {"too large for a double", L"1e999", any, 1, std::nullopt},
      {"too large for the renderer's float", L"1e39", any, 1, std::nullopt},
      {"too large once scaled", L"1e38", any, 0.001, std::nullopt},
      {"empty", L"", any, 1, std::nullopt},
      {"blanks", L"  \t", any, 1, std::nullopt},
      {"letters after a number", L"3abc", any, 1, std::nullopt},
      {"decimal comma", L"1,5", any, 1, std::nullopt},
      {"hexadecimal", L"0x10", any, 1, std::nullopt},
      {"an exponent unfinished", L"1e", any, 1, std::nullopt},
      {"a sign alone", L"-", any, 1, std::nullopt},
      {"negative where 0 or more", L"-1", zero_or_more, 1, std::nullopt},
      {"0 where above 0", L"0", above_zero, 1, std::nullopt},
      {"underflows to 0", L"1e-400", above_zero, 1, std::nullopt},
      {"0 where 0 or more", L"0", zero_or_more, 1, 0.0},
      {"negative", L"-2.5", any, 1, -2.5},
      {"blanks around", L"  2.5 ", any, 1, 2.5},
      {"leading point", L".5", above_zero, 1, 0.5},
      {"exponent", L"1e3", above_zero, 1, 1000},
      {"scaled to millimetres", L"0.25", above_zero, 0.001, 250},
      {"largest float", L"3.4e38", any, 1, 3.4e38},
  };
  // A case passes only when both sides agree on whether a number was read; the value is compared
  // only when both read one.
  for (const auto& c : cases) {
    const std::optional<double> read = ReadNumber(c.text, c.rule, c.scale);
    EXPECT_EQ(read.has_value(), c.read.has_value()) << c.why;
    if (read.has_value() && c.read.has_value()) {
      EXPECT_DOUBLE_EQ(*read, *c.read) << c.why;
    }
  }
  // The point-number rule takes only plain whole numbers: exponents, a decimal point, signs, inner
  // blanks and 9007199254740993 (above 2^53, where a double no longer holds every whole number)
  // are all refused.
  const NumberRule& points = nb4rhino::kPointNumberRule;
  for (const wchar_t* refused : {L"5e7", L"1.0", L"-1", L"+5", L"50 000", L"9007199254740993", L"many"})
    EXPECT_FALSE(ReadNumber(refused, points).has_value()) << win32::WideToUtf8(refused);
  // Blanks around a whole number are still allowed, and 0 is read as 0.
  EXPECT_EQ(ReadNumber(L" 50000000 ", points), 50000000.0);
  EXPECT_EQ(ReadNumber(L"0", points), 0.0);
}

// Parameterised by the session's language code, so every box is checked in each language.
struct NumberBoxTest : SessionTest, ::testing::WithParamInterface<const char*> {};

// The words of each box, in each language.
const struct {
  // The language code ties each row to the NumberBoxTest parameter.
  std::string language;
  const char* above_zero;    // thickness, step
  const char* position;      // slice position
  const char* point_size;    // View page
  const char* top;           // View page
  const char* edge_width;    // View page
  const char* point_number;  // System page
} kWords[] = {
    {"ENG", "Enter a number greater than 0.", "Enter a position along the curve: a number of 0 or more.",
     "Enter a point size greater than 0.", "Enter a top height no lower than the bottom height.",
     "Enter a width of 0 pixels or more.",
     "Enter the number of points as a whole number without separators, such as 50000000."},
    {"JPN", "0 より大きい数値を入力してください。", "曲線に沿った位置として 0 以上の数値を入力してください。",
     "0 より大きい点サイズを入力してください。", "上端の高さには下端の高さ以上の数値を入力してください。",
     "0 ピクセル以上の幅を入力してください。", "点数は区切りのない整数で入力してください（例: 50000000）。"},
    {"CHS", "请输入大于 0 的数值。", "请输入沿曲线的位置：0 或以上的数值。", "请输入大于 0 的点大小。",
     "请为顶部高度输入不低于底部高度的数值。", "请输入 0 像素或以上的宽度。",
     "请以不带分隔符的整数输入点数，例如 50000000。"},
};

// Each box, every kind of text that is no number, each ended one way or
// another: told once in the box's words, the box shows the value in effect.
TEST_P(NumberBoxTest, ATextThatIsNoNumberIsRefusedInTheBoxsOwnWords) {
  // Both section commands run before the boxes are visited, so the Section page has the sections
  // its boxes act on. The curve section needs a curve object and a view, given through queued
  // input.
  const auto& words = TextsOf(kWords, GetParam());
  ASSERT_EQ(Run(Start(GetParam()) + "activate Top\ncommand Nubra4Rhino_AddNormalSection\nidle\n"), "") << output;
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {0, 300, 0})));
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  ASSERT_EQ(Run("command Nubra4Rhino_AddCurveSection\nidle\ntab 1\nclick 5045\nclick 5106\n"), "") << output;
  // Two sections, one from each command, must exist, or the Section page's boxes below have
  // nothing to act on.
  ASSERT_EQ(Data()->m_sections.size(), 2u) << output;
  const struct {
    int tab;
    int box;
    const char* words;
  } boxes[] = {
      {2, 5076, words.above_zero},   {2, 5094, words.above_zero}, {2, 5096, words.position},
      {1, 5017, words.point_size},   {1, 5034, words.top},        {1, 5112, words.edge_width},
      {4, 5103, words.point_number},
  };
  // Text i ends with endings[i % 3]: "abc" with Enter, "nan" with Tab, "inf" by switching to tab
  // 0, "1e999" with Enter again. Each ending is tried with several texts.
  const char* texts[] = {"abc", "nan", "inf", "1e999", "3abc", "1,5", "-1", "1 2"};
  const char* endings[] = {"key enter\n", "key tab\n", "tab 0\n"};
  for (const auto& b : boxes) {
    ASSERT_EQ(Run("tab " + std::to_string(b.tab) + "\n"), "") << output;
    auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
    CWnd* box = tabs->Page(b.tab)->GetDlgItem(b.box);
    CString before;
    box->GetWindowText(before);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      const std::string text = texts[i], ending = endings[i % std::size(endings)];
      SCOPED_TRACE(std::to_string(b.box) + " \"" + text + "\" " + ending);
      // The log length before typing marks where this text's messages start, so earlier messages
      // are not counted.
      const std::size_t from = host.PromptLog().size();
      ASSERT_EQ(Run("tab " + std::to_string(b.tab) + "\ntype " + std::to_string(b.box) + " " + text + "\nidle 2\n"), "")
          << output;
      // Two idles pass after typing, and still nothing may be printed before the typing ends.
      EXPECT_EQ(host.PromptLog().size(), from) << "nothing told while typing";
      ASSERT_EQ(Run(ending), "") << output;
      std::string told;
      for (std::size_t k = from; k < host.PromptLog().size(); ++k) told += win32::WideToUtf8(host.PromptLog()[k]);
      // Exactly one line is printed: the box's own words, then the refused text in parentheses.
      EXPECT_EQ(told, "print: " + std::string(b.words) + " (" + text + ")\n");
      CString shown;
      box->GetWindowText(shown);
      EXPECT_EQ(shown, before) << "the value in effect";
    }
  }
  // After every refusal on every box, the section settings keep the values they had on starting.
  EXPECT_DOUBLE_EQ(Data()->m_sliceThickness, 500);
  EXPECT_DOUBLE_EQ(Data()->m_sliceStep, 10000);
  EXPECT_DOUBLE_EQ(Data()->m_slicePosition, 0);
}

// Runs the whole box test once per language.
INSTANTIATE_TEST_SUITE_P(Languages, NumberBoxTest, ::testing::Values("ENG", "JPN", "CHS"));

// A refused text leaves the View page's picture as it was, pixel for pixel:
// points tinted by height from 0 to 6 mm, drawn with edge enhancement, look
// the same after each box refused its texts, where taking "abc" as 0 (the
// top of the tints) gives another picture.
TEST_F(SessionTest, ARefusedTextLeavesTheViewDrawnAsBefore) {
  // Forty points with heights i % 7, so from 0 to 6. The script sets box 5034 (the top height, per
  // the boxes table above) to 6 and box 5037 to 0, then draws the Top view as the reference
  // picture.
  const fs::path cloud = root / "rows.poc";
  WriteCloudFile(cloud, 40);
  ASSERT_EQ(Run(Start() + "file " + Quoted(cloud.string()) +
                "\nclick 5002\nidle\nactivate Top\ncommand Nubra4Rhino_FitAll\ntab 1\nclick 5045\nclick 5106\n"
                "type 5034 6\nkey enter\ntype 5037 0\nkey enter\nidle\ndraw Top " +
                Quoted(Picture("before")) + "\n"),
            "")
      << output;
  // Each text breaks its box's rule. For example, "0" in 5017 is refused because the point size
  // must be greater than 0.
  const struct {
    int box;
    const char* text;
  } refused[] = {{5034, "abc"}, {5034, "nan"},  {5034, "1e999"}, {5034, "-1"}, {5037, "3abc"},
                 {5037, "inf"}, {5037, "1,5"},  {5037, "7"},     {5112, "-1"}, {5112, "abc"},
                 {5017, "1,5"}, {5017, "3abc"}, {5017, "0"}};
  std::string script;
  for (const auto& r : refused) script += "type " + std::to_string(r.box) + " " + r.text + "\nkey enter\n";
  // After the refusals the view is drawn again. Then 5034 is set to 0, which is accepted, and the
  // view is drawn a third time; this shows the comparison can tell a changed picture from an
  // unchanged one.
  ASSERT_EQ(Run(script + "idle\ndraw Top " + Quoted(Picture("refused")) + "\ntype 5034 0\nkey enter\nidle\ndraw Top " +
                Quoted(Picture("top at 0")) + "\n"),
            "")
      << output;
  const gl_test_support::Image before = ReadPicture("before"), after = ReadPicture("refused"),
                               zero = ReadPicture("top at 0");
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // Counts pixels that differ from the reference, for the refused-texts picture and for the
  // top-at-0 picture.
  int differing = 0, differing_at_zero = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      differing += after.At(x, y) != before.At(x, y);
      differing_at_zero += zero.At(x, y) != before.At(x, y);
    }
  // A floor of 40 drawn pixels, one per point, keeps an empty view from passing as unchanged.
  const int drawn = DrawnPixels(before, 0, 0, before.width, before.height);
  EXPECT_GE(drawn, 40) << "the points are drawn";
  EXPECT_EQ(differing, 0);
  EXPECT_GT(differing_at_zero, 0) << "the tints follow their top";
}

}  // namespace
}  // namespace nubra4rhino_test
