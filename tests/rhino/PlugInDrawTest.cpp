// Point clouds drawn by the plug-in in the host's views: where the camera
// puts them, at the document's unit scale, cut by a section, the debug
// overlay, and the print density.
#include <sys/resource.h>

#include <cmath>

#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "Sanitized.h"
#include "nubrabase/NbmModel.h"
#include "win32/Gdi.h"

namespace {

using namespace nubra4rhino_test;
using gl_test_support::Image;
using gl_test_support::Rgba;

const Rgba kBackground{160, 160, 160, 255};

struct PlugInDrawTest : PlugInHostTest {
  void LoadWithDocument(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters) {
    SaveWorkFolder(WorkDir());
    ASSERT_TRUE(Load()) << load_error;
    host.NewDocument(units);
    data = PlugInSymbol<Nubra4RhinoData*()>("_Z7GetDatav")();
    drawer = PlugInSymbol<Nubra4RhinoDraw*()>("_Z9GetDrawerv")();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(drawer, nullptr);
  }
  void OpenCloud(const std::string& name, const std::vector<CloudPoint>& points) {
    auto* cloud = new nbbase::NbmPointCloud();
    ASSERT_TRUE(cloud->Open(WriteCloud(name, points).c_str()));
    data->m_files.CreatePointCloud(cloud);
  }
  // Screen position of a document point in a view.
  static ON_3dPoint ToScreen(CRhinoView& view, const ON_3dPoint& point) {
    ON_Xform xform;
    EXPECT_TRUE(view.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, xform));
    return xform * point;
  }
  // Pixels of the colour within one pixel of where the point lands.
  static int ColourNear(const Image& image, CRhinoView& view, const ON_3dPoint& point, Rgba colour) {
    const ON_3dPoint s = ToScreen(view, point);
    const int x = static_cast<int>(std::floor(s.x)), y = static_cast<int>(std::floor(s.y));
    return gl_test_support::CountPixelsOfColour(image, x - 1, y - 1, x + 2, y + 2, colour);
  }
  int ViewId(CRhinoView& view) {
    return PlugInSymbol<int(Nubra4RhinoDraw*, CRhinoView*)>("_ZN15Nubra4RhinoDraw9GetViewIdEP10CRhinoView")(drawer,
                                                                                                            &view);
  }
  static std::wstring IdText(const CRhinoView& view) {
    ON_wString text;
    ON_UuidToString(view.ViewId(), text);
    return static_cast<const wchar_t*>(text);
  }

  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
};

struct UnitCase {
  ON::LengthUnitSystem units;
  double scale;  // document units per mm
  const wchar_t* text;
};
void PrintTo(const UnitCase& c, std::ostream* os) { *os << static_cast<int>(c.units); }
struct PlugInUnitDrawTest : PlugInDrawTest, ::testing::WithParamInterface<UnitCase> {};

// Four coloured points, placed in mm so that they sit at the same document
// coordinates whatever the unit: each view shows them where its camera puts
// those coordinates.
TEST_P(PlugInUnitDrawTest, CloudPointsLandWhereEachStandardViewsCameraPutsThem) {
  const UnitCase& unit = GetParam();
  LoadWithDocument(unit.units);
  const struct {
    ON_3dPoint at;  // document units
    Rgba colour;
  } points[] = {{{20, 10, 5}, {255, 0, 0, 255}},
                {{-15, -20, 10}, {0, 255, 0, 255}},
                {{5, -10, -15}, {0, 0, 255, 255}},
                {{-10, 15, -5}, {255, 255, 0, 255}}};
  std::vector<CloudPoint> cloud;
  for (const auto& p : points)
    cloud.push_back({static_cast<float>(p.at.x / unit.scale),
                     static_cast<float>(p.at.y / unit.scale),
                     static_cast<float>(p.at.z / unit.scale),
                     {p.colour.r, p.colour.g, p.colour.b, 255}});
  OpenCloud("four", cloud);

  for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"}) {
    SCOPED_TRACE(win32::WideToUtf8(name));
    CRhinoView& view = *host.FindView(name);
    const std::string png = "draw_" + win32::WideToUtf8(name) + "_" + std::to_string(static_cast<int>(unit.units));
    const Image image = DrawView(view, png);
    for (const auto& p : points) EXPECT_EQ(ColourNear(image, view, p.at, p.colour), 1);
    EXPECT_EQ(gl_test_support::CountLitPixels(image, 0, 0, image.width, image.height, kBackground), 4)
        << "nothing but the four points";
  }
  EXPECT_DOUBLE_EQ(drawer->m_manager.GetDrawScale(), unit.scale);
  EXPECT_EQ(std::wstring(drawer->m_manager.GetDrawScaleUnitString()), unit.text);

  // Zoom extents sees the clouds in document units: all four points stay
  // in the picture and spread over it.
  CRhinoView& top = *host.FindView(L"Top");
  ASSERT_TRUE(host.ZoomExtents(top));
  const Image zoomed = DrawView(top);
  for (const auto& p : points) EXPECT_EQ(ColourNear(zoomed, top, p.at, p.colour), 1);
  const double spread = ToScreen(top, points[0].at).x - ToScreen(top, points[1].at).x;
  EXPECT_GT(spread, 0.4 * zoomed.width) << "the view fits the 35-unit box, not a 1000 times larger one";
}

