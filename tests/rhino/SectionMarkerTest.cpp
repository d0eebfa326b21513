// Section markers drawn in the views that see a section edge-on, and
// dragged with the mouse; the clouds of a section's own view cut by it.
#include "Nubra4RhinoSectionPairSymbol.h"
#include "SectionTestSupport.h"
#include "nubrabase/NbmModel.h"

namespace {

using namespace nubra4rhino_test;
using gl_test_support::Image;
using gl_test_support::Rgba;
using rhino_host::Input;

// Sections are given kMarker so their pixels can be told apart. kRed is both the hover colour and
// the colour of the cloud points below.
const Rgba kMarker{0, 200, 100, 255};
const Rgba kRed{255, 0, 0, 255};

struct SectionMarkerTest : SectionTest {
  // Sets only the three colour channels of the section.
  void Colour(CNubra4RhinoSectionData& section) {
    section.m_color[0] = kMarker.r, section.m_color[1] = kMarker.g, section.m_color[2] = kMarker.b;
  }
  // Pixels per document unit of a parallel view.
  static double PixelsPerUnit(CRhinoView& view) {
    // Projects the origin and the tip of the camera's up unit vector and measures the distance
    // between them on screen. That is the pixel length of one document unit, which is constant
    // only in a parallel view.
    return ToScreen(view, {0, 0, 0}).DistanceTo(ToScreen(view, ON_3dPoint(view.ActiveViewport().VP().CameraY())));
  }
  static int Width(const Image& image) { return image.width; }
  CRhinoMouseCallback::mouse_button left = CRhinoMouseCallback::left_mouse_button;
};

TEST_F(SectionMarkerTest, NormalSectionTraceHandleHoverAndDrag) {
  LoadWithDocument();
  AddHorizontalSectionAt(10);
  CNubra4RhinoSectionData& section = Section(0);
  Colour(section);
  CRhinoView& front = View(L"Front");

  Image image = DrawView(front, "section_marker_normal");
  const int w = Width(image);
  // The screen row of the section at height 10 in Front.
  const int y = Pixel(front, {0, 0, 10}).y;
  // A band 3 pixels tall must be lit across all but about 20 pixels of the width. A band 20–40
  // pixels below must have no marker pixels, so the trace is a thin line.
  EXPECT_GE(gl_test_support::CountPixelsOfColour(image, 0, y - 1, w - 10, y + 2, kMarker), w - 20)
      << "a trace across the view at the section's height";
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, 0, y + 20, w, y + 40, kMarker), 0);
  // The handle sits 5 pixels above the trace, 3 pixels in from the right edge.
  EXPECT_EQ(image.At(w - 3, y - 5), kMarker) << "the handle at the right end";
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(DrawView(View(L"Perspective")), 0, 0, w, 300, kMarker), 0)
      << "no marker where the plane is not seen edge-on";

  host.MouseMove(front, {w - 3, y});
  image = DrawView(front, "section_marker_hover");
  EXPECT_EQ(image.At(w - 3, y - 5), kRed) << "hovering the handle turns the marker red";
  // Hovering the handle turns the whole marker red, the trace as well as the handle.
  EXPECT_EQ(image.At(w / 2, y), kRed);
  host.MouseMove(front, {w / 2, y + 60});
  EXPECT_EQ(DrawView(front).At(w - 3, y - 5), kMarker);

  // Up 45 pixels and sideways 30: only the component along the normal counts.
  host.MouseDown(front, left, {w - 3, y});
  // The press on the handle captures the mouse, and the release gives it back.
  EXPECT_NE(win32::GetCapture(), nullptr);
  host.MouseMove(front, {w - 33, y - 45});
  host.MouseUp(front, left, {w - 33, y - 45});
  EXPECT_EQ(win32::GetCapture(), nullptr);
  // 45 pixels up equals 45 / PixelsPerUnit document units, added to the height of 10. The sideways
  // 30 pixels change neither x nor y.
  const double expected = 10 + 45 / PixelsPerUnit(front);
  EXPECT_NEAR(section.m_origin[2], expected, 1e-6);
  EXPECT_NEAR(section.m_origin[0], 0, 1e-9);
  EXPECT_NEAR(section.m_origin[1], 0, 1e-9);
  image = DrawView(front, "section_marker_dragged");
  const int moved = Pixel(front, {0, 0, expected}).y;
  EXPECT_GE(gl_test_support::CountPixelsOfColour(image, 0, moved - 1, w - 10, moved + 2, kMarker), w - 20);

  // Fixed slice lines: no handle, no drag.
  data->m_bFixSliceLines = true;
  image = DrawView(front);
  // The handle is no longer drawn, and pressing where it was moves nothing.
  EXPECT_NE(image.At(w - 3, moved - 5), kMarker);
  host.MouseDown(front, left, {w - 3, moved});
  host.MouseMove(front, {w - 3, moved + 30});
  host.MouseUp(front, left, {w - 3, moved + 30});
  EXPECT_NEAR(section.m_origin[2], expected, 1e-6);
}

