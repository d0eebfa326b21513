// The plug-in loaded by the headless host: exports, the engine environment,
// the string-pool language, the work folder with each browser answer, the
// dock bar, and unload. Each test runs in its own process (fresh statics).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "nubrabase/NubraBaseEnv.h"
#include "rhino_sdk/Host.h"
#include "win32/Shell.h"
#include "win32/Wide.h"

namespace fs = std::filesystem;
using nbbase::NubraBaseEnv;
using rhino_host::Host;

namespace {

const char kDockBarId[] = "8c3e5a72-6e1f-4a3b-b2c4-1d9e7f5a3c86";

// A copy of the module in a folder of its own, with a string pool beside it,
// and a configuration root of its own.
struct PlugInLoadTest : ::testing::Test {
  void SetUp() override {
    root = fs::temp_directory_path() / ("nubra4rhino_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "plugin");
    fs::create_directories(root / "work");
    module = (root / "plugin" / "Nubra4Rhino.rhp").string();
    fs::copy_file(NUBRA4RHINO_PLUGIN, module);
    std::ofstream(root / "plugin" / "Nubra4Rhino.str")
        << "[WorkFolder]\n"
           "CannotFind.ENG = No work folder\nCannotFind.JPN = JPN work folder\nCannotFind.CHS = CHS work folder\n"
           "SelectFolder.ENG = Select the work folder\n";
    nbbase::SetUserConfigRootForHost(win32::Utf8ToWide((root / "config").string().c_str()));
    nbbase::SetUpdateNoticeResponderForHost([this](const std::vector<std::wstring>& identity, win32::HWND owner) {
      notices.push_back(identity);
      notice_owner = owner;
    });
    win32::SetMessageBoxResponder([this](const win32::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return win32::IDOK;
    });
    win32::SetBrowseForFolderResponder([this](const win32::BrowseForFolderRequest& request) {
      browses.push_back(request);
      return browse_answer;
    });
  }
  void TearDown() override {
    if (host.PlugIn() != nullptr) host.UnloadPlugIn();
    fs::remove_all(root);
  }
  void SaveWorkFolder(const std::wstring& folder) {
    NubraBaseEnv::SetCompanyName(L"KORAVEL");
    NubraBaseEnv::SetApplicationName(L"Nubra4Rhino");
    NubraBaseEnv::SetApplicationConfigFileName(L"Nubra4Rhino.ini");
    ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"File", L"Work", folder.c_str()));
  }
  std::optional<std::wstring> SavedWorkFolder() {
    wchar_t text[NubraBaseEnv::kTextLength] = {};
    if (!NubraBaseEnv::ReadUserConfig(L"File", L"Work", text)) return std::nullopt;
    return std::wstring(text);
  }
  bool Load() {
    std::string error;
    const bool loaded = host.LoadPlugIn(module, &error);
    load_error = error;
    return loaded;
  }
  std::wstring WorkDir() const { return win32::Utf8ToWide((root / "work").string().c_str()); }
  const CRhinoUiDockBarManager::Record* DockBar() const {
    ON_UUID id;
    ON_UuidFromString(win32::Utf8ToWide(kDockBarId).c_str(), &id);
    for (const auto& record : RhinoUiDockBarManager().Bars())
      if (record.bar->DockBarID() == id) return &record;
    return nullptr;
  }

  Host& host = Host::Get();
  fs::path root;
  std::string module, load_error;
  std::vector<std::wstring> boxes;
  std::vector<win32::BrowseForFolderRequest> browses;
  std::optional<std::wstring> browse_answer;
  std::vector<std::vector<std::wstring>> notices;
  win32::HWND notice_owner = reinterpret_cast<win32::HWND>(1);
};

TEST_F(PlugInLoadTest, SavedWorkFolderStartsTheEngineWithoutAsking) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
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
  EXPECT_EQ(notice_owner, nullptr) << "the host has no main window";
  EXPECT_EQ(SavedWorkFolder(), WorkDir());

  const auto* bar = DockBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->bar->IsVisible());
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
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }
struct PlugInLanguageTest : PlugInLoadTest, ::testing::WithParamInterface<LanguageCase> {};

TEST_P(PlugInLanguageTest, StringPoolLanguageFollowsTheHost) {
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = GetParam().language;
  ASSERT_TRUE(Load()) << load_error;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Languages, PlugInLanguageTest,
                         ::testing::Values(LanguageCase{1041, L"JPN work folder"},
                                           LanguageCase{2052, L"CHS work folder"},
                                           LanguageCase{1033, L"No work folder"},
                                           LanguageCase{1031, L"No work folder"}),
                         [](const auto& info) { return "Language" + std::to_string(info.param.language); });

TEST_F(PlugInLoadTest, MissingWorkFolderAsksAndStoresTheChosenOne) {
  SaveWorkFolder(WorkDir() + L"/deleted");
  ::setenv("TEMP", (root / "tmp").c_str(), 1);
  browse_answer = WorkDir();
  ASSERT_TRUE(Load()) << load_error;
  ASSERT_EQ(boxes, std::vector<std::wstring>{L"No work folder"});
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_EQ(browses[0].title, L"Select the work folder");
  EXPECT_EQ(browses[0].flags, 0x51u);
  EXPECT_EQ(browses[0].initial_selection, win32::Utf8ToWide((root / "tmp").c_str()))
      << "the temporary folder, not the text \"%TEMP%\"";
  EXPECT_TRUE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_EQ(NubraBaseEnv::GetInstance().GetWorkFolder(), WorkDir());
  EXPECT_EQ(SavedWorkFolder(), WorkDir());
  EXPECT_NE(DockBar(), nullptr);
}

TEST_F(PlugInLoadTest, CancelledBrowserLoadsWithoutTheEngine) {
  ASSERT_TRUE(Load()) << load_error;
  EXPECT_EQ(browses.size(), 1u);
  EXPECT_FALSE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(SavedWorkFolder(), std::wstring()) << "the empty folder is saved back";
  EXPECT_NE(DockBar(), nullptr);
}

// A folder whose path does not fit: the load fails, nothing is saved, no
// dock bar is made, and the browser's item is freed (the sanitizer build
// checks the leak).
TEST_F(PlugInLoadTest, UnreadableBrowserAnswerFailsTheLoad) {
  browse_answer = L"/" + std::wstring(300, L'a');
  EXPECT_FALSE(Load());
  EXPECT_EQ(host.PlugIn(), nullptr);
  EXPECT_FALSE(NubraBaseEnv::GetInstance().IsInitialized());
  EXPECT_EQ(SavedWorkFolder(), std::nullopt);
  EXPECT_EQ(DockBar(), nullptr);
}

// Typed, the main command only ever shows the bar; scripted, it asks.
TEST_F(PlugInLoadTest, MainCommandShowsHidesAndTogglesTheDockBar) {
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  host.NewDocument();
  EXPECT_EQ(host.StaticOrder(), (std::vector<std::string>{"plug-in", "command Nubra4Rhino"}));
  const auto visible = [this] { return DockBar()->bar->IsVisible(); };
  ASSERT_FALSE(visible());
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
  for (const auto& step : steps) {
    SCOPED_TRACE(win32::WideToUtf8(step.option));
    host.QueueInput(rhino_host::Input::Option(step.option));
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino", false), CRhinoCommand::success);
    EXPECT_EQ(visible(), step.after);
    EXPECT_EQ(host.PromptLog().back(), step.prompt);
  }
  host.QueueInput(rhino_host::Input::Cancel());
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino", false), CRhinoCommand::cancel);
  EXPECT_FALSE(visible());
}

}  // namespace
