/*
 * Checks ON_Viewport's camera frame, its transforms between world, camera and screen coordinates,
 * frustum lines, zoom extents, input validation and archive reading against hand-computed values.
 * TopViewport builds the shared parallel and perspective setups, and ViewportRecord writes a raw
 * record in the layout Read expects so damaged fields can be fed back through Read. In these cases
 * screen depth runs from 0 at the near plane to 255 at the far plane.
 */
#include "opennurbs/Viewport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "opennurbs/BinaryArchive.h"

namespace {

// Default tolerance for point comparisons in this file.
constexpr double kEps = 1e-9;

void ExpectNear(const ON_3dPoint& actual, const ON_3dPoint& expected, double eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

double DistanceToLine(const ON_Line& line, const ON_3dPoint& p) {
  // Distance from p to the point of the line nearest it.
  double t = 0;
  line.ClosestPointTo(p, &t);
  return line.PointAt(t).DistanceTo(p);
}

// Camera on +z looking at the origin, 800 x 600 screen port with y down.
ON_Viewport TopViewport(ON::view_projection projection) {
  ON_Viewport vp;
  EXPECT_TRUE(vp.SetProjection(projection));
  EXPECT_TRUE(vp.SetCameraLocation({0, 0, 10}));
  EXPECT_TRUE(vp.SetCameraDirection({0, 0, -1}));
  EXPECT_TRUE(vp.SetCameraUp({0, 1, 0}));
  if (projection == ON::parallel_view) {
    // Parallel: a frustum 8 wide and 6 high, the same 4:3 shape as the 800 x 600 port.
    EXPECT_TRUE(vp.SetFrustum(-4, 4, -3, 3, 1, 100));
  } else {
    // Perspective: at near distance 1 the frustum spans 2 by 1.5, also 4:3, which makes the
    // horizontal view angle 90 degrees.
    EXPECT_TRUE(vp.SetFrustum(-1, 1, -0.75, 0.75, 1, 100));
  }
  // Left 0, right 800, bottom 600, top 0: y grows downward.
  EXPECT_TRUE(vp.SetScreenPort(0, 800, 600, 0));
  return vp;
}

TEST(Viewport, ParallelProjectionMapsPointsToHandComputedPixels) {
  const ON_Viewport vp = TopViewport(ON::parallel_view);
  ON_Xform world_to_screen;
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, world_to_screen));
  // x: 2 of the half width 4 -> three quarters across; y: 1.5 of 3 up -> a
  // quarter down from the top.
  ExpectNear(world_to_screen * ON_3dPoint(2, 1.5, 0), {600, 150, 255.0 * (9.0 / 99.0)});
  // The first point's depth 10 is 9/99 of the way from near 1 to far 100, hence its z. This corner
  // at depth 1 sits on the near plane at the bottom-left, pixel (0, 600) with depth 0.
  ExpectNear(world_to_screen * ON_3dPoint(-4, -3, 9), {0, 600, 0});
  // z = -90 is depth 100, the far plane, so its screen depth is 255.
  ExpectNear(world_to_screen * ON_3dPoint(0, 0, -90), {400, 300, 255});

  ON_Line line;
  // A parallel view does not converge, so the line keeps x and y and runs from the near plane (z =
  // 9) to the far plane (z = -90).
  ASSERT_TRUE(vp.GetFrustumLine(600, 150, line));
  ExpectNear(line.from, {2, 1.5, 9});
  ExpectNear(line.to, {2, 1.5, -90});
  EXPECT_TRUE(vp.IsParallelProjection());
}

