// Triangulation of polygons with holes, checked by its properties over a
// table of polygons: the count n - 2 + 2h, the area, no triangle outside the
// bound or inside a hole, and the winding of the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "reader/PolygonTriangulation.h"

namespace {

using Ring = std::vector<PolygonPoint>;

struct PolygonCase {
  std::string name;
  std::vector<Ring> rings;
  bool degenerate = false;  // no area: only the count and the total are checked
};

void PrintTo(const PolygonCase& c, std::ostream* out) { *out << c.name; }

Ring Flat(std::initializer_list<std::array<double, 2>> points) {
  Ring ring;
  for (const auto& p : points) ring.push_back({p[0], p[1], 0.0});
  return ring;
}

Ring Reversed(Ring ring) { return Ring(ring.rbegin(), ring.rend()); }

// A star-shaped ring around (cx, cy): n angles in order, radii between r0 and r1.
Ring Star(std::mt19937* random, int n, double cx, double cy, double r0, double r1) {
  std::uniform_real_distribution<double> radius(r0, r1);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    const double r = radius(*random);
    ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0.0});
  }
  return ring;
}

// A random star with holes on a grid of spots inside its smallest radius;
// holes alternate their winding, as files give them either way.
PolygonCase RandomStar(unsigned seed, int n, int holes) {
  std::mt19937 random(seed);
  PolygonCase c{"RandomStar" + std::to_string(seed), {Star(&random, n, 0.0, 0.0, 60.0, 100.0)}};
  const int side = static_cast<int>(std::ceil(std::sqrt(holes)));
  const double spacing = 70.0 / side;
  std::uniform_int_distribution<int> size(3, 12);
  for (int k = 0; k < holes; ++k) {
    const double cx = -35.0 + spacing * (k % side + 0.5);
    const double cy = -35.0 + spacing * (k / side + 0.5);
    Ring hole = Star(&random, size(random), cx, cy, spacing * 0.15, spacing * 0.45);
    c.rings.push_back(k % 2 == 0 ? Reversed(hole) : hole);
  }
  return c;
}

// The same polygon in a tilted plane, to show that the plane is found.
PolygonCase Tilted(PolygonCase c) {
  c.name += "Tilted";
  for (Ring& ring : c.rings)
    for (PolygonPoint& p : ring) p = {p[0], 0.6 * p[1], 0.8 * p[1] + 0.3 * p[0] + 5.0};
  return c;
}

std::vector<PolygonCase> Cases() {
  std::vector<PolygonCase> cases = {
      {"Triangle", {Flat({{0, 0}, {1, 0}, {0, 1}})}},
      {"ConvexSquare", {Flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}})}},
      {"ClockwiseSquare", {Reversed(Flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}}))}},
      {"LShape", {Flat({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}})}},
      {"Comb",
       {Flat({{0, 0},
              {9, 0},
              {9, 5},
              {8, 5},
              {8, 1},
              {6, 1},
              {6, 5},
              {5, 5},
              {5, 1},
              {3, 1},
              {3, 5},
              {2, 5},
              {2, 1},
              {1, 1},
              {1, 5},
              {0, 5}})}},
      {"SquareWithTriangleHole", {Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Flat({{1, 1}, {2, 3}, {3, 1}})}},
      {"HoleWoundLikeBound", {Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Flat({{1, 1}, {3, 1}, {2, 3}})}},
      // The bound vertex nearest to the hole stands behind a thin wall: the
      // bridge must go to a vertex the hole sees.
      {"HoleBesideThinWall",
       {Flat({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 2}, {5.9, 2}, {5.8, 5.2}, {5.9, 10}, {0, 10}}),
        Flat({{6.1, 5}, {6.1, 5.5}, {6.5, 5.5}, {6.5, 5}})}},
      {"TwoHolesSideBySide",
       {Flat({{0, 0}, {10, 0}, {10, 4}, {0, 4}}), Flat({{1, 1}, {1, 3}, {3, 3}, {3, 1}}),
        Flat({{6, 1}, {6, 3}, {8, 3}, {8, 1}})}},
      {"HolesInARow",
       {Flat({{0, 0}, {20, 0}, {20, 4}, {0, 4}}), Flat({{1, 1}, {1, 3}, {3, 3}, {3, 1}}),
        Flat({{5, 1}, {5, 3}, {7, 3}, {7, 1}}), Flat({{9, 1}, {9, 3}, {11, 3}, {11, 1}}),
        Flat({{13, 1.5}, {13, 2.5}, {14, 2.5}, {14, 1.5}})}},
      {"CollinearSides", {Flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}})}},
      {"RepeatedPoint", {Flat({{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}})}},
      {"Spike", {Flat({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {2, 1}, {2, 2}, {0, 2}})}},
      {"OnePointHole", {Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Flat({{2, 2}})}},
      {"AllCollinear", {Flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}})}, true},
      {"AllOnePoint", {Flat({{1, 1}, {1, 1}, {1, 1}, {1, 1}})}, true},
  };
  cases.push_back(Tilted(cases[5]));
  for (unsigned seed = 1; seed <= 12; ++seed)
    cases.push_back(RandomStar(seed, 30 + 17 * seed, seed % 5 == 0 ? 0 : seed));
  cases.push_back(Tilted(RandomStar(99, 200, 16)));
  cases.push_back(RandomStar(100, 5000, 100));
  return cases;
}

