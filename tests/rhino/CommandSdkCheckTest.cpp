// The developer commands in developer mode (the host loads the plug-in with
// Ctrl and F2 held), each with scripted input, and the SdkCheck page.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "mfc/afxwin.h"
#include "nubrabase/NbvClipPlanes.h"
#include "nubrabase/PocFile.h"
#include "nubrabase/ProjectFile.h"

namespace nubra4rhino_test {
namespace {

using rhino_host::Input;

struct CommandSdkCheckTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadWithWorkFolder(true));
    doc = &host.NewDocument();
    data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    // Every dialog request is recorded first; an empty file_answer then cancels the dialog, the
    // text L"throw" makes it throw, and any other text is returned as the one chosen path.
    SetFileDialogResponder([this](const FileDialogRequest& request) -> std::optional<std::vector<std::wstring>> {
      file_requests.push_back(request);
      if (file_answer.empty()) return std::nullopt;
      if (file_answer == L"throw") throw std::runtime_error("dialog failed");
      return std::vector<std::wstring>{file_answer};
    });
  }
  void TearDown() override {
    // Removes the responder before the base teardown, because the lambda captures this and must
    // not be called once the fixture is gone.
    SetFileDialogResponder(nullptr);
    PlugInHostTest::TearDown();
  }
  // A 4 x 4 grid of points 10 mm apart at z = 0 in the data singleton's set.
  void AddGridCloud() {
    // The grid is written as a real file and opened again, so the commands read it as they would
    // read any loaded cloud.
    const std::string path = (root / "grid.poc").string();
    nbbase::PocWriter writer;
    ASSERT_TRUE(writer.Open(path, 0, 3, nbbase::kPocAllAttributes, 64, nullptr));
    const float normal[3] = {0, 0, 1};
    const std::uint8_t rgba[4] = {10, 20, 30, 255};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const float p[3] = {i * 10.0f, j * 10.0f, 0};
        // The last value is i * 1000, so each column of the grid carries its own number: the point
        // (20, 10) has i = 2 and gets 2000, which the written-points test later finds at the end
        // of its line.
        ASSERT_TRUE(writer.Add(p, normal, rgba, 7, static_cast<std::uint16_t>(i * 1000)));
      }
    ASSERT_TRUE(writer.Finish(nullptr));
    auto* cloud = new nbbase::NbmPointCloud;
    ASSERT_TRUE(cloud->Open(win32::Utf8ToWide(path.c_str()).c_str()));
    // The opened cloud goes into the data singleton's file set, where the cloud commands below
    // look for points.
    data->m_files.CreatePointCloud(cloud);
  }
  const CRhinoObject* AddPlane(const ON_3dPoint& origin, const ON_3dVector& normal) {
    const ON_PlaneSurface surface(ON_Plane(origin, normal), ON_Interval(-50, 50), ON_Interval(-50, 50));
    // Each plane is a 100 by 100 patch centred on origin, and the commands under test read its
    // plane from normal.
    return doc->AddSurfaceObject(surface);
  }
  // Inputs are queued before the command starts, so its prompts take them in order; an empty list
  // runs the command with no scripted answers.
  CRhinoCommand::result Run(const wchar_t* name, std::vector<Input> inputs = {}) {
    for (Input& input : inputs) host.QueueInput(std::move(input));
    return host.RunCommand(name);
  }
  // Collects the point cloud objects in the document, which is how the tests see the cloud a
  // detect command adds.
  std::vector<const CRhinoPointCloudObject*> PointClouds() const {
    std::vector<const CRhinoPointCloudObject*> clouds;
    for (const CRhinoObject* object : doc->Objects())
      if (auto* cloud = dynamic_cast<const CRhinoPointCloudObject*>(object)) clouds.push_back(cloud);
    return clouds;
  }

  CRhinoDoc* doc = nullptr;
  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
  // Each request the responder saw, so a test can check the open flag, filter, extension and
  // buffer size the command asked for.
  std::vector<FileDialogRequest> file_requests;
  // Empty cancels the next dialog; set it before a Run to answer with a path.
  std::wstring file_answer;
};

