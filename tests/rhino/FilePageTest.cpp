// The File page driven through its controls, and the display and file
// commands that act on the same clouds.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include "FilePageTestSupport.h"
#include "SessionTestSupport.h"
#include "mfc/CommonDialogs.h"
#include "nubrabase/Checksum.h"

namespace nubra4rhino_test {
namespace {

std::vector<std::wstring> Wide(const std::vector<fs::path>& paths) {
  std::vector<std::wstring> out;
  for (const fs::path& p : paths) out.push_back(win32::Utf8ToWide(p.string().c_str()));
  return out;
}

TEST_F(FilePageTest, AddedCloudsAreRowsWhoseCheckBoxesShowAndHideTheSelection) {
  LoadWithDocument();
  const fs::path a = root / "clouds" / "a.poc", b = root / "clouds" / "b b.poc", c = root / "clouds" / "c.poc";
  WriteCloudFile(a, 999);
  WriteCloudFile(b, 1000, 5000);
  WriteCloudFile(c, 1000001);
  std::ofstream(root / "clouds" / "not a cloud.poc") << "text";
  std::optional<FileDialogRequest> asked;
  SetFileDialogResponder([&](const FileDialogRequest& request) -> std::optional<std::vector<std::wstring>> {
    asked = request;
    return Wide({a, root / "clouds" / "not a cloud.poc", b, c});
  });
  ASSERT_NE(Page(), nullptr);
  EXPECT_FALSE(Button(kReopen).IsWindowEnabled()) << "nothing open yet";
  Button(kAdd).TestClick();
  EXPECT_FALSE(Button(kReopen).IsWindowEnabled()) << "clouds added one by one are no project";
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->filter, L"poc file(*.poc)|*.poc||");
  EXPECT_EQ(asked->buffer_size, 51999u);
  EXPECT_NE(asked->flags & OFN_ALLOWMULTISELECT, 0u);

  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"a", L"b b", L"c"})) << "the damaged file is dropped";
  EXPECT_EQ(List().GetItemText(0, 1), CString(L"999"));
  EXPECT_EQ(List().GetItemText(1, 1), CString(L"1,000"));
  EXPECT_EQ(List().GetItemText(2, 1), CString(L"1,000,001"));
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(List().GetCheck(row));
    EXPECT_EQ(List().GetItemData(row), static_cast<DWORD_PTR>(row));
  }

  // Unticking one of the selected rows hides every selected cloud.
  const auto& clouds = Data()->m_files.GetPointCloudArray();
  List().TestSelectRows({0, 2});
  List().TestToggleCheck(2);
  EXPECT_FALSE(clouds[0]->IsShow());
  EXPECT_TRUE(clouds[1]->IsShow());
  EXPECT_FALSE(clouds[2]->IsShow());
  EXPECT_FALSE(List().GetCheck(0));
  EXPECT_TRUE(List().GetCheck(1));
  List().TestToggleCheck(0);
  EXPECT_TRUE(clouds[0]->IsShow() && clouds[2]->IsShow());
  EXPECT_TRUE(List().GetCheck(2));
  // An unselected row changes alone.
  List().TestToggleCheck(1);
  EXPECT_FALSE(clouds[1]->IsShow());
  EXPECT_TRUE(clouds[0]->IsShow() && clouds[2]->IsShow());
}

TEST_F(FilePageTest, DeleteRemovesTheSelectedCloudsAndTheMenuFitsViewsToThem) {
  LoadWithDocument();
  std::vector<fs::path> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(root / "clouds" / ("c" + std::to_string(i) + ".poc"));
    WriteCloudFile(files.back(), 10, 100.0f * static_cast<float>(i));
  }
  SetFileDialogResponder(
      [&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> { return Wide(files); });
  ASSERT_NE(Page(), nullptr);
  Button(kAdd).TestClick();
  ASSERT_EQ(RowNames().size(), 4u);

  // Fit: the active view to the selected clouds; FitAll: every view.
  std::vector<UINT> offered;
  int choice = 200;
  win32::SetPopupMenuResponder([&](const win32::PopupMenuRequest& request) {
    offered.clear();
    for (const MenuItem& item : MenuItemsOf(request.menu)) offered.push_back(item.id);
    return choice;
  });
  List().TestSelectRows({1});
  CRhinoView* active = host.ActiveView();
  const int invalidated = active->invalidate_count();
  List().TestRightClick(1, 0);
  EXPECT_EQ(offered, (std::vector<UINT>{200, 201, 202}));
  EXPECT_EQ(active->invalidate_count(), invalidated + 1);
  const ON_BoundingBox fitted = active->ActiveViewport().ClippingBox();
  EXPECT_DOUBLE_EQ(fitted.m_min.x, 100.0);
  EXPECT_DOUBLE_EQ(fitted.m_max.x, 109.0);
  EXPECT_DOUBLE_EQ(fitted.m_max.z, 6.0);
  CRhinoView* top = host.FindView(L"Top");
  EXPECT_NE(top->ActiveViewport().ClippingBox().m_min.x, 100.0) << "Fit leaves the other views";
  choice = 201;
  List().TestSelectRows({2, 3});
  List().TestRightClick(2, 0);
  for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"}) {
    const ON_BoundingBox box = host.FindView(name)->ActiveViewport().ClippingBox();
    EXPECT_DOUBLE_EQ(box.m_min.x, 200.0) << win32::WideToUtf8(name);
    EXPECT_DOUBLE_EQ(box.m_max.x, 309.0);
  }

  // Rows 0 and 2 go (cloud 2 first, then 0); the rest keep their order.
  List().TestSelectRows({0, 2});
  Button(kDel).TestClick();
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"c1", L"c3"}));
  EXPECT_EQ(Data()->m_files.GetPointCloudArray().size(), 2u);
  choice = 202;
  List().TestSelectRows({1});
  List().TestRightClick(1, 0);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"c1"}));
}

