// The renderer draws a generated grid cloud into an offscreen context; probes
// find each point where the camera puts it, in every colour mode.
#include <gtest/gtest.h>

// Makes glext.h declare the extension entry points, such as glGenQueries and glBeginQuery, that
// the warm-up test calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TestFolder.h"
#include "gl_test_support/OffscreenGl.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "nubrabase/NubraBaseEnv.h"
#include "nubrabase/PocFile.h"

using namespace nbbase;
using gl_test_support::Rgba;

namespace {

// A 160 px square viewport over an 8 x 8 grid of points.
constexpr int kSize = 160, kGrid = 8;

// Orthographic camera over the grid: point (i, j) lands on pixel (20 i + 10, 150 - 20 j).
struct FakeGetter : NbvDrawMethodManagerViewInfo::ViewInfoGetter {
  // Each callback appends its name, so a test can compare the exact order in which the renderer
  // asks.
  std::vector<std::string> calls;
  bool canDraw = true;
  int interruptAtPoll = -1;  // answer true at this poll (0 based)
  int polls = 0;
  std::vector<int> idsToDraw;
  bool perspective = false;  // a frustum framing the same 80 mm square at 100 mm
  bool CanDrawView(int) override { return calls.push_back("CanDrawView"), canDraw; }
  bool ShouldInterruptDraw(int) override {
    calls.push_back("ShouldInterruptDraw");
    // The default of -1 never matches, so without a setting no draw is interrupted.
    return polls++ == interruptAtPoll;
  }
  bool IsPerspectiveView(int) override { return calls.push_back("IsPerspectiveView"), perspective; }
  NbvDrawMethodManagerViewInfo::RenderTarget GetRenderTarget(int id) override {
    calls.push_back("GetRenderTarget");
    return ViewInfoGetter::GetRenderTarget(id);
  }
  bool GetWorldToCameraMatrix(int, NbbMatrix4& m) override {
    calls.push_back("GetWorldToCameraMatrix");
    m = NbbMatrix4();
    // The eye sits at (35, 35, 100) looking down -z. With the orthographic half-width of 40 mm, x
    // from -5 to 75 mm fills 160 px at 2 px/mm, so grid x 10i lands on pixel 2(10i + 5) = 20i +
    // 10.
    m.Translate({-35, -35, -100});
    return true;
  }
  bool GetModelviewMatrixOfSecondEye(int id, NbbMatrix4& m) override {
    calls.push_back("GetModelviewMatrixOfSecondEye");
    return ViewInfoGetter::GetModelviewMatrixOfSecondEye(id, m);
  }
  bool GetProjectionMatrix(int, NbbMatrix4& m) override {
    calls.push_back("GetProjectionMatrix");
    double l, r, b, t, n, f, e[16] = {};
    Frustum(l, r, b, t, n, f);
    if (perspective) {
      // The usual column-major glFrustum matrix, with e[15] left at 0.
      e[0] = 2 * n / (r - l), e[5] = 2 * n / (t - b), e[8] = (r + l) / (r - l), e[9] = (t + b) / (t - b);
      e[10] = -(f + n) / (f - n), e[11] = -1, e[14] = -2 * f * n / (f - n);
    } else {
      e[0] = 2 / (r - l), e[5] = 2 / (t - b), e[10] = -2 / (f - n);
      // The usual column-major glOrtho matrix, with the translation in elements 12 to 14.
      e[12] = -(r + l) / (r - l), e[13] = -(t + b) / (t - b), e[14] = -(f + n) / (f - n), e[15] = 1;
    }
    m.SetElements(e);
    return true;
  }
  void Frustum(double& l, double& r, double& b, double& t, double& n, double& f) const {
    // At near 1 a half-width of 0.4 widens to 40 mm at the 100 mm distance of the grid, so both
    // projections frame the same square.
    const double half = perspective ? 0.4 : 40;
    l = -half, r = half, b = -half, t = half, n = 1, f = 200;
  }
  bool GetFrustum(int, double& l, double& r, double& b, double& t, double& n, double& f) override {
    calls.push_back("GetFrustum");
    Frustum(l, r, b, t, n, f);
    return true;
  }
  bool GetViewScreenPort(int, int* l, int* r, int* b, int* t) override {
    calls.push_back("GetViewScreenPort");
    *l = 0, *r = kSize, *b = kSize, *t = 0;
    return true;
  }
  void GetViewIdsToDraw(std::vector<int>& ids) override {
    calls.push_back("GetViewIdsToDraw");
    ids = idsToDraw;
  }
  void RedrawView(int id) override { calls.push_back("RedrawView " + std::to_string(id)); }
  void MarkDrawStartTime() override { calls.push_back("MarkDrawStartTime"); }
  void FlushPendingInvalidate(int) override { calls.push_back("FlushPendingInvalidate"); }
  double GetOffAxisDistance(int id) override {
    calls.push_back("GetOffAxisDistance");
    return ViewInfoGetter::GetOffAxisDistance(id);
  }
};

struct Renderer : ::testing::Test {
  TestFolder folder;
  std::unique_ptr<gl_test_support::OffscreenGl> gl;
  NbmFiles files;
  NbvDrawMethodManager manager;
  FakeGetter* getter = new FakeGetter();
  int view = -1;