TEST_F(CommandSdkCheckTest, DeveloperModeBringsAllEighteenCommandsAndTheOverlay) {
  for (const wchar_t* name :
       {L"Nubra4Rhino_SdkCheck_DebugInfo_On", L"Nubra4Rhino_SdkCheck_DebugInfo_Off",
        L"Nubra4Rhino_SdkCheck_ClipPlanes_Set", L"Nubra4Rhino_SdkCheck_ClipPlanes_Clear",
        L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints", L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set0",
        L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set1", L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set2",
        L"Nubra4Rhino_SdkCheck_ColoredCuboid_Clear", L"Nubra4Rhino_SdkCheck_Detect_Inclusion",
        L"Nubra4Rhino_SdkCheck_Detect_Collision", L"Nubra4Rhino_SdkCheck_Generate_DepthMap",
        L"Nubra4Rhino_SdkCheck_PointCloudInfo", L"Nubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise",
        L"Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise", L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes",
        L"Nubra4Rhino_ShowRefModel", L"Nubra4Rhino_HideRefModel"})
    EXPECT_TRUE(HasCommand(name)) << win32::WideToUtf8(name);
  EXPECT_TRUE(Developer().m_sdkCheckMode);
  // A reference to the flag, so each check after a Run reads its current value.
  bool& overlay = Developer().m_debugInfoMode;
  EXPECT_TRUE(overlay);
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_DebugInfo_Off"), CRhinoCommand::success);
  EXPECT_FALSE(overlay);
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_DebugInfo_On"), CRhinoCommand::success);
  EXPECT_TRUE(overlay);

  EXPECT_EQ(Run(L"Nubra4Rhino_HideRefModel"), CRhinoCommand::success);
  EXPECT_FALSE(drawer->m_manager.IsShowRefModel());
  EXPECT_EQ(doc->RedrawDisplayHint(), 3u);
  EXPECT_EQ(Run(L"Nubra4Rhino_ShowRefModel"), CRhinoCommand::success);
  EXPECT_TRUE(drawer->m_manager.IsShowRefModel());
}

TEST_F(CommandSdkCheckTest, PickedObjectsFollowDeletesAndGoWithTheirDocument) {
  // These pointers are the developer state itself, so writing into them stands in for an earlier
  // pick.
  const CRhinoObject** planes = Developer().m_clipPlaneObjects;
  bool& planes_dirty = Developer().m_clipPlanesDirty;
  const CRhinoObject** boxes = &Developer().m_cuboidObjects[0][0];  // 3 rows of 6
  bool* boxes_dirty = Developer().m_cuboidDirty;
  const CRhinoObject* a = AddPlane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
  const CRhinoObject* b = AddPlane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));
  planes[0] = a, planes[1] = b;
  boxes[8] = b;  // box 1, plane 2
  planes_dirty = false;
  std::fill(boxes_dirty, boxes_dirty + 3, false);

  // Deleting b must null every slot that held it, planes[1] and boxes[8], while a keeps its slot;
  // the plane flag and all three box flags turn dirty, even though only box 1 held b.
  doc->DeleteObject(CRhinoObjRef(b));
  EXPECT_EQ(planes[0], a);
  EXPECT_EQ(planes[1], nullptr);
  EXPECT_EQ(boxes[8], nullptr);
  EXPECT_TRUE(planes_dirty);
  EXPECT_TRUE(boxes_dirty[0] && boxes_dirty[1] && boxes_dirty[2]);

  // Closing sends no delete events: the pointers must still not outlive it.
  boxes[0] = a;
  planes_dirty = false;
  // Unlike the delete above, the close must clear the slots itself, and it marks the planes dirty
  // as well.
  host.CloseDocument();
  EXPECT_EQ(planes[0], nullptr);
  EXPECT_EQ(boxes[0], nullptr);
  EXPECT_TRUE(planes_dirty);

  // A new document still lets the Clear command run and turn the clip planes off.
  doc = &host.NewDocument();
  Developer().m_clipPlanesActive = true;
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_Clear"), CRhinoCommand::success);
  EXPECT_FALSE(Developer().m_clipPlanesActive);
}