// Signed area of a ring in the xy plane of its own normal's frame: measured
// by the vector area's length along the outer ring's normal.
std::array<double, 3> VectorArea(const Ring& ring) {
  std::array<double, 3> a{0, 0, 0};
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    a[0] += ring[j][1] * ring[i][2] - ring[j][2] * ring[i][1];
    a[1] += ring[j][2] * ring[i][0] - ring[j][0] * ring[i][2];
    a[2] += ring[j][0] * ring[i][1] - ring[j][1] * ring[i][0];
  }
  for (double& c : a) c /= 2.0;
  return a;
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> TriangleVectorArea(const PolygonPoint& a, const PolygonPoint& b, const PolygonPoint& c) {
  return VectorArea({a, b, c});
}

// Point in a ring, both projected along the unit normal n.
bool InsideRing(const Ring& ring, const PolygonPoint& p, const std::array<double, 3>& n) {
  // Project onto two axes perpendicular to n.
  const std::array<double, 3> axis =
      std::fabs(n[0]) < 0.9 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
  std::array<double, 3> u{axis[1] * n[2] - axis[2] * n[1], axis[2] * n[0] - axis[0] * n[2],
                          axis[0] * n[1] - axis[1] * n[0]};
  std::array<double, 3> v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
  const double px = Dot(p, u);
  const double py = Dot(p, v);
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = Dot(ring[i], u), yi = Dot(ring[i], v), xj = Dot(ring[j], u), yj = Dot(ring[j], v);
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

class Triangulation : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(Triangulation, CountAreaPlaceAndWinding) {
  const PolygonCase& c = GetParam();
  std::vector<PolygonPoint> all;
  std::size_t holes = 0;
  for (std::size_t r = 0; r < c.rings.size(); ++r) {
    all.insert(all.end(), c.rings[r].begin(), c.rings[r].end());
    if (r > 0 && !c.rings[r].empty()) ++holes;
  }
  const std::vector<PolygonTriangle> triangles = TriangulatePolygon(c.rings);
  ASSERT_EQ(triangles.size(), all.size() - 2 + 2 * holes);

  const std::array<double, 3> outer = VectorArea(c.rings[0]);
  const double outer_area = std::sqrt(Dot(outer, outer));
  std::array<double, 3> normal{0, 0, 1};
  if (outer_area > 0.0)
    for (int i = 0; i < 3; ++i) normal[i] = outer[i] / outer_area;
  double expected = outer_area;
  for (std::size_t r = 1; r < c.rings.size(); ++r) expected -= std::fabs(Dot(VectorArea(c.rings[r]), normal));

  double sum = 0.0;
  double scale = 0.0;
  for (const PolygonPoint& p : all) scale = std::max({scale, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
  const double tolerance = 1e-9 * std::max(1.0, scale * scale);
  for (const PolygonTriangle& t : triangles) {
    for (std::uint32_t i : t) ASSERT_LT(i, all.size());
    const double area = Dot(TriangleVectorArea(all[t[0]], all[t[1]], all[t[2]]), normal);
    // Winding follows the bound: no triangle turns against it.
    EXPECT_GE(area, -tolerance) << "triangle " << t[0] << " " << t[1] << " " << t[2];
    sum += area;
    if (c.degenerate || area <= tolerance) continue;
    PolygonPoint centre{};
    for (int k = 0; k < 3; ++k) centre[k] = (all[t[0]][k] + all[t[1]][k] + all[t[2]][k]) / 3.0;
    EXPECT_TRUE(InsideRing(c.rings[0], centre, normal)) << "triangle outside the bound";
    for (std::size_t r = 1; r < c.rings.size(); ++r)
      EXPECT_FALSE(InsideRing(c.rings[r], centre, normal)) << "triangle inside hole " << r;
  }
  // With every triangle turning the bound's way, an equal total also rules
  // out overlapping triangles.
  EXPECT_NEAR(sum, expected, 1e-9 * std::max(1.0, expected) + tolerance * triangles.size());
}

INSTANTIATE_TEST_SUITE_P(Polygons, Triangulation, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) { return info.param.name; });

TEST(Triangulation, NothingForAnOuterRingUnderThreePoints) {
  EXPECT_TRUE(TriangulatePolygon({}).empty());
  EXPECT_TRUE(TriangulatePolygon({Flat({{0, 0}, {1, 0}})}).empty());
}

}  // namespace
