// Recognition of ellipses, parabolas and hyperbolas in sampled curves: a
// least-squares conic through the samples, its kind and axes from the
// quadratic part, then every sample checked against the analytic curve.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analytic_internal.h"

namespace nimbrel {

namespace {

// Eigenvalues (ascending) and eigenvectors (columns) of a symmetric matrix,
// by cyclic Jacobi rotations.
template <int N>
void symmetric_eigen(double a[N][N], double values[N], double vectors[N][N]) {
  // Works on a in place. On return its diagonal holds the eigenvalues unsorted and its
  // off-diagonal entries are near zero, so the input matrix is lost. vectors starts as the
  // identity and accumulates every rotation.
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) vectors[i][j] = i == j ? 1 : 0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0;
    for (int i = 0; i < N; ++i)
      for (int j = i + 1; j < N; ++j) off += a[i][j] * a[i][j];
    // Stops once the squared off-diagonal sum drops below 1e-30, or after 60 sweeps.
    if (off < 1e-30) break;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // This root of t^2 + 2 theta t - 1 = 0 has magnitude at most 1, which limits each rotation
        // to 45 degrees or less.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns p and q are rotated, then rows p and q, giving J^T a J, which zeroes a[p][q].
        for (int k = 0; k < N; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < N; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < N; ++k) {
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
  }
  int order[N];
  for (int i = 0; i < N; ++i) order[i] = i;
  // Indices are sorted by diagonal value and the vector columns permuted to match, so each
  // eigenvalue stays paired with its vector.
  std::sort(order, order + N, [&](int x, int y) { return a[x][x] < a[y][y]; });
  double v[N][N];
  for (int i = 0; i < N; ++i) {
    values[i] = a[order[i]][order[i]];
    for (int k = 0; k < N; ++k) v[k][i] = vectors[k][order[i]];
  }
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < N; ++k) vectors[k][i] = v[k][i];
}

// Parameters of the samples on the candidate must run one way; they are
// made increasing by mirroring (flip() negates the mirrored axis).
bool monotone(std::vector<double>& q) {
  // Steps within 1e-12 count as both rising and falling, so a constant sequence is left as it is.
  bool up = true, down = true;
  for (size_t i = 1; i < q.size(); ++i) {
    up = up && q[i] >= q[i - 1] - 1e-12;
    down = down && q[i] <= q[i - 1] + 1e-12;
  }
  if (!up && !down) return false;
  // A falling sequence is negated in place, so on a true return q never decreases.
  if (!up)
    for (double& v : q) v = -v;
  return up || down;
}

}  // namespace

