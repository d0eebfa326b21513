// The string pool that ships beside the module: every text the plug-in asks
// for exists in each of its three languages.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "DocumentClouds.h"
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/ProjectFile.h"

namespace nubra4rhino_test {
namespace {

using Key = std::pair<std::wstring, std::wstring>;

// "[Section]" and "Key.LANG = value" lines of the shipped pool: for each
// language, its keys.
std::map<std::string, std::set<Key>> PoolKeys() {
  // PoolKeys maps each language code to the set of (section, key) pairs that have a non-empty text
  // in it; the values themselves are dropped, since only their presence is checked.
  std::map<std::string, std::set<Key>> keys;
  // A pool that cannot be opened reads as no lines and yields an empty map, which
  // EveryKeyHasAllThreeLanguages reports as "no pool".
  std::ifstream in(NUBRA4RHINO_STRING_POOL);
  std::string line, section;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with ';' or '#' are skipped before any parsing.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The section is the text between '[' and the first ']': "[View]" has ']' at 5, so substr(1,
      // 4) gives "View". With no ']', find gives npos, and the substr runs to the end of the line.
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto dot = line.find('.'), equals = line.find('=');
    // A line needs a dot before its first '=', so "a = b.c" is skipped rather than split at the
    // dot in its value.
    if (dot == std::string::npos || equals == std::string::npos || dot > equals) continue;
    // For "InvalidTop.JPN = x" the dot is at 10 and '=' at 15, so substr(11, 4) is "JPN ", and the
    // erase below trims it to "JPN". A code of only spaces trims to "".
    std::string language = line.substr(dot + 1, equals - dot - 1);
    language.erase(language.find_last_not_of(' ') + 1);
    std::string value = line.substr(equals + 1);
    // Leading spaces of the value are removed; a value of only spaces becomes empty and is skipped
    // below.
    value.erase(0, value.find_first_not_of(' '));
    if (value.empty() || value == "\"\"") continue;  // an empty text counts as missing
    // The key is everything before the first dot, so a key name cannot itself hold a dot. Lines
    // before any header get an empty section.
    keys[language].insert({win32::Utf8ToWide(section.c_str()), win32::Utf8ToWide(line.substr(0, dot).c_str())});
  }
  return keys;
}

// Joins section and key for failure messages: {L"View", L"InvalidTop"} reads "View.InvalidTop".
std::string Named(const Key& key) { return win32::WideToUtf8((key.first + L"." + key.second).c_str()); }

// The parameter pairs the host's numeric language identifier with the pool's three-letter code.
// Only the TEST_P test reads it.
struct StringPoolTest : PlugInHostTest, ::testing::WithParamInterface<std::pair<unsigned, const char*>> {
  void SetUp() override {
    PlugInHostTest::SetUp();
    // Puts the shipped pool in the plug-in folder under the root, as Nubra4Rhino.str, replacing
    // any earlier copy.
    fs::copy_file(NUBRA4RHINO_STRING_POOL, root / "plugin" / "Nubra4Rhino.str", fs::copy_options::overwrite_existing);
    // Every lookup the plug-in makes lands in asked when found or in missing when not. Both sets
    // grow over the whole test, and TearDown detaches the observer because it captures this.
    nbbase::SetStringPoolObserverForHost([this](const std::wstring& section, const std::wstring& key, bool found) {
      (found ? asked : missing).insert({section, key});
    });
    // Modal dialogs are cancelled and popup menus answered with 0, so the headless run never waits
    // on a person.
    SetModalResponder([](CDialog&) { return IDCANCEL; });
    win32::SetPopupMenuResponder([](const win32::PopupMenuRequest&) { return 0; });
  }
  // Each responder is cleared, including the file-dialog and project-revision ones set only in
  // MeetEverything, so none outlives the fixture whose locals it captures.
  void TearDown() override {
    nbbase::SetStringPoolObserverForHost(nullptr);
    SetModalResponder(nullptr);
    win32::SetPopupMenuResponder(nullptr);
    SetFileDialogResponder(nullptr);
    nbbase::SetProjectRevisionResponderForHost(nullptr);
    PlugInHostTest::TearDown();
  }

