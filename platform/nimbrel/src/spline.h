// Knot-vector algorithms on control "points" of any dimension: a curve is
// dimension 4 (homogeneous), a surface seen along one direction is a curve
// whose points are whole rows of the net. All of them keep the geometry.
#pragma once

#include <vector>

#include "shapes.h"

namespace nimbrel {

struct Spline {
  int order = 0;
  int dim = 4;
  std::vector<double> knots;  // count + order
  std::vector<double> cps;    // count * dim
  int count() const { return static_cast<int>(cps.size() / dim); }
  double start() const { return knots[order - 1]; }
  double end() const { return knots[count()]; }
  double* cp(int i) { return &cps[static_cast<size_t>(i) * dim]; }
  const double* cp(int i) const { return &cps[static_cast<size_t>(i) * dim]; }
};

Spline spline_of(const NbcCurve& c);
// Direction 0 treats each u-row as one point, direction 1 each v-column.
Spline spline_of(const NbfSurface& s, int dir);
// Writes a spline back; the other direction of s stays as it is.
void assign(NbcCurve& c, const Spline& sp);
void assign(NbfSurface& s, int dir, const Spline& sp);

// How often t occurs in the knot vector.
int multiplicity(const Spline& sp, double t);
// Inserts t `times` times; t must lie inside [start, end].
void insert_knot(Spline& sp, double t, int times);
// Pieces before and after t (strictly inside the range).
void split(const Spline& sp, double t, Spline& before, Spline& after);
// Same geometry with t running from end to start.
Spline reversed(const Spline& sp);
// End knots repeated exactly `order` times; points outside the range dropped.
// Returns true when anything changed.
bool clamp_ends(Spline& sp);
// Raises the order (needs clamped ends); inner knots become C0 joints.
Spline elevated(const Spline& sp, int new_order);
// Joints where an inner knot is repeated `order` times and the points on
// both sides coincide become C0 (one knot and one point fewer). For dim 4 the
// points need only lie within tol of each other (Cartesian) and are replaced
// by their midpoint; for rows of a net they must agree to rounding. Returns
// the number of joints merged.
int merge_joints(Spline& sp, double tol);

}  // namespace nimbrel