TEST_F(CommandSdkCheckTest, InclusionNeedsABuiltTriangleSet) {
  ASSERT_NO_FATAL_FAILURE(AddGridCloud());
  ON_Mesh quad;
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 5), ON_3dPoint(40, 0, 5), ON_3dPoint(40, 40, 5), ON_3dPoint(0, 40, 5)})
    quad.AppendVertex(p);
  quad.SetQuad(0, 0, 1, 2, 3);
  const CRhinoObject* quad_object = doc->AddMeshObject(quad);
  // A quad face is refused before any triangle set is built, with a single shown text.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Detect_Inclusion", {Input::Objects({quad_object->Id()})}),
            CRhinoCommand::failure);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Contains Non-triangle Face(s)"});

  ON_Mesh broken;  // a triangle naming a vertex the mesh lacks
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 5), ON_3dPoint(40, 0, 5), ON_3dPoint(0, 40, 5)}) broken.AppendVertex(p);
  broken.SetTriangle(0, 0, 1, 7);
  const CRhinoObject* broken_object = doc->AddMeshObject(broken);
  ASSERT_NE(broken_object, nullptr);
  boxes.clear();
  // Index 7 names no vertex, so the triangle set cannot be built; the command fails and, as the
  // next check shows, adds no cloud.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Detect_Inclusion", {Input::Objects({broken_object->Id()})}),
            CRhinoCommand::failure);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Failed to Create TriangleSet"});
  EXPECT_TRUE(PointClouds().empty());

  ON_Mesh triangle;
  for (const ON_3dPoint& p : {ON_3dPoint(-1, -1, 5), ON_3dPoint(15, -1, 5), ON_3dPoint(-1, 15, 5)})
    triangle.AppendVertex(p);
  triangle.SetTriangle(0, 0, 1, 2);
  const CRhinoObject* triangle_object = doc->AddMeshObject(triangle);
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Detect_Inclusion", {Input::Objects({triangle_object->Id()})}),
            CRhinoCommand::success);
  const auto clouds = PointClouds();
  ASSERT_EQ(clouds.size(), 1u);
  // Within 10 mm of the triangle 5 mm above the grid: the three points under
  // it and (10,10), (20,0), (0,20) beside it.
  EXPECT_EQ(clouds[0]->PointCloud()->PointCount(), 6);
  // Cancelling the object pick gives nothing rather than failure.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Detect_Inclusion", {Input::Cancel()}), CRhinoCommand::nothing);
}

TEST_F(CommandSdkCheckTest, CollisionAddsThePointsTheMeshTouches) {
  ASSERT_NO_FATAL_FAILURE(AddGridCloud());
  ON_Mesh triangle;
  for (const ON_3dPoint& p : {ON_3dPoint(-1, -1, 0), ON_3dPoint(25, -1, 0), ON_3dPoint(-1, 25, 0)})
    triangle.AppendVertex(p);
  triangle.SetTriangle(0, 0, 1, 2);
  const CRhinoObject* object = doc->AddMeshObject(triangle);
  // The triangle lies in the grid's own plane at z = 0 and covers (0,0), (10,0) and (0,10), so it
  // touches at least one point.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Detect_Collision", {Input::Objects({object->Id()})}), CRhinoCommand::success);
  const auto clouds = PointClouds();
  ASSERT_EQ(clouds.size(), 1u);
  EXPECT_GE(clouds[0]->PointCloud()->PointCount(), 1);
}

TEST_F(CommandSdkCheckTest, CloudCommandsReportTheSetAndFailWithoutClouds) {
  // With no cloud loaded, fitting the view fails with a single "Error" text, and the depth map
  // fails too.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise"), CRhinoCommand::failure);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Error"});
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Generate_DepthMap"), CRhinoCommand::failure);

  ASSERT_NO_FATAL_FAILURE(AddGridCloud());
  boxes.clear();
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_PointCloudInfo"), CRhinoCommand::success);
  // One line for the one loaded cloud, ending in a newline.
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"grid:Show:General:poc_version3\n"});
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_Generate_DepthMap"), CRhinoCommand::success);
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_FitViewToFilesWithoutNoise"), CRhinoCommand::success);

  EXPECT_FALSE(data->m_bFitWithoutNoise);
  // The toggle flips the data singleton's flag from its default of off.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ToggleFitViewToMMBWithoutNoise"), CRhinoCommand::success);
  EXPECT_TRUE(data->m_bFitWithoutNoise);
}

