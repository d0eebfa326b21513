// The dock bar's tab dialog: five pages (a sixth in developer mode), the
// File page first, horizontal or vertical tabs; developer mode at load.
#include "PlugInHostTest.h"

namespace {

using namespace nubra4rhino_test;
using DockBarTest = PlugInHostTest;

// The titles in tab order, which every dock bar test expects first.
const std::vector<std::wstring> kFivePages = {L"Files", L"View", L"Section", L"Layer", L"System"};

TEST_F(DockBarTest, ShowsFivePagesWithTheFilePageActive) {
  LoadWithWorkFolder();
  // Loaded without the keys held, so none of the developer commands exist.
  EXPECT_FALSE(HasCommand(L"Nubra4Rhino_SdkCheck_DebugInfo_On"));
  const auto* bar = DockBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->bar->DockBarClientWnd(), nullptr) << "the client is made on first showing";
  // The Section page as the slice commands reach it: none without a client.
  auto* section_page = PlugInSymbol<CWnd*(const CRhinoUiDockBar*)>("_ZNK19CNubra4RhinoDockBar14GetSectionPageEv");
  ASSERT_NE(section_page, nullptr);
  EXPECT_EQ(section_page(bar->bar.get()), nullptr);

  host.NewDocument();
  // Running the main command shows the bar and makes its client.
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino"), CRhinoCommand::success);
  CWnd* client = bar->bar->DockBarClientWnd();
  ASSERT_NE(client, nullptr);
  auto* tabs = dynamic_cast<CTabCtrl*>(client->GetDlgItem(5000));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(TabTitles(*tabs), kFivePages);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  // The page windows in tab order; only the first, the File page, is visible.
  const int page_templates[] = {107, 108, 5010, 5011, 5007};
  for (int i = 0; i < 5; ++i) {
    CWnd* page = tabs->GetDlgItem(page_templates[i]);
    ASSERT_NE(page, nullptr) << page_templates[i];
    EXPECT_EQ(page->IsWindowVisible() != FALSE, i == 0) << page_templates[i];
  }
  EXPECT_EQ(tabs->GetDlgItem(5016), nullptr) << "no SdkCheck page window outside developer mode";
  // The Section page lookup now finds the window with ID 5010.
  EXPECT_EQ(section_page(bar->bar.get()), tabs->GetDlgItem(5010));

  // The tab control keeps its distance to the four edges of the dialog.
  CRect before, after;
  tabs->GetWindowRect(&before);
  CRect dialog;
  client->GetClientRect(&dialog);
  // Growing the dialog by 40 by 30 must grow the tab control by the same amounts.
  client->MoveWindow(0, 0, dialog.Width() + 40, dialog.Height() + 30, TRUE);
  tabs->GetWindowRect(&after);
  EXPECT_EQ(after.Width(), before.Width() + 40);
  EXPECT_EQ(after.Height(), before.Height() + 30);

  // Hiding and showing again keeps the same dialog and pages.
  host.QueueInput(rhino_host::Input::Option(L"Hide"));
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino", false), CRhinoCommand::success);
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino"), CRhinoCommand::success);
  // The same client window comes back after hiding and showing.
  EXPECT_EQ(bar->bar->DockBarClientWnd(), client);
}

// The client template: the configuration key decides when present, the
// system's major version otherwise.
struct TabsCase {
  const char* name;
  // Empty means no key is written, so the system version alone decides.
  std::optional<bool> use_vertical_tab;
  unsigned major_version;
  bool vertical;
};
// Prints only the case name when a parameter shows up in test output.
void PrintTo(const TabsCase& c, std::ostream* os) { *os << c.name; }
struct DockBarTabsTest : DockBarTest, ::testing::WithParamInterface<TabsCase> {};