  // What a new user meets: the first load without a work folder, every page
  // and its context menu, the dialogs, and the messages of failed opens.
  void MeetEverything() {
    // Unlike the reason tests, no work folder is saved first, so the load asks for one and gets
    // this answer.
    browse_answer = WorkDir();
    ASSERT_TRUE(Load()) << load_error;
    host.NewDocument();
    // Commands that cannot act say why: no cloud to zoom to, a section
    // parallel to the perspective view.
    host.RunCommand(L"Nubra4Rhino_FitAll");
    host.RunCommand(L"Nubra4Rhino_AddNormalSection");
    // Tabs 0 to 4 are visited in turn. Each list control is right-clicked on its first row after
    // selecting it, or on row -1 when it is empty, so both forms of its context menu are met.
    // Other children are skipped.
    for (int tab = 0; tab < 5; ++tab) {
      CWnd* page = ShowPage(tab);
      ASSERT_NE(page, nullptr);
      for (CWnd* child : page->Children())
        if (auto* list = dynamic_cast<CListCtrl*>(child); list != nullptr && list->GetItemCount() > 0) {
          list->TestSelectRows({0});
          list->TestRightClick(0, 0);
        } else if (list != nullptr) {
          list->TestRightClick(-1, 0);
        }
      // The host's idle processing runs after each page, before the next tab is shown.
      host.Idle();
    }
    // The Layer page's rename dialog, the View page's two dialogs.
    CWnd* layers = ShowPage(3);
    auto* layer_list = Item<CListCtrl>(layers, 5065);
    ASSERT_NE(layer_list, nullptr);
    layer_list->TestSelectRows({0});
    // The menu responder answers 200 for this one right-click only. It goes back to 0 straight
    // after, so later menus pick nothing.
    win32::SetPopupMenuResponder([](const win32::PopupMenuRequest&) { return 200; });
    layer_list->TestRightClick(0, 1);
    win32::SetPopupMenuResponder([](const win32::PopupMenuRequest&) { return 0; });
    CWnd* view = ShowPage(1);
    Item<CButton>(view, 5058)->TestClick();
    Item<CButton>(view, 5046)->TestClick();
    // The File page's dialogs and the failures they can end in.
    CWnd* files = ShowPage(0);
    // A project file written by hand; button 5004 opens it through the responder below, and
    // whatever message follows is met.
    const fs::path broken = root / "broken.nbprojx";
    std::ofstream(broken)
        << "NBPROJX 1\nrevision 1 \"one\"\ncloud 1 \"/abs.poc\" 1 \"a\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n";
    // The responder answers the request for a project and revision with this file and -1, and
    // returns true.
    nbbase::SetProjectRevisionResponderForHost([broken](std::wstring& path, int& revision) {
      path = broken.wstring();
      revision = -1;
      return true;
    });
    Item<CButton>(files, 5004)->TestClick();
    const fs::path not_a_cloud = root / "notes.poc";
    std::ofstream(not_a_cloud) << "not a cloud";
    // Button 5002 is pressed three times: with a file that is not a cloud, with a dialog that
    // throws, and with a real one-point cloud.
    SetFileDialogResponder([not_a_cloud](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
      return std::vector<std::wstring>{not_a_cloud.wstring()};
    });
    Item<CButton>(files, 5002)->TestClick();
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
      throw std::runtime_error("no file dialog");
    });
    Item<CButton>(files, 5002)->TestClick();
    const std::wstring cloud = WriteCloud("gone", {{0, 0, 0, {255, 0, 0, 255}}});
    SetFileDialogResponder([cloud](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
      return std::vector<std::wstring>{cloud};
    });
    Item<CButton>(files, 5002)->TestClick();
    // Removing the opened cloud's file means both reopen commands below meet a file that is gone.
    fs::remove(fs::path(cloud));
    host.RunCommand(L"Nubra4Rhino_ReopenProjectFile");
    host.RunCommand(L"Nubra4Rhino_ReopenPocFiles");
    // A project whose cloud is gone, with a model that is missing and one
    // that needs the translator, which is not there.
    const fs::path site = root / "site";
    // Only part.gav is written, so gone.gav is the model that is missing and gone.poc the cloud
    // that is gone.
    fs::create_directories(site / "CadModel");
    std::ofstream(site / "CadModel" / "part.gav") << "gav";
    std::ofstream(site / "site.nbprojx")
        << "NBPROJX 1\nrevision 1 \"one\"\n"
           "cloud 1 \"gone.poc\" 1 \"a\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "refmodel 1 \"CadModel\\gone.gav\" 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "refmodel 1 \"CadModel\\part.gav\" 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n";
    nbbase::SetProjectRevisionResponderForHost([site](std::wstring& path, int& revision) {
      path = (site / "site.nbprojx").wstring();
      revision = -1;
      return true;
    });
    // Button 5004 opens the site project; 5005 is pressed next on the same File page.
    Item<CButton>(files, 5004)->TestClick();
    Item<CButton>(files, 5005)->TestClick();
    // A thickness that is no number.
    Item<CEdit>(ShowPage(2), 5076)->TestType(L"abc", false);
    host.Idle();
    CWnd* system = ShowPage(4);
    Item<CButton>(system, 5054)->TestClick();
  }

