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
  ASSERT_EQ(Run("file " EXAMPLES_DIR "/grid.poc\nclick 5002\nselect 5001 0\nactivate Top\nzoom Top\n"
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
  ASSERT_EQ(Run("bar 420 700\ntab 1\nslide 5050 3\nchoose 5017 4\ntab 3\ncheck 5065 3\npicture " + png.string()), "")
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