  void SetUp() override {
    std::string error;
    gl = gl_test_support::OffscreenGl::Create(kSize, kSize, &error);
    ASSERT_NE(gl, nullptr) << error;
    const std::string path = folder.Path("grid.poc");
    // Spacing 10 mm at z = 0 with 16 points to a block gives 64 points in four blocks. Each block
    // holds two grid columns.
    ASSERT_TRUE(nbtest::WriteGridCloud(path, kGrid, 10.0f, 0.0f, 16));
    auto* cloud = new NbmPointCloud();
    ASSERT_TRUE(cloud->Open(std::wstring(path.begin(), path.end()).c_str()));
    files.CreatePointCloud(cloud);
    manager.SetViewInfoGetter(getter, true);
    view = manager.RegisterNewViewID(false, false);
    // Points 3 px wide cover pixels 9 to 11 around a point at 10, leaving a gap before the next
    // column at 30.
    manager.SetPointSize(view, 3.0f);
  }

  gl_test_support::Image DrawFrame(const std::string& name) {
    // An opaque black clear makes every unlit pixel equal kBlack.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_TRUE(manager.Draw(view, files, 3));
    gl_test_support::Image image = gl->ReadPixels();
    // When this variable names a folder, each frame is saved as a PNG there for inspection.
    if (const char* out = std::getenv("PELLAM_GL_TEST_OUTPUT"))
      gl_test_support::WritePng(image, std::string(out) + "/nubrabase-" + name + ".png", nullptr);
    return image;
  }

  // Grid index to pixel, for example (2, 2) to (50, 110).
  static Rgba At(const gl_test_support::Image& image, int i, int j) { return image.At(20 * i + 10, 150 - 20 * j); }

  // Moves a cloud by (x, y, z) mm.
  static void Move(NbmPointCloud& cloud, double x, double y, double z) {
    NbbMatrix4 moved;
    moved.Translate({x, y, z});
    double elements[16];
    moved.GetElements(elements);
    // SetMatrix replaces the cloud's matrix with the pure translation.
    cloud.SetMatrix(elements);
  }
  // A second grid at height z, moved by 5 mm so that its points fall between
  // the first grid's.
  void AddGridBetween(const std::string& name, float z) {
    const std::string path = folder.Path(name);
    ASSERT_TRUE(nbtest::WriteGridCloud(path, kGrid, 10.0f, z, 16));
    auto* cloud = new NbmPointCloud();
    ASSERT_TRUE(cloud->Open(std::wstring(path.begin(), path.end()).c_str()));
    // 5 mm is 10 px, so this grid's point (i, j) lands on (20i + 20, 140 - 20j), midway between
    // the first grid's points.
    Move(*cloud, 5, 5, 0);
    files.CreatePointCloud(cloud);
  }
};

// Alpha is forced to 255 because the frame is cleared opaque and read back with full alpha.
Rgba FromBytes(const std::uint8_t c[4]) { return {c[0], c[1], c[2], 255}; }

const Rgba kBlack{0, 0, 0, 255};

std::vector<std::wstring> g_log;
// Collects log entries in a global. Tests install it around a draw and remove it afterwards, so
// g_log holds only that span.
void KeepLog(int, const wchar_t* entry) { g_log.emplace_back(entry); }

// Grid points drawn: probes at each point's pixel.
int LitGridPoints(const gl_test_support::Image& image) {
  int lit = 0;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) lit += image.At(20 * i + 10, 150 - 20 * j) != kBlack;
  return lit;
}

// A square x0..x1 by y0..y1 at height z, a point every step mm, in one colour.
bool WritePatch(const std::string& path, float x0, float x1, float y0, float y1, float z, float step,
                const std::uint8_t rgba[4]) {
  PocWriter writer;
  // Colour attribute only, 4096 points to a block.
  if (!writer.Open(path, 0, 1, kPocRgba, 4096, nullptr)) return false;
  for (float x = x0; x <= x1; x += step)
    for (float y = y0; y <= y1; y += step) {
      const float p[3] = {x, y, z};
      if (!writer.Add(p, nullptr, rgba, 0, 0)) return false;
    }
  return writer.Finish(nullptr);
}

}  // namespace

