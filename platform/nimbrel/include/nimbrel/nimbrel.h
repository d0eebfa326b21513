// The NURBS and analytic-geometry library: everything in one include.
#pragma once

#include "nimbrel/analytic.h"
#include "nimbrel/curve.h"
#include "nimbrel/curve_ops.h"
#include "nimbrel/projection.h"
#include "nimbrel/surface.h"
#include "nimbrel/surface_ops.h"
#include "nimbrel/tolerance.h"
#include "nimbrel/geometry_types.h"
