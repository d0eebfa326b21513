/*
 * Samples a kernel loop into points and measures how many times those points wind about a centre.
 * SampledLoopPoints walks the loop's edge uses from the first until the walk comes back to it or a
 * kernel query fails, and evaluates each edge's curve at evenly spaced parameters in the use's
 * sense. WindingAbout drops those points onto the plane across the normal and sums the signed
 * angles between neighbours.
 */
#include "geometry/LoopWinding.h"

#include <cmath>
#include <numbers>

#include "nimbrel/curve.h"

namespace {

constexpr double kTolerance[3] = {1e-9, 1e-12, 1e-9};
// Each edge gives 16 points: s runs from 0 to 15/16, so the start is included and the end is left
// out.
constexpr int kSamplesPerEdge = 16;

}  // namespace

std::vector<LoopPoint> SampledLoopPoints(dv_Handle loop) {
  std::vector<LoopPoint> points;
  dv_Handle first = nullptr;
  if (dv_GetLoopFirstUvc(loop, &first) != 0) return points;
  for (dv_Handle use = first; use != nullptr;) {
    dv_Handle edge = nullptr;
    NbcHandle curve = nullptr;
    int sense = 1;
    // A use whose edge or curve cannot be had adds no points, but the walk still goes on to the
    // next use.
    if (dv_GetUvcEdge(use, &edge) == 0 && dv_GetEdgeGeometryPtr(edge, &curve) == 0 && curve != nullptr) {
      dv_GetUvcDirectionFlag(use, &sense);
      double t0 = 0.0, t1 = 1.0;
      ac_GetNbcStartParam(curve, &t0);
      ac_GetNbcEndParam(curve, &t1);
      for (int i = 0; i < kSamplesPerEdge; ++i) {
        const double s = static_cast<double>(i) / kSamplesPerEdge;
        LoopPoint p{};
        nwGtPtVc(kTolerance, 0, sense > 0 ? t0 + s * (t1 - t0) : t1 - s * (t1 - t0), curve, p.data(), nullptr, nullptr);
        points.push_back(p);
      }
    }
    dv_Handle next = nullptr;
    if (dv_GetUvcNextInLoop(use, &next) != 0 || next == first) break;
    use = next;
  }
  return points;
}

double WindingAbout(const std::vector<LoopPoint>& points, const LoopPoint& centre, const LoopPoint& normal) {
  // Each point as seen in the plane across `normal` through the centre.
  const auto flat = [&](const LoopPoint& p) {
    LoopPoint d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    const double along = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
    for (int k = 0; k < 3; ++k) d[k] -= along * normal[k];
    return d;
  };
  double angle = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const LoopPoint a = flat(points[i]), b = flat(points[(i + 1) % points.size()]);
    const LoopPoint c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // atan2 of (cross product along the normal, dot product) is the signed angle from a to b in
    // (−π, π]. Four points at quarter turns counter-clockwise round the centre give 4 × π/2 = 2π,
    // which returns 1. An empty ring returns 0.
    angle +=
        std::atan2(c[0] * normal[0] + c[1] * normal[1] + c[2] * normal[2], a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  }
  return angle / (2.0 * std::numbers::pi);
}