TEST_F(CommandSdkCheckTest, ActiveClipPlanesAreReadFromAProject) {
  // file_answer is still empty here, so the responder cancels.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes"), CRhinoCommand::nothing);  // cancelled
  ASSERT_EQ(file_requests.size(), 1u);
  EXPECT_TRUE(file_requests[0].open);
  EXPECT_EQ(file_requests[0].filter, L"Nubra Project File(*.nbprojx)|*.nbprojx||");
  // The request's filter and buffer size are checked as the command passes them.
  EXPECT_EQ(file_requests[0].buffer_size, 51999u);

  file_answer = L"throw";
  // A dialog that throws fails the command instead of letting the exception leave it.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes"), CRhinoCommand::failure);
  file_answer = win32::Utf8ToWide((root / "missing.nbprojx").string().c_str());
  // A path to no file fails as well, and the clip planes stay off.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes"), CRhinoCommand::failure);
  EXPECT_FALSE(Developer().m_clipPlanesActive);

  nbbase::ProjectData project;
  project.revisions.push_back({0, "first"});
  nbbase::ProjectData::ClipPlane plane;
  // Index 2 puts this plane in slot 2; the checks below find slot 2 enabled and slot 0 not.
  plane.index = 2;
  plane.enabled = true;
  plane.normal[0] = 1, plane.normal[1] = 0, plane.normal[2] = 0;
  plane.d = -15;
  project.clipPlanes.push_back(plane);
  const std::string path = (root / "planes.nbprojx").string();
  ASSERT_TRUE(nbbase::WriteProjectFile(path, project, nullptr));
  file_answer = win32::Utf8ToWide(path.c_str());
  // Taken before the run so the later check shows the command asked for at least one redraw.
  const int redraws = doc->redraw_count();
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes"), CRhinoCommand::success);
  EXPECT_TRUE(Developer().m_clipPlanesActive);
  EXPECT_FALSE(Developer().m_clipPlanesDirty);  // kept until the next pick
  const nbbase::NbvClipPlanes& read = Developer().m_clipPlanes;
  // The plane from the file lands in the slot its index names, not in the first slot.
  EXPECT_TRUE(read.IsEnabledPlane(2));
  EXPECT_FALSE(read.IsEnabledPlane(0));
  EXPECT_GT(doc->redraw_count(), redraws);
}

TEST_F(CommandSdkCheckTest, WritePointsWithoutClipPlanesSaysSo) {
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints"), CRhinoCommand::nothing);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"No Clip Planes"});
  // The command stops before asking for a file when no plane is active.
  EXPECT_TRUE(file_requests.empty());
}

TEST_F(CommandSdkCheckTest, WritePointsWritesThePointsInsideTheClipPlanes) {
  ASSERT_NO_FATAL_FAILURE(AddGridCloud());
  nbbase::ProjectData project;  // one plane keeping x >= 15
  project.revisions.push_back({0, "first"});
  nbbase::ProjectData::ClipPlane plane;
  plane.enabled = true;
  plane.normal[0] = 1, plane.normal[1] = 0, plane.normal[2] = 0;
  plane.d = -15;
  project.clipPlanes.push_back(plane);
  const std::string project_path = (root / "planes.nbprojx").string();
  ASSERT_TRUE(nbbase::WriteProjectFile(project_path, project, nullptr));
  file_answer = win32::Utf8ToWide(project_path.c_str());
  // The planes come from a project file, not from picked objects.
  ASSERT_EQ(Run(L"Nubra4Rhino_SdkCheck_ReadActiveClipPlanes"), CRhinoCommand::success);

  const fs::path points = root / "points.txt";
  file_answer = win32::Utf8ToWide(points.string().c_str());
  file_requests.clear();
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints"), CRhinoCommand::success);
  ASSERT_EQ(file_requests.size(), 1u);
  EXPECT_FALSE(file_requests[0].open);
  // The save dialog asks for the txt extension and filter.
  EXPECT_EQ(file_requests[0].default_extension, L"txt");
  EXPECT_EQ(file_requests[0].filter, L"Point Cloud Text File(*.txt)|*.txt||");
  std::ifstream in(points);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u);  // i = 2 and 3 of the 4 x 4 grid
  // Each line is position, normal, colour and the two further values AddGridCloud wrote, floats
  // with six decimals; (20, 10) has i = 2, so it ends in 7 2000.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "20.000000 10.000000 0.000000 0.000000 0.000000 1.000000 10 20 30 255 7 2000"),
            lines.end());

  // A file that cannot be opened is a failure, not an empty success.
  file_answer = win32::Utf8ToWide((root / "no-such-folder" / "points.txt").string().c_str());
  boxes.clear();
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints"), CRhinoCommand::failure);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Error"});

  // With this user setting on, the command still succeeds but writes no points and shows "Not
  // Supported".
  NubraBaseEnv::WriteUserConfig(L"SdkCheck", L"WritePointsInClipPlanesForDrawPoint", true);
  file_answer = win32::Utf8ToWide(points.string().c_str());
  boxes.clear();
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints"), CRhinoCommand::success);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Not Supported"});
}

