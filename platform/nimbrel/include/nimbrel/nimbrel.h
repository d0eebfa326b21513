// The NURBS and analytic-geometry library: everything in one include.
#pragma once

#include "nimbrel/curve.h"
#include "nimbrel/surface.h"
#include "nimbrel/tolerance.h"
#include "nimbrel/types.h"