TEST_F(Renderer, EveryColourModePutsEachPointWhereTheCameraSaysInItsColour) {
  NbvPointColorOverrideMethod* colour = manager.GetColorOverrideMethod(view);
  ASSERT_NE(colour, nullptr);
  const std::uint8_t magenta[4] = {255, 0, 255, 255}, yellow[4] = {255, 255, 0, 255};
  const double selectBox[6] = {-1, -1, -1, 15, 100, 1};  // columns i = 0 and 1
  struct Mode {
    const char* name;
    std::function<void()> set;
    std::function<Rgba(int, int)> expected;
  };
  // Modes are applied in order and are not reset between them. One-colour stays on while the
  // select-box mode runs, which is why the columns outside the box stay magenta.
  const Mode modes[] = {
      {"original", [&] { colour->SetUseColorByOriginal(); },
       [](int i, int j) {
         std::uint8_t c[4];
         nbtest::GridColour(i, j, kGrid, c);
         return FromBytes(c);
       }},
      {"intensity-grey",
       [&] {
         colour->SetUseColorByIntensity();
         colour->SetUseColorIntensityColors(NbvPointColorOverrideMethod::kGrey);
         colour->SetIntensityRangeMin(0);
         colour->SetIntensityRangeMax(7000);
       },
       [](int i, int) {
         std::uint8_t c[4];
         // The grid's intensity is i * 1000, and the range 0 to 7000 maps it to i / 7.
         NbvPointColorOverrideMethod::Scale(NbvPointColorOverrideMethod::kGrey, i / 7.0, c);
         return FromBytes(c);
       }},
      {"height-hue-along-y",
       [&] {
         colour->SetUseColorByHeight();
         colour->SetHeightTintsDirectionType(1);
         colour->SetUseColorHeightColors(NbvPointColorOverrideMethod::kHue);
         colour->SetUseColorHeightBottom(0);
         colour->SetUseColorHeightTop(70);
         colour->SetUseColorHeightRepeatType(1);
       },
       [](int, int j) {
         std::uint8_t c[4];
         // Direction type 1 tints along y here, and the 0 to 70 mm span maps grid row j to j / 7.
         NbvPointColorOverrideMethod::Scale(NbvPointColorOverrideMethod::kHue, j / 7.0, c);
         return FromBytes(c);
       }},
      {"one-colour",
       [&] {
         colour->SetUseColorByOriginal();
         colour->SetUseColorOne(true);
         colour->SetColorOne(magenta);
       },
       [&](int, int) { return FromBytes(magenta); }},
      {"select-box",
       [&] {
         colour->SetEnabledSelectBox(2, true);
         colour->SetSelectBox(2, selectBox, NbbMatrix4(), NbbMatrix4());
         colour->SetColorInSelectBox(2, yellow);
       },
       [&](int i, int) { return FromBytes(i < 2 ? yellow : magenta); }},
  };
  for (const Mode& mode : modes) {
    mode.set();
    const auto image = DrawFrame(mode.name);
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j)
        ASSERT_EQ(At(image, i, j), mode.expected(i, j)) << mode.name << " " << i << "," << j;
    // Nothing between the points.
    EXPECT_EQ(gl_test_support::CountLitPixels(image, 13, 0, 17, kSize, Rgba{0, 0, 0, 255}), 0) << mode.name;
    // Every mode draws all 8 x 8 points, ending in status 1.
    EXPECT_EQ(manager.GetViewStatus(view).m_iDrawnPoints, 64u);
    EXPECT_EQ(manager.GetViewStatus(view).m_iStatus, 1);
  }
}

TEST_F(Renderer, ClipPlanesAndHiddenLayersKeepOnlyTheirPoints) {
  NbvClipPlanes planes;
  const double normal[3] = {1, 0, 0};
  // The plane keeps x at 35 mm or more, that is columns at 40 to 70 mm, so 32 of 64 points.
  ASSERT_TRUE(planes.SetPlane(0, normal, -35));  // keeps x >= 35: columns 4..7
  ASSERT_TRUE(manager.SetClipPlanes(view, planes));
  auto image = DrawFrame("clipped");
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) EXPECT_EQ(At(image, i, j) != (Rgba{0, 0, 0, 255}), i >= 4) << i << "," << j;
  EXPECT_EQ(manager.GetViewStatus(view).m_iDrawnPoints, 32u);

  // Clipping is turned off again so that only the hidden layer removes points in the next frame.
  planes.SetEnabledPlaneAll(false);
  manager.SetClipPlanes(view, planes);
  files.ChangePointCloudLayerVisible(1, false);  // layer (i + j) % 4 == 1
  image = DrawFrame("layer-hidden");
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) EXPECT_EQ(At(image, i, j) != (Rgba{0, 0, 0, 255}), (i + j) % 4 != 1);
}

TEST_F(Renderer, AsksTheGetterInOrderAndPollsForInterrupts) {
  // One poll per block after it is drawn, so one full frame polls four times, between the timing
  // mark and the final flush.
  manager.SetInterruptPollInterval(16);  // one poll a block: 4 blocks of 16
  ASSERT_TRUE(manager.Draw(view, files, 3));
  const std::vector<std::string> expected = {"CanDrawView",
                                             "IsPerspectiveView",
                                             "GetRenderTarget",
                                             "GetWorldToCameraMatrix",
                                             "GetModelviewMatrixOfSecondEye",
                                             "GetProjectionMatrix",
                                             "GetFrustum",
                                             "GetOffAxisDistance",
                                             "GetViewScreenPort",
                                             "MarkDrawStartTime",
                                             "ShouldInterruptDraw",
                                             "ShouldInterruptDraw",
                                             "ShouldInterruptDraw",
                                             "ShouldInterruptDraw",
                                             "FlushPendingInvalidate"};
  EXPECT_EQ(getter->calls, expected);
  EXPECT_EQ(manager.GetViewStatus(view).m_iCount, 1);
  EXPECT_FALSE(manager.GetViewInfo(view).m_bFirstFlag);

  getter->calls.clear();
  getter->polls = 0;
  // The second poll answers true, so two blocks (32 points) are drawn, and the view is left part
  // drawn with status 2 and a continue flag.
  getter->interruptAtPoll = 1;  // stop after the second block
  ASSERT_TRUE(manager.Draw(view, files, 3));
  EXPECT_EQ(std::count(getter->calls.begin(), getter->calls.end(), "ShouldInterruptDraw"), 2);
  EXPECT_EQ(getter->calls.back(), "FlushPendingInvalidate");
  const auto status = manager.GetViewStatus(view);
  EXPECT_EQ(status.m_iStatus, 2);
  EXPECT_TRUE(status.m_bContinue);
  EXPECT_TRUE(status.m_bFlag);  // part drawn
  EXPECT_EQ(status.m_iDrawnPoints, 32u);

  getter->calls.clear();
  // A view that cannot be drawn stops after the first question, ends with status 4, and still
  // returns true.
  getter->canDraw = false;
  EXPECT_TRUE(manager.Draw(view, files, 3));
  EXPECT_EQ(getter->calls, std::vector<std::string>{"CanDrawView"});
  EXPECT_EQ(manager.GetViewStatus(view).m_iStatus, 4);
  // An unregistered view is refused. Of the four Draw calls, three are counted.
  EXPECT_FALSE(manager.Draw(view + 1, files, 3));
  EXPECT_EQ(manager.GetDrawCount(), 3u);

  // Invalidation: counters, flag, and the getter asked to redraw.
  getter->calls.clear();
  const int other = manager.RegisterNewViewID(false, false);
  getter->idsToDraw = {other, view, 99};
  // Redraw requests go only to registered views. View 99 from the getter's list gets none, and
  // view 0 is asked twice, once per invalidation, which makes its invalidate count 2.
  manager.InvalidateView(view);
  manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  EXPECT_EQ(getter->calls,
            (std::vector<std::string>{"RedrawView 0", "GetViewIdsToDraw", "RedrawView 1", "RedrawView 0"}));
  EXPECT_EQ(manager.GetInvalidateCount(view), 2u);
  EXPECT_FALSE(manager.GetViewStatus(view).m_bFlag);
  EXPECT_EQ(manager.GetViewStatus(view).m_iCount, 0);
  EXPECT_EQ(getter->GetManager(), &manager);
}