TEST_F(CommandSdkCheckTest, PickedPlanesBecomeClipPlanesAndBoxes) {
  ASSERT_NO_FATAL_FAILURE(AddGridCloud());
  // keep_right cuts at x = 15 and keep_top at y = 15, while keep_low at z = 5 facing down keeps
  // the whole grid at z = 0.
  const CRhinoObject* keep_right = AddPlane(ON_3dPoint(15, 0, 0), ON_3dVector(1, 0, 0));
  const CRhinoObject* keep_top = AddPlane(ON_3dPoint(0, 15, 0), ON_3dVector(0, 1, 0));
  const CRhinoObject* keep_low = AddPlane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, -1));
  EXPECT_EQ(
      Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_Set", {Input::Objects({keep_right->Id(), keep_top->Id(), keep_low->Id()})}),
      CRhinoCommand::success);
  const CRhinoObject** planes = Developer().m_clipPlaneObjects;
  // Picks fill the slots in pick order and the rest stay null.
  EXPECT_EQ(std::vector<const CRhinoObject*>(planes, planes + 6),
            (std::vector<const CRhinoObject*>{keep_right, keep_top, keep_low, nullptr, nullptr, nullptr}));
  EXPECT_TRUE(Developer().m_clipPlanesActive);

  // Writes the points through the save dialog to one file and counts its lines, so each call shows
  // what the current planes keep.
  const auto written = [this]() {
    const fs::path points = root / "points.txt";
    file_answer = win32::Utf8ToWide(points.string().c_str());
    EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_WritePoints"), CRhinoCommand::success);
    std::ifstream in(points);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  EXPECT_EQ(written(), 4);  // x and y both 20 or 30
  doc->DeleteObject(CRhinoObjRef(keep_top));
  EXPECT_EQ(planes[1], nullptr);
  EXPECT_EQ(written(), 8);  // the deleted plane no longer cuts

  // A cancelled pick leaves the earlier planes in place.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ClipPlanes_Set", {Input::Cancel()}), CRhinoCommand::nothing);
  EXPECT_EQ(planes[0], keep_right);

  // Six planes bound box 1; a pick of five planes and a mesh changes nothing.
  std::vector<ON_UUID> six;
  for (const auto& [origin, normal] : std::vector<std::pair<ON_3dPoint, ON_3dVector>>{{{0, 0, 0}, {1, 0, 0}},
                                                                                      {{30, 0, 0}, {-1, 0, 0}},
                                                                                      {{0, 0, 0}, {0, 1, 0}},
                                                                                      {{0, 30, 0}, {0, -1, 0}},
                                                                                      {{0, 0, -1}, {0, 0, 1}},
                                                                                      {{0, 0, 1}, {0, 0, -1}}})
    six.push_back(AddPlane(origin, normal)->Id());
  // Set1 fills row 1, and six planes at x = 0 and 30, y = 0 and 30, z = -1 and 1 enclose a box.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set1", {Input::Objects(six)}), CRhinoCommand::success);
  const CRhinoObject** boxes_picked = &Developer().m_cuboidObjects[0][0];
  // With rows of 6, row 1 starts at index 1 * 6 = 6, which holds the first pick.
  EXPECT_EQ(boxes_picked[6], doc->LookupObject(six[0]));
  EXPECT_TRUE(Developer().m_cuboidActive[1]);
  EXPECT_FALSE(Developer().m_cuboidActive[2]);

  ON_Mesh mesh;
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}) mesh.AppendVertex(p);
  mesh.SetTriangle(0, 0, 1, 2);
  std::vector<ON_UUID> with_mesh(six.begin(), six.end() - 1);
  with_mesh.push_back(doc->AddMeshObject(mesh)->Id());
  // Row 2 starts at index 12, which stays empty, and box 2 stays off.
  EXPECT_NE(Run(L"Nubra4Rhino_SdkCheck_ColoredCuboid_Set2", {Input::Objects(with_mesh)}), CRhinoCommand::success);
  EXPECT_EQ(boxes_picked[12], nullptr);
  EXPECT_FALSE(Developer().m_cuboidActive[2]);

  // Clear empties the picks and turns off the box that Set1 made active.
  EXPECT_EQ(Run(L"Nubra4Rhino_SdkCheck_ColoredCuboid_Clear"), CRhinoCommand::success);
  EXPECT_EQ(boxes_picked[6], nullptr);
  EXPECT_FALSE(Developer().m_cuboidActive[1]);
}