INSTANTIATE_TEST_SUITE_P(Units, PlugInUnitDrawTest,
                         ::testing::Values(UnitCase{ON::LengthUnitSystem::Millimeters, 1.0, L"mm"},
                                           UnitCase{ON::LengthUnitSystem::Meters, 0.001, L"m"},
                                           UnitCase{ON::LengthUnitSystem::Inches, 1 / 25.4, L"in"}));

// Fitting a view to a box of point-cloud units: in a metre document the
// box's corners land inside the picture, the box filling most of it.
TEST_F(PlugInDrawTest, ZoomViewToBoxFitsTheBoxInDocumentUnits) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  OpenCloud("corners", {{100000, 20000, 0, {255, 0, 0, 255}}, {140000, 50000, 0, {0, 255, 0, 255}}});
  CRhinoView& top = *host.FindView(L"Top");
  const double box[6] = {100000, 20000, 0, 140000, 50000, 0};
  PlugInSymbol<void(CRhinoView*, const double*)>("_Z13ZoomViewToBoxP10CRhinoViewPKd")(&top, box);
  PlugInSymbol<void(CRhinoView*, const double*)>("_Z13ZoomViewToBoxP10CRhinoViewPKd")(nullptr, box);
  const Image image = DrawView(top);
  EXPECT_EQ(ColourNear(image, top, ON_3dPoint(100, 20, 0), {255, 0, 0, 255}), 1);
  EXPECT_EQ(ColourNear(image, top, ON_3dPoint(140, 50, 0), {0, 255, 0, 255}), 1);
  const ON_3dPoint a = ToScreen(top, ON_3dPoint(100, 20, 0)), b = ToScreen(top, ON_3dPoint(140, 50, 0));
  EXPECT_GT(b.x - a.x, 0.3 * image.width);
  EXPECT_LT(b.x - a.x, image.width);
  EXPECT_TRUE(top.ActiveViewport().ClippingBox().IsValid());
}