TEST_F(Renderer, PickingFindsTheNearestDrawnPoint) {
  DrawFrame("pick");
  double xyz[3], pixel[2];
  const double near22[2] = {52, 108};  // point (2, 2) is at (50, 110)
  // (52, 108) is within the 10 px radius of point (2, 2), and the exact world point and pixel are
  // returned.
  ASSERT_TRUE(manager.GetRough3DPoint(view, near22, 10, xyz, pixel));
  EXPECT_DOUBLE_EQ(xyz[0], 20);
  EXPECT_DOUBLE_EQ(xyz[1], 20);
  EXPECT_NEAR(pixel[0], 50, 1e-9);
  EXPECT_NEAR(pixel[1], 110, 1e-9);
  double refined[3];
  const double guess[3] = {19, 21, 5};
  // Starting from a guess near (20, 20), the search returns the picked point's exact x and y.
  ASSERT_TRUE(NbuFind3DPoint::DoFind(files, view, manager, guess, pixel, refined));
  EXPECT_DOUBLE_EQ(refined[0], 20);
  EXPECT_DOUBLE_EQ(refined[1], 20);
  const double between[2] = {60, 100};  // 10 px from four points in both axes: 14 px away
  // The nearest points are sqrt(10² + 10²) ≈ 14 px away, beyond the radius, so nothing is picked.
  EXPECT_FALSE(manager.GetRough3DPoint(view, between, 10, xyz, pixel));
  // The view info maps back and forth.
  const auto info = manager.GetViewInfo(view);
  double screen[3], world[3];
  const double p[3] = {70, 0, 0};
  ASSERT_TRUE(info.WorldToScreenDouble(p, screen));
  // World x = 70 is pixel 20 * 7 + 10 = 150, and y = 0 is pixel 150 - 0 = 150.
  EXPECT_NEAR(screen[0], 150, 1e-9);
  EXPECT_NEAR(screen[1], 150, 1e-9);
  ASSERT_TRUE(info.ScreenToWorldDouble(screen, world));
  EXPECT_NEAR(world[0], 70, 1e-9);
  EXPECT_NEAR(world[2], 0, 1e-9);
}

namespace {
struct CountingSymbol : NbvSymbol {
  std::vector<int>* log;
  // Records the id of each view it is drawn in, so duplicates and removals show up as log entries.
  void DrawInView(int id) override { log->push_back(id); }
};
// The first frame, drawn before any cloud is open, writes the viewport back
// (the driver's pixel programs and its write-back memory made ahead of the
// first frame with points) and leaves the picture as it was; later frames
// without points write nothing.
TEST(RendererWarmUp, AFrameWithoutPointsWritesTheViewportBackOnlyTheFirstTime) {
  std::string error;
  const auto gl = gl_test_support::OffscreenGl::Create(kSize, kSize, &error);
  ASSERT_NE(gl, nullptr) << error;
  NbmFiles files;
  NbvDrawMethodManager manager;
  manager.SetViewInfoGetter(new FakeGetter(), true);
  const int view = manager.RegisterNewViewID(false, false);
  // A colour and depth no frame would write, so an unchanged picture proves the write-back put the
  // same values back.
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClearDepth(0.3);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  auto depthAtOrigin = [] {
    std::uint32_t depth = 0;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &depth);
    // Depth read as an unsigned int is scaled to 32 bits. Shifting by 8 keeps the 24 bits the
    // depth buffer holds, so both readings compare exactly.
    return depth >> 8;
  };
  const gl_test_support::Image before = gl->ReadPixels();
  const std::uint32_t depthBefore = depthAtOrigin();
  GLuint query = 0;
  glGenQueries(1, &query);
  // The query counts samples passed: every pixel written twice (colour and depth) in the first
  // frame, none in the second.
  for (const GLuint expected : {2u * kSize * kSize, 0u}) {
    glBeginQuery(GL_SAMPLES_PASSED, query);
    EXPECT_TRUE(manager.Draw(view, files, 3));
    glEndQuery(GL_SAMPLES_PASSED);
    // Starts at a value neither expected count takes, so a result that was never written fails.
    GLuint samples = 99;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    EXPECT_EQ(samples, expected) << "depth and colour of every pixel, in the first frame only";
    const gl_test_support::Image after = gl->ReadPixels();
    EXPECT_TRUE(after.rgba == before.rgba);
    EXPECT_EQ(depthAtOrigin(), depthBefore);
  }
  glDeleteQueries(1, &query);
}

