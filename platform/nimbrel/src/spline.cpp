// Knot insertion, splitting, reversal, clamping, degree elevation and joint
// merging on homogeneous control points.
#include "spline.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

// Copies the curve's order, knots and homogeneous points into a Spline whose points have 4 values
// each.
Spline spline_of(const NbcCurve& c) {
  Spline sp;
  sp.order = c.order;
  sp.dim = 4;
  sp.knots.assign(c.knots().begin(), c.knots().end());
  sp.cps.assign(c.hom().begin(), c.hom().end());
  return sp;
}

// Direction 0 reuses hom unchanged, read as count[0] points of 4*nv values each. Direction 1
// regroups the net so that spline point j holds cp(0,j) through cp(nu-1,j) one after another.
// Example: with nu=3 and nv=2, direction 0 gives 3 points of dim 8, and direction 1 gives 2 points
// of dim 12.
Spline spline_of(const NbfSurface& s, int dir) {
  Spline sp;
  sp.order = s.order[dir];
  sp.knots = s.knots[dir];
  const int nu = s.count[0], nv = s.count[1];
  if (dir == 0) {
    sp.dim = 4 * nv;
    sp.cps = s.hom;
  } else {
    sp.dim = 4 * nu;
    sp.cps.resize(s.hom.size());
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) std::copy_n(s.cp(i, j), 4, &sp.cps[4 * (static_cast<size_t>(j) * nu + i)]);
  }
  return sp;
}

void assign(NbcCurve& c, const Spline& sp) { c.set_shape(sp.order, sp.count(), sp.cps.data(), sp.knots.data()); }

// Inverse of spline_of for a surface: direction 0 stores the points as they are, and direction 1
// spreads each spline point of nu homogeneous points back over column j of the net.
void assign(NbfSurface& s, int dir, const Spline& sp) {
  const int other = s.count[1 - dir];
  s.order[dir] = sp.order;
  s.count[dir] = sp.count();
  s.knots[dir] = sp.knots;
  if (dir == 0) {
    s.hom = sp.cps;
    return;
  }
  const int nu = other, nv = sp.count();
  // hom is resized to the spline's data before the copy loop, because insertion or splitting may
  // have changed the count in dir.
  s.hom.assign(sp.cps.size(), 0.0);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) std::copy_n(&sp.cps[4 * (static_cast<size_t>(j) * nu + i)], 4, s.cp(i, j));
}

// Uses exact floating-point equality, so a knot that differs from t only by rounding is not
// counted.
int multiplicity(const Spline& sp, double t) {
  return static_cast<int>(std::count(sp.knots.begin(), sp.knots.end(), t));
}

void insert_knot(Spline& sp, double t, int times) {
  // p is the degree and s the existing multiplicity. When s is already p or more, r is zero or
  // less and the spline is left unchanged.
  const int p = sp.order - 1;
  const int n = sp.count();
  const int s = multiplicity(sp, t);
  // Up to multiplicity p: the curve then passes through a control point at t.
  const int r = std::min(times, p - s);
  if (r <= 0) return;
  const std::vector<double>& U = sp.knots;
  // k is the index of the last knot not greater than t. Example: for order 4 with knots
  // {0,0,0,0,1,2,2,2,2} and t=1, upper_bound gives 5, so k=4 and s=1.
  const int k = static_cast<int>(std::upper_bound(U.begin(), U.end(), t) - U.begin()) - 1;
  const int dim = sp.dim;
  std::vector<double> Q(static_cast<size_t>(n + r) * dim);
  auto P = [&](int i) { return sp.cp(i); };
  auto q = [&](int i) { return &Q[static_cast<size_t>(i) * dim]; };
  // Points up to k-p and from k-s onward are unaffected and are only shifted by r. R holds the
  // p-s+1 points k-p..k-s that get blended.
  for (int i = 0; i <= k - p; ++i) std::copy_n(P(i), dim, q(i));
  for (int i = k - s; i < n; ++i) std::copy_n(P(i), dim, q(i + r));
  std::vector<double> R(static_cast<size_t>(p - s + 1) * dim);
  auto Rw = [&](int i) { return &R[static_cast<size_t>(i) * dim]; };
  for (int i = 0; i <= p - s; ++i) std::copy_n(P(k - p + i), dim, Rw(i));
  int L = 0;
  // Each pass j blends neighbours of R in place. After the pass, the first and last entries are
  // final and go to slots L and k+r-j-s.
  for (int j = 1; j <= r; ++j) {
    L = k - p + j;
    for (int i = 0; i <= p - j - s; ++i) {
      const double alpha = (t - U[L + i]) / (U[i + k + 1] - U[L + i]);
      double* a = Rw(i);
      const double* b = Rw(i + 1);
      for (int m = 0; m < dim; ++m) a[m] = alpha * b[m] + (1.0 - alpha) * a[m];
    }
    std::copy_n(Rw(0), dim, q(L));
    std::copy_n(Rw(p - j - s), dim, q(k + r - j - s));
  }
  // The points still in R fill the middle slots that no pass wrote as a first or last entry.
  for (int i = L + 1; i < k - s; ++i) std::copy_n(Rw(i - L), dim, q(i));
  std::vector<double> knots;
  knots.reserve(U.size() + r);
  // The new knot vector is U[0..k], then r copies of t, then the rest of U, so it stays sorted.
  knots.insert(knots.end(), U.begin(), U.begin() + k + 1);
  knots.insert(knots.end(), r, t);
  knots.insert(knots.end(), U.begin() + k + 1, U.end());
  sp.knots = std::move(knots);
  sp.cps = std::move(Q);
}

