// What a session's command line tells when a command cannot act or a typed
// value is refused: once, in the user's words, and nothing changes.
#include "SessionTestSupport.h"

namespace nubra4rhino_test {
namespace {

struct CommandLineNoticeTest : SessionTest {
  // Types the text on at the end of an edit of the Section page, key by key,
  // as a person goes on typing after a moment (the runner's "type" types
  // over the text).
  void TypeOn(int edit, const std::string& text) {
    auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
    ASSERT_NE(tabs, nullptr);
    auto* box = dynamic_cast<CEdit*>(tabs->Page(2)->GetDlgItem(edit));
    ASSERT_NE(box, nullptr);
    box->TestType(std::wstring(text.begin(), text.end()).c_str(), true);
  }
};

// Lines of the log that start with "print: " and hold the text.
int Printed(const std::string& output, const std::string& text) {
  int count = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    count += line.rfind("print: ", 0) == 0 && line.find(text) != std::string::npos;
  return count;
}

// A cloud without points cannot be zoomed to; a section parallel to the
// Perspective view cannot be added; a thickness typed as "abc" is refused
// once, not at every key, quoted as the box shows it when finished, and a
// new wrong text typed over it is told again.
TEST_F(CommandLineNoticeTest, CommandsThatCannotActAndRefusedTextsAreToldOnce) {
  WriteCloudFile(root / "empty.poc", 0);
  ASSERT_EQ(Run(Start() + "file " + Quoted((root / "empty.poc").string()) +
                "\nclick 5002\ncommand Nubra4Rhino_FitAll\ncommand Nubra4Rhino_Fit\nactivate Perspective\n"
                "command Nubra4Rhino_AddNormalSection\ntab 2\ntype 5076 abc\ntype 5076 -2\nidle\nidle\npage 2 " +
                Quoted(Picture("section")) + "\n"),
            "")
      << output;
  const std::string nothing = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"PocFiles", L"NothingToFit"));
  EXPECT_NE(output.find("print: " + nothing + "\ncommand Nubra4Rhino_FitAll -> 3\nprint: " + nothing +
                        "\ncommand Nubra4Rhino_Fit -> 3\n"),
            std::string::npos)
      << output;
  const std::string parallel = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"NeedsParallelView"));
  EXPECT_NE(output.find("print: " + parallel + "\ncommand Nubra4Rhino_AddNormalSection -> 2\n"), std::string::npos)
      << output;
  EXPECT_TRUE(Data()->m_sections.empty());

  const std::string invalid = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"InvalidNumber"));
  EXPECT_EQ(Printed(output, invalid), 2) << output;
  EXPECT_EQ(Printed(output, invalid + " (abc)"), 1) << output;  // told when "-" replaces it
  EXPECT_EQ(Printed(output, invalid + " (-2)"), 1) << output;
  EXPECT_DOUBLE_EQ(Data()->m_sliceThickness, 500.0);
}

// Typing a valid thickness or step key by key ("0.25", ".5", "1e3", each
// passing a text that is no number above 0 yet) tells nothing and takes the
// number; a finished text that is none is told at the next idle moment, once
// however long the session stays idle, and leaves the value the box had
// before the typing began, also where a number was taken on the way ("1" of
// "1e", "1e99" of "1e999", "1e-40" of "1e-400", "5" of "5abc"), and where an
// idle moment fell between the keys ("9" typed on "1e99" after a moment). A
// number typed on a number finished at an idle moment is taken, and the page
// shown afresh (another tab and back) ends the typing.
TEST_F(CommandLineNoticeTest, TheThicknessAndStepAreJudgedWhenTheirTextIsFinished) {
  ASSERT_EQ(Run(Start() + "activate Top\ncommand Nubra4Rhino_AddNormalSection\ntab 2\n"), "") << output;
  ASSERT_EQ(Data()->m_sections.size(), 1u) << output;
  const std::string invalid = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"InvalidNumber"));
  const struct {
    int edit;  // 5076 thickness, 5094 step
    const char* typed;
    const char* typed_on;      // after an idle moment; "" for none
    double value;              // mm, in a document in mm
    const char* told;          // "" for nothing
    const char* between = "";  // script lines before typing on
  } cases[] = {
      {5076, "0.25", "", 0.25, ""},
      {5076, ".5", "", 0.5, ""},
      {5076, "1e3", "", 1000, ""},
      {5076, "0", "", 1000, " (0)"},
      {5076, "1e", "", 1000, " (1e)"},
      {5076, "2", "", 2, ""},
      {5076, "1e999", "", 2, " (1e999)"},
      {5076, "1e-400", "", 2, " (1e-400)"},
      {5076, "5abc", "", 2, " (5abc)"},
      {5076, "3.5e+", "", 2, " (3.5e+)"},
      {5076, "10", "", 10, ""},
      {5076, "1e99", "9", 10, " (1e999)"},
      {5076, "1e-40", "0", 10, " (1e-400)"},
      {5076, "2", "5", 25, ""},
      {5076, "5", "a", 25, " (5a)"},
      {5076, "3", "e999", 3, " (3e999)", "tab 1\ntab 2\n"},
      {5094, "2", "", 2, ""},
      {5094, "1e999", "", 2, " (1e999)"},
      {5094, "1e-400", "", 2, " (1e-400)"},
      {5094, "7-", "", 2, " (7-)"},
      {5094, "0.5", "", 0.5, ""},
      {5094, "1e99", "9", 0.5, " (1e999)"},
      {5094, "4", "0", 40, ""},
      {5094, "3", "-", 40, " (3-)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.edit) + " " + c.typed + " " + c.typed_on);
    const std::size_t from = host.PromptLog().size();
    ASSERT_EQ(Run("type " + std::to_string(c.edit) + " " + c.typed + "\nidle\n"), "") << output;
    if (*c.typed_on != 0) {
      ASSERT_EQ(Run(c.between), "") << output;
      TypeOn(c.edit, c.typed_on);
      ASSERT_EQ(Run("idle\n"), "") << output;
    }
    ASSERT_EQ(Run("idle 3\n"), "") << output;
    EXPECT_DOUBLE_EQ(c.edit == 5076 ? Data()->m_sliceThickness : Data()->m_sliceStep, c.value);
    std::string told;
    for (std::size_t i = from; i < host.PromptLog().size(); ++i) told += win32::WideToUtf8(host.PromptLog()[i]);
    EXPECT_EQ(told, *c.told == 0 ? "" : "print: " + invalid + c.told + "\n");
  }
}

