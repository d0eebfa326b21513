#pragma once
// Axis-aligned boxes of six doubles: minimum x, y, z, then maximum x, y, z.
// The empty box has minimum +DBL_MAX and maximum -DBL_MAX in every coordinate,
// so adding anything to it gives that thing. See Ferrik.h for results.

// Box of count points (3 doubles each, one after the other). No points give
// the empty box. A NaN coordinate is skipped.
int fkBoxPnt(int count, const double* points, double box[6]);

// box becomes the smallest box holding both box and other.
int fkBoxAdd(const double other[6], double box[6]);
