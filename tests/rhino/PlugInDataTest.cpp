// The data singleton's sections and events, the developer clip planes and
// coloured boxes, and the log window.
#include <cmath>

#include "DeveloperState.h"
#include "LogWindow.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "nubrabase/NbmModel.h"

namespace {

using namespace nubra4rhino_test;
using nb4rhino::CNubra4RhinoSectionData;

struct PlugInDataTest : PlugInHostTest {
  void LoadWithDocument(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters) {
    SaveWorkFolder(WorkDir());
    ASSERT_TRUE(Load()) << load_error;
    doc = &host.NewDocument(units);
    data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    ASSERT_TRUE(data != nullptr && drawer != nullptr);
  }
  CNubra4RhinoSectionData* AddSection(int type, CRhinoView* view) {
    return PlugInSymbol<CNubra4RhinoSectionData*(Nubra4RhinoData*, int, CRhinoView*)>(
        "_ZN15Nubra4RhinoData10AddSectionEiP10CRhinoView")(data, type, view);
  }
  // A square plane surface through origin with the given normal.
  const CRhinoObject* PlaneObject(const ON_3dPoint& origin, const ON_3dVector& normal) {
    return doc->AddSurfaceObject(ON_PlaneSurface(ON_Plane(origin, normal), ON_Interval(-5, 5), ON_Interval(-5, 5)));
  }

