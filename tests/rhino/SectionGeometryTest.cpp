// The view-free arithmetic of sections: colours, clip planes, stations along
// a path curve, the marker's screen geometry.
#include "SectionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using namespace nb4rhino;

// Returns a generator that yields the given values in turn and starts over after the last. The
// index lives in a shared_ptr, so copies of the returned function advance the same position.
std::function<int()> Draws(std::vector<int> values) {
  auto next = std::make_shared<std::size_t>(0);
  return [values, next] { return values[(*next)++ % values.size()]; };
}

// A row gives the draws fed to PickSectionColor, the counter it starts from, and the colour
// expected.
struct ColorCase {
  std::vector<int> draws;
  int counter;
  std::array<unsigned char, 4> rgba;
};

// The rows are worked by hand. The draws become three channel values; for example {10, 20, 30}
// gives 210, 220 and 130. The counter then picks one of six orders of low, middle and high. The
// last row's larger draws are reduced to the same values as the row before it, so both rows give
// the same colour.
TEST(SectionColorTest, ChannelsFromThreeDrawsInTheCounterOrder) {
  const ColorCase cases[] = {
      {{0, 0, 0}, 0, {100, 200, 200, 255}},       // lo 100, mid 200, hi 200
      {{0, 0, 0}, 1, {200, 100, 200, 255}},       // (hi, lo, mid)
      {{10, 20, 30}, 2, {210, 220, 130, 255}},    // 210, 220, 130 sorted: 130, 210, 220 -> (mid, hi, lo)
      {{10, 20, 30}, 3, {130, 220, 210, 255}},    // (lo, hi, mid)
      {{10, 20, 30}, 4, {210, 130, 220, 255}},    // (mid, lo, hi)
      {{10, 20, 30}, 5, {220, 210, 130, 255}},    // (hi, mid, lo)
      {{54, 49, 154}, 0, {249, 254, 209, 255}},   // 254, 249, 254: too close, hi becomes lo - 40
      {{109, 99, 309}, 0, {249, 254, 209, 255}},  // draws are taken modulo
  };
  for (const auto& c : cases) {
    // PickSectionColor takes the counter by reference. A copy is passed so the advanced value can
    // be checked.
    int counter = c.counter;
    EXPECT_EQ(PickSectionColor(Draws(c.draws), counter), c.rgba) << "counter " << c.counter;
    // Each pick advances the counter by one and wraps after 5. For example, 5 becomes 0.
    EXPECT_EQ(counter, (c.counter + 1) % 6);
  }
}