// The piece after t, where t occurs at least order - 1 times.
static Spline tail_from(const Spline& sp, double t) {
  const auto& U = sp.knots;
  // first is the index of the first copy of t. With run >= order, from = first+run-order keeps
  // exactly order copies. Example: order 4, t at indices 4..7, gives from = 4.
  const int first = static_cast<int>(std::lower_bound(U.begin(), U.end(), t) - U.begin());
  const int run = multiplicity(sp, t);
  Spline out;
  out.order = sp.order;
  out.dim = sp.dim;
  if (run >= sp.order) {
    const int from = first + run - sp.order;
    out.knots.assign(U.begin() + from, U.end());
    out.cps.assign(sp.cps.begin() + static_cast<long>(from) * sp.dim, sp.cps.end());
  } else {
    // Point first - 1 is the curve point at t.
    out.knots.assign(1, t);
    out.knots.insert(out.knots.end(), U.begin() + first, U.end());
    out.cps.assign(sp.cps.begin() + static_cast<long>(first - 1) * sp.dim, sp.cps.end());
  }
  return out;
}

// The piece before t, where t occurs at least order - 1 times.
static Spline head_to(const Spline& sp, double t) {
  const auto& U = sp.knots;
  const int first = static_cast<int>(std::lower_bound(U.begin(), U.end(), t) - U.begin());
  const int run = multiplicity(sp, t);
  Spline out;
  out.order = sp.order;
  out.dim = sp.dim;
  if (run >= sp.order) {
    // Keeps first+order knots: the knots before t plus order copies of t. This matches the first
    // points taken below.
    out.knots.assign(U.begin(), U.begin() + first + sp.order);
  } else {
    out.knots.assign(U.begin(), U.begin() + first + run);
    out.knots.push_back(t);
  }
  out.cps.assign(sp.cps.begin(), sp.cps.begin() + static_cast<long>(first) * sp.dim);
  return out;
}

void split(const Spline& sp, double t, Spline& before, Spline& after) {
  Spline full = sp;
  // insert_knot stops at multiplicity order-1. head_to and tail_from then supply the last copy of
  // t themselves.
  insert_knot(full, t, full.order);
  before = head_to(full, t);
  after = tail_from(full, t);
}

Spline reversed(const Spline& sp) {
  Spline out = sp;
  // Each knot u maps to start+end-u, taken in reverse order, so the parameter range is kept. The
  // control points are reversed to match.
  const double sum = sp.start() + sp.end();
  const int total = static_cast<int>(sp.knots.size());
  for (int i = 0; i < total; ++i) out.knots[i] = sum - sp.knots[total - 1 - i];
  const int n = sp.count();
  for (int i = 0; i < n; ++i) std::copy_n(sp.cp(n - 1 - i), sp.dim, out.cp(i));
  return out;
}

bool clamp_ends(Spline& sp) {
  const double a = sp.start(), b = sp.end();
  // For sorted knots, front == a together with knots[order] != a means exactly order copies of a
  // at the front. The end test works the same way.
  const bool clamped_start = sp.knots.front() == a && sp.knots[sp.order] != a;
  const bool clamped_end = sp.knots.back() == b && sp.knots[sp.knots.size() - 1 - sp.order] != b;
  if (clamped_start && clamped_end) return false;
  if (!clamped_start) {
    // Raises a to multiplicity order-1. tail_from then drops the knots and points before a.
    insert_knot(sp, a, sp.order);
    sp = tail_from(sp, a);
  }
  if (!clamped_end) {
    insert_knot(sp, b, sp.order);
    sp = head_to(sp, b);
  }
  return true;
}