// A section read from a document waits for its view's first draw, then cuts
// that view's points: plus side, then a slab, in the section's colour.
TEST_F(PlugInDrawTest, SectionFromTheDocumentClipsOnlyItsOwnView) {
  LoadWithDocument();
  std::vector<CloudPoint> line;
  for (int x = -40; x <= 40; x += 5) line.push_back({static_cast<float>(x), 0, 0, {0, 200, 255, 255}});
  OpenCloud("line", line);
  CRhinoView& top = *host.FindView(L"Top");
  CRhinoView& front = *host.FindView(L"Front");

  PendingSection record;
  record.m_viewIdText = IdText(top);
  record.m_bActive = true;
  record.m_normal[0] = 1;
  record.m_axis[1] = 1;
  record.m_origin[0] = 10;
  data->m_pending.m_sections[0] = record;
  data->m_sliceMode = nb4rhino::SLICE_PLUS_SIDE;
  // The document's view settings wait for the view's first draw as well.
  PendingViewSettings settings;
  settings.m_pointSize = 3;
  data->m_pending.m_viewSettings[IdText(top)] = settings;
  data->m_pending.m_viewSettings[L"no-such-view"] = settings;

  const Rgba cyan{0, 200, 255, 255};
  auto visible = [&](const Image& image, CRhinoView& view) {
    std::vector<int> xs;
    for (int x = -40; x <= 40; x += 5)
      if (ColourNear(image, view, ON_3dPoint(x, 0, 0), cyan) +
              ColourNear(image, view, ON_3dPoint(x, 0, 0), {255, 0, 255, 255}) >
          0)
        xs.push_back(x);
    return xs;
  };
  const Image plus = DrawView(top, "section_plus_side");
  EXPECT_EQ(drawer->m_manager.GetPointSize(ViewId(top)), 3.0f);
  EXPECT_EQ(data->m_pending.m_viewSettings.size(), 1u);
  EXPECT_FALSE(data->m_pending.m_bViewSettingsChanged) << "one view's settings still wait";
  ASSERT_EQ(data->m_sections.size(), 1u);
  EXPECT_EQ(data->m_sections[0]->m_pView, &top);
  EXPECT_TRUE(data->m_pending.m_bSectionsChanged);
  EXPECT_EQ(visible(plus, top), (std::vector<int>{10, 15, 20, 25, 30, 35, 40})) << "kept: x >= 10";
  EXPECT_EQ(visible(DrawView(front), front).size(), 17u) << "other views are not cut";

  data->m_sliceMode = nb4rhino::SLICE_WITH_THICKNESS;
  data->m_sliceThickness = 20;
  data->m_bUseSectionColor = true;
  const std::uint8_t magenta[4] = {255, 0, 255, 255};
  std::copy(magenta, magenta + 4, data->m_sectionColor);
  const Image slab = DrawView(top, "section_slab_top");
  EXPECT_EQ(visible(slab, top), (std::vector<int>{0, 5, 10, 15, 20})) << "a 20 mm slab around x = 10";
  const ON_3dPoint centre = ToScreen(top, ON_3dPoint(10, 0, 0));
  const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(slab, cx - 3, cy - 3, cx + 4, cy + 4, {255, 0, 255, 255}), 9)
      << "three pixels wide, in the section colour";
  EXPECT_EQ(ColourNear(DrawView(front), front, ON_3dPoint(10, 0, 0), cyan), 1) << "own colour, own size elsewhere";
  ExpectLikeReference(slab, "section_slab_top");
}

// The screen draws its density's share of the points; a print draws them all
// and leaves the screen's density as it was.
TEST_F(PlugInDrawTest, APrintDrawsEveryPointOfAThinnedView) {
  LoadWithDocument();
  std::vector<CloudPoint> points;
  for (int i = 0; i < 40; ++i) points.push_back({static_cast<float>(2 * i - 40), 0, 0, {255, 255, 255, 255}});
  OpenCloud("row", points);
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);
  drawer->m_manager.SetMinDrawPixelReciprocal(ViewId(top), 0.25);
  auto lit = [&](const Image& image) {
    int n = 0;
    for (const CloudPoint& p : points) n += ColourNear(image, top, ON_3dPoint(p.x, 0, 0), {255, 255, 255, 255}) > 0;
    return n;
  };
  EXPECT_EQ(lit(DrawView(top, "screen_density_quarter")), 10);
  EXPECT_EQ(lit(DrawView(top, "print_all_points", true)), 40);
  EXPECT_EQ(drawer->m_manager.GetMinDrawPixelReciprocal(ViewId(top)), 0.25);
}

// A view whose buffers were invalidated while another view is active still
// draws its points when it is painted.
TEST_F(PlugInDrawTest, AViewInvalidatedWhileInactiveDrawsItsPoints) {
  LoadWithDocument();
  OpenCloud("one", {{0, 0, 0, {255, 0, 0, 255}}, {20, 10, 0, {255, 0, 0, 255}}});
  CRhinoView& top = *host.FindView(L"Top");
  ASSERT_NE(host.ActiveView(), &top);
  drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  const Image image = DrawView(top, "inactive_view_after_invalidation");
  EXPECT_EQ(drawer->m_manager.GetViewStatus(ViewId(top)).m_iDrawnPoints, 2u);
  EXPECT_EQ(ColourNear(image, top, ON_3dPoint(20, 10, 0), {255, 0, 0, 255}), 1);
}

