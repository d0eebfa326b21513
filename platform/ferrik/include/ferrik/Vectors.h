#pragma once
// Vectors of three doubles (x, y, z). See Ferrik.h for results and arguments.

// Unit vector of v. 2 when |v| is below tol (or zero, or not finite).
int fkVecUnt(double tol, const double v[3], double unit[3]);

// As fkVecUnt, and also the length of v. length may be null; when it is not,
// it receives |v| even when the call returns 2.
int fkVecNrm(double tol, const double v[3], double unit[3], double* length);

// Foot of point on the line through line_point along line_direction (of any
// length). 2 when |line_direction| is below tol.
int fkVecPtL(double tol, const double point[3], const double line_point[3], const double line_direction[3],
             double foot[3]);