TEST(Viewport, PerspectiveProjectionMapsPointsToHandComputedPixels) {
  const ON_Viewport vp = TopViewport(ON::perspective_view);
  ON_Xform world_to_screen;
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, world_to_screen));
  // (2, 1.5) at depth 10 meets the near plane (depth 1) at (0.2, 0.15): a
  // fifth of the half width right of and above the centre.
  const ON_3dPoint pixel = world_to_screen * ON_3dPoint(2, 1.5, 0);
  // x: 400 + 0.2 * 400 = 480; y: 300 - (0.15 / 0.75) * 300 = 240.
  EXPECT_NEAR(pixel.x, 480, kEps);
  EXPECT_NEAR(pixel.y, 240, kEps);

  ON_Line line;
  ASSERT_TRUE(vp.GetFrustumLine(480, 240, line));
  ExpectNear(line.from, {0.2, 0.15, 9});
  // At depth 100 the near-plane point (0.2, 0.15) scales by 100 to (20, 15), with z = 10 - 100.
  ExpectNear(line.to, {20, 15, -90});
  // (2, 1.5, 0) at depth 10 is (0.2, 0.15) scaled by 10, so it lies on the line.
  EXPECT_LT(DistanceToLine(line, {2, 1.5, 0}), kEps);
  EXPECT_FALSE(vp.IsParallelProjection());

  // Every pixel's frustum line goes through the points that project onto it.
  const ON_3dPoint points[] = {{-3, 2, -40}, {0.1, -0.2, 5}, {7, 7, -80}};
  for (const ON_3dPoint& p : points) {
    const ON_3dPoint s = world_to_screen * p;
    // Only the screen x and y go back in; the line spans every depth.
    ASSERT_TRUE(vp.GetFrustumLine(s.x, s.y, line));
    EXPECT_LT(DistanceToLine(line, p), 1e-8);
  }
}

TEST(Viewport, CameraFrameAndWorldToCameraFollowTheCamera) {
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCameraLocation({10, 0, 0}));
  ASSERT_TRUE(vp.SetCameraDirection({-2, 0, 0}));
  ASSERT_TRUE(vp.SetCameraUp({0, 0.5, 3}));  // not perpendicular: made so
  // CameraZ points opposite the view direction, so it is +x here.
  ExpectNear(ON_3dPoint(vp.CameraZ()), {1, 0, 0});
  ExpectNear(ON_3dPoint(vp.CameraY()), ON_3dPoint(0, 0.5, 3) * (1 / std::hypot(0.5, 3.0)));
  // The camera frame is right-handed: X = Y x Z.
  ExpectNear(ON_3dPoint(vp.CameraX()), ON_3dPoint(ON_CrossProduct(vp.CameraY(), vp.CameraZ())));
  ASSERT_TRUE(vp.SetCameraUp({0, 0, 1}));
  // With up (0, 0, 1) and Z = (1, 0, 0), X = (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
  ExpectNear(ON_3dPoint(vp.CameraX()), {0, 1, 0});

  ON_Xform world_to_camera, camera_to_world;
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::camera_cs, world_to_camera));
  ASSERT_TRUE(vp.GetXform(ON::camera_cs, ON::world_cs, camera_to_world));
  // (0, 2, 3) - (10, 0, 0) = (-10, 2, 3), which dotted with X, Y and Z gives (2, 3, -10).
  ExpectNear(world_to_camera * ON_3dPoint(0, 2, 3), {2, 3, -10});
  EXPECT_TRUE((camera_to_world * world_to_camera).IsIdentity(1e-12));

  ON_Xform screen_to_world, world_to_screen;
  ASSERT_TRUE(vp.GetXform(ON::screen_cs, ON::world_cs, screen_to_world));
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, world_to_screen));
  // Screen to world inverts world to screen, depth included, so a point survives the round trip.
  ExpectNear(screen_to_world * (world_to_screen * ON_3dPoint(1, 2, 3)), {1, 2, 3}, 1e-9);
}