  CRhinoDoc* doc = nullptr;
  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
};

TEST_F(PlugInDataTest, SectionsStayAtAHundredWithOneActivePerView) {
  LoadWithDocument();
  CRhinoView* top = host.FindView(L"Top");
  CRhinoView* front = host.FindView(L"Front");
  CNubra4RhinoSectionData* first = AddSection(nb4rhino::SECTION_NORMAL, top);
  CNubra4RhinoSectionData* in_front = AddSection(nb4rhino::SECTION_NORMAL, front);
  EXPECT_TRUE(first->m_bActive) << "sections of other views stay active";
  for (int i = 0; i < 99; ++i) AddSection(nb4rhino::SECTION_NORMAL, top);
  ASSERT_EQ(data->m_sections.size(), 100u);
  EXPECT_EQ(data->m_sections.front().get(), in_front) << "the oldest went";
  CNubra4RhinoSectionData* last = data->m_sections.back().get();
  EXPECT_TRUE(last->m_bActive && last->m_bSelected);
  int active_in_top = 0, selected = 0;
  for (const auto& s : data->m_sections) {
    active_in_top += s->m_pView == top && s->m_bActive;
    selected += s->m_bSelected;
  }
  EXPECT_EQ(active_in_top, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(in_front->m_bActive);
  EXPECT_EQ(AddSection(7, top), nullptr) << "no such type";
  EXPECT_EQ(data->m_sections.size(), 100u);

  // Closing a view takes its sections and its saved state along.
  data->m_savedViews[front].m_name = L"Front";
  host.CloseView(front);
  EXPECT_EQ(data->m_sections.size(), 99u);
  EXPECT_EQ(data->m_savedViews.count(front), 0u);
  for (const auto& s : data->m_sections) EXPECT_EQ(s->m_pView, top);

  auto remove_all = PlugInSymbol<bool()>("_Z17RemoveAllSectionsv");
  EXPECT_TRUE(remove_all());
  EXPECT_TRUE(data->m_sections.empty());
  data->m_bRedrawPending = false;
  EXPECT_TRUE(remove_all()) << "also with nothing to remove";
  EXPECT_TRUE(data->m_bRedrawPending);
}

// A saved view state marked for restore gives its view back its name,
// construction plane (mm scaled to the document) and camera at the next idle.
TEST_F(PlugInDataTest, IdleRestoresAViewMarkedForRestore) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  CRhinoView& front = *host.FindView(L"Front");
  const ON_Viewport saved = front.ActiveViewport().VP();
  DrawView(front);  // the draw scale of the document
  SavedViewState& state = data->m_savedViews[&front];
  state.m_name = L"Front";
  state.m_origin = ON_3dPoint(1000, 2000, 0);
  state.m_xAxis = ON_3dVector(0, 1, 0);
  state.m_yAxis = ON_3dVector(0, 0, 1);
  state.m_viewport = saved;
  front.ActiveViewport().SetName(L"Section");
  ON_Viewport moved = saved;
  moved.SetCameraLocation(ON_3dPoint(5, -50, 5));
  front.ActiveViewport().SetVP(moved);
  host.Idle();
  EXPECT_EQ(std::wstring(front.ActiveViewport().Name()), L"Section") << "nothing asked yet";
  state.m_bRestore = true;
  const int redraws = front.redraw_count();
  host.Idle();
  EXPECT_EQ(data->m_savedViews.count(&front), 0u) << "done with: the next section saves the view afresh";
  EXPECT_EQ(std::wstring(front.ActiveViewport().Name()), L"Front");
  EXPECT_EQ(front.ActiveViewport().VP().CameraLocation(), saved.CameraLocation());
  const ON_Plane& plane = front.ActiveViewport().ConstructionPlane().m_plane;
  EXPECT_NEAR(plane.origin.x, 1, 1e-12);
  EXPECT_NEAR(plane.origin.y, 2, 1e-12);
  EXPECT_NEAR(plane.xaxis.y, 1, 1e-12);
  EXPECT_NEAR(plane.yaxis.z, 1, 1e-12);
  EXPECT_EQ(front.redraw_count(), redraws + 1) << "the views the drawer knows are redrawn";
}

TEST_F(PlugInDataTest, PathCurveEditsRebindAndDeletionRemovesTheSection) {
  LoadWithDocument();
  CRhinoView* top = host.FindView(L"Top");
  const CRhinoCurveObject* curve = doc->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {100, 0, 0})));
  CNubra4RhinoSectionData* section = AddSection(nb4rhino::SECTION_CURVE, top);
  AddSection(nb4rhino::SECTION_NORMAL, top);
  section->m_pPathCurve = curve;
  section->m_bSamplesDirty = false;
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(curve), ON_LineCurve(ON_Line({0, 0, 0}, {0, 100, 0}))));
  const CRhinoObject* edited = doc->LookupObject(curve->Id());
  ASSERT_NE(edited, curve);
  EXPECT_EQ(section->m_pPathCurve, edited) << "rebound to the replacing object";
  EXPECT_TRUE(section->m_bSamplesDirty);

  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(edited)));
  ASSERT_EQ(data->m_sections.size(), 1u);
  EXPECT_EQ(data->m_sections[0]->m_type, nb4rhino::SECTION_NORMAL);
}

// The developer clip planes come from six picked planes (in document units,
// moved back by 0.001 mm) and cut the clouds of every view in developer mode.
TEST_F(PlugInDataTest, DeveloperClipPlanesFollowThePickedPlanesInDeveloperMode) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  auto get_planes = PlugInSymbol<nbbase::NbvClipPlanes*()>("_ZN8nb4rhino22GetDeveloperClipPlanesEv");
  ASSERT_TRUE(get_planes);
  const CRhinoObject** objects = Developer().m_clipPlaneObjects;
  bool* mode = &Developer().m_sdkCheckMode;
  bool* active = &Developer().m_clipPlanesActive;
  objects[1] = PlaneObject({1, 0, 0}, {2, 0, 0});                                 // x >= 1 m
  objects[4] = doc->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {1, 0, 0})));  // not a plane: skipped
  *active = true;
  EXPECT_EQ(get_planes(), nullptr) << "outside developer mode";
  *mode = true;

  auto* cloud = new nbbase::NbmPointCloud();
  ASSERT_TRUE(cloud->Open(WriteCloud("two", {{500, 0, 0, {255, 0, 0, 255}}, {1500, 0, 0, {0, 255, 0, 255}}}).c_str()));
  data->m_files.CreatePointCloud(cloud);
  CRhinoView& top = *host.FindView(L"Top");
  const gl_test_support::Image image = DrawView(top, "developer_clip_planes");
  const nbbase::NbvClipPlanes* planes = get_planes();
  ASSERT_NE(planes, nullptr);
  double n[3], d;
  ASSERT_TRUE(planes->GetPlane(1, n, d));
  EXPECT_TRUE(planes->IsEnabledPlane(1));
  EXPECT_EQ(n[0], 1);
  EXPECT_NEAR(d, -(1000 - 0.001), 1e-9) << "mm, moved back along the normal";
  for (int i : {0, 2, 3, 4, 5}) EXPECT_FALSE(planes->IsEnabledPlane(i)) << i;
  const gl_test_support::Rgba green{0, 255, 0, 255}, red{255, 0, 0, 255};
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, 0, 0, image.width, image.height, green), 1);
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, 0, 0, image.width, image.height, red), 0);
  *active = false;
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(DrawView(top), 0, 0, image.width, image.height, red), 1);
}

