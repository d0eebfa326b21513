#include <cstdio>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilUnits.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr double kSmallestUncertainty = 1e-6;  // mm
constexpr double kRelativeRounding = 1e-9;

// The model's and the body's tolerances and units from the part's units; the
// approximation tolerance comes back from the kernel in the part's unit.
void SetBodyTolerances(FileUnits& units, dv_Handle body) {
  dv_Handle model = dv_GetModel();
  const double tolerance_mm = units.UncertaintyMm();
  dv_SetDefaultTolerance();
  dv_SetModelTolCoincOrg(model, tolerance_mm);
  dv_SetBodyTolLen(body, tolerance_mm);
  UpdateTolerancesFromModel();
  double approximation_mm = 0.0;
  dv_GetTolByIndex(2, &approximation_mm);
  units.UnitApproximateTolerance = approximation_mm / units.LengthUnitFactor;
  dv_SetBodyOrgUnit(body, units.LengthUnitFactor);
  dv_SetModelUnit(model, units.LengthUnitFactor);
}

}  // namespace

ContextUnits STEP2VOD::LoadContextUnits(RoseObject* context, double inherited_uncertainty_mm) const {
  ContextUnits units;
  // Without an uncertainty of its own a context keeps the one in force, in
  // millimetres: the units of the context may differ from those it was read in.
  units.uncertainty = inherited_uncertainty_mm;
  if (context == nullptr) return units;

  if (auto* assigned_units = rose_cast<stp_global_unit_assigned_context>(context))
    STEPUtil::GetContextUnitFactors(assigned_units->units(), &units.length_mm, &units.angle_rad);

  bool found = false;
  if (auto* assigned = rose_cast<stp_global_uncertainty_assigned_context>(context)) {
    const SetOfstp_uncertainty_measure_with_unit* measures = assigned->uncertainty();
    for (std::size_t i = 0; measures != nullptr && i < measures->size(); ++i) {
      const stp_uncertainty_measure_with_unit* measure = measures->get(i);
      if (measure == nullptr) continue;
      const stp_measure_value value = measure->value_component();
      if (!value.is_length_measure()) continue;
      // The value is kept in the context's length unit; its own unit only
      // scales it there and never changes the unit of the geometry.
      int kind = STEPUtil::kOtherUnit;
      const double factor = STEPUtil::GetNamedUnitFactor(measure->unit_component(), &kind);
      units.uncertainty = value._length_measure();
      if (kind == STEPUtil::kLengthUnit && factor > 0.0 && units.length_mm > 0.0)
        units.uncertainty *= factor / units.length_mm;
      found = true;
    }
  }
  if (!found && units.length_mm > 0.0) units.uncertainty = inherited_uncertainty_mm / units.length_mm;

  const double uncertainty_mm = units.UncertaintyMm();
  const double maximum_mm = Options->MaxAllowableFileTol;
  // An uncertainty equal to the maximum but for rounding (1e-5 m is 0.010000000000000002 mm) is not above it.
  const bool reset = maximum_mm >= kSmallestUncertainty && uncertainty_mm > maximum_mm * (1.0 + kRelativeRounding);
  if (reset) {
    char text[128];
    std::snprintf(text, sizeof text, "%g mm > %g mm. Reset to %g mm", uncertainty_mm, maximum_mm, maximum_mm);
    ReportMessage("Translating", 104, text);
    units.reset_from_mm = uncertainty_mm;
    if (units.length_mm > 0.0) units.uncertainty = maximum_mm / units.length_mm;
  } else if ((uncertainty_mm < kSmallestUncertainty) && (units.length_mm > 0.0)) {
    units.uncertainty = kSmallestUncertainty / units.length_mm;
  }
  return units;
}

ContextUnits STEP2VOD::StartBodyUnits(RoseObject* context, dv_Handle body) {
  const ContextUnits units = LoadContextUnits(context, Geometry.Units.UncertaintyMm());
  Geometry.Units.LengthUnitFactor = units.length_mm;
  Geometry.Units.AngleUnitFactor = units.angle_rad;
  Geometry.Units.UnitPointTolerance = units.uncertainty;
  SetBodyTolerances(Geometry.Units, body);
  return units;
}
