#include <string>

#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr double kDegreeInRadians = 0.017453292519943295;

}  // namespace

// The body of the instances the user selected by number. The search of each
// selected instance belongs to the geometry loaders; this frame makes the body,
// names it, sets millimetres and degrees and converts what they leave pending.
long STEP2VOD::LoadSelectedProduct(const std::set<long>& entity_ids, const std::string& file_stem) {
  TotalEntityCount = static_cast<std::int64_t>(entity_ids.size());
  PendingCurves.clear();
  PendingCurveItems.clear();
  PendingSurfaces.clear();
  PendingSurfaceItems.clear();
  dv_Handle body = nullptr;
  if (dv_addbdy(NextBodyNumber++, -1, -1, &body) != 0 || body == nullptr) return 0;

  RoseDesign* design = rose_context().currentDesign();
  const std::string name = !file_stem.empty() || design == nullptr ? file_stem : rose_file::stem(design->name());
  dv_SetBodyName(body, STEPUtil::StepTextToUtf8(name.c_str()).c_str());
  LengthUnitFactor = 1.0;
  AngleUnitFactor = kDegreeInRadians;
  dv_Handle model = dv_GetModel();
  dv_SetBodyOrgUnit(body, 1.0);
  dv_SetModelOrgUnit(model, 1.0);
  dv_SetModelUnit(model, 1.0);
  if (design == nullptr) return 0;
  design->buildBackPointers();
  LoadCurves(body);
  LoadIsolatedSurfaces(body);
  design->releaseBackPointers();
  return 0;
}