// Six planes bounding a box turned 30 degrees about z colour the points
// inside it; planes that cannot be paired leave the slot to be rebuilt.
TEST_F(PlugInDataTest, ColouredBoxFromSixPlanesColoursThePointsInsideIt) {
  LoadWithDocument();
  auto apply = PlugInSymbol<bool(int, nbbase::NbvPointColorOverrideMethod*, double)>(
      "_ZN8nb4rhino18ApplyColoredCuboidEiPN6nbbase27NbvPointColorOverrideMethodEd");
  ASSERT_TRUE(apply);
  auto* objects = Developer().m_cuboidObjects;
  bool* dirty = Developer().m_cuboidDirty;
  bool* active = Developer().m_cuboidActive;

  const double a = ON_PI / 6;
  const ON_3dVector u(std::cos(a), std::sin(a), 0), v(-std::sin(a), std::cos(a), 0), w(0, 0, 1);
  const ON_3dPoint c(100, 50, 20);
  const double half[3] = {20, 10, 5};
  // Unordered on purpose: the pairing finds the parallel planes.
  objects[1][0] = PlaneObject(c + u * half[0], u);
  objects[1][1] = PlaneObject(c - w * half[2], w);
  objects[1][2] = PlaneObject(c - u * half[0], u * -1.0);
  objects[1][3] = PlaneObject(c + v * half[1], v);
  objects[1][4] = PlaneObject(c + w * half[2], w);
  objects[1][5] = PlaneObject(c - v * half[1], v);
  active[1] = true;
  nbbase::NbvPointColorOverrideMethod method;
  ASSERT_TRUE(apply(1, &method, 1.0));
  EXPECT_FALSE(dirty[1]);
  EXPECT_TRUE(method.IsEnabledSelectBox(1));
  auto colour_at = [&](const ON_3dPoint& p) {
    const double mm[3] = {p.x, p.y, p.z};
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    const bool coloured = method.Colour(mm, nullptr, rgba);
    return coloured ? rgba[1] : -1;
  };
  EXPECT_EQ(colour_at(c + u * 19.0 + v * 9.0 + w * 4.0), 255) << "inside, near a corner: green";
  EXPECT_EQ(colour_at(c + u * 21.0), -1) << "just outside along the turned axis";
  EXPECT_EQ(colour_at(c + ON_3dVector(19, 9, 0)), -1) << "inside the unturned box only";

  // Normals z, z, z, z, x, y: x finds no partner.
  objects[2][0] = PlaneObject({0, 0, 0}, w);
  objects[2][1] = PlaneObject({0, 0, 1}, w);
  objects[2][2] = PlaneObject({0, 0, 2}, w);
  objects[2][3] = PlaneObject({0, 0, 3}, w);
  objects[2][4] = PlaneObject({0, 0, 0}, u);
  objects[2][5] = PlaneObject({0, 0, 0}, v);
  active[2] = true;
  EXPECT_FALSE(apply(2, &method, 1.0));
  EXPECT_TRUE(dirty[2]);
  active[2] = false;
  EXPECT_TRUE(apply(2, &method, 1.0));
  EXPECT_FALSE(method.IsEnabledSelectBox(2));
}