TEST(SectionColorTest, SeededSectionsGetDistinctOpaqueColours) {
  // Seeding makes the six std::rand draws repeatable. Starting from counter 0, the six picks go
  // through every order and bring the counter back to 0.
  std::srand(12345);
  int counter = 0;
  std::set<std::array<unsigned char, 4>> seen;
  for (int i = 0; i < 6; ++i) {
    const auto rgba = PickSectionColor([] { return std::rand(); }, counter);
    EXPECT_EQ(rgba[3], 255);
    // No channel reaches 255, even though alpha is always 255.
    for (int c = 0; c < 3; ++c) EXPECT_LE(rgba[c], 254);
    seen.insert(rgba);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(counter, 0);
}

struct ClipCase {
  const char* name;
  int mode;
  double thickness;
  double origin[3];
  double normal[3];
  double point[3];
  bool kept;
};

TEST(SectionClipPlanesTest, KeepTheChosenSideOfThePlane) {
  const double s = std::sqrt(0.5);
  // A slab of thickness T keeps points within T/2 of the plane. With T = 500 around z = 0, z = 249
  // is kept and 251 is not. With T = 100 around z = 1000, 1040 is kept and 940 is not. With T = 10
  // around y = 7, y = 11 (4 away) is kept and 13 (6 away) is not. The one-sided modes test the
  // sign of (p - origin)·normal: for the tilted plane, (10, -9)·(s, s) = s > 0 is kept.
  const ClipCase cases[] = {
      {"slab inside", SLICE_WITH_THICKNESS, 500, {0, 0, 0}, {0, 0, 1}, {3000, -4000, 249}, true},
      {"slab above", SLICE_WITH_THICKNESS, 500, {0, 0, 0}, {0, 0, 1}, {0, 0, 251}, false},
      {"slab below", SLICE_WITH_THICKNESS, 500, {0, 0, 0}, {0, 0, 1}, {0, 0, -251}, false},
      {"slab moved", SLICE_WITH_THICKNESS, 100, {0, 0, 1000}, {0, 0, 1}, {0, 0, 1040}, true},
      {"slab moved, outside", SLICE_WITH_THICKNESS, 100, {0, 0, 1000}, {0, 0, 1}, {0, 0, 940}, false},
      {"plus side", SLICE_PLUS_SIDE, 0, {100, 0, 0}, {1, 0, 0}, {150, 9000, 0}, true},
      {"plus side, behind", SLICE_PLUS_SIDE, 0, {100, 0, 0}, {1, 0, 0}, {50, 0, 0}, false},
      {"minus side", SLICE_MINUS_SIDE, 0, {100, 0, 0}, {1, 0, 0}, {50, 0, 0}, true},
      {"minus side, ahead", SLICE_MINUS_SIDE, 0, {100, 0, 0}, {1, 0, 0}, {150, 0, 0}, false},
      {"tilted plus", SLICE_PLUS_SIDE, 0, {0, 0, 0}, {s, s, 0}, {10, -9, 5000}, true},
      {"tilted plus, behind", SLICE_PLUS_SIDE, 0, {0, 0, 0}, {s, s, 0}, {-10, 9, 0}, false},
      {"normal along -y", SLICE_WITH_THICKNESS, 10, {0, 7, 0}, {0, -1, 0}, {0, 11, 0}, true},
      {"normal along +y", SLICE_WITH_THICKNESS, 10, {0, 7, 0}, {0, 1, 0}, {0, 13, 0}, false},
  };
  // An identity matrix tests the points in the frame they are given in.
  const nbbase::NbbMatrix4 identity;
  for (const auto& c : cases) {
    nbbase::NbvClipPlanes planes;
    ASSERT_TRUE(BuildSectionClipPlanes(planes, c.mode, c.thickness, c.origin, c.normal)) << c.name;
    EXPECT_EQ(planes.IsInterference(identity, c.point), c.kept) << c.name;
    // In every case planes 0, 1, 4 and 5 must stay disabled.
    for (int i : {0, 1, 4, 5}) EXPECT_FALSE(planes.IsEnabledPlane(i)) << c.name;
  }
}

TEST(SectionClipPlanesTest, UnknownModeLeavesThePlanes) {
  nbbase::NbvClipPlanes planes;
  const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
  // Mode 3 is none of the three slice modes. The call returns false and enables no plane.
  EXPECT_FALSE(BuildSectionClipPlanes(planes, 3, 10, origin, normal));
  EXPECT_FALSE(planes.IsAnyEnabled());
}

// The scale turns document units into millimetres. For example, 0.25 m at scale 0.001 is 250 mm.
struct SampleCase {
  const char* name;
  double length_doc;  // straight polyline along x, document units
  double step_mm;
  double scale;
  std::vector<double> distances_mm;
};

// Stations fall every step from the start, and the end is added once. A length that is an exact
// multiple of the step, such as 200 with a step of 100, gets no duplicate end. A step of zero or
// less gives only the two ends.
TEST(CurveSamplesTest, StationsOneStepApartThenTheEnd) {
  const SampleCase cases[] = {
      {"two and a half steps", 250, 100, 1, {0, 100, 200, 250}},
      {"exact two steps", 200, 100, 1, {0, 100, 200}},
      {"shorter than a step", 50, 100, 1, {0, 50}},
      {"document in metres", 0.25, 100, 0.001, {0, 100, 200, 250}},
      {"zero step gives the ends", 250, 0, 1, {0, 250}},
      {"negative step gives the ends", 250, -100, 1, {0, 250}},
  };
  for (const auto& c : cases) {
    // Two segments of different parameter speed, so stations need correcting.
    const ON_PolylineCurve curve({{0, 0, 0}, {c.length_doc * 0.3, 0, 0}, {c.length_doc, 0, 0}});
    const auto samples = BuildCurveSamples(curve, c.step_mm, c.scale);
    ASSERT_EQ(samples.size(), c.distances_mm.size()) << c.name;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_NEAR(samples[i].distance, c.distances_mm[i], 1e-9) << c.name << " " << i;
      // Point x is compared with the distance in millimetres, so the sample points are in
      // millimetres too, even in the metres row.
      EXPECT_NEAR(samples[i].point.x, c.distances_mm[i], 1e-4) << c.name << " " << i;
    }
    // The end stations carry the exact domain ends, not values recomputed from a length.
    EXPECT_EQ(samples.front().t, curve.Domain()[0]);
    EXPECT_EQ(samples.back().t, curve.Domain()[1]);
  }
}

