// The System page driven through its controls: what it shows, what each
// change writes to the configuration and hands to the renderer.
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "nubrabase/NbvDrawMethodManager.h"

namespace nubra4rhino_test {
namespace {

using nbbase::NbvDrawMethodManager;

constexpr int kSystemTab = 4;
// The page's control IDs, each reached through Item or GetDlgItem on the open page.
constexpr int kWorkEdit = 5053;
constexpr int kSelectPath = 5054;
constexpr int kApply = 5055;
constexpr int kFlicker = 5090;
constexpr int kWaySpeed = 5099;
constexpr int kWayFine = 5100;
constexpr int kWayAuto = 5101;
// Options under the automatic draw way: the tests expect these, with the point number box and its
// label, to be disabled once the speed draw way is chosen and enabled again under the automatic
// one.
constexpr int kFineSmall = 1008;
constexpr int kPointNum = 5103;
constexpr int kPointNumLabel = 5102;
constexpr int kFine1Poc = 1009;
constexpr int kMemory = 1010;
// Precise snapping depends on snapping: switching snapping off disables it but keeps its check.
constexpr int kSnap = 5093;
constexpr int kSnapPrecisely = 5094;

struct SystemPageTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    // The work folder is saved before Load so that Open finds one. Tests that need a broken folder
    // or a broken settings folder set it up after this.
    SaveWorkFolder(WorkDir());
  }
  CButton* Button(int id) { return Item<CButton>(page, id); }
  bool Enabled(int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  // Looks up the plug-in's exported drawer getter by symbol name and returns its draw-method
  // manager, the object the page hands its settings to.
  NbvDrawMethodManager& Renderer() { return PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")()->m_manager; }
  template <class T>
  T Stored(const wchar_t* section, const wchar_t* key, T value) {
    NubraBaseEnv::ReadUserConfig(section, key, value);
    return value;
  }
  // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test too.
  void Open() {
    ASSERT_TRUE(Load()) << load_error;
    host.NewDocument();
    page = ShowPage(kSystemTab);
    ASSERT_NE(page, nullptr);
  }
  // Null until Open shows the page.
  CWnd* page = nullptr;
};

// With nothing stored, the page shows its defaults: the automatic draw way with a point number of
// 50000000. It also writes them to the configuration and the renderer.
TEST_F(SystemPageTest, EmptyConfigurationShowsTheDefaultsAndWritesThemBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Read after loading, so the check at the end shows the page leaves the engine's limit as it
  // found it.
  const std::uint64_t vbo_limit = NbvDrawMethodManager::s_iPointNumLimitForVBO;
  EXPECT_EQ(Button(kFlicker)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kWaySpeed)->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Button(kWayAuto)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kFineSmall)->GetCheck(), BST_CHECKED);
  CString number;
  page->GetDlgItem(kPointNum)->GetWindowText(number);
  EXPECT_EQ(number, L"50000000");
  EXPECT_EQ(Button(kFine1Poc)->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Button(kMemory)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kSnap)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kSnapPrecisely)->GetCheck(), BST_UNCHECKED);
  // Under the automatic draw way with snapping on, every dependent control is usable.
  for (int id : {kFineSmall, kPointNum, kPointNumLabel, kFine1Poc, kSnapPrecisely}) EXPECT_TRUE(Enabled(id)) << id;

  EXPECT_TRUE(Stored(L"FlickerReduction", L"m_bUseFlickerReduction", false));
  // The automatic radio button is stored as 2, and the speed button, as a later test shows, as 0.
  EXPECT_EQ(Stored(L"DrawWay", L"m_bUseDrawWay", -1), 2);
  EXPECT_EQ(Stored<std::uint64_t>(L"DrawWayAuto_NumberForFineForSmallPointNum",
                                  L"m_bUseDrawWayAuto_NumberForFineForSmallPointNum", 0),
            50000000u);
  EXPECT_EQ(Renderer().GetDrawWay(), 2);
  EXPECT_TRUE(NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw());
  EXPECT_EQ(NbvDrawMethodManager::s_iPointNumLimitForVBO, vbo_limit);  // no key: the engine's own value
}

