// Evaluation, projection and splitting on typical shapes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "nimbrel/nimbrel.h"

namespace {

// A cubic through n wavy points with uniform inner knots.
NbcHandle Wavy(int n) {
  // Four zero knots, inner knots 1 to n - 4, then four copies of n - 3 give n + 4 knots for n
  // points, for any n of at least 4: n = 16 gives a parameter range of 0 to 13, and n = 1000 a
  // range of 0 to 997.
  std::vector<double> pts, knots(4, 0.0);
  for (int i = 0; i < n; ++i) pts.insert(pts.end(), {1.0 * i, std::sin(0.7 * i), std::cos(0.3 * i), 1});
  for (int i = 1; i < n - 3; ++i) knots.push_back(i);
  knots.insert(knots.end(), 4, n - 3.0);
  NbcHandle h = nullptr;
  nwStNURB(4, n, pts.data(), knots.data(), &h);
  return h;
}

NbfHandle Torus() {
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  AcHandle a = nullptr;
  ac_CreateTorus(o, x, y, z, 5, 1, 0, 2 * M_PI, 0, 2 * M_PI, &a);
  NbfHandle h = nullptr;
  gm_CnvTorusToNURB(0, 1, a, &h);
  nfFreGeo(&a);
  return h;
}

void CurvePoint(benchmark::State& state) {
  NbcHandle h = Wavy(1000);
  double t = 0, p[3];
  for (auto _ : state) {
    nwGtPtVc(nullptr, 0, t, h, p, nullptr, nullptr);
    benchmark::DoNotOptimize(p);
    // t steps by 0.37 and goes back to 0 past 990, so it stays inside 0 to 997 and keeps varying
    // the point evaluated.
    t = t > 990 ? 0 : t + 0.37;
  }
  nwFreNbs(&h);
}
BENCHMARK(CurvePoint);

void SurfacePointAndDerivatives(benchmark::State& state) {
  NbfHandle h = Torus();
  double u = 0, p[3], du[3], dv[3];
  for (auto _ : state) {
    nfGtPtVc(nullptr, 0, u, 1.3, h, p, du, dv);
    benchmark::DoNotOptimize(p);
    // u steps by 0.01 and goes back to 0 past 6, inside 0 to 2 pi, with v held at 1.3.
    u = u > 6 ? 0 : u + 0.01;
  }
  nfFreNbf(&h);
}
BENCHMARK(SurfacePointAndDerivatives);

void ProjectOnCurve(benchmark::State& state) {
  NbcHandle h = Wavy(static_cast<int>(state.range(0)));
  const double q[3] = {12.3, 2, 0.5};
  double t, foot[3], d;
  for (auto _ : state) {
    nwPrjPnt(nullptr, 1e-3, h, q, &t, foot, &d);
    benchmark::DoNotOptimize(d);
  }
  nwFreNbs(&h);
}
// 16 and 1000 control points show how projection cost grows with the size of the curve.
BENCHMARK(ProjectOnCurve)->Arg(16)->Arg(1000);

void ProjectOnTorus(benchmark::State& state) {
  NbfHandle h = Torus();
  const double q[3] = {4, 3, 0.7};
  double u, v, foot[3], d;
  for (auto _ : state) {
    nfPrjPnt(nullptr, h, q, &u, &v, foot, &d);
    benchmark::DoNotOptimize(d);
  }
  nfFreNbf(&h);
}
BENCHMARK(ProjectOnTorus);

void SplitAndJoin(benchmark::State& state) {
  NbcHandle h = Wavy(1000);
  for (auto _ : state) {
    NbcHandle a = nullptr, b = nullptr, j = nullptr;
    // The split at 500.5 lies inside 0 to 997; both pieces and the joined curve are freed every
    // iteration so memory does not grow, while the source curve is kept.
    nwBrkNb3(nullptr, h, 500.5, &a, &b);
    nwConNbs(nullptr, a, b, &j);
    nwFreNbs(&a);
    nwFreNbs(&b);
    nwFreNbs(&j);
  }
  nwFreNbs(&h);
}
BENCHMARK(SplitAndJoin);

}  // namespace