  // Sets, so a text met many times counts once.
  std::set<Key> asked, missing;
};

// ENG is the reference: every ENG key must also have a JPN and a CHS text.
TEST_F(StringPoolTest, EveryKeyHasAllThreeLanguages) {
  auto keys = PoolKeys();
  ASSERT_FALSE(keys["ENG"].empty()) << "no pool at " << NUBRA4RHINO_STRING_POOL;
  // keys[language] creates an empty set for a language the pool lacks, so each ENG key then fails
  // here while the size check below still sees 3.
  for (const char* language : {"JPN", "CHS"})
    for (const Key& key : keys["ENG"])
      EXPECT_TRUE(keys[language].count(key)) << Named(key) << " has no " << language << " text";
  // This catches extra language codes in the pool, such as one with a typo.
  EXPECT_EQ(keys.size(), 3u) << "a language besides ENG, JPN and CHS";
}

TEST_P(StringPoolTest, EveryTextTheUserMeetsIsInThePool) {
  // The language is set before MeetEverything loads the plug-in: 1033, 1041 and 2052 stand for
  // ENG, JPN and CHS, per the instantiation at the end.
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = GetParam().first;
  // A fatal ASSERT inside a helper only returns from the helper, so this stops the test when
  // MeetEverything aborts.
  ASSERT_NO_FATAL_FAILURE(MeetEverything());
  // Any key the plug-in looked up and did not find in this language fails.
  for (const Key& key : missing) ADD_FAILURE() << Named(key) << " missing in " << GetParam().second;
  // Every key of the pool is one the plug-in asks for, so the run above met
  // every text but those only a rare failure shows.
  const std::set<Key> rare = {{L"Archive", L"VersionErrorDiffVesionMessage"}, {L"ImportCAD", L"TimeOut"},
                              {L"ImportCAD", L"TranslationFailed"},           {L"ImportCAD", L"ImportFailed"},
                              {L"PocFiles", L"SelectPocFileFolder"},          {L"PocFiles", L"CannotCreatePointCloud"},
                              {L"System", L"ModifyWorkSpaceAndRebootNow"},    {L"Archive", L"DamagedDataMessage"},
                              {L"Archive", L"KeepUnreadDataQuestion"}};
  // Folders that cannot be written, damaged or unreadable files.
  const std::set<Key> unwritable_or_damaged = {{L"ImportCAD", L"FolderNotWritable"},
                                               {L"ImportCAD", L"ModelNotRead"},
                                               {L"ImportCAD", L"StepNotWritten"},
                                               {L"PocFiles", L"DamagedBlocks"},
                                               {L"PocFiles", L"ChangedFiles"},
                                               {L"PocFiles", L"CannotOpenPocFiles"},
                                               {L"PocFiles", L"CannotReopenPocFiles"},
                                               {L"PocFiles", L"NoProject"},
                                               {L"PocFiles", L"ProjectCloudsNoneOpened"},
                                               {L"PocFiles", L"ProjectCloudsNotOpened"},
                                               {L"System", L"CannotSaveSettings"},
                                               {L"System", L"PointNumInvalid"},
                                               // numbers refused, met in NumberBoxTest
                                               {L"Section", L"InvalidSlicePosition"},
                                               {L"View", L"InvalidPointSize"},
                                               {L"View", L"InvalidTop"},
                                               {L"View", L"InvalidBottom"},
                                               {L"View", L"InvalidEdgeWidth"},
                                               {L"WorkFolder", L"CannotWrite"}};
  // A translator there that cannot be started, with the system's reason.
  const std::set<Key> not_started = {{L"ImportCAD", L"StartNotFound"},  {L"ImportCAD", L"StartDenied"},
                                     {L"ImportCAD", L"StartBadFormat"}, {L"ImportCAD", L"StartNoMemory"},
                                     {L"ImportCAD", L"StartBadFolder"}, {L"ImportCAD", L"StartBadText"},
                                     {L"ImportCAD", L"StartFailed"}};
  // A translator that fails, by what its exit code means.
  const std::set<Key> translator_failed = {
      {L"ImportCAD", L"TranslatorStopped"},    {L"ImportCAD", L"ModelPathTooLong"},
      {L"ImportCAD", L"StepPathTooLong"},      {L"ImportCAD", L"TranslatorNotSetUp"},
      {L"ImportCAD", L"TranslatorArguments"},  {L"ImportCAD", L"TranslatorError"},
      {L"ImportCAD", L"TranslatorUnknownCode"}};
  // The reverse check: each ENG key must have been asked for in the run above, or sit in one of
  // the listed sets, or in the two reason sections that the tests below cover.
  auto keys = PoolKeys();
  for (const Key& key : keys["ENG"])
    // The engine's reasons a cloud or project file cannot be read: each a damage of its own.
    EXPECT_TRUE(asked.count(key) || rare.count(key) || unwritable_or_damaged.count(key) || not_started.count(key) ||
                translator_failed.count(key) || key.first == L"PocReasons" || key.first == L"ProjectReasons")
        << Named(key) << " is in the pool but never asked for";
}

