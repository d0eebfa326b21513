// Every point drawn where it lies, in sessions as a person runs them: a cloud
// of one point in every view and fitted to it, points on a section's plane
// on both of its sides, and coordinates far from the origin. The pictures are
// probed at the positions the views' own transforms give the points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "SessionTestSupport.h"

namespace nubra4rhino_test {
namespace {

constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};

struct PointPlacementTest : SessionTest {
  static PlugInHostTest::CloudPoint At(double x, double y, double z) {
    return {static_cast<float>(x),
            static_cast<float>(y),
            static_cast<float>(z),
            {kWhite[0], kWhite[1], kWhite[2], kWhite[3]}};
  }
  // "file PATH" and the File page's Add button.
  static std::string Add(const std::wstring& cloud) {
    return "file " + Quoted(win32::WideToUtf8(cloud.c_str())) + "\nclick 5002\n";
  }
  // The points of a view's picture missing within a pixel of where the view
  // puts them; each named for the message.
  std::string Missing(const std::string& picture, const wchar_t* view_name, const std::vector<ON_3dPoint>& points) {
    const gl_test_support::Image image = ReadPicture(picture);
    CRhinoView& view = *host.FindView(view_name);
    std::string missing;
    for (const ON_3dPoint& point : points) {
      const ON_2iPoint p = Pixel(view, point);
      if (DrawnPixels(image, p.x - 1, p.y - 1, p.x + 2, p.y + 2) == 0)
        missing += " (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ", " + std::to_string(point.z) +
                   ") at " + std::to_string(p.x) + ", " + std::to_string(p.y) + ";";
    }
    return missing;
  }
};

// The height a view sees at a point's depth (document units).
double HeightSeenAt(const ON_Viewport& vp, const ON_3dPoint& point) {
  double l, r, b, t, n, f;
  EXPECT_TRUE(vp.GetFrustum(&l, &r, &b, &t, &n, &f));
  if (vp.IsParallelProjection()) return t - b;
  return (t - b) / n * ((point - vp.CameraLocation()) * vp.CameraDirection());
}

// A cloud of one point, far from the origin: drawn in Perspective and Top
// when it is added (each view fitted to it), after the host's zoom and after
// Fit All; its box is grown to a millimetre cube, so a fitted view sees the
// point's surroundings and its clipping box has a size.
TEST_F(PointPlacementTest, ACloudOfOnePointIsDrawnInEveryViewFittedToIt) {
  const ON_3dPoint point(1000, 2000, 300);
  const std::wstring cloud = WriteCloud("one", {At(point.x, point.y, point.z)});
  ASSERT_EQ(Run(Start() + Add(cloud)), "") << output;
  const char* steps[] = {"added", "zoom Perspective\nzoom Top\n", "command Nubra4Rhino_FitAll\n"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    const std::string name = step == steps[0] ? "added" : step == steps[1] ? "zoomed" : "fitted";
    ASSERT_EQ(Run((step == steps[0] ? "" : std::string(step)) + "draw Perspective " +
                  Quoted(Picture(name + "-perspective")) + "\ndraw Top " + Quoted(Picture(name + "-top")) + "\n"),
              "")
        << output;
    EXPECT_EQ(Missing(name + "-perspective", L"Perspective", {point}), "");
    EXPECT_EQ(Missing(name + "-top", L"Top", {point}), "");
    for (const wchar_t* view : {L"Perspective", L"Top"}) {
      const CRhinoViewport& viewport = host.FindView(view)->ActiveViewport();
      EXPECT_GT(HeightSeenAt(viewport.VP(), point), 0.5) << win32::WideToUtf8(view);
      EXPECT_NEAR(viewport.ClippingBox().Diagonal().Length(), std::sqrt(3.0), 1e-9) << win32::WideToUtf8(view);
    }
  }
}

// A 6 x 6 grid at z = 0.5, written in blocks of 16 column by column (the
// last block holds the four points at x = 5, y = 2..5), sectioned at
// z = 0.5 in Top: a point on the plane belongs to both sides, and a point
// off it to its own side only.
TEST_F(PointPlacementTest, PointsOnASectionsPlaneShowOnBothSides) {
  std::vector<PlugInHostTest::CloudPoint> grid;
  std::vector<ON_3dPoint> on_plane;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) grid.push_back(At(x, y, 0.5)), on_plane.emplace_back(x, y, 0.5);
  const ON_3dPoint above(2.5, 1.5, 1.5), below(2.5, 3.5, -0.5);
  const std::wstring grid_cloud = WriteCloud("grid", grid, 16);
  const std::wstring off_cloud = WriteCloud("off", {At(above.x, above.y, above.z), At(below.x, below.y, below.z)});
  // Front fitted to the clouds looks at z = 0.5, where the section goes.
  ASSERT_EQ(Run(Start() + Add(grid_cloud) + Add(off_cloud) +
                "zoom Front\nzoom Top\nactivate Top\ncommand Nubra4Rhino_AddNormalSection\nidle\ntab 2\n"),
            "")
      << output;
  Nubra4RhinoData* data = Data();
  ASSERT_EQ(data->m_sections.size(), 1u);
  ASSERT_EQ(data->m_sections[0]->m_origin[2], 0.5);

  const struct {
    const char* mode;
    const char* lines;
    bool above, below;
  } modes[] = {
      {"slab", "", true, true},  // 500 mm thick
      {"plus", "click 5073\nidle\n", true, false},
      {"minus", "click 5074\nidle\n", false, true},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    ASSERT_EQ(Run(m.lines + std::string("draw Top ") + Quoted(Picture(m.mode)) + "\n"), "") << output;
    EXPECT_EQ(Missing(m.mode, L"Top", on_plane), "");
    EXPECT_EQ(Missing(m.mode, L"Top", {above}).empty(), m.above);
    EXPECT_EQ(Missing(m.mode, L"Top", {below}).empty(), m.below);
  }
}