TEST(CurveSamplesTest, StationsOnAnArcLieAtTheirArcLength) {
  // A half circle of radius 100 starting at angle 0. Its length is 100π, so the arc length at
  // parameter t is 100·t, which is what the checks below use.
  const ON_ArcCurve arc(ON_Arc(ON_Plane(), 100, ON_Interval(0, ON_PI)));  // length 314.159
  const auto samples = BuildCurveSamples(arc, 50, 1);
  // With a step of 50, stations fall at 0, 50, …, 300, which is seven stations, and the end at
  // 314.159 makes eight.
  ASSERT_EQ(samples.size(), 8u);  // 0, 50, ..., 300 and the end
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    EXPECT_NEAR(samples[i].t * 100, 50.0 * static_cast<double>(i), 1e-4);
    EXPECT_NEAR(samples[i].point.x, 100 * std::cos(samples[i].t), 1e-9);
  }
  EXPECT_NEAR(samples.back().distance, 100 * ON_PI, 1e-6);
}

TEST(CurveSamplesTest, SampleCountIsCapped) {
  // A 2e6-long line with a step of 10 would need 200001 stations. The count stops at 100000: the
  // last one is 99999 × 10 = 999990, and the end is left out.
  const ON_LineCurve line(ON_Line({0, 0, 0}, {2e6, 0, 0}));
  const auto samples = BuildCurveSamples(line, 10, 1);
  EXPECT_EQ(samples.size(), 100000u);
  EXPECT_NEAR(samples.back().distance, 999990, 1e-6) << "no end station";
}

struct DistanceCase {
  const char* name;
  double x_mm;
  double expect_mm;
};

// Every position on the curve is drawn where it lies, in the last part
// shorter than a step too (a curve shorter than one step is all last part).
TEST(StationAtDistanceTest, InterpolatesAlongTheCurve) {
  // Each row builds a curve of length_mm with its samples at step_mm, then asks for the station at
  // x_mm. A negative distance clamps to 0 and one past the end clamps to 250. With a step of 0.3
  // on 2 mm, the stations end at 1.8, so 1.95 lies in the part before the end.
  const struct {
    double length_mm;
    double step_mm;
    DistanceCase position;
  } cases[] = {
      {250, 100, {"negative", -5, 0}},
      {250, 100, {"zero", 0, 0}},
      {250, 100, {"a station", 100, 100}},
      {250, 100, {"between", 142, 142}},
      {250, 100, {"within first step", 30, 30}},
      {250, 100, {"within the last part", 230, 230}},
      {250, 100, {"just short of the end", 249.9, 249.9}},
      {250, 100, {"the end", 250, 250}},
      {250, 100, {"beyond the end", 900, 250}},
      {2, 0.5, {"2 mm, first step", 0.7, 0.7}},
      {2, 0.5, {"2 mm, a middle step", 1.2, 1.2}},
      {2, 0.5, {"2 mm, the last step", 1.8, 1.8}},
      {2, 0.3, {"2 mm, the part after the last step", 1.95, 1.95}},
      {250, 10000, {"shorter than the step", 100, 100}},
      {250, 10000, {"shorter than the step, near its end", 249, 249}},
  };
  for (const auto& c : cases) {
    const DistanceCase& p = c.position;
    // Two segments of different parameter speed, so stations need correcting.
    const ON_PolylineCurve curve({{0, 0, 0}, {c.length_mm * 0.3, 0, 0}, {c.length_mm, 0, 0}});
    const auto samples = BuildCurveSamples(curve, c.step_mm, 1);
    CurveSample station;
    // The returned point and the point the curve gives at the returned parameter must both sit at
    // the requested distance.
    ASSERT_TRUE(StationAtDistance(curve, samples, p.x_mm, 1, station)) << p.name;
    EXPECT_NEAR(station.point.x, p.expect_mm, 1e-5) << p.name;
    EXPECT_NEAR(curve.PointAt(station.t).x, p.expect_mm, 1e-5) << p.name;
  }
  const ON_PolylineCurve curve({{0, 0, 0}, {250, 0, 0}});
  CurveSample station;
  // With no samples, no station can be found.
  EXPECT_FALSE(StationAtDistance(curve, {}, 10, 1, station));
}

