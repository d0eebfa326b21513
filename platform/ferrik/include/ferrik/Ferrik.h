#pragma once
// Vectors, 4 x 4 matrices and boxes in plain doubles.
//
// Results: 0 is success; 1 means an invalid argument (a null pointer, a
// dimension below 1), 2 a vector shorter than the tolerance or a singular
// matrix. On a non-zero result the outputs are left as they were, except
// where a call says otherwise. Outputs come last, except that the vector calls
// take their tolerance first. Any output may be the same array as an input.

#include "ferrik/Boxes.h"
#include "ferrik/Matrices.h"
#include "ferrik/Vectors.h"
