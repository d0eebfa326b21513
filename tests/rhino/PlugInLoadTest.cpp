// The plug-in loaded by the headless host: exports, the engine environment,
// the string-pool language, the work folder with each browser answer, the
// dock bar, and unload.
#include "PlugInHostTest.h"

namespace {

using namespace nubra4rhino_test;
using PlugInLoadTest = PlugInHostTest;

// With a folder already saved, the load must finish without any message box or folder browser,
// start the engine on that folder, and send exactly one update notice. The saved value must be
// left unchanged. The load must also register the dock bar, hidden and tied to this plug-in's id.
TEST_F(PlugInLoadTest, SavedWorkFolderStartsTheEngineWithoutAsking) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  // The plug-in object must be the first static the host records constructing.
  EXPECT_EQ(host.StaticOrder().front(), "plug-in");
  const auto& e = host.Exports();
  EXPECT_EQ(e.name, L"Nubra4Rhino");
  EXPECT_EQ(e.update_url, e.website);
  EXPECT_EQ(std::wstring(host.PlugIn()->PlugInVersion()), win32::Utf8ToWide(e.version.c_str()));

  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(browses.empty());
  EXPECT_TRUE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_EQ(NubraBaseEnv::GetInstance().GetWorkFolder(), WorkDir());
  EXPECT_EQ(notices.size(), 1u);
  // The fixture starts this at a non-null value, so null here shows the responder ran and was
  // given no owner window.
  EXPECT_EQ(notice_owner, nullptr) << "the host has no main window";
  EXPECT_EQ(SavedWorkFolder(), WorkDir());

  const auto* bar = DockBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->bar->IsVisible());
  // The allowed sides and the style are compared as raw bit values.
  EXPECT_EQ(bar->allowed_sides, 0x5000u);
  EXPECT_EQ(bar->style, 0x1434u);
  EXPECT_EQ(bar->plug_in_id, host.PlugIn()->PlugInID());

  host.UnloadPlugIn();
  EXPECT_FALSE(NubraBaseEnv::GetInstance().IsInitialized()) << "unload ends the engine";
}

// The message box reads the string pool in the language of the host's
// appearance settings. One load per process: the module's statics live on.
struct LanguageCase {
  unsigned language;
  const wchar_t* text;
};
// A failing case is printed by its language number alone.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }
struct PlugInLanguageTest : PlugInLoadTest, ::testing::WithParamInterface<LanguageCase> {};

// No folder is saved and the browser answer stays empty, so each load shows exactly one
// missing-folder box. The language is set before the load because the box text is chosen while the
// module loads.
TEST_P(PlugInLanguageTest, StringPoolLanguageFollowsTheHost) {
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = GetParam().language;
  ASSERT_TRUE(Load()) << load_error;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], GetParam().text);
}
// The pool written in SetUp has no entry for 1031, so that case expects the ENG text. The last
// argument gives the cases names such as Language1041.
INSTANTIATE_TEST_SUITE_P(Languages, PlugInLanguageTest,
                         ::testing::Values(LanguageCase{1041, L"JPN work folder"},
                                           LanguageCase{2052, L"CHS work folder"},
                                           LanguageCase{1033, L"No work folder"},
                                           LanguageCase{1031, L"No work folder"}),
                         [](const auto& info) { return "Language" + std::to_string(info.param.language); });

// The saved folder names a subfolder that was never created. TEMP is pointed at a folder under the
// test root, so the browser's starting place can be checked against its expanded value.
TEST_F(PlugInLoadTest, MissingWorkFolderAsksAndStoresTheChosenOne) {
  SaveWorkFolder(WorkDir() + L"/deleted");
  SetEnvironment("TEMP", (root / "tmp").string());
  browse_answer = WorkDir();
  ASSERT_TRUE(Load()) << load_error;
  ASSERT_EQ(boxes, std::vector<std::wstring>{L"No work folder"});
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_EQ(browses[0].title, L"Select the work folder");
  // The browser flags are compared as a raw value.
  EXPECT_EQ(browses[0].flags, 0x51u);
  EXPECT_EQ(browses[0].initial_selection, win32::Utf8ToWide((root / "tmp").c_str()))
      << "the temporary folder, not the text \"%TEMP%\"";
  EXPECT_TRUE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_EQ(NubraBaseEnv::GetInstance().GetWorkFolder(), WorkDir());
  EXPECT_EQ(SavedWorkFolder(), WorkDir());
  EXPECT_NE(DockBar(), nullptr);
}

