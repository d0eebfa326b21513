// Which side of its loops a face on a closed surface lies: a loop bounds the
// face on its left, seen against the face's normal.
#include <array>
#include <cmath>
#include <vector>

#include "geometry/LoopWinding.h"
#include "nimbrel/curve.h"
#include "nimbrel/projection.h"
#include "nimbrel/surface.h"
#include "reader/BrepSupport.h"

namespace {

using Point = std::array<double, 3>;

constexpr double kTolerance[3] = {1e-9, 1e-12, 1e-9};

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Point& a) { return std::sqrt(Dot(a, a)); }

struct Surface {
  NbfHandle shape = nullptr;
  double u0 = 0.0, u1 = 1.0, v0 = 0.0, v1 = 1.0;

  Point At(double u, double v) const {
    Point p{};
    nfGtPtVc(kTolerance, 0, u, v, shape, p.data(), nullptr, nullptr);
    return p;
  }
  // Whether the points across one end of a direction, or the two ends of it,
  // coincide: the surface has no edge there.
  bool Collapses(bool along_u, double at, double size) const {
    const Point first = along_u ? At(u0, at) : At(at, v0);
    for (int k = 1; k <= 4; ++k) {
      const double w = k / 4.0;
      const Point p = along_u ? At(u0 + w * (u1 - u0), at) : At(at, v0 + w * (v1 - v0));
      if (Length(Minus(p, first)) > 1e-9 * size) return false;
    }
    return true;
  }
  bool Meets(bool u_ends, double size) const {
    for (int k = 0; k <= 4; ++k) {
      const double w = k / 4.0;
      const Point a = u_ends ? At(u0, v0 + w * (v1 - v0)) : At(u0 + w * (u1 - u0), v0);
      const Point b = u_ends ? At(u1, v0 + w * (v1 - v0)) : At(u0 + w * (u1 - u0), v1);
      if (Length(Minus(a, b)) > 1e-9 * size) return false;
    }
    return true;
  }
  bool Boundless() const {
    const double size = Length(Minus(At(u0, v0), At(0.5 * (u0 + u1), 0.5 * (v0 + v1)))) + 1.0;
    const bool u_closed = Meets(true, size) || (Collapses(false, u0, size) && Collapses(false, u1, size));
    const bool v_closed = Meets(false, size) || (Collapses(true, v0, size) && Collapses(true, v1, size));
    return u_closed && v_closed;
  }
  // The unit normal at the foot of a point, or zero at a pole.
  Point Normal(const Point& point) const {
    double u = 0.0, v = 0.0, distance = 0.0;
    Point foot{}, p{}, du{}, dv{};
    if (nfPrjPnt(kTolerance, shape, point.data(), &u, &v, foot.data(), &distance) != 0) return {};
    nfGtPtVc(kTolerance, 0, u, v, shape, p.data(), du.data(), dv.data());
    const Point n = Cross(du, dv);
    const double length = Length(n);
    return length > 0.0 ? Point{n[0] / length, n[1] / length, n[2] / length} : Point{};
  }
};

// Positive when the loop turns counter-clockwise about the normal, that is
// when the face on its left is the small side; negative for a hole.
double Turning(const std::vector<Point>& points, const Surface& surface) {
  Point centre{};
  for (const Point& p : points)
    for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<double>(points.size());
  double turning = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const Point step = Minus(points[(i + 1) % points.size()], p);
    turning += Dot(Cross(Minus(p, centre), step), surface.Normal(p));
  }
  return turning;
}

// The surface of a face with its parameter range, or one without a shape.
Surface SurfaceOf(dv_Handle face) {
  dv_Handle trimmed = nullptr, kernel_surface = nullptr;
  Surface surface;
  if (face == nullptr || dv_GetFaceTSur(face, &trimmed) != 0 || dv_GetTSurSurface(trimmed, &kernel_surface) != 0 ||
      dv_GetSurfGeometryPtr(kernel_surface, &surface.shape) != 0 || surface.shape == nullptr)
    return Surface{};
  ac_GetNbfStartParam(surface.shape, 0, &surface.u0);
  ac_GetNbfEndParam(surface.shape, 0, &surface.u1);
  ac_GetNbfStartParam(surface.shape, 1, &surface.v0);
  ac_GetNbfEndParam(surface.shape, 1, &surface.v1);
  return surface;
}

}  // namespace

bool FaceSurfaceIsBoundless(dv_Handle face) {
  const Surface surface = SurfaceOf(face);
  return surface.shape != nullptr && surface.Boundless();
}

bool LoopsAreHolesInBoundlessSurface(dv_Handle face) {
  const Surface surface = SurfaceOf(face);
  if (surface.shape == nullptr || !surface.Boundless()) return false;
  int count = 0;
  dv_Handle* loops = nullptr;
  if (dv_GetFaceAllLoop(face, &count, &loops) != 0) return false;
  bool holes = count > 0;
  for (int i = 0; i < count && holes; ++i) {
    const std::vector<Point> points = SampledLoopPoints(loops[i]);
    holes = points.size() >= 3 && Turning(points, surface) < 0.0;
  }
  dv_free(&loops);
  return holes;
}