// A paint that follows another without an invalidation (a window uncovered,
// a print, the views of a document just opened) shows the points of the
// previous one, with flicker reduction (the picture kept) or without (drawn
// again); a camera moved in between draws afresh.
TEST_F(PlugInDrawTest, APlainRepaintShowsThePointsThePreviousPaintShowed) {
  LoadWithDocument();
  OpenCloud("two", {{0, 0, 0, {255, 0, 0, 255}}, {20, 10, 0, {0, 255, 0, 255}}});
  CRhinoView& top = *host.FindView(L"Top");
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "flicker reduction" : "no flicker reduction");
    nbbase::NbvDrawMethodManager::SetEnabledPointCloudGLBufferDraw(kept);
    auto both = [&](const Image& image) {
      return ColourNear(image, top, ON_3dPoint(0, 0, 0), {255, 0, 0, 255}) == 1 &&
             ColourNear(image, top, ON_3dPoint(20, 10, 0), {0, 255, 0, 255}) == 1;
    };
    EXPECT_TRUE(both(DrawView(top)));
    EXPECT_TRUE(both(Repaint(top, kept ? "repaint_kept" : "repaint_drawn")));
    EXPECT_EQ(drawer->m_manager.GetViewStatus(ViewId(top)).m_iStatus, kept ? 4 : 1) << "kept, not drawn again";
    EXPECT_TRUE(both(Repaint(top, "", true))) << "a print after a draw";
    EXPECT_TRUE(both(Repaint(top))) << "the screen after a print";
    ON_Viewport moved = top.ActiveViewport().VP();
    moved.SetCameraLocation(moved.CameraLocation() + ON_3dVector(5, 5, 0));
    top.ActiveViewport().SetVP(moved);
    EXPECT_TRUE(both(Repaint(top))) << "a camera moved without invalidation";
  }

  nbbase::NbvDrawMethodManager::SetEnabledPointCloudGLBufferDraw(true);
  const std::string path = (root / "two.hdoc").string();
  std::string error;
  ASSERT_TRUE(host.SaveDocument(path, &error)) << error;
  ASSERT_TRUE(host.OpenDocument(path, &error)) << error;
  for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"}) {
    SCOPED_TRACE(win32::WideToUtf8(name));
    CRhinoView& view = *host.FindView(name);
    EXPECT_EQ(ColourNear(Repaint(view), view, ON_3dPoint(0, 0, 0), {255, 0, 0, 255}), 1);
  }
}

// The colour bar carries the values of its two ends left of it, in its text
// colour, and goes away with the clouds.
TEST_F(PlugInDrawTest, TheColourBarShowsItsValuesInItsTextColourAndGoesWithTheClouds) {
  LoadWithDocument();
  OpenCloud("one", {{0, 0, 0, {255, 0, 0, 255}}});
  CRhinoView& top = *host.FindView(L"Top");
  const int id = ViewId(top);
  nbbase::NbvPointColorOverrideMethod& colouring = *drawer->m_manager.GetColorOverrideMethod(id);
  colouring.SetUseColorByHeight();
  colouring.SetUseColorHeightBottom(0);
  colouring.SetUseColorHeightTop(1000);  // "1000.00 mm": 10 characters
  colouring.m_bShowColorBar = true;
  int bar[4];
  // Pixels of a colour in the band left of the bar around one of its ends,
  // and right of where a 10-character label starts.
  auto label = [&](const Image& image, int end, Rgba colour, int width) {
    const int y = image.height - end;
    return gl_test_support::CountPixelsOfColour(image, bar[0] - 4 - width, y - 8, bar[0] - 1, y + 8, colour);
  };
  for (const Rgba text : {Rgba{255, 0, 255, 255}, Rgba{0, 255, 255, 255}}) {
    const std::uint8_t rgba[4] = {text.r, text.g, text.b, 255};
    colouring.SetColorBarStringColor(rgba);
    const Image image = DrawView(top, "colour_bar_labels");
    ASSERT_TRUE(drawer->m_manager.GetColourBarRect(id, bar));
    EXPECT_GT(label(image, bar[1], text, 60), 10) << "bottom value";
    EXPECT_GT(label(image, bar[3], text, 60), 10) << "top value";
    EXPECT_EQ(label(image, bar[3], text, 200), label(image, bar[3], text, 60)) << "right-aligned to the bar";
  }
  data->m_files.GetPointCloudArray()[0]->SetShow(false);
  const Image hidden = DrawView(top);
  EXPECT_FALSE(drawer->m_manager.GetColourBarRect(id, bar));
  EXPECT_EQ(gl_test_support::CountLitPixels(hidden, 0, 0, hidden.width, hidden.height, kBackground), 0);
}

