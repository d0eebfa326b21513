/*
 * Saves the kernel's three model tolerances and the NURBS library's tolerance record, then sets
 * the file's default tolerances for as long as the object lives. The destructor puts every saved
 * value back, so the saves must come before the overwrite at the loop below.
 */
#include "geometry/STEPTolFixer.h"

#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"
#include "nimbrel/tolerance.h"

STEPTolFixer::STEPTolFixer(const FileUnits& units) {
  double file_tolerances[3] = {0.0, 0.0, 0.0};
  STEPUtil::GetDefaultTolerances(units, file_tolerances);

  dv_GetTolByIndex(0, &SavedPointTolerance);
  dv_GetTolByIndex(1, &SavedSecondTolerance);
  dv_GetTolByIndex(2, &SavedApproximationTolerance);
  nfGetTol(SavedNurbsRecord, &SavedNurbsValue);

  for (int i = 0; i < 3; ++i) dv_SetModelTolerance(dv_GetModel(), i, file_tolerances[i]);

  // The NURBS library works with what the kernel took, not with what was asked.
  dv_Tolerance kernel;
  dv_GetTol(&kernel);
  const double record[3] = {kernel.t0, kernel.t1, kernel.t2};
  // The kernel's third value goes in twice: as part of the record and as the separate value.
  nfSetTol(record, record[2]);
}

STEPTolFixer::~STEPTolFixer() {
  dv_SetModelTolerance(dv_GetModel(), 0, SavedPointTolerance);
  dv_SetModelTolerance(dv_GetModel(), 1, SavedSecondTolerance);
  dv_SetModelTolerance(dv_GetModel(), 2, SavedApproximationTolerance);
  nfSetTol(SavedNurbsRecord, SavedNurbsValue);
}