// Every reason the engine gives for a cloud file it cannot open or read
// reaches a Japanese user in Japanese; a reason the pool does not know yet is
// shown as the engine gave it rather than dropped.
TEST_F(StringPoolTest, EveryReasonACloudCannotBeReadIsTranslated) {
  // 1041 is the JPN identifier. This test needs the plug-in loaded but no document.
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = 1041;
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  // Each reason below is passed through CloudReasonText, including "cannot open" with a path and
  // with a path plus cause.
  for (const char* reason : {"file shorter than its header",
                             "not a .poc file",
                             "unsupported .poc version",
                             "unexpected header size",
                             "header checksum mismatch",
                             "unknown attributes",
                             "block capacity out of range",
                             "point count larger than the file",
                             "block count does not match the point count",
                             "file length does not match its counts",
                             "invalid bounding box",
                             "truncated block header",
                             "block header checksum mismatch",
                             "block point count does not match the header",
                             "block box outside the cloud's box",
                             "truncated block",
                             "block checksum mismatch",
                             "point outside its block's box",
                             "not a regular file",
                             "cannot seek",
                             "the file has changed since it was opened",
                             "cannot open /data/site/a.poc",
                             "cannot open /data/site/a.poc: not a regular file",
                             "cannot open /data/site/a.poc: no such file"}) {
    const std::string text = win32::WideToUtf8(CloudReasonText(reason).c_str());
    // A byte with its high bit set marks a non-ASCII UTF-8 character, taken here as evidence that
    // the reason was translated and not passed on in English.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
        << reason << " -> " << text;
    // The path after "cannot open" must be dropped from the translated text.
    EXPECT_EQ(text.find("/data/site"), std::string::npos) << "the line names the file already: " << text;
  }
  for (const Key& key : missing) ADD_FAILURE() << Named(key) << " missing";
  // An unknown reason comes back word for word rather than empty.
  EXPECT_EQ(CloudReasonText("a reason of a later engine"), L"a reason of a later engine");
}