// No folder is saved and the browser is cancelled: the load still succeeds and the dock bar is
// still made, but the engine never starts, so no update notice is sent.
TEST_F(PlugInLoadTest, CancelledBrowserLoadsWithoutTheEngine) {
  ASSERT_TRUE(Load()) << load_error;
  EXPECT_EQ(browses.size(), 1u);
  EXPECT_FALSE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_TRUE(notices.empty());
  // The cancelled choice is written back as an empty string, not left absent.
  EXPECT_EQ(SavedWorkFolder(), std::wstring()) << "the empty folder is saved back";
  EXPECT_NE(DockBar(), nullptr);
}

// A folder whose path does not fit: the load fails, nothing is saved, no
// dock bar is made, and the browser's item is freed (the sanitizer build
// checks the leak).
TEST_F(PlugInLoadTest, UnreadableBrowserAnswerFailsTheLoad) {
  // The answer is a slash and 300 letters, too long for the plug-in to accept as a path.
  browse_answer = L"/" + std::wstring(300, L'a');
  EXPECT_FALSE(Load());
  EXPECT_EQ(host.PlugIn(), nullptr);
  EXPECT_FALSE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_EQ(SavedWorkFolder(), std::nullopt);
  EXPECT_EQ(DockBar(), nullptr);
}

// Typed, the main command only ever shows the bar; scripted, it asks.
TEST_F(PlugInLoadTest, MainCommandShowsHidesAndTogglesTheDockBar) {
  // A document is opened so that commands can run. The command's static must be constructed right
  // after the plug-in's.
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  host.NewDocument();
  ASSERT_GE(host.StaticOrder().size(), 2u);
  EXPECT_EQ(host.StaticOrder()[0], "plug-in");
  EXPECT_EQ(host.StaticOrder()[1], "command Nubra4Rhino");
  // This dereferences DockBar() unchecked, so it depends on the bar existing after a successful
  // load.
  const auto visible = [this] { return DockBar()->bar->IsVisible(); };
  ASSERT_FALSE(visible());
  // Run twice with the default mode, the command shows the bar both times rather than toggling it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino"), CRhinoCommand::success);
    EXPECT_TRUE(visible());
  }
  const struct {
    const wchar_t* option;
    bool after;
    const wchar_t* prompt;
  } steps[] = {{L"Show", true, L"Nubra4RhinoDockBar window is visible. New value"},
               {L"Hide", false, L"Nubra4RhinoDockBar window is visible. New value"},
               {L"Hide", false, L"Nubra4RhinoDockBar window is hidden. New value"},
               {L"Toggle", true, L"Nubra4RhinoDockBar window is hidden. New value"},
               {L"Toggle", false, L"Nubra4RhinoDockBar window is visible. New value"}};
  // Each scripted run takes the queued option. Its prompt reports the state before the change: the
  // first Hide still reads visible, while the second Hide reads hidden.
  for (const auto& step : steps) {
    SCOPED_TRACE(win32::WideToUtf8(step.option));
    host.QueueInput(rhino_host::Input::Option(step.option));
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino", false), CRhinoCommand::success);
    EXPECT_EQ(visible(), step.after);
    EXPECT_EQ(host.PromptLog().back(), step.prompt);
  }
  // Cancel makes the command return cancel and leaves the bar as the last Toggle left it, hidden.
  host.QueueInput(rhino_host::Input::Cancel());
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino", false), CRhinoCommand::cancel);
  EXPECT_FALSE(visible());
}

}  // namespace