// Colours and depths written back over a viewport whose rows the writer
// takes a band at a time (the last band shorter) are read back as written.
TEST(RendererWriteBack, EveryPixelOfEveryBandIsWrittenBack) {
  // An odd width and height make the last band of rows shorter than the others.
  constexpr int width = 333, height = 257;
  std::string error;
  const auto gl = gl_test_support::OffscreenGl::Create(width, height, &error);
  ASSERT_NE(gl, nullptr) << error;
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const std::size_t pixels = std::size_t{width} * height;
  std::vector<std::uint8_t> rgba(pixels * 4);
  std::vector<std::uint32_t> depth24(pixels);
  std::vector<float> depth(pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      // x, y and x ^ y, each truncated to 8 bits, make neighbouring pixels differ in colour.
      const std::uint8_t texel[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>(x ^ y), 255};
      std::copy(texel, texel + 4, &rgba[i * 4]);
      // A 24-bit depth from both coordinates, for example (1, 1) gives 65537 + 257 = 65794.
      // Dividing by 2^24 - 1 gives the float that should come back as exactly that value.
      depth24[i] = (static_cast<std::uint32_t>(x) * 65537u + static_cast<std::uint32_t>(y) * 257u) & 0xffffffu;
      depth[i] = static_cast<float>(depth24[i] / 16777215.0);
    }
  NbvWritePixels(width, height, rgba.data(), depth.data());
  std::vector<std::uint8_t> readColour(pixels * 4);
  std::vector<std::uint32_t> readDepth(pixels);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readColour.data());
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, readDepth.data());
  int wrong = 0;
  // Reporting stops after ten wrong pixels, so a broken write-back does not flood the output.
  for (std::size_t i = 0; i < pixels && wrong < 10; ++i) {
    const bool colour = std::equal(&rgba[i * 4], &rgba[i * 4] + 4, &readColour[i * 4]);
    const bool deep = readDepth[i] >> 8 == depth24[i];
    if (!colour || !deep)
      ADD_FAILURE() << "pixel " << i % width << ", " << i / width << (colour ? "" : ": colour")
                    << (deep ? "" : ": depth") << " " << (readDepth[i] >> 8) << " for " << depth24[i],
          ++wrong;
  }
}

}  // namespace

TEST_F(Renderer, SymbolsDrawAndUnregisterWhenDestroyed) {
  std::vector<int> log;
  auto a = std::make_unique<CountingSymbol>();
  auto b = std::make_unique<CountingSymbol>();
  a->log = b->log = &log;
  manager.AddSymbol(a.get());
  manager.AddSymbol(b.get());
  // Adding a symbol that is already registered adds nothing, so a single draw logs the view twice,
  // once for a and once for b.
  manager.AddSymbol(a.get());  // once only
  EXPECT_EQ(a->GetManager(), &manager);
  EXPECT_TRUE(manager.DrawSymbols(view));
  EXPECT_EQ(log, (std::vector<int>{view, view}));
  // Destroying a symbol removes it from its renderer, so one remains and draws once.
  a.reset();  // a marker destroyed with its section
  EXPECT_EQ(manager.GetSymbolNum(), 1u);
  log.clear();
  EXPECT_TRUE(manager.DrawSymbols(view));
  EXPECT_EQ(log.size(), 1u);
  // No symbols are drawn for an unregistered view.
  EXPECT_FALSE(manager.DrawSymbols(42));
  {
    NbvDrawMethodManager other;
    // Adding b to another renderer takes it out of this one. When that renderer is destroyed at
    // the end of the block, b is left without one.
    other.AddSymbol(b.get());  // moves to the other renderer
    EXPECT_EQ(manager.GetSymbolNum(), 0u);
  }
  EXPECT_EQ(b->GetManager(), nullptr);  // the renderer went first
}