TEST(Viewport, FrustumCenterPointLiesOnTheCentralLine) {
  ON_Viewport vp = TopViewport(ON::parallel_view);
  ASSERT_TRUE(vp.SetFrustum(-2, 6, -3, 3, 1, 100));
  // The frustum centre's x is (-2 + 6) / 2 = 2; an unset depth takes the middle of near 1 and far
  // 100, 50.5 in front of the camera at z = 10.
  ExpectNear(vp.FrustumCenterPoint(ON_UNSET_VALUE), {2, 0, 10 - 50.5});
  // Depth 4 puts the point at z = 10 - 4.
  ExpectNear(vp.FrustumCenterPoint(4), {2, 0, 6});

  vp = TopViewport(ON::perspective_view);
  ASSERT_TRUE(vp.SetFrustum(0, 2, -1, 1, 2, 100));
  // Centre (1, 0) at the near plane (depth 2) scales to (10, 0) at depth 20.
  ExpectNear(vp.FrustumCenterPoint(20), {10, 0, -10});
  ON_Line line;
  ASSERT_TRUE(vp.GetFrustumLine(400, 300, line));  // screen centre
  // Pixel (400, 300) maps to the frustum centre (1, 0) even though this frustum is off-axis, so
  // its line passes through the centre point.
  EXPECT_LT(DistanceToLine(line, vp.FrustumCenterPoint(ON_UNSET_VALUE)), 1e-9);
}