TEST_F(FilePageTest, OpenReadsTheProjectAndZoomsEveryViewAndReopenReadsItAgain) {
  LoadWithDocument();
  const fs::path project = root / "project one" / "site.nbprojx";
  WriteCloudFile(root / "project one" / "scan" / "north.poc", 20, 1000);
  WriteCloudFile(root / "project one" / "scan" / "south.poc", 20, 2000);
  WriteProject(project, {"scan/north.poc", "scan\\south.poc"});
  ASSERT_NE(Page(), nullptr);
  OpenProject(project);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"north", L"south"}));
  for (const wchar_t* name : {L"Top", L"Perspective"}) {
    const ON_BoundingBox box = host.FindView(name)->ActiveViewport().ClippingBox();
    EXPECT_DOUBLE_EQ(box.m_min.x, 1000.0);
    EXPECT_DOUBLE_EQ(box.m_max.x, 2019.0);
  }

  // Reopen runs the command; the page follows the project read again.
  WriteCloudFile(root / "project one" / "scan" / "east.poc", 5, 3000);
  WriteProject(project, {"scan/north.poc", "scan/east.poc"});
  Button(kReopen).TestClick();
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"north", L"east"}));

  // A project that cannot be read is logged; the clouds stay.
  std::ofstream(root / "broken.nbprojx") << "NBPROJX 1\nrevision x\n";
  OpenProject(root / "broken.nbprojx");
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"north", L"east"}));
  EXPECT_EQ(LogEntries().size(), 1u);
  // A cancelled dialog changes nothing.
  nbbase::SetProjectRevisionResponderForHost([](std::wstring&, int&) { return false; });
  Button(kOpen).TestClick();
  EXPECT_EQ(RowNames().size(), 2u);
}

TEST_F(FilePageTest, ShowAndHideCommandsSwitchTheRenderer) {
  LoadWithDocument();
  nbbase::NbvDrawMethodManager& renderer = Drawer()->m_manager;
  struct Step {
    const wchar_t* command;
    bool shown;
    bool simple;
  };
  // Hiding leaves the simple-draw switch as it was.
  renderer.SetEnabledPointCloudSimpleDraw(true);
  for (const Step& step :
       {Step{L"Nubra4Rhino_HidePointCloud", false, true}, Step{L"Nubra4Rhino_ShowPointCloud_ShaderOff", true, false},
        Step{L"Nubra4Rhino_HidePointCloud", false, false}, Step{L"Nubra4Rhino_ShowPointCloud", true, true}}) {
    Data()->m_pending.m_bViewSettingsChanged = false;
    const int redraws = host.ActiveDoc()->redraw_count();
    EXPECT_EQ(host.RunCommand(step.command), CRhinoCommand::success);
    EXPECT_EQ(renderer.IsShowPointCloud(), step.shown) << win32::WideToUtf8(step.command);
    EXPECT_EQ(renderer.IsEnabledPointCloudSimpleDraw(), step.simple) << win32::WideToUtf8(step.command);
    EXPECT_TRUE(Data()->m_pending.m_bViewSettingsChanged);
    EXPECT_EQ(host.ActiveDoc()->redraw_count(), redraws + 1);
  }
}