TEST_F(SystemPageTest, StoredValuesReachThePageAndTheRenderer) {
  // Written before Open, because the page takes these values while it loads.
  NubraBaseEnv::WriteUserConfig(L"DrawWay", L"m_bUseDrawWay", 0);
  NubraBaseEnv::WriteUserConfig(L"DrawWayAuto_FineFor1Poc", L"m_bUseDrawWayAuto_FineFor1Poc", true);
  NubraBaseEnv::WriteUserConfig(L"MemorySavingMode", L"m_bUseMemorySavingMode", false);
  NubraBaseEnv::WriteUserConfig(L"SnapToPoint", L"m_bSnapToPoint", false);
  // The Draw section's key goes straight to the static VBO point limit, not through the page.
  NubraBaseEnv::WriteUserConfig(L"Draw", L"PointNumLimitForVBO", std::uint64_t{1234});
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Button(kWaySpeed)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kFine1Poc)->GetCheck(), BST_CHECKED);
  EXPECT_EQ(Button(kMemory)->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Button(kSnap)->GetCheck(), BST_UNCHECKED);
  // The speed draw way (0) disables the automatic options, and snapping off disables precise
  // snapping.
  for (int id : {kFineSmall, kPointNum, kPointNumLabel, kFine1Poc, kSnapPrecisely}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Renderer().GetDrawWay(), 0);
  EXPECT_TRUE(Renderer().GetDrawWayAuto_FineFor1Poc());
  EXPECT_FALSE(Renderer().GetMemorySavingMode());
  EXPECT_EQ(NbvDrawMethodManager::s_iPointNumLimitForVBO, 1234u);
  // The snap setting lands on the drawer itself, not on the manager.
  EXPECT_FALSE(PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")()->m_bSnapToPoint);
}

// No Apply is pressed: each click or keystroke must already be stored and handed to the renderer.
TEST_F(SystemPageTest, EachChangeIsWrittenAndAppliedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Button(kWaySpeed)->TestClick();
  EXPECT_EQ(Stored(L"DrawWay", L"m_bUseDrawWay", -1), 0);
  EXPECT_EQ(Renderer().GetDrawWay(), 0);
  // Precise snapping is left out of this list because it depends only on the snap box.
  for (int id : {kFineSmall, kPointNum, kPointNumLabel, kFine1Poc}) EXPECT_FALSE(Enabled(id)) << id;

  Button(kWayAuto)->TestClick();
  EXPECT_EQ(Renderer().GetDrawWay(), 2);
  Button(kFineSmall)->TestClick();  // off: the number no longer applies
  EXPECT_FALSE(Enabled(kPointNum));
  EXPECT_FALSE(Enabled(kPointNumLabel));
  EXPECT_TRUE(Enabled(kFine1Poc));
  EXPECT_FALSE(Renderer().GetDrawWayAuto_FineForSmallPointNum());
  // Turned back on so the point number box is usable for the typing below.
  Button(kFineSmall)->TestClick();

  auto* number = Item<CEdit>(page, kPointNum);
  number->TestType(L"", false);
  // Earlier messages are dropped, so the emptiness check after the refused entry sees only what
  // the typing and leaving the box raised.
  boxes.clear();
  number->TestType(L"77", true);  // every keystroke is a change
  // Return takes the typed 77 and sends it to the renderer.
  number->TestPressKey(VK_RETURN);
  EXPECT_EQ(Renderer().GetDrawWayAuto_NumberForFineForSmallPointNum(), 77u);
  // "77x" is no number: it is refused when the box is left, in the box's
  // words, and the number stays; the rest still applies.
  number->TestType(L"x", true);
  number->TestPressKey(VK_TAB);
  EXPECT_TRUE(boxes.empty());
  CString shown_number;
  number->GetWindowText(shown_number);
  // The refused "77x" is replaced by the last accepted number.
  EXPECT_EQ(shown_number, L"77");
  EXPECT_EQ(Stored<std::uint64_t>(L"DrawWayAuto_NumberForFineForSmallPointNum",
                                  L"m_bUseDrawWayAuto_NumberForFineForSmallPointNum", 0),
            77u);
  Button(kMemory)->TestClick();
  EXPECT_FALSE(Stored(L"MemorySavingMode", L"m_bUseMemorySavingMode", true));
  // The other change is written, yet the renderer keeps 77 rather than taking anything from the
  // refused text.
  EXPECT_EQ(Renderer().GetDrawWayAuto_NumberForFineForSmallPointNum(), 77u);
  number->TestType(L"77", false);

  // Precise snapping is checked first, so the following snap-off shows the check survives the
  // disabling.
  Button(kSnapPrecisely)->TestClick();
  Button(kSnap)->TestClick();
  EXPECT_FALSE(Enabled(kSnapPrecisely));
  EXPECT_EQ(Button(kSnapPrecisely)->GetCheck(), BST_CHECKED);  // disabled, not cleared
  EXPECT_FALSE(Stored(L"SnapToPoint", L"m_bSnapToPoint", true));
  // Both snap flags share one section, and the precise flag stays true while its control is
  // disabled.
  EXPECT_TRUE(Stored(L"SnapToPoint", L"m_bSnapToPointPrecisely", false));

  Button(kFlicker)->TestClick();
  // The flicker box drives the engine's static GL buffer switch, not a per-view setting.
  EXPECT_FALSE(NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw());
  EXPECT_FALSE(Stored(L"FlickerReduction", L"m_bUseFlickerReduction", true));
}