TEST(StationAtDistanceTest, ScaledDocumentKeepsMillimetres) {
  // A radius of 0.1 m gives a half circle 314.159 mm long. A distance of 125 mm is 0.125 m of arc,
  // which is angle 1.25 rad on radius 0.1.
  const ON_ArcCurve arc(ON_Arc(ON_Plane(), 0.1, ON_Interval(0, ON_PI)));  // metres
  const auto samples = BuildCurveSamples(arc, 50, 0.001);
  CurveSample station;
  ASSERT_TRUE(StationAtDistance(arc, samples, 125, 0.001, station));
  EXPECT_NEAR(station.t, 1.25, 1e-4);
  // The stored distance is exactly the requested 125 mm, not a value recomputed in document units.
  EXPECT_EQ(station.distance, 125);
  EXPECT_NEAR(station.point.x, 100 * std::cos(1.25), 1e-3);
}

TEST(ViewDirectionTest, CentralFrustumLine) {
  ON_Viewport top;  // looks down -z
  double dir[3];
  ASSERT_TRUE(GetViewDirection(top, dir));
  EXPECT_NEAR(dir[2], -1, 1e-12);
  // A camera placed at y = -100 and looking along +y gives a direction with a y component of 1.
  ON_Viewport front;
  front.SetCameraLocation({0, -100, 0});
  front.SetCameraDirection({0, 1, 0});
  front.SetCameraUp({0, 0, 1});
  ASSERT_TRUE(GetViewDirection(front, dir));
  EXPECT_NEAR(dir[1], 1, 1e-12);
}

struct ClipLineCase {
  const char* name;
  // p is a point on the line and d its direction. hit says whether the line meets the 200 × 100
  // screen, and start and end are the clipped ends expected.
  double p[2], d[2];
  bool hit;
  double start[2], end[2];
};

TEST(ClipLineToViewportTest, ClipsToTheScreen) {
  // For the steep row, the line through (100, 50) along (1, 2) meets y = 0 at x = 75 and y = 100
  // at x = 125. The corner row touches the screen at a single point, so start equals end. The line
  // counts as unbounded, so a point off the screen still clips.
  const ClipLineCase cases[] = {
      {"horizontal", {50, 30}, {1, 0}, true, {0, 30}, {200, 30}},
      {"vertical", {50, 30}, {0, -1}, true, {50, 0}, {50, 100}},
      {"diagonal through corners", {100, 50}, {2, 1}, true, {0, 0}, {200, 100}},
      {"steep", {100, 50}, {1, 2}, true, {75, 0}, {125, 100}},
      {"misses", {300, 300}, {1, 0}, false, {0, 0}, {0, 0}},
      {"touches a corner", {0, 100}, {1, 1}, true, {0, 100}, {0, 100}},
      {"outside point, line crosses", {-100, 50}, {1, 0}, true, {0, 50}, {200, 50}},
  };
  for (const auto& c : cases) {
    double start[2] = {0, 0}, end[2] = {0, 0};
    ASSERT_EQ(ClipLineToViewport(c.p, c.d, 200, 100, start, end), c.hit) << c.name;
    // When there is no hit, the ends are not checked.
    if (!c.hit) continue;
    EXPECT_NEAR(start[0], c.start[0], 1e-9) << c.name;
    EXPECT_NEAR(start[1], c.start[1], 1e-9) << c.name;
    EXPECT_NEAR(end[0], c.end[0], 1e-9) << c.name;
    EXPECT_NEAR(end[1], c.end[1], 1e-9) << c.name;
  }
}