TEST_P(DockBarTabsTest, TabDirection) {
  const TabsCase& c = GetParam();
  // Only the major version differs between cases.
  win32::SetVersionForHost(c.major_version, 1, 2600);
  SaveWorkFolder(WorkDir());
  if (c.use_vertical_tab) {
    ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"DockableBar", L"UseVerticalTab", *c.use_vertical_tab));
  }
  LoadWithWorkFolder();
  CTabCtrl* tabs = ShowDockBarTabs();
  ASSERT_NE(tabs, nullptr);
  // The vertical template sets both style bits, so a check on either one alone would miss a
  // template that sets only one.
  const DWORD vertical = TCS_VERTICAL | TCS_MULTILINE;
  EXPECT_EQ(tabs->GetStyle() & vertical, c.vertical ? vertical : 0u);
  // The parent's ID tells the two client templates apart.
  EXPECT_EQ(tabs->GetParent()->GetDlgCtrlID(), c.vertical ? 5015 : 103);
  EXPECT_EQ(TabTitles(*tabs), kFivePages);
}
// Two cases without the key follow the version; two with the key go against what the version alone
// would choose.
INSTANTIATE_TEST_SUITE_P(Templates, DockBarTabsTest,
                         ::testing::Values(TabsCase{"NoKeyNewSystem", std::nullopt, 10, true},
                                           TabsCase{"NoKeyOldSystem", std::nullopt, 5, false},
                                           TabsCase{"KeyOnOldSystem", true, 5, true},
                                           TabsCase{"KeyOffNewSystem", false, 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The names in the order the commands must be made, as checked against StaticOrder below.
const char* const kDeveloperCommands[] = {"Nubra4Rhino_SdkCheck_DebugInfo_On",
                                          "Nubra4Rhino_SdkCheck_DebugInfo_Off",
                                          "Nubra4Rhino_SdkCheck_ClipPlanes_Set",
                                          "Nubra4Rhino_SdkCheck_ClipPlanes_Clear",
                                          "Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints",
                                          "Nubra4Rhino_SdkCheck_ColoredCuboid_Set0",
                                          "Nubra4Rhino_SdkCheck_ColoredCuboid_Set1",
                                          "Nubra4Rhino_SdkCheck_ColoredCuboid_Set2",
                                          "Nubra4Rhino_SdkCheck_ColoredCuboid_Clear",
                                          "Nubra4Rhino_SdkCheck_Detect_Inclusion",
                                          "Nubra4Rhino_SdkCheck_Detect_Collision",
                                          "Nubra4Rhino_SdkCheck_Generate_DepthMap",
                                          "Nubra4Rhino_SdkCheck_PointCloudInfo",
                                          "Nubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise",
                                          "Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise",
                                          "Nubra4Rhino_SdkCheck_ReadActiveClipPlanes",
                                          "Nubra4Rhino_ShowRefModel",
                                          "Nubra4Rhino_HideRefModel"};

// Ctrl and F2 held at load: the eighteen developer commands, made right after
// the main command, and the SdkCheck tab last.
TEST_F(DockBarTest, CtrlF2AtLoadGivesTheDeveloperCommandsAndTab) {
  LoadWithWorkFolder(true);
  const auto& order = host.StaticOrder();
  // The plug-in first, then the main command, then the eighteen developer commands without others
  // in between.
  ASSERT_GE(order.size(), 2u + std::size(kDeveloperCommands));
  EXPECT_EQ(order[0], "plug-in");
  EXPECT_EQ(order[1], "command Nubra4Rhino");
  for (std::size_t i = 0; i < std::size(kDeveloperCommands); ++i)
    EXPECT_EQ(order[2 + i], std::string("command ") + kDeveloperCommands[i]);
  std::vector<ON_UUID> ids;
  for (CRhinoCommand* command : host.Commands()) {
    // Each command's id is checked against all those before it, so any repeat fails.
    for (const ON_UUID& seen : ids) EXPECT_NE(seen, command->CommandUUID()) << "each command its own id";
    ids.push_back(command->CommandUUID());
    // The English name must equal the local name.
    EXPECT_EQ(std::wstring(command->EnglishCommandName()), command->LocalCommandName());
  }

  CTabCtrl* tabs = ShowDockBarTabs();
  ASSERT_NE(tabs, nullptr);
  auto titles = kFivePages;
  // The SdkCheck tab comes after the five usual tabs, while the first tab stays selected.
  titles.push_back(L"SdkCheck");
  EXPECT_EQ(TabTitles(*tabs), titles);
  EXPECT_NE(tabs->GetDlgItem(5016), nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

// Either key alone is not enough.
TEST_F(DockBarTest, OneKeyAloneGivesNoDeveloperMode) {
  SaveWorkFolder(WorkDir());
  // Only F2 is held while the plug-in loads.
  win32::SetKeyStateForHost(win32::VK_F2, true);
  ASSERT_TRUE(Load()) << load_error;
  for (const char* name : kDeveloperCommands) EXPECT_FALSE(HasCommand(win32::Utf8ToWide(name))) << name;
  CTabCtrl* tabs = ShowDockBarTabs();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(TabTitles(*tabs), kFivePages);
}

}  // namespace