TEST_F(SystemPageTest, ABrowsedWorkFolderIsSavedWithTheNextChangeAndAWarning) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // A sibling of the work folder, created so the folder the browse dialog answers with exists.
  const std::wstring chosen = WorkDir() + L"2";
  fs::create_directories(win32::WideToUtf8(chosen));
  // browse_answer is what the folder dialog returns. browses records each request made.
  browse_answer = chosen;
  Item<CButton>(page, kSelectPath)->TestClick();
  ASSERT_EQ(browses.size(), 1u);
  // The dialog opens at the folder currently saved.
  EXPECT_EQ(browses[0].initial_selection, WorkDir());
  CString shown;
  page->GetDlgItem(kWorkEdit)->GetWindowText(shown);
  EXPECT_EQ(shown, chosen.c_str());
  EXPECT_EQ(SavedWorkFolder(), WorkDir());  // browsing alone saves nothing
  EXPECT_TRUE(boxes.empty());

  Button(kMemory)->TestClick();
  // The next change saves the browsed folder and warns once with the reboot message.
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"System.ModifyWorkSpaceAndRebootNow"});
  EXPECT_EQ(SavedWorkFolder(), chosen);

  // An unparsable number is refused as the box is left and Apply still
  // saves what the page holds; a folder that cannot be written is named.
  boxes.clear();
  Item<CEdit>(page, kPointNum)->TestType(L"many", false);
  // This folder was never created, so saving it reports it can't be written, by its path, before
  // the reboot warning. The folder is still saved.
  Item<CEdit>(page, kWorkEdit)->TestType((WorkDir() + L"3").c_str(), false);
  Item<CButton>(page, kApply)->TestClick();
  EXPECT_EQ(SavedWorkFolder(), WorkDir() + L"3");
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"WorkFolder.CannotWrite\n" + WorkDir() + L"3",
                                              L"System.ModifyWorkSpaceAndRebootNow"}));
}

// Settings that cannot be written are told: at load, where the work folder is
// asked for again; on the page once for a run of changes, at every Apply.
TEST_F(SystemPageTest, SettingsThatCannotBeSavedAreTold) {
  // The settings folder is a file: nothing can be written there.
  const fs::path config = root / "config";
  // A file named like the settings folder takes its place, so the configuration can't be written.
  fs::remove_all(config);
  std::ofstream(config) << "not a folder";
  // At load the missing work folder is asked for again, and the browse answers with the existing
  // work folder.
  browse_answer = WorkDir();
  ASSERT_NO_FATAL_FAILURE(Open());
  // Load reports the missing work folder first, then the unsavable settings.
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"No work folder", L"System.CannotSaveSettings"}));
  boxes.clear();
  Button(kMemory)->TestClick();
  Button(kSnap)->TestClick();
  // Two changes in a row give one message.
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"System.CannotSaveSettings"});
  Item<CButton>(page, kApply)->TestClick();
  // Apply reports again, adding a second message.
  EXPECT_EQ(boxes.size(), 2u);
}

// A work folder the plug-in cannot write in is named at load.
TEST_F(SystemPageTest, AWorkFolderThatCannotBeWrittenIsToldAtLoad) {
  const std::wstring file = WorkDir() + L"\\file";
  // The file is created through the UTF-8 form of the folder, while the saved path names it in the
  // wide form with a backslash.
  std::ofstream(win32::WideToUtf8(WorkDir()) + "/file") << "not a folder";
  SaveWorkFolder(file);
  ASSERT_NO_FATAL_FAILURE(Open());
  // The message key and the unwritable path are joined by a newline into one box.
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"WorkFolder.CannotWrite\n" + file});
}

TEST_F(SystemPageTest, AStoredDrawWayOutOfRangeLeavesTheRadioButtonsAlone) {
  // 7 matches no radio button index.
  NubraBaseEnv::WriteUserConfig(L"DrawWay", L"m_bUseDrawWay", 7);
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int id : {kWaySpeed, kWayFine, kWayAuto}) EXPECT_EQ(Button(id)->GetCheck(), BST_UNCHECKED) << id;
  Button(kMemory)->TestClick();  // no radio index: the stored draw way stays
  // The later change writes back the stored 7 unchanged.
  EXPECT_EQ(Stored(L"DrawWay", L"m_bUseDrawWay", -1), 7);
}

}  // namespace
}  // namespace nubra4rhino_test