TEST_F(FilePageTest, FitCommandsZoomToTheShownCloudsOnly) {
  LoadWithDocument(ON::LengthUnitSystem::Centimeters);
  const fs::path project = root / "p" / "p.nbprojx";
  WriteCloudFile(root / "p" / "a.poc", 11, 100);
  WriteCloudFile(root / "p" / "b.poc", 11, 500);
  WriteProject(project, {"a.poc", "b.poc"});
  ASSERT_NE(Page(), nullptr);
  OpenProject(project);
  host.AddPageView(L"Sheet", 300, 200);
  const double s = Drawer()->m_manager.GetDrawScale();

  List().TestToggleCheck(1);  // b hidden
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_FitAll"), CRhinoCommand::success);
  ON_SimpleArray<CRhinoView*> views;
  host.ActiveDoc()->GetViewList(views, true, true);
  ASSERT_EQ(views.Count(), 5);
  for (int i = 0; i < views.Count(); ++i) {
    const ON_BoundingBox box = views[i]->ActiveViewport().ClippingBox();
    EXPECT_DOUBLE_EQ(box.m_min.x, 100.0 * s);
    EXPECT_DOUBLE_EQ(box.m_max.x, 110.0 * s);
  }

  // Every cloud hidden: failure, the view as it was.
  List().TestToggleCheck(0);
  CRhinoView* view = host.ActiveView();
  const ON_3dPoint camera = view->ActiveViewport().VP().CameraLocation();
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_Fit"), CRhinoCommand::failure);
  EXPECT_EQ(view->ActiveViewport().VP().CameraLocation(), camera);
  List().TestToggleCheck(1);
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_Fit"), CRhinoCommand::success);
  EXPECT_DOUBLE_EQ(view->ActiveViewport().ClippingBox().m_min.x, 500.0 * s);
  EXPECT_DOUBLE_EQ(host.FindView(L"Top")->ActiveViewport().ClippingBox().m_min.x, 100.0 * s) << "Fit: one view";
}

TEST_F(FilePageTest, ReopenCommandsReadTheFilesAgainAndSurviveAMissingOne) {
  LoadWithDocument();
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenProjectFile"), CRhinoCommand::failure) << "no project read yet";
  EXPECT_EQ(LogEntries().size(), 1u);
  const fs::path project = root / "p" / "p.nbprojx";
  WriteCloudFile(root / "p" / "a.poc", 10);
  WriteCloudFile(root / "p" / "b.poc", 10);
  WriteProject(project, {"a.poc", "b.poc"});
  ASSERT_NE(Page(), nullptr);
  OpenProject(project);
  LogEntries().clear();

  // b's file disappears: one entry for it, a still reopened, success.
  fs::remove(root / "p" / "b.poc");
  WriteCloudFile(root / "p" / "a.poc", 25);
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenPocFiles"), CRhinoCommand::success);
  EXPECT_EQ(LogEntries().size(), 1u);
  const auto& clouds = Data()->m_files.GetPointCloudArray();
  EXPECT_EQ(clouds[0]->GetPointNum(), 25u);
  EXPECT_FALSE(clouds[1]->IsOpen());

  // The project read again without b: a opens, b is named on the command
  // line with the reason, and comes back when its file does.
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenProjectFile"), CRhinoCommand::success);
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"a"});
  const std::wstring printed = host.PromptLog().back();
  EXPECT_EQ(printed.rfind(L"print: PocFiles.ProjectCloudsNotOpened\n", 0), 0u) << win32::WideToUtf8(printed);
  EXPECT_NE(printed.find(L"b.poc: "), std::wstring::npos) << win32::WideToUtf8(printed);
  WriteCloudFile(root / "p" / "b.poc", 3);
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenProjectFile"), CRhinoCommand::success);
  EXPECT_EQ(List().GetItemText(1, 1), CString(L"3"));
}

// What fails reaches the user with the engine's reason, and nothing is lost:
// an unreadable project, clouds that do not open, a file dialog that throws,
// and clouds or a project that cannot be opened again.
TEST_F(FilePageTest, FailuresAreShownWithTheReason) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const fs::path bad = root / "outside.nbprojx";
  std::ofstream(bad)
      << "NBPROJX 1\nrevision 1 \"r\"\ncloud 1 \"../../etc/passwd\" 1 \"a\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n";
  OpenProject(bad);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(L"ProjectReasons.Line: ProjectReasons.CloudPathNotRelative"), std::wstring::npos)
      << win32::WideToUtf8(boxes[0]);
  EXPECT_NE(boxes[0].find(bad.wstring()), std::wstring::npos);

  const fs::path cloud = root / "clouds" / "away.poc";
  WriteCloudFile(cloud, 10);
  std::ofstream(root / "clouds" / "text.poc") << "text";
  SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    return Wide({cloud, root / "clouds" / "text.poc"});
  });
  Button(kAdd).TestClick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find(L"text.poc: "), std::wstring::npos) << win32::WideToUtf8(boxes[1]);
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"away"});

  SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    throw std::runtime_error("the dialog failed");
  });
  Button(kAdd).TestClick();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].find(L"the dialog failed"), std::wstring::npos);
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"away"});

  // A cloud whose file went away is named; it stays listed and opens again
  // once the file is back.
  fs::rename(cloud, root / "moved.poc");
  host.RunCommand(L"Nubra4Rhino_ReopenPocFiles");
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NE(boxes[3].find(cloud.wstring()), std::wstring::npos) << win32::WideToUtf8(boxes[3]);
  EXPECT_FALSE(Data()->m_files.GetPointCloudArray()[0]->IsOpen());
  fs::rename(root / "moved.poc", cloud);
  host.RunCommand(L"Nubra4Rhino_ReopenPocFiles");
  EXPECT_EQ(boxes.size(), 4u);
  EXPECT_TRUE(Data()->m_files.GetPointCloudArray()[0]->IsOpen());

  // The command without a project tells on the command line, not in a box.
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenProjectFile"), CRhinoCommand::failure);
  EXPECT_EQ(boxes.size(), 4u);
  EXPECT_EQ(host.PromptLog().back(), L"print: PocFiles.NoProject\n");

  // A heading over one file speaks of one, over more of them all.
  EXPECT_EQ(boxes[1].rfind(L"PocFiles.CannotOpenPocFile\n", 0), 0u) << win32::WideToUtf8(boxes[1]);
  EXPECT_EQ(boxes[3].rfind(L"PocFiles.CannotReopenPocFile\n", 0), 0u) << win32::WideToUtf8(boxes[3]);
  const fs::path second = root / "clouds" / "second.poc";
  WriteCloudFile(second, 10);
  SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    return Wide({root / "clouds" / "text.poc", second, root / "clouds" / "none.poc"});
  });
  Button(kAdd).TestClick();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[4].rfind(L"PocFiles.CannotOpenPocFiles\n", 0), 0u) << win32::WideToUtf8(boxes[4]);
  fs::rename(cloud, root / "moved.poc");
  fs::rename(second, root / "moved-second.poc");
  host.RunCommand(L"Nubra4Rhino_ReopenPocFiles");
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[5].rfind(L"PocFiles.CannotReopenPocFiles\n", 0), 0u) << win32::WideToUtf8(boxes[5]);
  SetFileDialogResponder(nullptr);
}

