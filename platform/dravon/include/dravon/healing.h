// Healing, seam and loop operations over the whole model (docs/dravon-healing.md says what each
// one does). All return 0 when they finished; counts of changes go to the status log.
#pragma once

#include "dravon/basic_types.h"

int dv_SetDefaultSwitch();
int dv_SetSwitchByEnv();
int dv_chkswt();  // full healing: merge vertices, drop short edges, type loops
int dv_ckstal3(int mode, int nurbs_promotion_surface_type);  // checks every surface
int dv_crdgcv(const dv_Tolerance* tolerances);               // checks every curve; drops degenerate ones
int dv_AdjustSeamOfRevSrfAll();
int dv_AdjustSeamOfRevSrf2All(int mode);
int dv_CreateSeamForFaceWith2OuterLoop();
int dv_CreateSeamAll2(double seam_tolerance_mm);
int dv_SeparateOuterLoops();  // types loops of type -1; splits faces with several outer loops
int dv_CheckAndModifyBadTabCylSurfAll();
int dv_ModifyPlaneSizeAll(const dv_Tolerance* tolerances);
int dv_CalcRoughMinMaxBoxInModel(double box[6]);  // min x,y,z, max x,y,z; dv_ErrNotFound when empty
int ko_CreateSkinGroups();
