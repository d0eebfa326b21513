// Picking refinement, inclusion against triangles and collision of moved samples.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NbvDrawMethodManager.h"

namespace nbbase {
namespace {

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Squared distance from p to triangle abc (closest-point regions).
double TriangleDistance2(const double p[3], const double* t) {
  // The triangle is three packed vertices of three doubles each; ab and ac span it, so any point
  // of its plane is a + v*ab + w*ac.
  const double *a = t, *b = t + 3, *c = t + 6;
  const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  double q[3];
  // Writes the candidate closest point into q from the edge weights v and w; every branch below
  // calls it exactly once.
  auto at = [&](double v, double w) {
    for (int k = 0; k < 3; ++k) q[k] = a[k] + v * ab[k] + w * ac[k];
  };
  // d1 and d2 project ap onto the two edges. When both are at most 0, p lies behind a along both
  // edges, so a is closest. For example, with a=(0,0,0), b=(1,0,0), c=(0,1,0) and p=(-1,-1,5),
  // d1=d2=-1, so q=a and the result is 27.
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  const double bp[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]}, cp[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp), d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  // va, vb and vc are scaled barycentric areas of p's projection; a non-positive one places p
  // outside the opposite edge (vc for ab, vb for ac, va for bc).
  const double va = d3 * d6 - d5 * d4, vb = d5 * d2 - d1 * d6, vc = d1 * d4 - d3 * d2;
  // Vertex regions are tested before edge regions, because each edge test assumes p is not already
  // in the region of one of that edge's end vertices.
  if (d1 <= 0 && d2 <= 0)
    at(0, 0);
  else if (d3 >= 0 && d4 <= d3)
    at(1, 0);
  else if (d6 >= 0 && d5 <= d6)
    at(0, 1);
  else if (vc <= 0 && d1 >= 0 && d3 <= 0)
    at(d1 / (d1 - d3), 0);
  else if (vb <= 0 && d2 >= 0 && d6 <= 0)
    at(0, d2 / (d2 - d6));
  else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    // w is the fraction along bc from b toward c; at(1 - w, w) places q at b + w*(c - b).
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    at(1 - w, w);
  } else {
    // Only an interior projection reaches here, and the closest point is p's foot on the plane.
    const double denom = 1 / (va + vb + vc);
    at(vb * denom, vc * denom);
  }
  // The squared distance is returned without a square root; callers compare it against squared
  // bounds.
  return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
}

// Calls fn(mm) for every shown point of files in a shown layer.
template <typename Fn>
bool ForEachPoint(NbmFiles& files, Fn fn) {
  // CheckBlock answers 1 for every block until the callback asks to stop, then -1. CheckPoint
  // accepts every point, so filtering happens only in fn.
  struct Visitor : NbuVisitPoints {
    Fn* fn;
    bool stop = false;
    int CheckBlock(NbmPointCloud*, float[2][3]) override { return stop ? -1 : 1; }
    int CheckPoint(NbmPointCloud*, float[3]) override { return 1; }
    void VisitPoint(NbmPointCloud* cloud, float p[3], float*, std::uint8_t*, std::uint8_t*, std::uint16_t*) override {
      if (stop) return;
      double mm[3];
      // Positions are mapped by the cloud's total matrix, so fn sees every cloud in the same mm
      // frame.
      cloud->GetTotalMatrix().TransformPoint(p, mm);
      // A false return from fn latches stop; later points are ignored and later blocks get -1.
      stop = !(*fn)(mm);
    }
  } visitor;
  visitor.fn = &fn;
  return files.Accept(visitor);
}

}  // namespace