static double binomial(int n, int k) {
  double r = 1.0;
  // Each step keeps an integer value. Example: binomial(4,2) gives 1*3/1 = 3, then 3*4/2 = 6. When
  // k > n, a zero factor makes the result 0.
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Elevation of a spline without breaks: Bezier pieces joined C0.
static Spline elevated_piece(Spline sp, int new_order) {
  std::vector<double> inner;
  // Collects each distinct interior knot once. Raising each of them to multiplicity p turns the
  // spline into Bezier segments, and segment g starts at point g*p.
  for (size_t i = sp.order; i < sp.knots.size() - sp.order; ++i)
    if (inner.empty() || inner.back() != sp.knots[i]) inner.push_back(sp.knots[i]);
  for (double t : inner) insert_knot(sp, t, sp.order);
  const int p = sp.order - 1, q = new_order - 1, dim = sp.dim;
  const int segments = static_cast<int>(inner.size()) + 1;
  Spline out;
  out.order = new_order;
  out.dim = dim;
  // Neighbouring segments share an end point, so there are segments*q+1 points. Example: order 3
  // to 4 with one inner knot gives 2*3+1 = 7 points and 4+3+4 = 11 knots.
  out.cps.assign((static_cast<size_t>(segments) * q + 1) * dim, 0.0);
  for (int g = 0; g < segments; ++g) {
    const double* P = sp.cp(g * p);
    for (int i = 0; i <= q; ++i) {
      double* Q = out.cp(g * q + i);
      std::fill_n(Q, dim, 0.0);
      // j is limited so that both binomial arguments stay within range.
      for (int j = std::max(0, i - (q - p)); j <= std::min(p, i); ++j) {
        const double c = binomial(p, j) * binomial(q - p, i - j) / binomial(q, i);
        for (int m = 0; m < dim; ++m) Q[m] += c * P[j * dim + m];
      }
    }
  }
  out.knots.assign(new_order, sp.start());
  for (double t : inner) out.knots.insert(out.knots.end(), q, t);
  out.knots.insert(out.knots.end(), new_order, sp.end());
  return out;
}

Spline elevated(const Spline& input, int new_order) {
  Spline sp = input;
  // The result of clamp_ends is ignored. The copy is always clamped before elevation, and it is
  // returned clamped even when no elevation is needed.
  clamp_ends(sp);
  if (new_order <= sp.order) return sp;
  // Elevate between breaks (inner knots repeated `order` times), then put
  // the pieces back together with the breaks kept.
  std::vector<Spline> pieces;
  for (size_t i = sp.order; i + sp.order < sp.knots.size();) {
    const int run = multiplicity(sp, sp.knots[i]);
    // A run of order or more is a break. The spline is split there and the scan restarts on the
    // remainder.
    if (run >= sp.order) {
      Spline a, b;
      split(sp, sp.knots[i], a, b);
      pieces.push_back(a);
      sp = b;
      i = sp.order;
    } else {
      i += run;
    }
  }
  pieces.push_back(sp);
  Spline out = elevated_piece(pieces[0], new_order);
  for (size_t k = 1; k < pieces.size(); ++k) {
    const Spline e = elevated_piece(pieces[k], new_order);
    // The next piece's leading new_order copies of the joint are skipped. The joint then keeps
    // new_order copies from the previous piece's end, so the break is kept, and all of its points
    // are appended.
    out.knots.insert(out.knots.end(), e.knots.begin() + new_order, e.knots.end());
    out.cps.insert(out.cps.end(), e.cps.begin(), e.cps.end());
  }
  return out;
}

int merge_joints(Spline& sp, double tol) {
  int merged = 0;
  const int dim = sp.dim;
  for (size_t i = sp.order; i + sp.order < sp.knots.size();) {
    const double t = sp.knots[i];
    size_t run = 1;
    while (i + run < sp.knots.size() && sp.knots[i + run] == t) ++run;
    // Only runs of exactly order are joints. The second test skips runs that reach past the point
    // count.
    if (static_cast<int>(run) != sp.order || i + run > static_cast<size_t>(sp.count())) {
      i += run;
      continue;
    }
    // Points i-1 and i meet at the joint.
    const int a = static_cast<int>(i) - 1, b = static_cast<int>(i);
    double* A = sp.cp(a);
    double* B = sp.cp(b);
    bool same = true;
    if (dim == 4) {
      const Vec3 pa = (1.0 / A[3]) * Vec3{A[0], A[1], A[2]};
      const Vec3 pb = (1.0 / B[3]) * Vec3{B[0], B[1], B[2]};
      same = dist(pa, pb) <= tol;
      if (same) {
        // Scale the weights after the joint so both sides meet with one weight.
        const double f = A[3] / B[3];
        for (int k = b; k < sp.count(); ++k)
          for (int m = 0; m < 4; ++m) sp.cp(k)[m] *= f;
        // A becomes the Cartesian midpoint at A's own weight. B is then removed.
        const Vec3 mid = 0.5 * (pa + pb);
        A[0] = mid.x * A[3];
        A[1] = mid.y * A[3];
        A[2] = mid.z * A[3];
      }
    } else {
      // Rows of a net must match each value to a relative 1e-12, with an absolute floor of 1e-12
      // near zero.
      for (int m = 0; m < dim && same; ++m) same = std::fabs(A[m] - B[m]) <= 1e-12 * std::max(1.0, std::fabs(A[m]));
    }
    if (!same) {
      i += run;
      continue;
    }
    // Removing one point and one knot leaves order-1 copies, which makes the joint C0. The index
    // then moves past the shortened run.
    sp.cps.erase(sp.cps.begin() + static_cast<long>(b) * dim, sp.cps.begin() + static_cast<long>(b + 1) * dim);
    sp.knots.erase(sp.knots.begin() + static_cast<long>(i));
    ++merged;
    i += run - 1;
  }
  return merged;
}

}  // namespace nimbrel
