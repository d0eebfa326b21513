#include <cstdio>

#include "core/MessageCatalogue.h"
#include "core/STEPUtilUnits.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr double kDegreeInRadians = 0.017453292519943295;
constexpr double kSmallestUncertainty = 1e-6;  // mm
constexpr double kRelativeRounding = 1e-9;

}  // namespace

void STEP2VOD::LoadContextUnits(RoseObject* context, double* length, double* angle, double* uncertainty) {
  if (length == nullptr || angle == nullptr || uncertainty == nullptr) return;
  // Without an uncertainty of its own a context keeps the one in force, in
  // millimetres: the units of the context may differ from those it was read in.
  const double inherited_mm = Geometry.Units.LengthUnitFactor * Geometry.Units.UnitPointTolerance;
  *length = 1.0;
  *angle = kDegreeInRadians;
  *uncertainty = inherited_mm;
  if (context == nullptr) return;

  if (auto* units = rose_cast<stp_global_unit_assigned_context>(context))
    STEPUtil::GetContextUnitFactors(units->units(), length, angle);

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
      *uncertainty = value._length_measure();
      if (kind == STEPUtil::kLengthUnit && factor > 0.0 && *length > 0.0) *uncertainty *= factor / *length;
      found = true;
    }
  }
  if (!found && *length > 0.0) *uncertainty = inherited_mm / *length;

  const double uncertainty_mm = *length * *uncertainty;
  const double maximum_mm = Options->MaxAllowableFileTol;
  // An uncertainty equal to the maximum but for rounding (1e-5 m is 0.010000000000000002 mm) is not above it.
  const bool reset = maximum_mm >= kSmallestUncertainty && uncertainty_mm > maximum_mm * (1.0 + kRelativeRounding);
  if (uncertainty == &Geometry.Units.UnitPointTolerance) ResetUncertaintyMm = reset ? uncertainty_mm : 0.0;
  if (reset) {
    char text[128];
    std::snprintf(text, sizeof text, "%g mm > %g mm. Reset to %g mm", uncertainty_mm, maximum_mm, maximum_mm);
    ReportMessage("Translating", 104, text);
    if (*length > 0.0) *uncertainty = maximum_mm / *length;
  } else if ((uncertainty_mm < kSmallestUncertainty) && (*length > 0.0)) {
    *uncertainty = kSmallestUncertainty / *length;
  }
}