TEST_F(Renderer, ADamagedBlockIsSkippedAndItsCloudReportedOnce) {
  // A second cloud after the damaged one.
  const std::string path = folder.Path("grid.poc");
  // The second grid sits between the first one's points, so its pixels are probed apart from them.
  AddGridBetween("second.poc", 0.0f);
  {
    // One byte of block 1's payload (columns 2 and 3) changed: its checksum fails.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Skips the file header and all of block 0 (its header and 16 points), then changes byte 5 of
    // block 1's payload. Block 1 holds points 16 to 31, which are grid columns 2 and 3.
    const std::streamoff block1 = kPocHeaderBytes + (kPocBlockHeaderBytes + 16 * PocPointBytes(kPocAllAttributes));
    file.seekp(block1 + kPocBlockHeaderBytes + 5);
    file.put('\x7f');
  }
  // Damaged before the cloud is opened: a file changed after it is not read.
  ASSERT_TRUE(files.GetPointCloudArray()[0]->Open(std::wstring(path.begin(), path.end()).c_str()));
  g_log.clear();
  g_SetNbWriteLogCallBack(KeepLog);
  // Two frames: the block is skipped in both, and the cloud is logged in the first only, as the
  // single log entry shows.
  for (int frame = 0; frame < 2; ++frame) {
    const auto image = DrawFrame("damaged-block");
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        EXPECT_EQ(At(image, i, j) != kBlack, i != 2 && i != 3) << i << "," << j;
        EXPECT_NE(image.At(20 * i + 20, 140 - 20 * j), kBlack) << "second cloud " << i << "," << j;
      }
    // 48 points of the damaged cloud (64 less one block of 16) plus all 64 of the second.
    EXPECT_EQ(manager.GetViewStatus(view).m_iDrawnPoints, 48u + 64u);
    EXPECT_EQ(manager.GetViewStatus(view).m_iStatus, 1);
  }
  g_SetNbWriteLogCallBack(nullptr);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_NE(g_log[0].find(L"grid"), std::wstring::npos) << g_log[0];
  EXPECT_NE(g_log[0].find(L"checksum"), std::wstring::npos) << g_log[0];
}

// A cloud's file replaced, or rewritten in place, by another valid cloud with
// fewer attributes after it was opened and before its points were first
// read: nothing of the new file is drawn (its blocks fit neither the index
// nor the attributes), the later cloud is, and the cloud is reported once.
TEST_F(Renderer, ACloudWhoseFileChangedSinceOpeningIsNotReadFromTheNewFile) {
  // The new file reaches the old path either by a rename (a new file) or by truncating and copying
  // into the old one.
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "rewritten in place" : "replaced");
    NbmFiles local;
    const std::string path = folder.Path(in_place ? "rewritten.poc" : "replaced.poc");
    ASSERT_TRUE(nbtest::WriteGridCloud(path, kGrid, 10.0f, 0.0f, 16));
    auto* cloud = new NbmPointCloud();
    ASSERT_TRUE(cloud->Open(std::wstring(path.begin(), path.end()).c_str()));
    local.CreatePointCloud(cloud);
    const std::string second = folder.Path("second.poc");
    ASSERT_TRUE(nbtest::WriteGridCloud(second, kGrid, 10.0f, 0.0f, 16));
    auto* later = new NbmPointCloud();
    ASSERT_TRUE(later->Open(std::wstring(second.begin(), second.end()).c_str()));
    Move(*later, 5, 5, 0);
    local.CreatePointCloud(later);

    // Colour only, 4096 points to a block, over the same square.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::string fresh = folder.Path("fresh.poc");
    // A 71 x 71 patch at 1 mm steps over the grid's square. Any of its points that were drawn
    // would light the probes.
    ASSERT_TRUE(WritePatch(fresh, 0, 70, 0, 70, 0, 1, white));
    if (in_place) {
      std::ifstream from(fresh, std::ios::binary);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << from.rdbuf();
    } else {
      std::filesystem::rename(fresh, path);
    }

    g_log.clear();
    g_SetNbWriteLogCallBack(KeepLog);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Two frames, so a single log entry shows the report is not repeated.
    manager.Draw(view, local, 3);
    manager.Draw(view, local, 3);
    g_SetNbWriteLogCallBack(nullptr);
    const gl_test_support::Image image = gl->ReadPixels();
    EXPECT_EQ(LitGridPoints(image), 0) << "nothing of the first cloud";
    // Pixel (20, 140) is the later cloud's point (0, 0), shifted by 5 mm.
    EXPECT_NE(image.At(20, 140), kBlack) << "the later cloud";
    EXPECT_EQ(manager.GetViewStatus(view).m_iDrawnPoints, 64u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find(L"changed"), std::wstring::npos) << g_log[0];
    // Frees the GL resources made for this pass's clouds before local goes out of scope at the end
    // of the iteration.
    manager.ReleaseGLResources();
  }
}

TEST_F(Renderer, DensityAndDrawWayDrawAnEvenShareOfEveryBlock) {
  struct Case {
    double density;
    int way;
    bool printing;
    // Worked case: density 0.3 keeps 5 of each block's 16 (0.3 * 16 = 4.8), so 20 points in all.
    // Way 0 draws 16 unless printing, which draws all 64.
    int points;  // of 64 in four blocks of 16
  } cases[] = {
      {1.0, 1, false, 64}, {2.0, 1, false, 64}, {0.5, 1, false, 32}, {0.3, 1, false, 20},
      {1.0, 0, false, 16}, {1.0, 0, true, 64},  {0.5, 2, false, 32},
  };
  for (const Case& c : cases) {
    manager.SetMinDrawPixelReciprocal(view, c.density);
    manager.SetDrawWay(c.way);
    manager.SetPrinting(c.printing);
    const auto image = DrawFrame("density");
    const std::string name = std::to_string(c.density) + " way " + std::to_string(c.way);
    EXPECT_EQ(manager.GetViewStatus(view).m_iDrawnPoints, static_cast<std::uint64_t>(c.points)) << name;
    EXPECT_EQ(LitGridPoints(image), c.points) << name;
    if (c.points == 32) {
      // Every block (two columns) keeps half its points, spread along it.
      for (int i = 0; i < kGrid; i += 2) {
        int lit = 0;
        for (int j = 0; j < kGrid; ++j) lit += (At(image, i, j) != kBlack) + (At(image, i + 1, j) != kBlack);
        EXPECT_EQ(lit, 8) << name << " columns " << i;
      }
    }
  }
  // Automatic: fine up to the point limit, speed above it; fine for one cloud when asked.
  manager.SetPrinting(false);
  manager.SetMinDrawPixelReciprocal(view, 1.0);
  manager.SetDrawWay(2);
  manager.SetDrawWayAuto_NumberForFineForSmallPointNum(63);
  // 64 points exceed the limit of 63, so the automatic way draws for speed: a quarter, the same
  // share as way 0.
  EXPECT_DOUBLE_EQ(manager.GetDrawnFraction(view, files), 0.25);
  manager.SetDrawWayAuto_FineFor1Poc(true);
  // With only one cloud open, asking for fine drawing of a single cloud restores the full share.
  EXPECT_DOUBLE_EQ(manager.GetDrawnFraction(view, files), 1.0);
}

