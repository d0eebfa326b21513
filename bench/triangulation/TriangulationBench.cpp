// Triangulation of one large face: a wavy ring of n points around 100 holes
// (the target: 100,000 points in all under 1 s), and the same at a tenth and
// a hundredth of the size, so that the growth shows (near n log n).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "reader/PolygonTriangulation.h"

namespace {

using Ring = std::vector<PolygonPoint>;

// Outer ring of outer_points with a random wobble; holes of hole_points each
// on a 10 x 10 grid inside it, wound the other way.
std::vector<Ring> LargeFace(int outer_points, int hole_points) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> wobble(0.97, 1.03);
  std::vector<Ring> rings(1);
  for (int i = 0; i < outer_points; ++i) {
    const double angle = 2.0 * M_PI * i / outer_points;
    const double r = 1000.0 * wobble(random);
    rings[0].push_back({r * std::cos(angle), r * std::sin(angle), 0.0});
  }
  for (int k = 0; k < 100; ++k) {
    const double cx = -600.0 + 120.0 * (k % 10 + 0.5);
    const double cy = -600.0 + 120.0 * (k / 10 + 0.5);
    Ring hole;
    for (int i = 0; i < hole_points; ++i) {
      const double angle = -2.0 * M_PI * i / hole_points;
      const double r = 40.0 * wobble(random);
      hole.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0.0});
    }
    rings.push_back(hole);
  }
  return rings;
}

void BM_TriangulateFaceWith100Holes(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  const int hole_points = total / 1000;  // a tenth of the points in the holes
  const std::vector<Ring> rings = LargeFace(total - 100 * hole_points, hole_points);
  std::size_t triangles = 0;
  for (auto _ : state) {
    const std::vector<PolygonTriangle> result = TriangulatePolygon(rings);
    triangles = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetComplexityN(total);
}
BENCHMARK(BM_TriangulateFaceWith100Holes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
