// The runner's verbs on the plug-in's pages, as a person drives them: the
// control clicked is the one on the page shown, and menus, dialogs and message
// boxes take the script's answers.
#include <sstream>

#include "FilePageTestSupport.h"
#include "gl_test_support/Image.h"
#include "Runner.h"

namespace nubra4rhino_test {
namespace {

struct RunnerScriptTest : FilePageTest {
  // The plug-in's own texts, for menus named as a person reads them.
  void SetUp() override {
    FilePageTest::SetUp();
    fs::copy_file(NUBRA4RHINO_STRING_POOL, root / "plugin" / "Nubra4Rhino.str", fs::copy_options::overwrite_existing);
  }
  // Runs the script's lines; "" when all ran, else the runner's error.
  std::string Run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream log;
    std::string error;
    rhino_host::RunHostScript(in, log, &error);
    output = log.str();
    return error;
  }
  int Rows(UINT page, UINT list) {
    auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
    return dynamic_cast<CListCtrl*>(tabs->Page(static_cast<int>(page))->GetDlgItem(list))->GetItemCount();
  }
  std::string output;
};

// The File page's Delete and the Section page's share the id 5003: with the
// Section page shown, its own button deletes the section, and the cloud stays.
TEST_F(RunnerScriptTest, ClickPressesTheButtonOfThePageShown) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  ASSERT_EQ(Run("file \"" EXAMPLES_DIR "/grid.poc\"\nclick 5002\nselect 5001 0\nactivate Top\nzoom Top\n"
                "command Nubra4Rhino_AddNormalSection\nidle\n"),
            "")
      << output;
  ASSERT_EQ(Rows(0, kList), 1) << output;
  ASSERT_EQ(Rows(2, 5064), 1);
  EXPECT_EQ(Run("tab 2\nselect 5064 0\nclick 5003\nidle\n"), "");
  EXPECT_EQ(Rows(2, 5064), 0);
  EXPECT_EQ(Rows(0, kList), 1);
}

// A layer renamed through its context menu and the name dialog, blanks as
// typed; a dialog cancelled changes nothing.
TEST_F(RunnerScriptTest, MenusAndDialogsTakeTheScriptsAnswers) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const std::string rename = "tab 3\nselect 5065 2\nmenu Rename\ndialog\n  type 5068 Walls  and floors\n";
  ASSERT_EQ(Run(rename + "ok\nrightclick 5065 2 1\nidle\n"), "") << output;
  EXPECT_EQ(std::wstring(Data()->m_files.GetPointCloudLayerName(2)), L"Walls  and floors");
  ASSERT_EQ(Run(rename + "  type 5068 Roof\ncancel\nrightclick 5065 2 1\nidle\n"), "") << output;
  EXPECT_EQ(std::wstring(Data()->m_files.GetPointCloudLayerName(2)), L"Walls  and floors");
}

// The bar resized and drawn, a slider dragged, a combo box's row chosen by
// its text, a layer's check box cleared: each as the page takes it from a
// person.
TEST_F(RunnerScriptTest, BarSlidersCombosAndListChecks) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const fs::path png = root / "bar.png";
  ASSERT_EQ(
      Run("bar 420 700\ntab 1\nslide 5050 3\nchoose 5017 4\ntab 3\ncheck 5065 3\npicture " + Quoted(png.string())), "")
      << output;
  CRect client;
  DockBar()->bar->DockBarClientWnd()->GetClientRect(&client);
  EXPECT_EQ(client, CRect(0, 0, 420, 700));
  std::string error;
  const auto picture = gl_test_support::ReadPng(png.string(), &error);
  ASSERT_TRUE(picture.has_value()) << error;
  EXPECT_EQ(picture->width, 420);
  EXPECT_EQ(picture->height, 700);
  auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
  CString text;
  tabs->Page(1)->GetDlgItem(5008)->GetWindowText(text);
  EXPECT_NE(text, L"1.00") << "the density follows its slider";
  tabs->Page(1)->GetDlgItem(5017)->GetWindowText(text);
  EXPECT_EQ(text, L"4") << "the row of that text";
  const std::uint8_t* visible = Data()->m_files.GetPointCloudLayerVisibleArray();
  ASSERT_NE(visible, nullptr);
  EXPECT_EQ(visible[3], 0);
  EXPECT_NE(visible[2], 0);
}

// A curve section from a script: the curve picked where it is drawn, the
// view named; the command line's prompts and printed text are written out.
TEST_F(RunnerScriptTest, CommandsPickObjectsAndShowTheCommandLine) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  // Top sees 100 units around the origin at 400 x 300: the line crosses its middle row.
  host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(-40, 0, 0), ON_3dPoint(40, 0, 0))));
  EXPECT_EQ(Run("pick Top 200 100\n"), "line 1: nothing to pick at 200 100 in Top") << "50 pixels off the line";
  ASSERT_EQ(Run("pick Top 320 151\npickview Top\ncommand Nubra4Rhino_AddCurveSection\nidle\n"), "") << output;
  EXPECT_NE(output.find("prompt: Pick path curve\nprompt: Select view\ncommand Nubra4Rhino_AddCurveSection -> 0"),
            std::string::npos)
      << output;
  EXPECT_EQ(Rows(2, 5064), 1);

  ASSERT_EQ(Run("command Nubra4Rhino_ReopenProjectFile\n"), "");
  EXPECT_NE(output.find("print: No project has been opened"), std::string::npos) << output;
}