// Among points whose screen projection lies within kPixelRadius of pixel, picks the one nearest to
// xyz in 3D, not the one nearest on screen.
bool NbuFind3DPoint::DoFind(NbmFiles& files, int viewId, NbvDrawMethodManager& manager, const double xyz[3],
                            const double pixel[2], double result[3]) {
  const NbvDrawMethodManagerViewInfo info = manager.GetViewInfo(viewId);
  // An invalid view returns false before any point is visited, and result is left untouched.
  if (!info.m_bValid) return false;
  const double scale = manager.GetDrawScale();
  const NbvClipPlanes* clip = manager.GetClipPlanes(viewId);
  double best = std::numeric_limits<double>::infinity();
  // Points are already in mm, so the clip test is given an identity matrix.
  const NbbMatrix4 identity;
  const bool ok = ForEachPoint(files, [&](const double mm[3]) {
    // Returning true skips the point but keeps the walk going; only the distance test decides.
    if (clip != nullptr && !clip->IsInterference(identity, mm)) return true;
    // mm are multiplied by the draw scale before projection, so WorldToScreenDouble gets the
    // view's world units.
    const double world[3] = {mm[0] * scale, mm[1] * scale, mm[2] * scale};
    double screen[3];
    if (!info.WorldToScreenDouble(world, screen)) return true;
    const double dx = screen[0] - pixel[0], dy = screen[1] - pixel[1];
    // Squared pixel distance; for example, dx=3 and dy=4 give 25, which is accepted only when
    // kPixelRadius is at least 5.
    if (dx * dx + dy * dy > kPixelRadius * kPixelRadius) return true;
    const double d =
        (mm[0] - xyz[0]) * (mm[0] - xyz[0]) + (mm[1] - xyz[1]) * (mm[1] - xyz[1]) + (mm[2] - xyz[2]) * (mm[2] - xyz[2]);
    if (d < best) {
      best = d;
      std::copy(mm, mm + 3, result);
    }
    return true;
  });
  // best stays infinite when no point passed every test, giving false while result keeps its old
  // contents.
  return ok && std::isfinite(best);
}

bool NbuDetectInclusion::Setup(NbmFiles& files, const NbmTriangleSet& set, double minDistance, double maxDistance,
                               int gridDivisions) {
  // status_ and files_ are reset first, so a failed Setup leaves DoDetect refusing to run.
  status_ = 3;
  files_ = nullptr;
  triangles_.clear();
  // Comparisons are written negated so that NaN distances are rejected too; the grid is limited to
  // 1 to 256 divisions per axis.
  if (!set.IsCreated() || !(minDistance >= 0) || !(maxDistance >= minDistance) || gridDivisions < 1 ||
      gridDivisions > 256)
    return false;
  const auto& points = set.Points();
  // Each index picks three doubles from Points; the vertex is moved into world space by the set's
  // matrix and appended. Each group of three indices therefore adds nine doubles to triangles_.
  for (int v : set.Triangles()) {
    double world[3];
    set.Matrix().TransformPoint(&points[static_cast<std::size_t>(v) * 3], world);
    triangles_.insert(triangles_.end(), world, world + 3);
  }
  files_ = &files;
  minDistance_ = minDistance;
  maxDistance_ = maxDistance;
  divisions_ = gridDivisions;
  return true;
}