TEST_F(SectionMarkerTest, TwoPointMarkerDotStippledBoundariesAndDrag) {
  LoadWithDocument();
  host.QueueInput(Input::Point({-10, 5, 0}, L"Top"));
  host.QueueInput(Input::Point({10, 5, 0}, L"Top"));
  host.QueueInput(Input::View(L"Perspective"));
  // The picks run along x at y = 5. The plane is y = 5, seen edge-on in Top, with its origin at
  // the midpoint (0, 5, 0).
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_Add2PointsSection"), CRhinoCommand::success);
  CNubra4RhinoSectionData& section = Section(0);
  Colour(section);
  data->m_sliceMode = nb4rhino::SLICE_WITH_THICKNESS;
  // A slab 20 thick with boundaries shown puts lines at y = 15 and y = -5.
  data->m_sliceThickness = 20;
  data->m_bShowSliceBoundary = true;
  CRhinoView& top = View(L"Top");

  Image image = DrawView(top, "section_marker_two_points");
  const ON_2iPoint dot = Pixel(top, {0, 5, 0});
  EXPECT_EQ(image.At(dot.x, dot.y), kMarker) << "the origin dot";
  EXPECT_EQ(image.At(dot.x + 2, dot.y + 2), kMarker);
  // A run of 64 pixels to the right of the dot must be almost all lit (at least 60), so the trace
  // is solid.
  const int trace = gl_test_support::CountPixelsOfColour(image, dot.x + 20, dot.y - 1, dot.x + 84, dot.y + 2, kMarker);
  EXPECT_GE(trace, 60);
  for (const double boundary : {15.0, -5.0}) {
    const int y = Pixel(top, {0, boundary, 0}).y;
    const int lit = gl_test_support::CountPixelsOfColour(image, dot.x + 20, y - 1, dot.x + 84, y + 2, kMarker);
    // Between 24 and 40 of the same 64 pixels are lit on each boundary: a dashed line, neither
    // solid nor empty.
    EXPECT_GE(lit, 24) << "stippled boundary at y = " << boundary;
    EXPECT_LE(lit, 40) << "stippled boundary at y = " << boundary;
  }

  // The dot drags the plane within the Top view's construction plane.
  const double ppu = PixelsPerUnit(top);
  host.MouseDown(top, left, dot);
  host.MouseMove(top, {dot.x + 30, dot.y - 60});
  host.MouseUp(top, left, {dot.x + 30, dot.y - 60});
  // Unlike the normal section's handle, the dot takes both components of the drag: 30 pixels right
  // and 60 pixels up move x and y by those amounts over PixelsPerUnit.
  EXPECT_NEAR(section.m_origin[0], 30 / ppu, 1e-6);
  EXPECT_NEAR(section.m_origin[1], 5 + 60 / ppu, 1e-6);
}

TEST_F(SectionMarkerTest, TwoPointOriginOutsideTheViewComesBackOntoItsTrace) {
  LoadWithDocument();
  host.QueueInput(Input::Point({-10, 5, 0}, L"Top"));
  host.QueueInput(Input::Point({10, 5, 0}, L"Top"));
  host.QueueInput(Input::View(L"Perspective"));
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_Add2PointsSection"), CRhinoCommand::success);
  CNubra4RhinoSectionData& section = Section(0);
  // Only x is pushed off the screen. Drawing the view brings the origin back along its trace to
  // the right edge and leaves y at 5.
  section.m_origin[0] = 500;  // far to the right of the Top view
  CRhinoView& top = View(L"Top");
  const Image image = DrawView(top);
  const ON_3dPoint on_screen = ToScreen(top, {section.m_origin[0], section.m_origin[1], section.m_origin[2]});
  EXPECT_NEAR(on_screen.x, image.width, 1e-6) << "the visible end of the trace";
  EXPECT_NEAR(section.m_origin[1], 5, 1e-6);
}