// A 6 x 6 grid of 1024 mm spacing far from the origin is drawn where it
// lies, whether its file holds the far coordinates or the project's matrix
// puts it there, in a parallel and a perspective view.
TEST_F(PointPlacementTest, CoordinatesFarFromTheOriginKeepTheirPlace) {
  const struct {
    const char* name;
    double stored;  // added to every coordinate in the file
    double placed;  // the project matrix's translation along each axis
  } cases[] = {
      {"stored", 1e9, 0},
      {"placed", 0, 1e9},
      {"stored-placed-back", 1e9, -1e9},
  };
  ASSERT_EQ(Run(Start()), "") << output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlugInHostTest::CloudPoint> grid;
    std::vector<ON_3dPoint> placed;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        grid.push_back(At(c.stored + 1024 * i, c.stored + 1024 * j, c.stored));
        const double shift = c.stored + c.placed;
        placed.emplace_back(shift + 1024 * i, shift + 1024 * j, shift);
      }
    const std::wstring cloud = WriteCloud(std::string("grid-") + c.name, grid);
    nbbase::ProjectData project;
    project.revisions.push_back({0, "first"});
    nbbase::ProjectData::Cloud entry;
    entry.path = std::string("grid-") + c.name + ".poc";
    entry.name = c.name;
    entry.matrix[12] = entry.matrix[13] = entry.matrix[14] = c.placed;
    project.clouds.push_back(entry);
    const fs::path path = root / (std::string(c.name) + ".nbprojx");
    std::string error;
    ASSERT_TRUE(nbbase::WriteProjectFile(path.string(), project, &error)) << error;

    const std::string top = std::string(c.name) + "-top", perspective = std::string(c.name) + "-perspective";
    ASSERT_EQ(Run("project " + Quoted(path.string()) + "\nclick 5004\nzoom Top\nzoom Perspective\ndraw Top " +
                  Quoted(Picture(top)) + "\ndraw Perspective " + Quoted(Picture(perspective)) + "\n"),
              "")
        << output;
    EXPECT_EQ(Missing(top, L"Top", placed), "");
    EXPECT_EQ(Missing(perspective, L"Perspective", placed), "");
  }
  // Far coordinates from the file or from the matrix: the same pictures.
  for (const char* view : {"-top", "-perspective"})
    EXPECT_EQ(ReadPicture(std::string("stored") + view).rgba, ReadPicture(std::string("placed") + view).rgba) << view;
}

// A 6 x 6 grid of 0.1 mm at the origin and one point 1e7 mm away, in one
// block of one cloud: fitted to the whole cloud Top and Perspective show the
// far point and the grid where they lie, and magnified onto the grid with the
// wheel as a person does (at the grid's pixel, a few notches at a time),
// Top draws every point of the grid where it lies, none snapped to its
// neighbours.
TEST_F(PointPlacementTest, AGridNearTheOriginOfACloudThatReachesFarKeepsItsDetail) {
  std::vector<PlugInHostTest::CloudPoint> points;
  std::vector<ON_3dPoint> grid;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      points.push_back(At(0.1 * i, 0.1 * j, 0));
      grid.emplace_back(points.back().x, points.back().y, 0);
    }
  const ON_3dPoint far(1e7, 1e7, 0), centre(0.25, 0.25, 0);
  points.push_back(At(far.x, far.y, far.z));
  const std::wstring cloud = WriteCloud("far", points);

  ASSERT_EQ(Run(Start() + Add(cloud) + "zoom Top\nzoom Perspective\ndraw Top " + Quoted(Picture("whole-top")) +
                "\ndraw Perspective " + Quoted(Picture("whole-perspective")) + "\n"),
            "")
      << output;
  EXPECT_EQ(Missing("whole-top", L"Top", {far, centre}), "");
  EXPECT_EQ(Missing("whole-perspective", L"Perspective", {far, centre}), "");

  // Ten notches at a time until 0.1 mm spans 12 pixels, each turn at the
  // pixel of the view that brings the grid towards the view's middle.
  CRhinoView& top = *host.FindView(L"Top");
  int left, right, bottom, upper;
  ASSERT_TRUE(top.ActiveViewport().VP().GetScreenPort(&left, &right, &bottom, &upper));
  const double middle[2] = {(left + right) / 2.0, (bottom + upper) / 2.0}, grows = std::pow(1.1, 10);
  for (int round = 0; round < 40; ++round) {
    const ON_2iPoint at = Pixel(top, centre);
    if (Pixel(top, ON_3dPoint(centre.x + 10, centre.y, 0)).x - at.x >= 1200) break;
    // The pixel under the wheel stays; the grid moves away from it.
    const int wheel_x = static_cast<int>(std::clamp((at.x * grows - middle[0]) / (grows - 1), 0.0, right - 1.0));
    const int wheel_y = static_cast<int>(std::clamp((at.y * grows - middle[1]) / (grows - 1), 0.0, bottom - 1.0));
    ASSERT_EQ(Run("wheel Top " + std::to_string(wheel_x) + " " + std::to_string(wheel_y) + " 10\n"), "") << output;
  }
  const ON_2iPoint first = Pixel(top, grid.front()), last = Pixel(top, grid.back());
  ASSERT_GE(std::abs(last.x - first.x) + std::abs(last.y - first.y), 60) << "magnified onto the grid";
  ASSERT_EQ(Run("draw Top " + Quoted(Picture("grid-top")) + "\n"), "") << output;
  EXPECT_EQ(Missing("grid-top", L"Top", grid), "");
}

}  // namespace
}  // namespace nubra4rhino_test