// Views go with the document: after save and open, a section is on the view
// it was made in, and each view gets back its own settings.
TEST_F(PlugInDrawTest, SectionsAndViewSettingsKeepTheirViewsThroughSaveAndOpen) {
  LoadWithDocument();
  OpenCloud("one", {{0, 0, 0, {255, 0, 0, 255}}});
  CRhinoView& front = *host.FindView(L"Front");
  const ON_UUID front_id = front.ViewId();
  auto* add = PlugInSymbol<nb4rhino::CNubra4RhinoSectionData*(Nubra4RhinoData*, int, CRhinoView*)>(
      "_ZN15Nubra4RhinoData10AddSectionEiP10CRhinoView");
  nb4rhino::CNubra4RhinoSectionData* section = add(data, nb4rhino::SECTION_NORMAL, &front);
  ASSERT_NE(section, nullptr);
  section->m_normal[1] = 1;
  section->m_axis[0] = 1;
  drawer->m_manager.SetPointSize(ViewId(front), 5);
  drawer->m_manager.SetPointSize(ViewId(*host.FindView(L"Right")), 2);
  const std::string path = (root / "site.hdoc").string();
  std::string error;
  ASSERT_TRUE(host.SaveDocument(path, &error)) << error;
  ASSERT_TRUE(host.OpenDocument(path, &error)) << error;

  CRhinoView& opened_front = *host.FindView(L"Front");
  EXPECT_EQ(opened_front.ViewId(), front_id);
  for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"}) DrawView(*host.FindView(name));
  ASSERT_EQ(data->m_sections.size(), 1u);
  EXPECT_EQ(data->m_sections[0]->m_pView, &opened_front);
  EXPECT_EQ(drawer->m_manager.GetPointSize(ViewId(opened_front)), 5.0f);
  EXPECT_EQ(drawer->m_manager.GetPointSize(ViewId(*host.FindView(L"Right"))), 2.0f);
  EXPECT_EQ(drawer->m_manager.GetPointSize(ViewId(*host.FindView(L"Top"))), 1.0f);
  EXPECT_TRUE(data->m_pending.m_viewSettings.empty());
}

// The developer overlay: a grey box in the bottom right corner with white
// text, drawn every frame without leaving GDI handles behind.
TEST_F(PlugInDrawTest, DebugOverlayDrawsAGreyBoxWithTextAndLeaksNoHandles) {
  LoadWithDocument();
  OpenCloud("one", {{0, 0, 0, {255, 0, 0, 255}}});
  Developer().m_debugInfoMode = true;
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);
  const std::size_t handles = win32::LiveGdiObjectCountForHost();
  const Image image = DrawView(top, "debug_overlay_top");
  ExpectLikeReference(image, "debug_overlay_top");
  for (int i = 0; i < 20; ++i) DrawView(top);
  EXPECT_EQ(win32::LiveGdiObjectCountForHost(), handles) << "fonts, contexts and bitmaps are freed each frame";

  // Ten lines of 14 pixels plus 8; the widest line is the frustum's.
  const int box_height = 14 * 10 + 8;
  const int right = image.width, bottom = image.height, top_edge = bottom - box_height;
  const Rgba grey{127, 127, 127, 255};
  auto is_grey = [&](int x, int y) {
    const Rgba c = image.At(x, y);
    return std::abs(c.r - 127) <= 1 && c.r == c.g && c.g == c.b;
  };
  EXPECT_TRUE(is_grey(right - 2, bottom - 2));
  EXPECT_TRUE(is_grey(right - 2, top_edge + 1));
  EXPECT_EQ(image.At(right - 2, top_edge - 2), kBackground) << "nothing above the box";
  int left = right - 1;
  while (left > 0 && is_grey(left - 1, bottom - 2)) --left;
  const int box_width = right - left;
  EXPECT_GT(box_width, 100);
  EXPECT_EQ((box_width - 51) % 6, 0) << "50.5 grown by steps of 6, covering one more pixel centre";
  EXPECT_EQ(image.At(left - 2, bottom - 2), kBackground);

  const Rgba white{255, 255, 255, 255};
  // The first line sits 4 + 14 pixels below the box's top, 12 pixels high.
  EXPECT_GT(gl_test_support::CountPixelsOfColour(image, left, top_edge + 18 - 12, right, top_edge + 18, white), 20);
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, left, top_edge, right, top_edge + 4, white), 0);
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, 0, 0, image.width, top_edge, white), 0);
  EXPECT_EQ(gl_test_support::CountPixelsOfColour(image, 0, 0, left, image.height, white), 0);
  (void)grey;
}