// The last DoDetect's status_ is 1 when the walk finished, 2 when it stopped at the limit, and 3
// on bad input or a failed walk.
bool NbuDetectInclusion::DoDetect(double ratio, double maxPoints, std::uint64_t& count, std::vector<double>& xyz) {
  count = 0;
  xyz.clear();
  ratio_ = ratio;
  status_ = 3;
  if (files_ == nullptr || triangles_.empty() || !(maxPoints >= 0)) return false;
  // Grid over the triangles' box grown by maxDistance; each triangle goes to
  // every cell its grown box touches.
  NbbBox box;
  for (std::size_t i = 0; i < triangles_.size(); i += 3) box.Add(triangles_[i], triangles_[i + 1], triangles_[i + 2]);
  const double lo[3] = {box.min.x - maxDistance_, box.min.y - maxDistance_, box.min.z - maxDistance_};
  const double hi[3] = {box.max.x + maxDistance_, box.max.y + maxDistance_, box.max.z + maxDistance_};
  const int n = divisions_;
  double cell[3];
  // The cell size per axis is floored at 1e-12 so a flat box with maxDistance 0 does not divide by
  // zero. For example, lo=0, hi=10 and n=4 give 2.5-wide cells.
  for (int k = 0; k < 3; ++k) cell[k] = std::max((hi[k] - lo[k]) / n, 1e-12);
  // Cell index, clamped to 0..n-1; with the cells above, 7.4 gives 2 and 10 gives 4, clamped to 3.
  auto index = [&](double v, int k) { return std::clamp(static_cast<int>((v - lo[k]) / cell[k]), 0, n - 1); };
  // There are n*n*n cells, so 256 divisions make about 16.7 million lists.
  std::vector<std::vector<std::uint32_t>> grid(static_cast<std::size_t>(n) * n * n);
  for (std::size_t t = 0; t < triangles_.size() / 9; ++t) {
    const double* v = &triangles_[t * 9];
    int from[3], to[3];
    for (int k = 0; k < 3; ++k) {
      // A triangle is listed in every cell its box grown by maxDistance touches. Any point within
      // maxDistance of it then finds it in the point's own cell.
      from[k] = index(std::min({v[k], v[3 + k], v[6 + k]}) - maxDistance_, k);
      to[k] = index(std::max({v[k], v[3 + k], v[6 + k]}) + maxDistance_, k);
    }
    // Cells are flattened as (x*n + y)*n + z, the same order used for lookups below.
    for (int x = from[0]; x <= to[0]; ++x)
      for (int y = from[1]; y <= to[1]; ++y)
        for (int z = from[2]; z <= to[2]; ++z)
          grid[(static_cast<std::size_t>(x) * n + y) * n + z].push_back(static_cast<std::uint32_t>(t));
  }
  // The bounds are squared to match TriangleDistance2, which also avoids square roots per point.
  const double min2 = minDistance_ * minDistance_, max2 = maxDistance_ * maxDistance_;
  // maxPoints is a double capped at 1e18 before the unsigned cast; 2.7 gives a limit of 2.
  const auto limit = static_cast<std::uint64_t>(std::min(maxPoints, 1e18));
  bool stopped = false;
  const bool ok = ForEachPoint(*files_, [&](const double p[3]) {
    // A point outside the grown box cannot be within maxDistance of any triangle, so it is skipped
    // before the grid lookup.
    for (int k = 0; k < 3; ++k)
      if (p[k] < lo[k] || p[k] > hi[k]) return true;
    double best = std::numeric_limits<double>::infinity();
    // Only triangles listed in the point's own cell are measured; an empty cell leaves best
    // infinite, and the point is then rejected.
    for (std::uint32_t t : grid[(static_cast<std::size_t>(index(p[0], 0)) * n + index(p[1], 1)) * n + index(p[2], 2)])
      best = std::min(best, TriangleDistance2(p, &triangles_[std::size_t{t} * 9]));
    // Kept points lie between minDistance and maxDistance, both ends inclusive.
    if (best < min2 || best > max2) return true;
    // The limit is checked on the next match after count reaches it, so count ends at exactly the
    // limit. maxPoints 0 stops at the first match with count 0.
    if (count == limit) {
      stopped = true;
      return false;
    }
    ++count;
    xyz.insert(xyz.end(), p, p + 3);
    return true;
  });
  // stopped alone does not make the call fail; it returns true with status_ 2.
  status_ = !ok ? 3 : stopped ? 2 : 1;
  return ok;
}

// Fills a caller's array that must hold 3*count doubles; nothing is copied on failure, and a null
// xyz just counts.
bool NbuDetectInclusion::DoDetect(double ratio, double maxPoints, std::uint64_t& count, double* xyz) {
  std::vector<double> points;
  const bool ok = DoDetect(ratio, maxPoints, count, points);
  if (ok && xyz != nullptr) std::copy(points.begin(), points.end(), xyz);
  return ok;
}

bool NbuDetectCollision::Setup(NbmFiles& files, int sampleCount, const double* samples) {
  // Resets state first, so a rejected call leaves no samples and DoDetect refuses to run.
  status_ = 3;
  files_ = nullptr;
  samples_.clear();
  if (sampleCount <= 0 || samples == nullptr) return false;
  // sampleCount points of three doubles each are copied, so the caller's array may be freed
  // afterwards.
  samples_.assign(samples, samples + static_cast<std::size_t>(sampleCount) * 3);
  files_ = &files;
  return true;
}