TEST_F(Renderer, AdaptivePointSizeDrawsNearPointsLarger) {
  // The grid lifted to z = 50 (50 mm from the eye) and one at z = -50 (150 mm).
  Move(*files.GetPointCloudArray()[0], 0, 0, 50);
  AddGridBetween("far.poc", -50.0f);
  manager.SetPointSize(view, 4.0f);
  auto litAround = [](const gl_test_support::Image& image, int x, int y) {
    return gl_test_support::CountLitPixels(image, x - 5, y - 5, x + 6, y + 6, kBlack);
  };
  auto image = DrawFrame("adaptive-off");
  // At a fixed size, a 4 px point lights 4 x 4 = 16 pixels whatever its distance.
  EXPECT_EQ(litAround(image, 50, 110), 16);  // near point (2, 2)
  EXPECT_EQ(litAround(image, 60, 100), 16);  // far point (2, 2)
  manager.SetEnabledAdaptivePointSize(view, true);
  image = DrawFrame("adaptive-on");
  // The near grid is 50 mm from the eye and the far one 150 mm. Adaptive sizing gives 8 px (64
  // pixels) near and 2 px (4 pixels) far.
  EXPECT_EQ(litAround(image, 50, 110), 64);  // twice the size
  EXPECT_EQ(litAround(image, 60, 100), 4);   // half
}

TEST_F(Renderer, EyeDomeLightingDarkensWhatLiesBehindAnEdge) {
  // A dense square at z = 0 and a nearer strip over its left part at z = 20.
  files.ClearAll();
  const std::uint8_t grey[4] = {200, 200, 200, 255};
  // Points 0.5 mm apart are 1 px apart, so each patch is solid. The strip covers x from 0 to 30
  // mm, 20 mm nearer the eye.
  for (const auto& [name, x1, z] : {std::tuple{"back.poc", 70.0f, 0.0f}, std::tuple{"front.poc", 30.0f, 20.0f}}) {
    const std::string path = folder.Path(name);
    ASSERT_TRUE(WritePatch(path, 0, x1, 0, 70, z, 0.5f, grey));
    auto* cloud = new NbmPointCloud();
    ASSERT_TRUE(cloud->Open(std::wstring(path.begin(), path.end()).c_str()));
    files.CreatePointCloud(cloud);
  }
  // Pixel row 80 is world y = 35 mm, inside both patches.
  const int y = 80, edge = 10 + 2 * 30;  // pixel column of the strip's right edge (x = 30 mm)
  auto image = DrawFrame("edl-off");
  EXPECT_EQ(image.At(edge + 2, y), (Rgba{200, 200, 200, 255}));
  manager.SetEnabledEDLshader(view, true);
  manager.SetEDLstrength(view, 1.0f);
  manager.SetEDLradius(view, 1.0f);
  image = DrawFrame("edl-on");
  // Just right of the edge the back square lies behind the strip: dark.
  EXPECT_LT(image.At(edge + 2, y).r, 60);
  // Flat parts keep their colour.
  EXPECT_EQ(image.At(edge + 30, y), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(image.At(edge - 30, y), (Rgba{200, 200, 200, 255}));
  manager.SetEDLstrength(view, 0.2f);
  image = DrawFrame("edl-weak");
  // A weaker strength darkens the same pixel only partly.
  EXPECT_GT(image.At(edge + 2, y).r, 60);
  EXPECT_LT(image.At(edge + 2, y).r, 200);
}

TEST_F(Renderer, LayerColoursRunFromLToHByIntensity) {
  // Layer (i + j) % 4, intensity i * 1000.
  const std::uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
  files.ChangePointCloudLayerColorHRGBA(0, red);
  files.ChangePointCloudLayerColorLRGBA(0, blue);
  files.ChangePointCloudLayerColorHRGBA(1, red);
  const auto image = DrawFrame("layer-colours");
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const int layer = (i + j) % 4;
      if (layer == 0) {
        // Layer 0 blends from its L colour (blue) to its H colour (red) by intensity over 0 to
        // 65535. For i = 7, t ≈ 0.107, which gives red 27 and blue 228 after rounding.
        const double t = i * 1000 / 65535.0;
        const Rgba expected{static_cast<std::uint8_t>(255 * t + 0.5), 0, static_cast<std::uint8_t>(255 - 255 * t + 0.5),
                            255};
        EXPECT_EQ(At(image, i, j), expected) << i << "," << j;
      } else if (layer == 1) {
        // Layer 1 has only an H colour, and it is drawn in that colour at every intensity.
        EXPECT_EQ(At(image, i, j), FromBytes(red)) << i << "," << j;
      } else {
        // Layers without colours keep each point's own colour.
        std::uint8_t own[4];
        nbtest::GridColour(i, j, kGrid, own);
        EXPECT_EQ(At(image, i, j), FromBytes(own)) << i << "," << j;
      }
    }
}