TEST(ArrowTest, HeadStrokesAt45DegreesTwelvePixelsLong) {
  const double from[2] = {0, 0}, to[2] = {20, 0};
  double plus[2], minus[2];
  ASSERT_TRUE(ArrowHeadPoints(from, to, plus, minus));
  // Each barb is 12 pixels long at 45° back from the tip, so its ends lie 12·sqrt(0.5) ≈ 8.49
  // behind the tip and 8.49 to either side. The test does not fix which barb is on which side.
  const double k = 12 * std::sqrt(0.5);
  EXPECT_NEAR(plus[0], 20 - k, 1e-9);
  EXPECT_NEAR(std::fabs(plus[1]), k, 1e-9);
  EXPECT_NEAR(minus[0], 20 - k, 1e-9);
  EXPECT_NEAR(minus[1], -plus[1], 1e-9);
  // A zero-length arrow has no direction, and the call returns false.
  EXPECT_FALSE(ArrowHeadPoints(from, from, plus, minus));
}

TEST(TraceLineTest, RunsEdgeToEdgeAndPointsRightOrUp) {
  const double origin[2] = {100, 40};
  const double leftwards[2] = {-1, 0.1};
  // The direction (-1, 0.1) is mostly horizontal, so it is flipped to point right. Its slope is
  // -0.1, which puts y = 40 + 10 = 50 at x = 0 and y = 30 at x = 200.
  TraceLine t = ComputeTraceLine(origin, leftwards, 200, 100);
  EXPECT_TRUE(t.horizontal);
  EXPECT_GT(t.dir[0], 0);
  EXPECT_NEAR(t.start[0], 0, 1e-12);
  EXPECT_NEAR(t.start[1], 50, 1e-9);
  EXPECT_NEAR(t.end[0], 200, 1e-12);
  EXPECT_NEAR(t.end[1], 30, 1e-9);
  ScreenRect handle = HandleRect(t);
  // The handle box covers about 7 pixels back from the right end: x = 193 is inside and 192.9 is
  // not.
  EXPECT_TRUE(handle.Contains(200, 30));
  EXPECT_TRUE(handle.Contains(193, 37));
  EXPECT_FALSE(handle.Contains(192.9, 30));

  const double downwards[2] = {0, 1};
  // A direction that is mostly vertical runs from the bottom edge (y = 100) to the top edge (y =
  // 0) and points up on screen, where y decreases.
  t = ComputeTraceLine(origin, downwards, 200, 100);
  EXPECT_FALSE(t.horizontal);
  EXPECT_LT(t.dir[1], 0);
  EXPECT_NEAR(t.start[0], 100, 1e-12);
  EXPECT_NEAR(t.start[1], 100, 1e-12);
  EXPECT_NEAR(t.end[1], 0, 1e-12);
  handle = HandleRect(t);
  EXPECT_TRUE(handle.Contains(107, 7));
  EXPECT_FALSE(handle.Contains(100, -1));
}

TEST(SideArrowTest, PointsToTheKeptSide) {
  // The trace runs along +x and the plus side lies at negative screen y. The arrow points toward
  // the side the mode keeps: up for plus, down for minus.
  const double dir[2] = {1, 0}, plus[2] = {0, -30};  // the plus side is up on screen
  double arrow[2];
  SideArrowDirection(dir, plus, SLICE_PLUS_SIDE, arrow);
  EXPECT_EQ(arrow[1], -1);
  SideArrowDirection(dir, plus, SLICE_MINUS_SIDE, arrow);
  EXPECT_EQ(arrow[1], 1);
}

TEST(DiscRimTest, ClosedRingOfTwentyOnePoints) {
  const auto& rim = DiscRim();
  // The rim is built once: every call returns the same object.
  EXPECT_EQ(&rim, &DiscRim());
  EXPECT_NEAR(rim[0][0], 1, 1e-15);
  EXPECT_NEAR(rim[20][0], 1, 1e-12);
  // Index 5 is at (0, 1), a quarter turn in 5 steps, so 20 steps close the circle back to x = 1 at
  // index 20.
  EXPECT_NEAR(rim[5][1], 1, 1e-12);
}

}  // namespace
