// The curve reader for callers outside the geometry readers: the dispatch
// with STEPSurface plugged in for the surfaces under pcurves. It stands above
// both, so that neither calls up to the other.

#include "geometry/STEPCurve.h"
#include "geometry/STEPSurface.h"

STEPCurve::STEPCurve(GeometryReading& reading, RoseObject* entity, bool sense, const double* p1, const double* p2,
                     const ko_QnStepToGavOpt* options)
    : STEPCurve(reading, &STEPSurface::ReadPcurveSurface, entity, sense, p1, p2, options) {}