// A refused thickness leaves the section drawn as it was: with a slab of
// 10 mm around the section's height, a row of points rising 1 mm a point
// shows those within 5 mm of it, and after "1e999" (which passes 1e99) or
// "1e-400" (which passes 1e-40) is refused it shows the same points, not all
// or none of them, also when the last key was typed on after a moment.
TEST_F(CommandLineNoticeTest, ARefusedThicknessLeavesTheSectionDrawnAsBefore) {
  const fs::path cloud = root / "slope.poc";
  {
    nbbase::PocWriter writer;
    ASSERT_TRUE(writer.Open(cloud.string(), 0, 1, 0, 65536, nullptr));
    for (int i = 0; i <= 40; ++i) {
      const float p[3] = {static_cast<float>(i), 0.0f, static_cast<float>(i)};
      ASSERT_TRUE(writer.Add(p, nullptr, nullptr, 0, 0));
    }
    ASSERT_TRUE(writer.Finish(nullptr));
  }
  ASSERT_EQ(Run(Start() + "file " + Quoted(cloud.string()) +
                "\nclick 5002\nidle\nactivate Top\ncommand Nubra4Rhino_FitAll\ncommand "
                "Nubra4Rhino_AddNormalSection\nidle\ntab 2\ntype 5076 10\nidle\ndraw Top " +
                Quoted(Picture("10")) + "\n"),
            "")
      << output;
  ASSERT_EQ(Data()->m_sections.size(), 1u) << output;
  ASSERT_DOUBLE_EQ(Data()->m_sliceThickness, 10);
  const double height = Data()->m_sections[0]->m_origin[2];
  CRhinoView& top = *host.FindView(L"Top");
  // Each point's pixels, and whether the 10 mm slab keeps it (points within
  // half a millimetre of its faces are not probed).
  auto lit = [&](const gl_test_support::Image& image) {
    std::vector<int> drawn;
    for (int i = 0; i <= 40; ++i) {
      const ON_2iPoint p = Pixel(top, ON_3dPoint(i, 0, i));
      if (DrawnPixels(image, p.x - 1, p.y - 1, p.x + 2, p.y + 2) > 0) drawn.push_back(i);
    }
    return drawn;
  };
  std::vector<int> slab;
  for (int i = 0; i <= 40; ++i)
    if (std::fabs(i - height) < 4.5) slab.push_back(i);
  ASSERT_GE(slab.size(), 9u) << "the section lies within the cloud: " << height;
  auto probed = [&](const std::vector<int>& drawn) {
    std::vector<int> kept;
    for (int i : drawn)
      if (std::fabs(std::fabs(i - height) - 5) >= 0.5) kept.push_back(i);
    return kept;
  };
  EXPECT_EQ(probed(lit(ReadPicture("10"))), slab);
  const struct {
    const char* typed;
    const char* typed_on;  // after an idle moment; "" for none
  } refused[] = {{"1e999", ""}, {"1e-400", ""}, {"1e99", "9"}, {"1e-40", "0"}};
  for (const auto& r : refused) {
    const std::string name = std::string(r.typed) + (*r.typed_on != 0 ? "+" : "") + r.typed_on;
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(std::string("type 5076 ") + r.typed + "\nidle\n"), "") << output;
    if (*r.typed_on != 0) TypeOn(5076, r.typed_on);
    ASSERT_EQ(Run("idle\nidle 3\ndraw Top " + Quoted(Picture(name)) + "\ntype 5076 10\nidle\n"), "") << output;
    EXPECT_EQ(probed(lit(ReadPicture(name))), slab);
  }
}

}  // namespace
}  // namespace nubra4rhino_test
