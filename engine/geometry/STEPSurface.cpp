// The loaded surface and its queries.

#include "geometry/STEPSurface.h"

#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"
#include "geometry/STEPSurfaceInternal.h"

using namespace surface_detail;

// TakeSurface sets Surface to null, so a handle already handed to a caller is not freed here.
STEPSurface::~STEPSurface() { nfFreNbf(&Surface); }

NbfHandle STEPSurface::TakeSurface() {
  NbfHandle surface = Surface;
  Surface = nullptr;
  return surface;
}

STEPCurve* STEPSurface::GetBoundaryCurve(int i) const {
  if (i < 0 || i >= GetBoundaryCount()) return nullptr;
  return Boundaries[static_cast<std::size_t>(i)].get();
}

int STEPSurface::EvaluatePoint(double u, double v, double point[3]) const {
  if (Surface == nullptr) return 1;
  // Tolerances are rebuilt from the read's units on every evaluation.
  const DefaultTolerances tol(Reading.Units);
  return nfGtPtVc(tol.record, 0, u, v, Surface, point, nullptr, nullptr);
}