// The log window collects the engine's entries and, past about a million
// characters, drops its older half.
TEST_F(PlugInDataTest, LogWindowCutsItsOldestHalfWhenFull) {
  LoadWithDocument();
  // The window the plug-in made at load, freed at unload.
  CNubra4RhinoLogWindow* window = *PlugInSymbol<CNubra4RhinoLogWindow*>("m_pLogWindow");
  ASSERT_NE(window, nullptr);
  window->ShowWindow(SW_SHOW);
  auto* edit = static_cast<CEdit*>(window->GetDlgItem(CNubra4RhinoLogWindow::kEditId));
  ASSERT_NE(edit, nullptr);

  nbbase::g_NbWriteLog(2, L"first", 0, false, "Unit", 7);
  CString text;
  edit->GetWindowText(text);
  EXPECT_EQ(std::wstring(text), L"ERROR Unit(7): first\r\n");

  const std::wstring line(100000, L'x');  // few long entries keep the test quick
  std::size_t length = text.GetLength();
  nbbase::g_NbWriteLog(0, line.c_str(), 0, false, "", 0);
  const std::size_t entry = edit->GetWindowTextLength() - length;
  length += entry;
  while (length + entry <= 1023999) {
    nbbase::g_NbWriteLog(0, line.c_str(), 0, false, "", 0);
    length += entry;
  }
  ASSERT_EQ(edit->GetWindowTextLength(), static_cast<int>(length)) << "not cut yet";
  nbbase::g_NbWriteLog(0, line.c_str(), 0, false, "", 0);
  edit->GetWindowText(text);
  const std::wstring cut(text);
  EXPECT_EQ(cut.rfind(L"Old logs were cut.", 0), 0u);
  EXPECT_EQ(cut.size(), length + entry - 524288 + 18);
  int start = 0, end = 0;
  edit->GetSel(start, end);
  EXPECT_EQ(start, static_cast<int>(cut.size()));

  // Hidden, it keeps the entries, and an error shows it.
  window->ShowWindow(SW_HIDE);
  nbbase::g_NbWriteLog(1, L"kept", 0, false, "Unit", 8);
  EXPECT_FALSE(window->IsWindowVisible());
  nbbase::g_NbWriteLog(2, L"shown", 0, false, "Unit", 9);
  EXPECT_TRUE(window->IsWindowVisible());
  edit->GetWindowText(text);
  EXPECT_NE(std::wstring(text).find(L"WARNING Unit(8): kept\r\nERROR Unit(9): shown\r\n"), std::wstring::npos);
}

// The plug-in's own log window exists from the start, hidden, collects every
// entry with its source file's name (not a build path) and shows at the
// first error.
TEST_F(PlugInDataTest, LogWindowIsMadeAtStartAndShowsAtTheFirstError) {
  LoadWithDocument();
  auto* window = *PlugInSymbol<CNubra4RhinoLogWindow*>("m_pLogWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsWindowVisible());
  // No project was read: the command's failure is logged (and printed, not
  // put in a box).
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_ReopenProjectFile"), CRhinoCommand::failure);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_TRUE(boxes.empty());
  CString text;
  window->GetDlgItem(CNubra4RhinoLogWindow::kEditId)->GetWindowText(text);
  const std::wstring log(text);
  EXPECT_EQ(log.rfind(L"ERROR CommandToolBar(", 0), 0u) << win32::WideToUtf8(log);
  EXPECT_NE(log.find(L"PocFiles.NoProject"), std::wstring::npos) << win32::WideToUtf8(log);
  EXPECT_EQ(log.find(L'/'), std::wstring::npos) << win32::WideToUtf8(log);
}

}  // namespace