TEST_F(CommandSdkCheckTest, SdkCheckPageSetsTheDrawWay) {
  // Page 5 is the SdkCheck page.
  CWnd* page = ShowPage(5);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Item<CButton>(page, 5101)->GetCheck(), BST_CHECKED);
  CString number;
  page->GetDlgItem(5103)->GetWindowText(number);
  EXPECT_EQ(number, L"50000000");
  // Typed without pressing Enter, so the number counts only once a draw way button is clicked.
  Item<CEdit>(page, 5103)->TestType(L"1234", false);
  Item<CButton>(page, 5100)->TestClick();  // "All"
  EXPECT_EQ(drawer->m_manager.GetDrawWay(), 1);
  EXPECT_EQ(drawer->m_manager.GetDrawWayAuto_NumberForFineForSmallPointNum(), 1234u);
  // Clicking 5099 sets draw way 0, which each loop pass below also uses to reset it.
  Item<CButton>(page, 5099)->TestClick();
  EXPECT_EQ(drawer->m_manager.GetDrawWay(), 0);

  // A number that is none is refused as the System page's point number is,
  // and no longer keeps a draw way from being chosen.
  for (const wchar_t* refused : {L"12ab", L"5e7", L"-1", L""}) {
    const std::size_t prompts = host.PromptLog().size();
    // Each refused text still lets 5101 set draw way 2, but the last good number 1234 stays, one
    // prompt line names the refused text, and the edit box shows 1234 again.
    Item<CEdit>(page, 5103)->TestType(refused, false);
    Item<CButton>(page, 5101)->TestClick();
    EXPECT_EQ(drawer->m_manager.GetDrawWay(), 2) << win32::WideToUtf8(refused);
    EXPECT_EQ(drawer->m_manager.GetDrawWayAuto_NumberForFineForSmallPointNum(), 1234u);
    ASSERT_EQ(host.PromptLog().size(), prompts + 1);
    EXPECT_EQ(host.PromptLog().back(), L"print: System.PointNumInvalid (" + std::wstring(refused) + L")\n");
    page->GetDlgItem(5103)->GetWindowText(number);
    EXPECT_EQ(number, L"1234");
    Item<CButton>(page, 5099)->TestClick();
  }
  Item<CEdit>(page, 5103)->TestType(L"77", false);
  // Enter alone applies the typed number, with no button click.
  Item<CEdit>(page, 5103)->TestPressKey(VK_RETURN);
  EXPECT_EQ(drawer->m_manager.GetDrawWayAuto_NumberForFineForSmallPointNum(), 77u);
}

}  // namespace
}  // namespace nubra4rhino_test