// A view renamed, resized and zoomed by the wheel as a person does it; the
// wheel keeps the point under the pointer where it is.
TEST_F(RunnerScriptTest, ViewsAreRenamedResizedAndTurnedByTheWheel) {
  LoadWithDocument();
  const fs::path png = root / "plan.png";
  ASSERT_EQ(Run("rename Top Plan\nsize Plan 200 100\nwheel Plan 0 0 2\ndraw Plan " + Quoted(png.string()) + "\n"), "")
      << output;
  CRhinoView* view = host.FindView(L"Plan");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(host.FindView(L"Top"), nullptr);
  EXPECT_NE(output.find("(200 x 100)"), std::string::npos) << output;
  double l, r, b, t, n, f;
  ASSERT_TRUE(view->ActiveViewport().VP().GetFrustum(&l, &r, &b, &t, &n, &f));
  // The height of 100 units kept at 200 x 100 pixels, then 1.1 times larger twice about the top left.
  EXPECT_NEAR(l, -100, 1e-9);
  EXPECT_NEAR(t, 50, 1e-9);
  EXPECT_NEAR(r - l, 200 / 1.21, 1e-9);
  EXPECT_NEAR(t - b, 100 / 1.21, 1e-9);
  EXPECT_EQ(Run("rename Front Plan\n"), "line 1: a view is already named Plan");
  EXPECT_NE(Run("size Front 0 10\n").find("line 1: size VIEW WIDTH HEIGHT"), std::string::npos);
}

// A view whose name holds blanks is addressed by its name in double quotes,
// as a file name with blanks is: the cloud is drawn in it, and it is renamed
// back. A text typed keeps its quotes as written.
TEST_F(RunnerScriptTest, AViewNamedWithBlanksIsAddressedInQuotes) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const fs::path png = root / "plan view.png";
  ASSERT_EQ(Run("file \"" EXAMPLES_DIR "/grid.poc\"\nclick 5002\nrename Top Plan  view\nzoom \"Plan  view\"\n"
                "draw \"Plan  view\" \"" +
                png.string() + "\"\nrename \"Plan  view\" Top\n"),
            "")
      << output;
  EXPECT_NE(output.find("draw Plan  view -> " + png.string()), std::string::npos) << output;
  EXPECT_NE(host.FindView(L"Top"), nullptr);
  std::string error;
  const auto picture = gl_test_support::ReadPng(png.string(), &error);
  ASSERT_TRUE(picture.has_value()) << error;
  int drawn = 0;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) drawn += picture->At(x, y) != gl_test_support::Rgba{160, 160, 160, 255};
  EXPECT_GE(drawn, 36) << "the 36 points of the grid are drawn in the renamed view";

  ASSERT_EQ(Run("tab 3\nselect 5065 2\nmenu Rename\ndialog\n  type 5068 \"Roof\"  tiles\nok\nrightclick 5065 2 1\n"),
            "")
      << output;
  EXPECT_EQ(std::wstring(Data()->m_files.GetPointCloudLayerName(2)), L"\"Roof\"  tiles");
}

// Lines the runner cannot play name their line and what is wrong.
TEST_F(RunnerScriptTest, LinesThatCannotBePlayedSayWhy) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"click 5064", "line 1: no control 5064 on the shown page"},  // the Section page's list, not shown
      {"slide 5002 3", "line 1: control 5002 is no slider"},
      {"tab 2\nclick 5003", "line 2: control 5003 is disabled"},  // no section to delete
      {"tab 3\nselect 5065 300", "line 2: select ID ROW... on a list's rows"},
      {"tab 3\nselect 5065 1\nmenu Fly away\nrightclick 5065 1 1", "line 4: no menu item Fly away"},
      {"tab 3\nselect 5065 1\nmenu Rename\ndialog\nclick 9999\nok\nrightclick 5065 1 1",
       "line 7: in the dialog: line 5: no control 9999 in the dialog"},
      {"dialog\nclick 1", "line 2: a dialog block without ok or cancel"},
      {"bar 0 100", "line 1: bar WIDTH HEIGHT"},
      {"language FRA", "line 1: language ENG, JPN or CHS"},
      {"message maybe", "line 1: message ok, cancel, yes or no"},
  };
  for (const auto& c : cases) {
    Run("tab 0");
    EXPECT_EQ(Run(c.script).substr(0, std::string(c.error).size()), c.error) << c.script;
  }
}

}  // namespace
}  // namespace nubra4rhino_test
