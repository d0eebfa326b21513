// What a session's command line tells when a command cannot act or a typed
// value is refused: once, in the user's words, and nothing changes.
#include <vector>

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
// once when the box is left, not at every key, quoted as the box shows it,
// and a new wrong text typed over it is told again.
TEST_F(CommandLineNoticeTest, CommandsThatCannotActAndRefusedTextsAreToldOnce) {
  WriteCloudFile(root / "empty.poc", 0);
  ASSERT_EQ(Run(Start() + "file " + Quoted((root / "empty.poc").string()) +
                "\nclick 5002\ncommand Nubra4Rhino_FitAll\ncommand Nubra4Rhino_Fit\nactivate Perspective\n"
                "command Nubra4Rhino_AddNormalSection\ntab 2\ntype 5076 abc\nidle\nkey tab\ntype 5076 -2\nkey "
                "enter\nidle\nidle\npage 2 " +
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
  EXPECT_EQ(Printed(output, invalid + " (abc)"), 1) << output;
  EXPECT_EQ(Printed(output, invalid + " (-2)"), 1) << output;
  EXPECT_DOUBLE_EQ(Data()->m_sliceThickness, 500.0);
}

// A text is judged when its typing ends (Enter, the box left, the page
// shown afresh, Next using the step), not at the idle moments between a
// person's keys: "0.25", ".5" and "1e3" typed with a pause between keys are
// taken whole and tell nothing; a refused text is told once, as the box shows
// it, and the value before it holds ("1e999" is not taken as the "1e99"
// typed on the way, and Next does not use it).
TEST_F(CommandLineNoticeTest, TheThicknessAndStepAreJudgedWhenTheirTextIsFinished) {
  ASSERT_EQ(Run(Start() + "activate Top\ncommand Nubra4Rhino_AddNormalSection\ntab 2\n"), "") << output;
  ASSERT_EQ(Data()->m_sections.size(), 1u) << output;
  const std::string invalid = win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"Section", L"InvalidNumber"));
  const struct {
    int edit;                         // 5076 thickness, 5094 step
    std::vector<std::string> pieces;  // typed with an idle moment between
    const char* end;                  // the script lines that end the typing
    double value;                     // mm, in a document in mm
    const char* told;                 // "" for nothing
  } cases[] = {
      {5076, {"0", ".", "2", "5"}, "key enter\n", 0.25, ""},
      {5076, {".", "5"}, "key tab\n", 0.5, ""},
      {5076, {"1", "e", "3"}, "key enter\n", 1000, ""},
      {5076, {"0"}, "key enter\n", 1000, " (0)"},
      {5076, {"1", "e"}, "key tab\n", 1000, " (1e)"},
      {5076, {"1e99", "9"}, "key enter\n", 1000, " (1e999)"},
      {5076, {"1e-40", "0"}, "key enter\n", 1000, " (1e-400)"},
      {5076, {"5", "abc"}, "key enter\n", 1000, " (5abc)"},
      {5076, {"3", "e999"}, "tab 1\ntab 2\n", 1000, " (3e999)"},
      {5094, {"2"}, "key enter\n", 2, ""},
      {5094, {"1e99", "9"}, "click 5092\n", 2, " (1e999)"},
      {5094, {"7-"}, "tab 1\ntab 2\n", 2, " (7-)"},
      {5094, {"4", "0"}, "click 5097\n", 40, ""},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& piece : c.pieces) typed += piece + " ";
    SCOPED_TRACE(std::to_string(c.edit) + " " + typed + c.end);
    const std::size_t from = host.PromptLog().size();
    const double origin = Data()->m_sections[0]->m_origin[2];
    ASSERT_EQ(Run("type " + std::to_string(c.edit) + " " + c.pieces[0] + "\nidle\n"), "") << output;
    for (std::size_t i = 1; i < c.pieces.size(); ++i) {
      TypeOn(c.edit, c.pieces[i]);
      ASSERT_EQ(Run("idle\n"), "") << output;
    }
    EXPECT_EQ(host.PromptLog().size(), from) << "nothing is told while the typing goes on";
    ASSERT_EQ(Run(std::string(c.end) + "idle 3\n"), "") << output;
    EXPECT_DOUBLE_EQ(c.edit == 5076 ? Data()->m_sliceThickness : Data()->m_sliceStep, c.value);
    std::string told;
    for (std::size_t i = from; i < host.PromptLog().size(); ++i) told += win32::WideToUtf8(host.PromptLog()[i]);
    EXPECT_EQ(told, *c.told == 0 ? "" : "print: " + invalid + c.told + "\n");
    // Next and Prev move the section by the step in effect.
    if (std::string(c.end).rfind("click", 0) == 0) {
      EXPECT_NEAR(std::fabs(Data()->m_sections[0]->m_origin[2] - origin), c.value, 1e-9);
    }
    auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
    CString shown;
    tabs->Page(2)->GetDlgItem(c.edit)->GetWindowText(shown);
    std::ostringstream in_effect;
    in_effect << c.value;
    EXPECT_EQ(win32::WideToUtf8(shown.GetString()), in_effect.str()) << "the value in effect";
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
                "Nubra4Rhino_AddNormalSection\nidle\ntab 2\ntype 5076 10\nkey enter\nidle\ndraw Top " +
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
    ASSERT_EQ(Run("idle\nkey enter\nidle 3\ndraw Top " + Quoted(Picture(name)) + "\ntype 5076 10\nkey enter\nidle\n"),
              "")
        << output;
    EXPECT_EQ(probed(lit(ReadPicture(name))), slab);
  }
}

}  // namespace
}  // namespace nubra4rhino_test