// A marker hidden while it is being dragged gives the mouse back and stops.
TEST_F(SectionMarkerTest, HidingAMarkerMidDragReleasesTheMouse) {
  LoadWithDocument();
  AddHorizontalSectionAt(0);
  CNubra4RhinoSectionData& section = Section(0);
  CRhinoView& front = View(L"Front");
  const Image image = DrawView(front);
  const int y = Pixel(front, {0, 0, 0}).y;
  host.MouseDown(front, left, {image.width - 3, y});
  ASSERT_NE(win32::GetCapture(), nullptr);
  // The marker is stored per view in m_markers. Its state shows whether a handle drag is under
  // way.
  auto* marker = static_cast<CNubra4RhinoSectionData::PairSymbol*>(section.m_markers.at(&front).get());
  ASSERT_EQ(marker->m_state, nb4rhino::MARKER_DRAG_HANDLE);

  section.m_bActive = false;
  DrawView(front);  // the per-view set-up hides the marker
  EXPECT_EQ(win32::GetCapture(), nullptr);
  EXPECT_EQ(marker->m_state, nb4rhino::MARKER_IDLE);
  // After the cancelled drag, moving the mouse does not move the section.
  host.MouseMove(front, {image.width - 3, y - 40});
  EXPECT_EQ(section.m_origin[2], 0);

  // A drag reported in another view ends and gives the mouse back as well.
  section.m_bActive = true;
  DrawView(front);
  host.MouseDown(front, left, {image.width - 3, y});
  ASSERT_EQ(marker->m_state, nb4rhino::MARKER_DRAG_HANDLE);
  // A mouse move reported in Right, not in Front where the drag began, ends the drag.
  host.MouseMove(View(L"Right"), {10, 10});
  EXPECT_EQ(marker->m_state, nb4rhino::MARKER_IDLE);
  EXPECT_EQ(win32::GetCapture(), nullptr);
}

// Removed sections take their markers out of the renderer: drawing the view
// again touches none of them.
TEST_F(SectionMarkerTest, RemovedSectionsLeaveNoMarkers) {
  LoadWithDocument();
  AddHorizontalSectionAt(0);
  AddHorizontalSectionAt(5);
  DrawView(View(L"Front"));
  DrawView(View(L"Right"));
  // Only the newer section is active, and it has one marker in each view that sees it edge-on.
  EXPECT_EQ(drawer->m_manager.GetSymbolNum(), 2u) << "the active section's markers in Front and Right";
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_RemoveAllSection"), CRhinoCommand::success);
  EXPECT_EQ(drawer->m_manager.GetSymbolNum(), 0u);
  DrawView(View(L"Front"));
  host.CloseView(&View(L"Right"));
  AddHorizontalSectionAt(0);
  // With Right closed, the new section gets a marker in Front only.
  DrawView(View(L"Front"));
  EXPECT_EQ(drawer->m_manager.GetSymbolNum(), 1u);
}

struct ClipCase {
  const char* name;
  int mode;
  // One flag per point, true when the point should be drawn.
  std::vector<bool> lit;  // points at z = -40, -10, 0, 10, 40
};

TEST_F(SectionMarkerTest, SectionsClipTheCloudsOfTheirView) {
  LoadWithDocument();
  std::vector<CloudPoint> points;
  const float heights[] = {-40, -10, 0, 10, 40};
  // Five red points spread along x from -40 to 40, so each one has its own pixel in Top, at the
  // heights listed.
  for (int i = 0; i < 5; ++i) points.push_back({-40.0f + 20 * i, 0, heights[i], {255, 0, 0, 255}});
  auto* cloud = new nbbase::NbmPointCloud();
  ASSERT_TRUE(cloud->Open(WriteCloud("heights", points).c_str()));
  data->m_files.CreatePointCloud(cloud);
  AddHorizontalSectionAt(0);
  // The section is at z = 0. A slab of 50 keeps -10, 0 and 10. The plus side keeps z ≥ 0 and the
  // minus side keeps z ≤ 0. The point at 0 lies in all three.
  data->m_sliceThickness = 50;

  const ClipCase cases[] = {
      {"slab", nb4rhino::SLICE_WITH_THICKNESS, {false, true, true, true, false}},
      {"plus side", nb4rhino::SLICE_PLUS_SIDE, {false, false, true, true, true}},
      {"minus side", nb4rhino::SLICE_MINUS_SIDE, {true, true, true, false, false}},
  };
  CRhinoView& top = View(L"Top");
  for (const ClipCase& c : cases) {
    data->m_sliceMode = c.mode;
    const Image image = DrawView(top, std::string("section_clip_") + std::to_string(c.mode));
    for (int i = 0; i < 5; ++i) {
      const ON_2iPoint p = Pixel(top, {points[i].x, points[i].y, points[i].z});
      // A point counts as drawn if any pixel in the 3 × 3 box around its projection is red.
      const int red = gl_test_support::CountPixelsOfColour(image, p.x - 1, p.y - 1, p.x + 2, p.y + 2, kRed);
      EXPECT_EQ(red > 0, c.lit[i]) << c.name << ", point at z = " << points[i].z;
    }
  }
  // Once the section is inactive, all five points are drawn.
  Section(0).m_bActive = false;
  const Image all = DrawView(top);
  for (const CloudPoint& point : points) {
    const ON_2iPoint p = Pixel(top, {point.x, point.y, point.z});
    EXPECT_GT(gl_test_support::CountPixelsOfColour(all, p.x - 1, p.y - 1, p.x + 2, p.y + 2, kRed), 0)
        << "an inactive section cuts nothing";
  }
}

}  // namespace