// The first cloud added to a document in metres, before any view has drawn:
// every view is fitted to it in metres, so it spans most of Top and of
// Perspective rather than a pixel.
TEST_F(FilePageTest, TheFirstCloudAddedInAMetreDocumentFillsTheViews) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  const fs::path cloud = root / "clouds" / "row.poc";
  WriteCloudFile(cloud, 5000);  // 5 m along x
  SetFileDialogResponder(
      [&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> { return Wide({cloud}); });
  ASSERT_NE(Page(), nullptr);
  Button(kAdd).TestClick();
  for (const wchar_t* name : {L"Top", L"Perspective"}) {
    SCOPED_TRACE(win32::WideToUtf8(name));
    const gl_test_support::Image image = DrawView(*host.FindView(name), "metre_cloud_" + win32::WideToUtf8(name));
    int left = image.width, right = -1;
    for (int x = 0; x < image.width; ++x)
      if (gl_test_support::CountLitPixels(image, x, 0, x + 1, image.height, {160, 160, 160, 255}) > 0)
        left = std::min(left, x), right = std::max(right, x);
    EXPECT_GT(right - left, image.width / 2) << "lit from " << left << " to " << right;
  }
  SetFileDialogResponder(nullptr);
}

// A cloud with a damaged block: the first draw leaves the block out, the user
// is told once (at the next idle moment) and the list shows the points drawn.
TEST_F(FilePageTest, ADamagedBlockIsToldOnceAndTheListShowsThePointsDrawn) {
  LoadWithDocument();
  std::vector<CloudPoint> points;
  for (int i = 0; i < 10000; ++i) points.push_back({static_cast<float>(i % 100), static_cast<float>(i / 100), 0, {}});
  const std::wstring path = WriteCloud("damaged", points, 4096);
  {
    // One byte of block 1's payload changed: its checksum fails.
    std::fstream file(win32::WideToUtf8(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(nbbase::kPocHeaderBytes + nbbase::kPocBlockHeaderBytes + 4096 * nbbase::PocPointBytes(nbbase::kPocRgba) +
               nbbase::kPocBlockHeaderBytes + 5);
    file.put('\x7f');
  }
  SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    return std::vector<std::wstring>{path};
  });
  ASSERT_NE(Page(), nullptr);
  Button(kAdd).TestClick();
  EXPECT_EQ(List().GetItemText(0, 1), CString(L"10,000")) << "nothing read yet";
  for (int round = 0; round < 2; ++round) {
    DrawView(*host.FindView(L"Top"));
    host.Idle();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(L"PocFiles.DamagedBlocks"), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
  EXPECT_NE(boxes[0].find(path + L"): 5,904 / 10,000"), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
  EXPECT_EQ(List().GetItemText(0, 1), CString(L"5,904 / 10,000"));
  SetFileDialogResponder(nullptr);
}

// A project naming a healthy cloud and damaged ones opens the healthy one and
// names the others, each with the engine's reason, all in the user's
// language.
using FilePageSessionTest = SessionTest;
TEST_F(FilePageSessionTest, ADamagedCloudOfAProjectSpoilsOnlyItself) {
  const fs::path site = root / "site";
  WriteCloudFile(site / "good.poc", 10);
  // Each damaged cloud and the reason the user reads.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const wchar_t* reason;
  } damaged[] = {
      {"block.poc",
       [](const fs::path& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(84);  // a box byte of the first block's header
         file.put('\x7f');
       },
       L"BlockHeaderChecksum"},
      {"header.poc",
       [](const fs::path& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(50);  // a box byte of the file's header
         file.put('\x7f');
       },
       L"HeaderChecksum"},
      {"short.poc", [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) - 3); }, L"LengthMismatch"},
      {"notes.poc", [](const fs::path& path) { std::ofstream(path, std::ios::trunc) << "not a cloud"; },
       L"ShorterThanHeader"},
      {"gone.poc", [](const fs::path& path) { fs::remove(path); }, L"NotFound"},
  };
  std::vector<std::string> clouds;
  for (const auto& d : damaged) {
    WriteCloudFile(site / d.name, 10, 100);
    d.damage(site / d.name);
    clouds.push_back(d.name);
  }
  clouds.push_back("good.poc");
  WriteProject(site / "site.nbprojx", clouds);
  ASSERT_EQ(Run(Start("JPN") + "project " + Quoted((site / "site.nbprojx").string()) +
                "\nclick 5004\nactivate Top\nzoom Top\npage 0 " + Quoted(Picture("files")) + "\ndraw Top " +
                Quoted(Picture("top")) + "\n"),
            "")
      << output;

  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"good"});
  auto japanese = [](const wchar_t* section, const wchar_t* key) {
    const std::string told = win32::WideToUtf8(NubraBaseEnv::LoadStringW(section, key));
    EXPECT_EQ(told.find(win32::WideToUtf8(section) + "."), std::string::npos) << "a text of the pool: " << told;
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](char c) { return (c & 0x80) != 0; })) << "Japanese: " << told;
    return told;
  };
  std::string lines = "message: " + japanese(L"PocFiles", L"ProjectCloudsNotOpened");
  for (const auto& d : damaged) lines += "\n" + (site / d.name).string() + ": " + japanese(L"PocReasons", d.reason);
  EXPECT_NE(output.find(lines + "\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("good.poc:"), std::string::npos) << output;
  EXPECT_EQ(output.find("mismatch"), std::string::npos) << output;

  // The healthy cloud is drawn: its first and last points, in Top.
  const gl_test_support::Image top = ReadPicture("top");
  CRhinoView& view = *host.FindView(L"Top");
  for (const ON_3dPoint& point : {ON_3dPoint(0, 0, 0), ON_3dPoint(9, 0, 0)}) {
    const ON_2iPoint p = Pixel(view, point);
    EXPECT_GT(DrawnPixels(top, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << p.x << ", " << p.y;
  }
}

// A project whose path has more than 260 characters opens as any other: its
// cloud (longer still) is listed and drawn, and the project reads again.
TEST_F(FilePageSessionTest, AProjectAtAPathOfMoreThan260CharactersOpens) {
  fs::path site = root;
  while (site.string().size() < 260) site /= "a folder of a site survey";
  const fs::path project = site / "site.nbprojx";
  ASSERT_GE(project.string().size(), 280u);
  WriteCloudFile(site / "scans" / "row.poc", 10);
  WriteProject(project, {"scans/row.poc"});
  ASSERT_EQ(Run(Start() + "project " + Quoted(project.string()) + "\nclick 5004\nzoom Top\ndraw Top " +
                Quoted(Picture("top")) + "\ncommand Nubra4Rhino_ReopenProjectFile\n"),
            "")
      << output;
  EXPECT_EQ(output.find("message:"), std::string::npos) << output;
  EXPECT_NE(output.find("command Nubra4Rhino_ReopenProjectFile -> 0"), std::string::npos) << output;
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"row"});
  EXPECT_EQ(Data()->m_files.GetLastReadProjectFilePath(), win32::Utf8ToWide(project.string().c_str()));
  const gl_test_support::Image top = ReadPicture("top");
  CRhinoView& view = *host.FindView(L"Top");
  for (const ON_3dPoint& point : {ON_3dPoint(0, 0, 0), ON_3dPoint(9, 0, 2)}) {
    const ON_2iPoint p = Pixel(view, point);
    EXPECT_GT(DrawnPixels(top, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << p.x << ", " << p.y;
  }
}

// A project that cannot be read is named with the reason and the line, both
// in the user's language, whether opened from the page or read again by the
// command.
struct ProjectReasonSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {};
TEST_P(ProjectReasonSessionTest, AProjectThatCannotBeReadIsToldInTheUsersLanguage) {
  const std::string language = GetParam();
  const fs::path site = root / "site";
  fs::create_directories(site);
  const std::string head = "NBPROJX 1\nrevision 1 \"r\"\n";
  const std::string matrix = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  std::ofstream(site / "outside.nbprojx") << head << "cloud 1 \"../a.poc\" 1 \"a\"" << matrix << "\nend\n";
  std::ofstream(site / "odd.nbprojx") << head << "\n# note\ncloudz 1\nend\n";
  std::ofstream(site / "empty.nbprojx");
  WriteCloudFile(site / "a.poc", 10);
  WriteProject(site / "good.nbprojx", {"a.poc"});
  std::string script = Start(language.c_str());
  for (const char* name : {"outside", "odd", "empty", "gone"})
    script += "project " + Quoted((site / (std::string(name) + ".nbprojx")).string()) + "\nclick 5004\n";
  // Read again after the file was spoilt: the command tells on the command line.
  script += "project " + Quoted((site / "good.nbprojx").string()) + "\nclick 5004\n";
  ASSERT_EQ(Run(script), "") << output;
  std::ofstream(site / "good.nbprojx", std::ios::app) << "revision 2 \"late\"\n";
  ASSERT_EQ(Run("command Nubra4Rhino_ReopenProjectFile\n"), "") << output;

  auto told = [](const wchar_t* section, const wchar_t* key) {
    const std::string text = win32::WideToUtf8(NubraBaseEnv::LoadStringW(section, key));
    EXPECT_EQ(text.find(win32::WideToUtf8(section) + "."), std::string::npos) << "a text of the pool: " << text;
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) << text;
    return text;
  };
  // "line N" as the language says it.
  const std::string line3 = language == "JPN" ? "3 行目: " : "第 3 行: ";
  const std::string line5 = language == "JPN" ? "5 行目: " : "第 5 行: ";
  std::string record = told(L"ProjectReasons", L"UnknownRecord");
  record.replace(record.find("{record}"), 8, "\"cloudz\"");
  std::string after = told(L"ProjectReasons", L"TextAfterEnd");
  after.replace(after.find("{end}"), 5, "\"end\"");
  const std::string cannot = "message: " + told(L"PocFiles", L"CannotReadProject") + "\n";
  const std::string expected[] = {
      cannot + (site / "outside.nbprojx").string() + "\n" + line3 + told(L"ProjectReasons", L"CloudPathNotRelative"),
      cannot + (site / "odd.nbprojx").string() + "\n" + line5 + record,
      // A reason of the whole file has no line.
      cannot + (site / "empty.nbprojx").string() + "\n" + told(L"ProjectReasons", L"EmptyFile"),
      cannot + (site / "gone.nbprojx").string() + "\n" + told(L"PocReasons", L"CannotOpen"),
      told(L"PocFiles", L"CannotReadProject") + " " + (site / "good.nbprojx").string() + ": " + line5 + after,
  };
  for (const std::string& text : expected)
    EXPECT_NE(output.find(text + "\n"), std::string::npos) << text << "\n" << output;
  for (const char* english : {"line ", "must be", "malformed", "empty file", "cannot open", "after \""})
    EXPECT_EQ(output.find(english), std::string::npos) << english << "\n" << output;
}
INSTANTIATE_TEST_SUITE_P(Languages, ProjectReasonSessionTest, ::testing::Values("JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

// A cloud another program rewrote after it was opened (a valid cloud of
// another size), read again when it is shown again, is not damaged: the user reads that the file has changed
// since it was opened and how to open it again, in the user's language, and
// doing so draws the new file.
struct ChangedCloudSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {};
TEST_P(ChangedCloudSessionTest, ACloudRewrittenAfterItWasOpenedIsToldAsChangedWithTheWayToReopenIt) {
  const std::string language = GetParam();
  const fs::path cloud = root / "clouds" / "site.poc";
  WriteCloudFile(cloud, 400);
  const std::string add = "file " + Quoted(cloud.string()) + "\nclick 5002\n";
  ASSERT_EQ(Run(Start(language.c_str()) + add + "draw Top " + Quoted(Picture("opened")) + "\nidle\n"), "") << output;
  EXPECT_EQ(output.find("message:"), std::string::npos) << output;
  // Rewritten, then hidden and shown again: the file is read anew.
  WriteCloudFile(cloud, 250, 1000);
  ASSERT_EQ(Run("check 5001 0\ndraw Top " + Quoted(Picture("hidden")) + "\ncheck 5001 0\ndraw Top " +
                Quoted(Picture("changed")) + "\nidle\nidle\n"),
            "")
      << output;

  auto told = [&](const wchar_t* section, const wchar_t* key) {
    const std::string text = win32::WideToUtf8(NubraBaseEnv::LoadStringW(section, key));
    EXPECT_EQ(text.find(win32::WideToUtf8(section) + "."), std::string::npos) << "a text of the pool: " << text;
    EXPECT_EQ(language != "ENG", std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) << text;
    return text;
  };
  const std::string expected = "message: " + told(L"PocFiles", L"ChangedFiles") + "\nsite (" + cloud.string() +
                               "): " + told(L"PocReasons", L"FileChanged") + "\n";
  EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  EXPECT_EQ(output.find(told(L"PocFiles", L"DamagedBlocks")), std::string::npos) << output;

  // As the message says: removed from the list and added again, it draws
  // as it is now, and nothing more is told.
  const std::size_t told_before = output.size();
  ASSERT_EQ(Run("select 5001 0\nclick 5003\n" + add + "draw Top " + Quoted(Picture("reopened")) + "\nidle\n"), "")
      << output;
  EXPECT_EQ(output.find("message:", told_before), std::string::npos) << output.substr(told_before);
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"site"});
  const gl_test_support::Image image = ReadPicture("reopened");
  CRhinoView& view = *host.FindView(L"Top");
  for (const ON_3dPoint& point : {ON_3dPoint(1000, 0, 0), ON_3dPoint(1249, 0, 4)}) {
    const ON_2iPoint p = Pixel(view, point);
    EXPECT_GT(DrawnPixels(image, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << p.x << ", " << p.y;
  }
}

// A shown cloud whose file is cut short or deleted is not damaged either:
// drawn again, it is told under the changed files with why, in the user's
// language (not in the engine's English words).
TEST_P(ChangedCloudSessionTest, ACloudCutShortOrDeletedWhileShownIsToldWhyInTheUsersLanguage) {
  const std::string language = GetParam();
  const struct {
    const char* name;
    void (*change)(const fs::path&);
    const wchar_t* reason;
  } cases[] = {
      {"cut", [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 2); }, L"FileChanged"},
      {"gone", [](const fs::path& path) { fs::remove(path); }, L"NotFound"},
  };
  const auto told = [](const wchar_t* section, const wchar_t* key) {
    return win32::WideToUtf8(NubraBaseEnv::LoadStringW(section, key));
  };
  ASSERT_EQ(Run(Start(language.c_str())), "") << output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cloud = root / "clouds" / (std::string(c.name) + ".poc");
    WriteCloudFile(cloud, 400);
    ASSERT_EQ(Run("file " + Quoted(cloud.string()) + "\nclick 5002\ndraw Top " + Quoted(Picture(c.name)) + "\nidle\n"),
              "")
        << output;
    c.change(cloud);
    const std::size_t from = output.size();
    // Hidden and shown again: the file is read anew.
    ASSERT_EQ(Run("check 5001 0\ndraw Top " + Quoted(Picture(std::string(c.name) + "-hidden")) +
                  "\ncheck 5001 0\ndraw Top " + Quoted(Picture(std::string(c.name) + "-again")) + "\nidle\nidle\n"),
              "")
        << output;
    const std::string told_now = output.substr(from);
    const std::string expected = "message: " + told(L"PocFiles", L"ChangedFiles") + "\n" + c.name + " (" +
                                 cloud.string() + "): " + told(L"PocReasons", c.reason) + "\n";
    EXPECT_NE(told_now.find(expected), std::string::npos) << expected << "\n" << told_now;
    EXPECT_EQ(told_now.find(told(L"PocFiles", L"DamagedBlocks")), std::string::npos) << told_now;
    EXPECT_EQ(told_now.find("cannot read the file again"), std::string::npos) << told_now;
    ASSERT_EQ(Run("select 5001 0\nclick 5003\n"), "") << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ChangedCloudSessionTest, ::testing::Values("ENG", "JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

// A cloud rewritten while it is shown: from the first idle moment after it
// the view is drawn again with none of its old points, and the user is told
// that the file has changed.
TEST_P(ChangedCloudSessionTest, ACloudRewrittenWhileShownIsNotDrawnFromItsOldPoints) {
  const std::string language = GetParam();
  const fs::path cloud = root / "clouds" / "site.poc";
  WriteCloudFile(cloud, 40);
  ASSERT_EQ(
      Run(Start(language.c_str()) + "file " + Quoted(cloud.string()) +
          "\nclick 5002\nactivate Top\ncommand Nubra4Rhino_FitAll\ndraw Top " + Quoted(Picture("opened")) + "\nidle\n"),
      "")
      << output;
  EXPECT_EQ(output.find("message:"), std::string::npos) << output;
  WriteCloudFile(cloud, 25, 1000);
  ASSERT_EQ(Run("idle\ndraw Top " + Quoted(Picture("rewritten")) + "\nidle\nidle\n"), "") << output;
  const std::string expected =
      "message: " + win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"PocFiles", L"ChangedFiles")) + "\nsite (" +
      cloud.string() + "): " + win32::WideToUtf8(NubraBaseEnv::LoadStringW(L"PocReasons", L"FileChanged")) + "\n";
  EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  CRhinoView& view = *host.FindView(L"Top");
  const gl_test_support::Image opened = ReadPicture("opened"), rewritten = ReadPicture("rewritten");
  for (int i : {0, 20, 39}) {
    const ON_2iPoint p = Pixel(view, ON_3dPoint(i, 0, i % 7));
    EXPECT_GT(DrawnPixels(opened, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << i;
  }
  EXPECT_EQ(DrawnPixels(rewritten, 0, 0, rewritten.width, rewritten.height), 0) << "no old point";
}

// The clouds of a project that are not where it says are told as not found,
// in the user's language; "the others were opened" only when some were.
struct ProjectCloudsSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {};
TEST_P(ProjectCloudsSessionTest, CloudsThatAreNotThereAreToldAsNotFound) {
  const std::string language = GetParam();
  const struct {
    const char* language;
    const char* none_opened;
    const char* others_opened;
    const char* not_found;
  } texts[] = {
      {"ENG", "These point cloud files of the project could not be opened:",
       "These point cloud files of the project could not be opened; the others were opened:", "cannot be found"},
      {"JPN", "プロジェクトの次の点群ファイルを開けませんでした:",
       "プロジェクトの次の点群ファイルを開けませんでした。その他の点群は開きました:", "見つからない"},
      {"CHS", "无法打开项目中的以下点云文件：", "无法打开项目中的以下点云文件，其他点云已打开：", "找不到"},
  };
  const auto& text = TextsOf(texts, language);
  const fs::path moved = root / "moved", site = root / "site";
  // A path written with the other separator is named with the folder's.
  WriteProject(moved / "p.nbprojx", {"site.poc", "scans\\row.poc"});
  WriteCloudFile(site / "good.poc", 10);
  WriteProject(site / "p.nbprojx", {"good.poc", "gone.poc"});
  ASSERT_EQ(Run(Start(language.c_str()) + "project " + Quoted((moved / "p.nbprojx").string()) +
                "\nclick 5004\nproject " + Quoted((site / "p.nbprojx").string()) + "\nclick 5004\n"),
            "")
      << output;
  const std::string not_found = std::string(": ") + text.not_found + "\n";
  EXPECT_NE(output.find(std::string("message: ") + text.none_opened + "\n" + (moved / "site.poc").string() + not_found +
                        (moved / "scans" / "row.poc").string() + not_found),
            std::string::npos)
      << output;
  EXPECT_NE(
      output.find(std::string("message: ") + text.others_opened + "\n" + (site / "gone.poc").string() + not_found),
      std::string::npos)
      << output;
  EXPECT_EQ(RowNames(), std::vector<std::wstring>{L"good"});
}
INSTANTIATE_TEST_SUITE_P(Languages, ProjectCloudsSessionTest, ::testing::Values("ENG", "JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

// A cloud of one block of 36 points, one of them not a number (x NaN, or
// infinite) inside a finite box: the file opens, the block is left out whole
// at the first draw, and the message says why and that the whole block is
// left out, in the user's language.
struct BadPointSessionTest : SessionTest, ::testing::WithParamInterface<const char*> {};
TEST_P(BadPointSessionTest, ABlockWithABadPointIsLeftOutWholeWithTheReason) {
  const std::string language = GetParam();
  const struct {
    const char* language;
    const char* heading;
    const char* reason;
  } texts[] = {
      {"ENG",
       "Blocks of these point cloud files are damaged. A damaged block is left out whole: none of its points are drawn "
       "(points drawn / points in the file: why):",
       "point outside its block's box"},
      {"JPN",
       "次の点群ファイルのブロックが破損しています。破損したブロックは丸ごと除かれ、その点は一つも描画されません（描画"
       "される点数 / ファイルの点数: 理由）:",
       "点がブロックの範囲の外にある"},
      {"CHS", "以下点云文件的块已损坏。损坏的块被整体略去，其中的点都不绘制（绘制的点数 / 文件中的点数：原因）：",
       "点位于其块的边界框之外"},
  };
  const auto& text = TextsOf(texts, language);
  const fs::path nan = root / "clouds" / "nan.poc", infinite = root / "clouds" / "infinite.poc";
  for (const auto& [cloud, bad] : {std::pair{nan, std::numeric_limits<float>::quiet_NaN()},
                                   std::pair{infinite, std::numeric_limits<float>::infinity()}}) {
    WriteCloudFile(cloud, 36);
    // Point 17's x, with the block's checksums sealed again.
    std::fstream file(cloud, std::ios::in | std::ios::out | std::ios::binary);
    const std::size_t head = nbbase::kPocHeaderBytes, payload = head + nbbase::kPocBlockHeaderBytes;
    std::vector<char> bytes(payload + 36 * 12);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::memcpy(&bytes[payload + 17 * 12], &bad, 4);
    const std::uint32_t sum = nbbase::Checksum32(&bytes[payload], 36 * 12);
    std::memcpy(&bytes[head + 28], &sum, 4);
    const std::uint32_t head_sum = nbbase::Checksum32(&bytes[head], 32);
    std::memcpy(&bytes[head + 32], &head_sum, 4);
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(Run(Start(language.c_str()) + "file " + Quoted(nan.string()) + " " + Quoted(infinite.string()) +
                "\nclick 5002\nidle\nactivate Top\ncommand Nubra4Rhino_FitAll\ndraw Top " + Quoted(Picture("first")) +
                "\nidle\nidle\n"),
            "")
      << output;
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"nan", L"infinite"})) << "both open and are listed";
  const std::string line = std::string(": 0 / 36: ") + text.reason + "\n";
  EXPECT_NE(output.find(std::string("message: ") + text.heading + "\nnan (" + nan.string() + ")" + line + "infinite (" +
                        infinite.string() + ")" + line),
            std::string::npos)
      << output;
  const gl_test_support::Image first = ReadPicture("first");
  EXPECT_EQ(DrawnPixels(first, 0, 0, first.width, first.height), 0) << "nothing of the blocks";
}
INSTANTIATE_TEST_SUITE_P(Languages, BadPointSessionTest, ::testing::Values("ENG", "JPN", "CHS"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace nubra4rhino_test