bool NbuDetectCollision::DoDetect(const double matrix[16], double maxPoints, std::uint64_t& count,
                                  std::vector<double>& xyz, bool stopAtFirst, double tolerance) {
  count = 0;
  xyz.clear();
  status_ = 3;
  // tolerance must be positive because it divides every coordinate below; NaN also fails these
  // tests.
  if (files_ == nullptr || !(tolerance > 0) || !(maxPoints >= 0)) return false;
  NbbMatrix4 m;
  // Only the stored samples are moved by matrix; the file points stay in mm.
  m.SetElements(matrix);
  // Moved samples hashed in cells of the tolerance: a point meets the 27 cells around it.
  std::unordered_map<std::uint64_t, std::vector<std::array<double, 3>>> cells;
  // Different cells can share a hash key; this only adds candidates, because each one is still
  // checked by exact distance.
  auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    return (static_cast<std::uint64_t>(x) * 73856093u) ^ (static_cast<std::uint64_t>(y) * 19349663u) ^
           (static_cast<std::uint64_t>(z) * 83492791u);
  };
  for (std::size_t i = 0; i < samples_.size(); i += 3) {
    std::array<double, 3> q;
    m.TransformPoint(&samples_[i], q.data());
    // floor rounds negative coordinates down; with tolerance 1, -0.5 falls in cell -1, not 0.
    cells[key(static_cast<std::int64_t>(std::floor(q[0] / tolerance)),
              static_cast<std::int64_t>(std::floor(q[1] / tolerance)),
              static_cast<std::int64_t>(std::floor(q[2] / tolerance)))]
        .push_back(q);
  }
  const double t2 = tolerance * tolerance;
  const auto limit = static_cast<std::uint64_t>(std::min(maxPoints, 1e18));
  bool stopped = false;
  const bool ok = ForEachPoint(*files_, [&](const double p[3]) {
    // A sample within tolerance differs by at most one cell per axis. For example, with tolerance
    // 1, p.x=2.9 is in cell 2 and q.x=3.8 is in cell 3, which is why the 3x3x3 block is searched.
    const std::int64_t cx = static_cast<std::int64_t>(std::floor(p[0] / tolerance)),
                       cy = static_cast<std::int64_t>(std::floor(p[1] / tolerance)),
                       cz = static_cast<std::int64_t>(std::floor(p[2] / tolerance));
    bool hit = false;
    // The loops stop at the first sample within tolerance; the later cells are not searched.
    for (int dx = -1; dx <= 1 && !hit; ++dx)
      for (int dy = -1; dy <= 1 && !hit; ++dy)
        for (int dz = -1; dz <= 1 && !hit; ++dz) {
          const auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells.end()) continue;
          for (const auto& q : it->second)
            if ((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]) <= t2) {
              hit = true;
              break;
            }
        }
    if (!hit) return true;
    // Same limit rule as inclusion: the walk stops only when a further hit is found after count
    // reaches the limit.
    if (count == limit) {
      stopped = true;
      return false;
    }
    ++count;
    xyz.insert(xyz.end(), p, p + 3);
    // With stopAtFirst, the first hit is recorded and the walk stops, leaving count 1 and status_
    // 2.
    if (stopAtFirst) {
      stopped = true;
      return false;
    }
    return true;
  });
  status_ = !ok ? 3 : stopped ? 2 : 1;
  return ok;
}

// Needs room for 3*count doubles at xyz; nothing is copied on failure.
bool NbuDetectCollision::DoDetect(const double matrix[16], double maxPoints, std::uint64_t& count, double* xyz,
                                  bool stopAtFirst, double tolerance) {
  std::vector<double> points;
  const bool ok = DoDetect(matrix, maxPoints, count, points, stopAtFirst, tolerance);
  if (ok && xyz != nullptr) std::copy(points.begin(), points.end(), xyz);
  return ok;
}

}  // namespace nbbase