// Every reason the engine gives for a project file it cannot read, as the
// engine words it for a damaged file, reaches a Chinese user in Chinese, the
// line as well.
TEST_F(StringPoolTest, EveryReasonAProjectCannotBeReadIsTranslated) {
  // 2052 is the CHS identifier.
  RhinoApp().AppSettings().AppearanceSettings().m_language_identifier = 2052;
  SaveWorkFolder(WorkDir());
  ASSERT_TRUE(Load()) << load_error;
  // head is a valid opening that the cases below build on. Each case breaks one rule, and head
  // alone lacks its "end".
  const std::string head = "NBPROJX 1\nrevision 1 \"r\"\n", matrix = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const std::string layer = "layer 1 \"x\" 1 0 0 0 0 0 0 0 0\n";
  // The first four are file-level reasons, as the engine words them, added by hand. The rest come
  // from ParseProject on broken texts.
  std::vector<std::string> reasons = {"cannot open /data/site/a.nbprojx", "cannot read /data/site/a.nbprojx",
                                      "the project has no revision", "the project has no revision 7"};
  // The 6-length constructor keeps the embedded NUL in "# a\0b", which a plain C-string literal
  // would cut short.
  for (const std::string& text : {
           std::string(),
           std::string(16 * 1024 * 1024 + 1, '#'),
           head + std::string(9000, '#') + "\nend\n",
           head + std::string("# a\0b\n", 6) + "end\n",
           head + "end\nrevision 2 \"x\"\n",
           std::string("NBPROJX 2\nend\n"),
           head + "revision 2 \"r\nend\n",
           head + "revision 2 \"r\"x\nend\n",
           head + "revision 2 r\"x\nend\n",
           head + "revision 1 \"again\"\nend\n",
           head + "cloud 9 \"a.poc\" 1 \"a\"" + matrix + "\nend\n",
           head + "cloud 1 \"../a.poc\" 1 \"a\"" + matrix + "\nend\n",
           head + "cloud 1 \"a.poc\" 2 \"a\"" + matrix + "\nend\n",
           head + "cloud 1 \"a.poc\" 1 \"a\" 1e13 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n",
           head + "refmodel 1 \"/S.gav\" 1" + matrix + "\nend\n",
           head + layer + layer + "end\n",
           head + "layer 1 \"x\" 2 0 0 0 0 0 0 0 0\nend\n",
           head + "layer 1 \"x\" 1 300 0 0 0 0 0 0 0\nend\n",
           head + "condition 1 0 1 0 1\ncondition 1 0 1 0 1\nend\n",
           head + "condition 0 0 1 0 1\nend\n",
           head + "clipplane 6 1 0 0 1 0\nend\n",
           head + "clipplane 1 1 x 0 1 0\nend\n",
           head + "cloudz 1\nend\n",
           head,
       }) {
    nbbase::ProjectData project;
    std::string reason;
    // Only the first 80 characters go into the failure message, since one case is over 16 MiB.
    EXPECT_FALSE(nbbase::ParseProject(text, project, &reason)) << text.substr(0, 80);
    reasons.push_back(reason);
  }
  std::string records;
  // i runs from 0 to 100000, giving 100001 revision records in one project.
  for (int i = 0; i <= 100000; ++i) records += "revision " + std::to_string(i) + " \"r\"\n";
  nbbase::ProjectData project;
  // An empty reason is appended first and filled in place through back().
  reasons.emplace_back();
  EXPECT_FALSE(nbbase::ParseProject("NBPROJX 1\n" + records + "end\n", project, &reasons.back()));
  for (const std::string& reason : reasons) {
    const std::string text = win32::WideToUtf8(ProjectReasonText(reason).c_str());
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
        << reason << " -> " << text;
    // No English "line", no path, and no raw "ProjectReasons." key may show through in the
    // translation.
    for (const char* english : {"line", "/data/site", "ProjectReasons."})
      EXPECT_EQ(text.find(english), std::string::npos) << reason << " -> " << text;
    // The rfind(..., 0) == 0 calls are starts-with tests. A reason that begins "line N:" with N
    // other than 0 must become a text that begins with "第 ".
    if (reason.rfind("line ", 0) == 0 && reason.rfind("line 0:", 0) != 0) {
      EXPECT_EQ(text.rfind("第 ", 0), 0u) << reason << " -> " << text;
    }
  }
  for (const Key& key : missing) ADD_FAILURE() << Named(key) << " missing";
  // An unknown reason keeps its English line prefix unchanged, as the engine gave it.
  EXPECT_EQ(ProjectReasonText("line 4: a reason of a later engine"), L"line 4: a reason of a later engine");
}

// The TEST_P test runs once per language, named ENG, JPN and CHS after the second member. The
// TEST_F tests run once each.
INSTANTIATE_TEST_SUITE_P(Languages, StringPoolTest,
                         ::testing::Values(std::make_pair(1033u, "ENG"), std::make_pair(1041u, "JPN"),
                                           std::make_pair(2052u, "CHS")),
                         [](const auto& info) { return std::string(info.param.second); });

}  // namespace
}  // namespace nubra4rhino_test