TEST_F(Renderer, PointsCoverThePixelsGlGivesThem) {
  // Points scattered at any sub-pixel place and depth, drawn by the renderer
  // and by GL itself from the same matrices.
  struct Point {
    float p[3];
    std::uint8_t rgba[4];
  };
  std::vector<Point> points;
  std::uint32_t seed = 12345;
  // A linear congruential step. Dropping the low 8 bits discards its least random bits.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 3000; ++i) {
    Point point;
    // x, y and z in -5 to 75 mm. z is then shifted to -40 to 40 around the grid's plane, in front
    // of and behind it.
    for (int k = 0; k < 3; ++k) point.p[k] = (next() % 100000) / 100000.0f * 80 - 5;
    point.p[2] -= 35;
    for (int k = 0; k < 3; ++k) point.rgba[k] = static_cast<std::uint8_t>(next());
    point.rgba[3] = 255;
    points.push_back(point);
  }
  const std::string path = folder.Path("scatter.poc");
  {
    PocWriter writer;
    // 512 points to a block, the same block size the reference drawing walks below.
    ASSERT_TRUE(writer.Open(path, 0, 1, kPocRgba, 512, nullptr));
    for (const Point& point : points) ASSERT_TRUE(writer.Add(point.p, nullptr, point.rgba, 0, 0));
    ASSERT_TRUE(writer.Finish(nullptr));
  }
  NbmFiles scatter;
  auto* cloud = new NbmPointCloud();
  ASSERT_TRUE(cloud->Open(std::wstring(path.begin(), path.end()).c_str()));
  scatter.CreatePointCloud(cloud);

  struct Case {
    float size;
    bool perspective;
    bool clipped;
  } cases[] = {// First: points of 16 pixels cross two or three stripes of rows each, more
               // fragments than the renderer makes room for at first.
               {16, false, false}, {1, false, false}, {2, false, false}, {3, false, true}, {4.5f, false, false},
               {1, true, false},   {2, true, true},   {3, true, false},  {6, true, false}};
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(c.size) + (c.perspective ? " perspective" : " parallel") + (c.clipped ? " clipped" : "");
    getter->perspective = c.perspective;
    manager.SetPointSize(view, c.size);
    NbvClipPlanes planes;
    const double normal[3] = {0.6, 0.8, 0};
    // A unit normal (0.6, 0.8, 0) at distance 40. It is disabled unless the case asks for
    // clipping.
    planes.SetPlane(0, normal, -40);
    planes.SetEnabledPlaneAll(false);
    planes.SetEnabledPlane(0, c.clipped);
    manager.SetClipPlanes(view, planes);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(manager.Draw(view, scatter, 3));
    const gl_test_support::Image drawn = gl->ReadPixels();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const NbvDrawMethodManagerViewInfo info = manager.GetViewInfo(view);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(info.m_projectionMatrix.Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(info.m_cameraMatrix.Data());
    // The same plane for GL's clipping, with the constant moved by 1e-4.
    const GLdouble equation[4] = {normal[0], normal[1], normal[2], -40 + 1e-4};
    glClipPlane(GL_CLIP_PLANE0, equation);
    if (c.clipped) glEnable(GL_CLIP_PLANE0);
    glEnable(GL_DEPTH_TEST);
    glPointSize(c.size);
    // In the order the renderer stores them: each block's points by stratum.
    glBegin(GL_POINTS);
    for (std::size_t block = 0; block < points.size(); block += 512) {
      const std::size_t n = std::min<std::size_t>(512, points.size() - block);
      // The 16 strata in 4-bit bit-reversed order. With the depth test, the first point drawn at a
      // depth wins, so the reference must draw overlapping points in the renderer's order.
      for (const std::size_t stratum : {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15})
        for (std::size_t i = stratum; i < n; i += 16) {
          glColor4ubv(points[block + i].rgba);
          glVertex3fv(points[block + i].p);
        }
    }
    glEnd();
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_DEPTH_TEST);
    // Resets the modelview matrix, with the clip plane and depth test already off, so the next
    // case's renderer draw starts from the same GL state.
    glLoadIdentity();
    const gl_test_support::Image expected = gl->ReadPixels();

    int lit = 0, differing = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        lit += expected.At(x, y) != kBlack;
        differing += drawn.At(x, y) != expected.At(x, y);
      }
    // Requires enough lit pixels (a twentieth of the view) that the comparison below means
    // something.
    EXPECT_GT(lit, kSize * kSize / 20) << name;
    // Rounding at a pixel's edge may move a point by a pixel; nothing more.
    EXPECT_LE(differing, lit / 500) << name << ": " << differing << " of " << lit << " lit pixels differ";
  }
}
