/*
 * Sets the kernel's model tolerances from the reader options, logs the values the kernel then
 * holds, and runs the healing steps in a fixed order: surface and curve checks, seam work chosen
 * by the seam mode, optional loop separation and optional full healing. A failing step does not
 * stop the later ones; it only overwrites the result, so the code returned names the last step
 * that failed, or 0 when none did. Tolerances are set before dv_GetTol copies them, so the checks
 * see the option values.
 */
#include <cstdio>

#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "nimbrel/tolerance.h"
#include "reader/STEP2VOD.h"

namespace {

// Kernel tolerance indices.
enum ToleranceIndex : int {
  kPointTolerance = 0,
  kApproximationTolerance = 2,
  kAngleTolerance = 3,
  kShortCurveTolerance = 5,
  kMergeTolerance = 6,
  kShortSegmentTolerance = 7,
};

// Codes of the step that failed last.
enum HealingResult : int {
  kHealingDone = 0,
  kDefaultToleranceFailed = 10,
  kSurfaceCheckFailed = 110,
  kCurveCheckFailed = 210,
  kSeamAdjustFailed = 310,
  kSeamAdjustBeforeImprintFailed = 320,
  kSeamBetweenOuterLoopsFailed = 330,
  kSeamAllFailed = 340,
  kLoopSeparationFailed = 410,
  kFullHealingFailed = 910,
};

constexpr double kSmallestTolerance = 1e-6;  // mm

void SetTolerance(int index, double value) { dv_SetModelTolerance(dv_GetModel(), index, value); }

// Reads the value back from the model, so the log shows what the kernel holds rather than the
// option; text longer than 50 characters is cut off by snprintf.
void ShowTolerance(const char* format, int index) {
  double value = 0.0;
  dv_GetModelTolerance(dv_GetModel(), index, &value);
  char text[51];
  std::snprintf(text, sizeof text, format, value);
  ShowMessage(kInfoMessage, 2, text);
}

}  // namespace

int STEP2VOD::PostProcessHealing() {
  const ko_QnStepToGavOpt& options = *Options;
  if (options.SkipHealing) return kHealingDone;

  ShowMessage(kStatusMessage, 0, "Postprocess healing...");
  dv_ShowMessageInStatusLog("Healing...");

  // Later failures overwrite this code, so it is only returned when nothing after it fails.
  int result = dv_SetDefaultTolerance() != 0 ? kDefaultToleranceFailed : kHealingDone;

  // Base of the derived tolerances, in mm.
  double base = 0.01;
  // A value of -0.5 or less takes the file's uncertainty; a value between that and 1e-6 leaves the
  // kernel's point tolerance alone, and base stays 0.01.
  if (options.PointTolerance <= -0.5) {
    base = Geometry.Units.UncertaintyMm();  // the file's own uncertainty
    SetTolerance(kPointTolerance, base);
    SetTolerance(kApproximationTolerance, base * 0.5);
  } else if (options.PointTolerance >= kSmallestTolerance) {
    base = options.PointTolerance;
    SetTolerance(kPointTolerance, base);
  }

  if (options.ApproximationTolerance >= 5e-7) {
    SetTolerance(kApproximationTolerance, options.ApproximationTolerance);
  } else if (base >= kSmallestTolerance) {
    SetTolerance(kApproximationTolerance, base * 0.5);
  }
  if (options.AngleTolerance > 0.0) SetTolerance(kAngleTolerance, options.AngleTolerance);
  if (options.ShortCurveTolerance >= kSmallestTolerance)
    SetTolerance(kShortCurveTolerance, options.ShortCurveTolerance);
  if (options.MergeTolerance >= kSmallestTolerance) SetTolerance(kMergeTolerance, options.MergeTolerance);
  if (options.ShortSegmentTolerance >= kSmallestTolerance)
    SetTolerance(kShortSegmentTolerance, options.ShortSegmentTolerance);

  ShowMessage(kInfoMessage, 2, "  Used Tolerance ");
  ShowTolerance("  Point Tolerance = %lf", kPointTolerance);
  ShowTolerance("  Approximate Tolerance = %lf", kApproximationTolerance);
  ShowTolerance("  Merge Tolerance = %lf", kMergeTolerance);
  ShowTolerance("  Short Curve Tolerance = %lf", kShortCurveTolerance);
  ShowTolerance("  Small Sgement Tolerance = %lf", kShortSegmentTolerance);
  ShowTolerance("  Angle Tolerance = %lf", kAngleTolerance);

  dv_Tolerance tolerances{};
  dv_GetTol(&tolerances);
  // Copies the first three tolerance fields, and passes t2 again as the second argument.
  const double record[3] = {tolerances.t0, tolerances.t1, tolerances.t2};
  nfSetTol(record, tolerances.t2);

  if (dv_ckstal3(0, static_cast<int>(options.NurbsPromotionSurfaceType)) != 0) result = kSurfaceCheckFailed;
  if (dv_crdgcv(&tolerances) != 0) result = kCurveCheckFailed;

  // Seam modes other than 0, 1 and 2 skip seam work entirely, including the progress report.
  if (Rules.SeamMode == 0) {
    if (dv_AdjustSeamOfRevSrfAll() != 0) result = kSeamAdjustFailed;
  } else if (Rules.SeamMode == 1 || Rules.SeamMode == 2) {
    dv_ShowMessageInStatusLog("Imprinting seam...");
    if (dv_AdjustSeamOfRevSrf2All(1) != 0) result = kSeamAdjustBeforeImprintFailed;
    ReportTranslateProgress(this, 85);
    if (Rules.SeamMode == 1) {
      ShowMessage(kStatusMessage, 0, "Imprinting seams only between 2 outer loops.");
      if (dv_CreateSeamForFaceWith2OuterLoop() != 0) result = kSeamBetweenOuterLoopsFailed;
    } else {
      double seam_tolerance = options.CreateSeamTolerance;
      // With no positive option the seam tolerance is 0.006 mm when the unit point tolerance is
      // below 0.0001, otherwise 0.016 mm.
      if (seam_tolerance <= 0.0) seam_tolerance = Geometry.Units.UnitPointTolerance < 0.0001 ? 0.006 : 0.016;
      char text[64];
      std::snprintf(text, sizeof text, "Imprinting seams... (Tolerance: %.4gmm)", seam_tolerance);
      ShowMessage(kStatusMessage, 0, text);
      if (dv_CreateSeamAll2(seam_tolerance) != 0) result = kSeamAllFailed;
    }
  }

  if (options.CheckLoopType != 0) {
    ShowMessage(kStatusMessage, 0, "Separating loops...");
    if (dv_SeparateOuterLoops() != 0) result = kLoopSeparationFailed;
  }

  if (options.FullHealing) {
    dv_ShowMessageInStatusLog("Full healing...");
    // The switches are reset to defaults and then taken from the environment before the check
    // runs.
    dv_SetDefaultSwitch();
    dv_SetSwitchByEnv();
    if (dv_chkswt() != 0) result = kFullHealingFailed;
  }
  return result;
}
