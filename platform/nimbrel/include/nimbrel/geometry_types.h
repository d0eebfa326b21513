// Shared types of the NURBS and analytic-geometry library.
//
// Every call returns an int: 0 for success, anything else for failure; outputs
// come back through the pointer arguments that follow the inputs. A call that
// fails leaves its outputs untouched unless it says otherwise.
#pragma once

struct NbcCurve;
struct NbfSurface;
struct AcGeom;

// Opaque handles. A handle made by the library belongs to the caller, who frees
// it with nwFreNbs / nfFreNbf.
using NbcHandle = NbcCurve*;
using NbfHandle = NbfSurface*;

// An analytic object (line, circle, plane, torus, ...). Objects made by the
// ac_Create... calls are plain memory from malloc, so the kernel's dv_free (or
// free) releases them; a surface of revolution owns a profile curve and is
// released with nfFreGeo. Objects returned by the ac_GetNbc.../ac_GetNbf...
// queries point into their shape and are never freed.
using AcHandle = AcGeom*;

// Tolerance record: three doubles, [0] point tolerance, [1] parameter and
// vector-length tolerance (normally 1e-12), [2] approximation tolerance.
// Wherever a call takes one, a null pointer means the record set by nfSetTol.

// Analytic tags of curves.
enum : int {
  kNbcUndetermined = -1,
  kNbcFreeForm = 0,
  kNbcLine = 1,
  kNbcCircle = 3,
  kNbcEllipse = 4,
  kNbcParabola = 5,
  kNbcHyperbola = 6,
};

// Analytic tags of surfaces; any other value means none.
enum : int {
  kNbfNone = -1,
  kNbfPlane = 1,
  kNbfCylinder = 2,
  kNbfCone = 3,
  kNbfSphere = 4,
  kNbfTorus = 5,
  kNbfRevolution = 6,
  kNbfTabCyl = 7,
  kNbfInfinitePlane = 8,
};

// Size limits: shapes beyond them are refused rather than allocated.
inline constexpr int kNbMaxOrder = 32;
inline constexpr long kNbMaxControlPoints = 4L * 1024 * 1024;