// Printing draws at a coarser density than the screen (at least 2, or the
// configured one) and gives the screen its own back afterwards.
TEST_F(PlugInDrawTest, PrintingDrawsAtThePrintDensityAndRestoresTheScreenOne) {
  LoadWithDocument();
  std::vector<CloudPoint> points;
  for (int i = 0; i < 50; ++i) points.push_back({static_cast<float>(i - 25), 0, 0, {255, 255, 255, 255}});
  OpenCloud("row", points);
  CRhinoView& top = *host.FindView(L"Top");
  // Only the active view draws again right after its buffers were cleared.
  host.SetActiveView(&top);
  DrawView(top);
  const int id = ViewId(top);
  drawer->m_manager.SetInterruptPollInterval(1);

  struct Seen {
    double density = 0;
    bool printing = false;
    bool drawing = false;
  } seen;
  host.SetInterruptDrawing([&] {
    seen = {drawer->m_manager.GetMinDrawPixelReciprocal(id), drawer->m_manager.IsPrinting(), drawer->m_bDrawing};
    return false;
  });
  const struct {
    double screen;
    const wchar_t* configured;
    double printed;
  } cases[] = {{1, nullptr, 2}, {3, nullptr, 3}, {3, L"5", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    if (c.configured != nullptr) {
      ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Print", L"MinDrawPixelReciprocal", c.configured));
    }
    drawer->m_manager.SetMinDrawPixelReciprocal(id, c.screen);
    const auto invalidations = drawer->m_manager.GetInvalidateCount(id);
    DrawView(top, "", true);
    EXPECT_EQ(seen.density, c.printed);
    EXPECT_TRUE(seen.printing);
    EXPECT_TRUE(seen.drawing);
    EXPECT_EQ(drawer->m_manager.GetInvalidateCount(id), invalidations + 1) << "a print starts from clean buffers";
    EXPECT_EQ(drawer->m_manager.GetMinDrawPixelReciprocal(id), c.screen);
    EXPECT_FALSE(drawer->m_manager.IsPrinting());
    EXPECT_FALSE(drawer->m_bDrawing);

    DrawView(top);
    EXPECT_EQ(seen.density, c.screen) << "the screen draws at its own density";
    EXPECT_FALSE(seen.printing);
  }
}

// The first frame of a cloud of 2.25 M points, in a view drawn once before
// (the frame that readies the driver's pixel paths), faults few pages: the
// cloud is read into memory its opening reserved, the fragments go to
// arrays reserved with the arena, and the driver writes the viewport back
// into memory the first frame without points gave it (about 450 faults,
// the workers' start among them), where growing arrays and the driver's
// fresh memory made 1,200.
TEST_F(PlugInDrawTest, TheFirstFrameOfALargeCloudFaultsFewPages) {
  if (PELLAM_TEST_ASAN) GTEST_SKIP() << "the address sanitizer's own memory would be counted";
  LoadWithDocument();
  CRhinoView& top = *host.FindView(L"Top");
  DrawView(top);
  std::vector<CloudPoint> points;
  constexpr int kSide = 1500;
  points.reserve(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i)
    points.push_back({static_cast<float>(i % kSide) / 30, static_cast<float>(i / kSide) / 30, 0, {200, 50, 50, 255}});
  OpenCloud("large", points);
  std::vector<CloudPoint>().swap(points);
  ASSERT_TRUE(host.ZoomExtents(top));
  auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
  };
  const long before = faults();
  const Image first = DrawView(top, "large_first");
  const long taken = faults() - before;
  EXPECT_GT(gl_test_support::CountLitPixels(first, 0, 0, first.width, first.height, kBackground), first.width);
  EXPECT_LT(taken, 600) << "page faults of the first frame";
}

}  // namespace
