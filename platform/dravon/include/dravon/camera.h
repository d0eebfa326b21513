// Cameras (saved views), attribute type 26. The second model layer makes them; these calls
// read and fill them.
#pragma once

#include "dravon/basic_types.h"

constexpr int dv_AttrTypeCamera = 26;

int dv_GetAttrType(dv_Handle attribute, int* type);  // 26 camera
// kind 0 parallel / 1 perspective; x, y, z the camera frame (z from the target to the eye).
int dv_GetCameraData(dv_Handle camera, int* kind, double x[3], double y[3], double z[3], double eye[3], int* reserved);
int dv_GetCameraTarget(dv_Handle camera, double target[3], int* has_target);
int dv_GetCameraZoom(dv_Handle camera, double* width, double* height);  // dv_ErrNotFound when not set
int dv_GetCameraViewField(dv_Handle camera, double* angle_rad);
int dv_GetCameraName(dv_Handle camera, int* found, std::string* name);
// mode 1: the elements whose visibility the camera specifies. Release with dv_free.
int dv_GetCameraVisibilitySpecifiedPmi(dv_Handle camera, int mode, int* count, dv_Handle** elements);

int dv_AddCameraName(dv_Handle camera, const char* name);
int dv_AddCameraTarget(dv_Handle camera, const double target[3]);
int dv_AddCameraZoom2Dir(dv_Handle camera, double width, double height);
int dv_SetCameraDefaultPmiVisibility(dv_Handle camera, int visibility);
int dv_SetCameraPmiVisibility(dv_Handle camera, dv_Handle element, int visibility);  // 1 shown
int dv_GetCameraDefaultPmiVisibility(dv_Handle camera, int* visibility);