// On success, stores the conic description in c.analytic and returns true. Every failure returns
// false with c unchanged. ptol bounds each sample's distance both from the plane and from the
// fitted curve.
bool recognise_conic(NbcCurve& c, const std::vector<Vec3>& pts, double ptol) {
  const size_t n = pts.size();
  // Needs six samples at least, one per coefficient of the general conic.
  if (n < 6) return false;
  Vec3 g{};
  for (const Vec3& p : pts) g = g + (1.0 / n) * p;
  // The plane from the widest of a few chord pairs.
  Vec3 normal{};
  // The ends and the quarter points give ten pairs of offsets from the centroid.
  const size_t idx[5] = {0, n / 4, n / 2, 3 * n / 4, n - 1};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) {
      const Vec3 cr = cross(pts[idx[i]] - g, pts[idx[j]] - g);
      if (dot(cr, cr) > dot(normal, normal)) normal = cr;
    }
  Vec3 z, e1;
  if (!unit(normal, z) || !unit(pts[idx[0]] - g, e1)) return false;
  // e1 is made exactly perpendicular to the normal and renormalised, so e1, e2 and z form a
  // right-handed orthonormal frame.
  e1 = e1 - dot(e1, z) * z;
  if (!unit(e1, e1)) return false;
  const Vec3 e2 = cross(z, e1);
  double L = 0;
  for (const Vec3& p : pts) {
    if (std::fabs(dot(p - g, z)) > ptol) return false;
    L = std::max(L, dist(p, g));
  }
  // L, the largest distance from the centroid, scales plane coordinates to at most 1. This keeps
  // the quartic entries of M comparable with the constant one.
  if (!(L > ptol)) return false;
  // Least squares conic A x^2 + B xy + C y^2 + D x + E y + F = 0 in units of L.
  double M[6][6] = {};
  // M is the sum of v v^T. Its eigenvector for the smallest eigenvalue is the unit coefficient
  // vector that minimises the summed squared conic values over the samples.
  for (const Vec3& p : pts) {
    const double x = dot(p - g, e1) / L, y = dot(p - g, e2) / L;
    const double v[6] = {x * x, x * y, y * y, x, y, 1};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) M[i][j] += v[i] * v[j];
  }
  double values[6], vectors[6][6];
  symmetric_eigen<6>(M, values, vectors);
  const double A = vectors[0][0], B = vectors[1][0], Cc = vectors[2][0], D = vectors[3][0], E = vectors[4][0],
               F = vectors[5][0];
  // Q is the quadratic part, and its eigenvalues decide the kind. One near zero means a parabola,
  // equal signs an ellipse, opposite signs a hyperbola.
  double Q[2][2] = {{A, B / 2}, {B / 2, Cc}}, lam[2], vec[2][2];
  symmetric_eigen<2>(Q, lam, vec);
  const double big = std::max(std::fabs(lam[0]), std::fabs(lam[1]));
  if (!(big > 0)) return false;
  auto to3 = [&](double x, double y) { return g + (L * x) * e1 + (L * y) * e2; };
  auto dir3 = [&](double x, double y) { return x * e1 + y * e2; };
  AcGeom a;
  std::vector<double> q(n);
  int small = std::fabs(lam[0]) < std::fabs(lam[1]) ? 0 : 1;
  // Near zero means at most 1e-7 times the larger magnitude.
  if (std::fabs(lam[small]) <= 1e-7 * big) {
    // Parabola: axis of symmetry along the eigenvector of the vanishing value.
    const int other = 1 - small;
    const double sx = vec[0][small], sy = vec[1][small], tx = vec[0][other], ty = vec[1][other];
    const double lt = lam[other], dt = D * tx + E * ty, ds = D * sx + E * sy;
    if (std::fabs(ds) <= 1e-12) return false;
    // With X along t and Y along s, the conic reads lt X^2 + dt X + ds Y + F = 0. Completing the
    // square gives the vertex (X0, Y0) and Y - Y0 = k (X - X0)^2, with k = -lt / ds.
    const double X0 = -dt / (2 * lt);
    const double Y0 = -(lt * X0 * X0 + dt * X0 + F) / ds;
    double k = -lt / ds;
    Vec3 A2 = dir3(sx, sy), A1 = dir3(tx, ty);
    if (k < 0) {
      A2 = -A2;
      k = -k;
    }
    const Vec3 V = to3(X0 * tx + Y0 * sx, X0 * ty + Y0 * sy);
    // Both X and Y scale by L in model units, so the quadratic factor scales by 1 / L.
    k /= L;
    for (size_t i = 0; i < n; ++i) q[i] = dot(pts[i] - V, A1);
    // The direction is noted before monotone negates a falling q, so the axis can be reversed to
    // match.
    const bool flipped = !(q.back() >= q.front());
    if (!monotone(q)) return false;
    if (flipped) A1 = -A1;
    for (size_t i = 0; i < n; ++i)
      if (dist(V + q[i] * A1 + (k * q[i] * q[i]) * A2, pts[i]) > ptol) return false;
    a.kind = kAcParabola;
    store(V, a.o);
    store(A1, a.x);
    store(A2, a.y);
    a.p[0] = k;
    // The parameter range runs from the first sample's offset along A1 to the last one's.
    a.p[1] = q.front();
    a.p[2] = q.back();
  } else {
    // Centre, then the value of the conic there sets the radii.
    const double det = 4 * A * Cc - B * B;
    if (std::fabs(det) <= 1e-14 * big * big) return false;
    // The centre solves the zero-gradient equations 2A x + B y + D = 0 and B x + 2C y + E = 0 by
    // Cramer's rule with det.
    const double x0 = (-2 * Cc * D + B * E) / det, y0 = (B * D - 2 * A * E) / det;
    // At the centre the linear terms fold into Fc, giving lam0 X^2 + lam1 Y^2 + Fc = 0 along the
    // eigen axes. So -Fc / lam is a squared semi-axis in unit coordinates.
    const double Fc = F + 0.5 * (D * x0 + E * y0);
    const Vec3 centre = to3(x0, y0);
    if (lam[0] * lam[1] > 0) {
      const double r0 = -Fc / lam[0], r1 = -Fc / lam[1];
      if (!(r0 > 0) || !(r1 > 0)) return false;
      // Major axis first.
      const int major = r0 >= r1 ? 0 : 1;
      const double ra = L * std::sqrt(std::max(r0, r1)), rb = L * std::sqrt(std::min(r0, r1));
      const Vec3 X = dir3(vec[0][major], vec[1][major]);
      Vec3 Y = cross(z, X);
      double prev = 0;
      for (size_t i = 0; i < n; ++i) {
        const Vec3 d = pts[i] - centre;
        double v = std::atan2(dot(d, Y) / rb, dot(d, X) / ra);
        // Adds the multiple of 2 pi that brings each angle within pi of the previous one, so a
        // path crossing the atan2 cut stays continuous.
        if (i > 0) v += 2 * kPi * std::round((prev - v) / (2 * kPi));
        q[i] = prev = v;
      }
      const bool flipped = !(q.back() >= q.front());
      // A sweep of more than one full turn, beyond 1e-9, is rejected.
      if (!monotone(q) || q.back() - q.front() > 2 * kPi + 1e-9) return false;
      if (flipped) Y = -Y;
      for (size_t i = 0; i < n; ++i)
        if (dist(centre + (ra * std::cos(q[i])) * X + (rb * std::sin(q[i])) * Y, pts[i]) > ptol) return false;
      a.kind = kAcEllipse;
      store(centre, a.o);
      store(X, a.x);
      store(Y, a.y);
      a.p[0] = ra;
      a.p[1] = rb;
      a.p[2] = q.front();
      a.p[3] = q.back();
    } else {
      // The real axis is the eigen direction along which -Fc / lam is positive. The other squared
      // radius then takes the opposite sign.
      const int real = -Fc / lam[0] > 0 ? 0 : 1;
      const double ra2 = -Fc / lam[real], rb2 = Fc / lam[1 - real];
      if (!(ra2 > 0) || !(rb2 > 0)) return false;
      const double ra = L * std::sqrt(ra2), rb = L * std::sqrt(rb2);
      Vec3 X = dir3(vec[0][real], vec[1][real]);
      if (dot(pts[0] - centre, X) < 0) X = -X;  // the branch the curve is on
      Vec3 Y = cross(z, X);
      for (size_t i = 0; i < n; ++i) {
        const Vec3 d = pts[i] - centre;
        const double sec = dot(d, X) / ra;
        // Every sample must lie on the same branch as the first.
        if (!(sec > 0)) return false;
        // With d = ra sec(q) X + rb tan(q) Y, the ratio tan / sec is sin q, so q lies in [-pi/2,
        // pi/2]. The clamp absorbs rounding past 1.
        q[i] = std::asin(std::clamp((dot(d, Y) / rb) / sec, -1.0, 1.0));
      }
      const bool flipped = !(q.back() >= q.front());
      if (!monotone(q)) return false;
      if (flipped) Y = -Y;
      for (size_t i = 0; i < n; ++i)
        if (dist(centre + (ra / std::cos(q[i])) * X + (rb * std::tan(q[i])) * Y, pts[i]) > ptol) return false;
      a.kind = kAcHyperbola;
      store(centre, a.o);
      store(X, a.x);
      store(Y, a.y);
      a.p[0] = ra;
      a.p[1] = rb;
      a.p[2] = q.front();
      a.p[3] = q.back();
    }
  }
  // The stored range must be strictly increasing, which rejects samples that all map to one
  // parameter.
  if (!(a.p[a.kind == kAcParabola ? 2 : 3] > a.p[a.kind == kAcParabola ? 1 : 2])) return false;
  // z is recomputed from the stored axes.
  store(cross(load(a.x), load(a.y)), a.z);
  c.analytic = a;
  return true;
}

}  // namespace nimbrel