TEST(Viewport, ExtentsShowsTheWholeBox) {
  const double half_angle = ON_PI / 32;
  for (const auto projection : {ON::parallel_view, ON::perspective_view}) {
    ON_Viewport vp = TopViewport(projection);
    const ON_BoundingBox box({-1, 2, -3}, {5, 4, 1});
    // Extents keeps the view direction and places the camera on it so that a sphere round the box
    // fits within the half angle.
    ASSERT_TRUE(vp.Extents(half_angle, box));
    const double radius = 0.5 * box.Diagonal().Length();
    // sin(half angle) = radius / d is the distance at which the sphere just touches the cone of
    // view.
    const double d = radius / std::sin(half_angle);
    ExpectNear(vp.CameraLocation(), box.Center() + ON_3dVector(0, 0, d), 1e-6);
    ExpectNear(vp.TargetPoint(), box.Center());
    EXPECT_TRUE(vp.CameraDirection() == ON_3dVector(0, 0, -1));
    double l, r, b, t, n, f, aspect;
    ASSERT_TRUE(vp.GetFrustum(&l, &r, &b, &t, &n, &f));
    ASSERT_TRUE(vp.GetFrustumAspect(&aspect));
    // The 800 x 600 screen port keeps the frustum at 4:3.
    EXPECT_NEAR(aspect, 4.0 / 3.0, 1e-12);
    // Near and far bracket the sphere, which spans depths d - radius to d + radius.
    EXPECT_LT(n, d - radius);
    EXPECT_GT(f, d + radius);
    // Perspective: the half height at the near plane is n tan(half angle); parallel: the half
    // height is set at the target distance d.
    const double narrow = (projection == ON::perspective_view ? n : d) * std::tan(half_angle);
    EXPECT_NEAR(t, narrow, 1e-9);
    ON_Xform world_to_screen;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, world_to_screen));
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of i pick min or max in x, y and z, covering all eight corners.
      const ON_3dPoint s = world_to_screen * box.Corner(i & 1, (i >> 1) & 1, i >> 2);
      EXPECT_GT(s.x, 0);
      EXPECT_LT(s.x, 800);
      EXPECT_GT(s.y, 0);
      EXPECT_LT(s.y, 600);
      // Depths strictly between 0 and 255 put each corner between the near and far planes.
      EXPECT_GT(s.z, 0);
      EXPECT_LT(s.z, 255);
    }
  }
  ON_Viewport vp;
  // An empty box and a zero angle are refused, while a one-point box has radius 0 and is accepted.
  EXPECT_FALSE(vp.Extents(half_angle, ON_BoundingBox()));
  EXPECT_FALSE(vp.Extents(0, ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  EXPECT_TRUE(vp.Extents(half_angle, ON_BoundingBox({1, 1, 1}, {1, 1, 1})));  // a single point
}

TEST(Viewport, RefusesImpossibleSettings) {
  ON_Viewport vp;
  EXPECT_TRUE(vp.IsValid());
  // Equal left and right, near beyond far, and a NaN far are each refused.
  EXPECT_FALSE(vp.SetFrustum(1, 1, -1, 1, 1, 10));
  EXPECT_FALSE(vp.SetFrustum(-1, 1, -1, 1, 10, 1));
  EXPECT_FALSE(vp.SetFrustum(-1, 1, -1, 1, 1, NAN));
  // A port whose left equals its right has zero width.
  EXPECT_FALSE(vp.SetScreenPort(5, 5, 0, 10));
  EXPECT_FALSE(vp.SetCameraDirection({0, 0, 0}));
  EXPECT_TRUE(vp.SetFrustum(-1, 1, -1, 1, -5, 10));  // parallel: near may be behind the camera
  // With near at -5 the frustum cannot serve a perspective projection.
  EXPECT_FALSE(vp.SetProjection(ON::perspective_view));
  EXPECT_TRUE(vp.SetFrustum(-1, 1, -1, 1, 1, 10));
  EXPECT_FALSE(vp.SetCameraUp({0, 0, 5}));  // parallel to the direction
  // After the rejected up vector the camera reports invalid, and frustum line, transform and
  // centre queries fail until a usable up is set.
  EXPECT_FALSE(vp.IsValidCamera());
  ON_Line line;
  EXPECT_FALSE(vp.GetFrustumLine(1, 1, line));
  ON_Xform x;
  EXPECT_FALSE(vp.GetXform(ON::world_cs, ON::camera_cs, x));
  EXPECT_FALSE(vp.FrustumCenterPoint(1).IsValid());
  EXPECT_TRUE(vp.SetCameraUp({0, 1, 0}));
  EXPECT_TRUE(vp.IsValid());
}

// A viewport record as Write lays it out, with a chosen projection number and
// screen port.
std::vector<unsigned char> ViewportRecord(int projection, const int (&port)[6]) {
  ON_BufferArchive archive;
  // Chunk version 1.0, then the projection number, then camera location, direction and up.
  bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(projection);
  ok = ok && archive.WritePoint({0, 0, 10}) && archive.WriteVector({0, 0, -1}) && archive.WriteVector({0, 1, 0});
  const double frustum[6] = {-1, 1, -1, 1, 1, 100};
  // Frustum left, right, bottom, top, near, far.
  ok = ok && archive.WriteDouble(6, frustum);
  // Screen port as six ints; in the accepted cases the last two are the depth bounds 0 and 255.
  for (int v : port) ok = ok && archive.WriteInt(v);
  // A target point closes the record.
  EXPECT_TRUE(ok && archive.WritePoint({0, 0, 0}));
  return archive.Buffer();
}

// Damaged records: a projection the enum does not name, and screen ports
// whose width or centre would overflow an int.
TEST(Viewport, ReadRefusesProjectionsAndPortsOutOfRange) {
  struct Case {
    int projection;
    int port[6];
    bool accepted;
  };
  const Case cases[] = {
      {1, {0, 800, 600, 0, 0, 255}, true},
      {2, {0, 800, 600, 0, 0, 255}, true},
      {0, {0, 800, 600, 0, 0, 255}, false},
      {7, {0, 800, 600, 0, 0, 255}, false},
      {-1, {0, 800, 600, 0, 0, 255}, false},
      {1, {INT_MIN, INT_MAX, 600, 0, 0, 255}, false},
      {1, {0, 800, INT_MAX, INT_MAX - 1, 0, 255}, false},
      {1, {0, 800, 600, 0, INT_MIN, INT_MAX}, false},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> record = ViewportRecord(c.projection, c.port);
    ON_BufferArchive archive(record.data(), record.size());
    ON_Viewport vp;
    // Only the first two projection numbers with an ordinary port are accepted.
    EXPECT_EQ(vp.Read(archive), c.accepted) << "projection " << c.projection << ", port " << c.port[0];
    if (c.accepted) {
      // An accepted record keeps its 800-pixel width.
      EXPECT_EQ(vp.ScreenPortWidth(), 800);
    }
  }
}

}  // namespace
