// Camera attributes: the first-layer calls.
#include "camera.hpp"

#include <algorithm>
#include <cmath>

#include "dravon/dravon.h"
#include "g3_model.hpp"

namespace dravon {

Camera* MakeCamera(dv_Element* owner, int projection, const double x[3], const double y[3], const double z[3],
                   const double eye[3], double view_field_rad) {
  // Target, zoom and name start out unset. A null owner leaves the camera with no body.
  Camera* c = TheModel().Make<Camera>();
  c->owner = owner;
  c->body = owner != nullptr ? owner->body : nullptr;
  c->projection = projection;
  for (int k = 0; k < 3; ++k) {
    c->axes[0][k] = x[k];
    c->axes[1][k] = y[k];
    c->axes[2][k] = z[k];
    c->eye[k] = eye[k];
  }
  c->view_field_rad = view_field_rad;
  return c;
}

}  // namespace dravon

using namespace dravon;

namespace {
bool Finite3(const double* v) {
  // A null pointer counts as not finite, so callers need no separate null check.
  return v != nullptr && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
}  // namespace

int dv_GetAttrType(dv_Handle attribute, int* type) {
  if (type == nullptr) return dv_ErrArgument;
  // Cameras are tested first. Annotations qualify only when they carry gav3 data; anything else is
  // an argument error.
  if (As<Camera>(attribute) != nullptr) {
    *type = dv_AttrTypeCamera;
    return dv_OK;
  }
  Annotation* a = As<Annotation>(attribute);
  if (a == nullptr || a->gav3 == nullptr) return dv_ErrArgument;
  *type = g3_AttrTypeAnnotation;
  return dv_OK;
}

int dv_GetCameraData(dv_Handle camera, int* kind, double x[3], double y[3], double z[3], double eye[3], int* reserved) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || kind == nullptr || !x || !y || !z || !eye) return dv_ErrArgument;
  *kind = c->projection;
  for (int k = 0; k < 3; ++k) {
    x[k] = c->axes[0][k];
    y[k] = c->axes[1][k];
    z[k] = c->axes[2][k];
    eye[k] = c->eye[k];
  }
  // The reserved output, when supplied, is always 0.
  if (reserved != nullptr) *reserved = 0;
  return dv_OK;
}

int dv_GetCameraTarget(dv_Handle camera, double target[3], int* has_target) {
  Camera* c = As<Camera>(camera);
  // The stored target is copied even when none was set; has_target tells whether it is meaningful.
  if (c == nullptr || target == nullptr || has_target == nullptr) return dv_ErrArgument;
  *has_target = c->has_target ? 1 : 0;
  for (int k = 0; k < 3; ++k) target[k] = c->target[k];
  return dv_OK;
}

int dv_GetCameraZoom(dv_Handle camera, double* width, double* height) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || width == nullptr || height == nullptr) return dv_ErrArgument;
  // Zoom values are returned only after dv_AddCameraZoom2Dir has set them.
  if (!c->has_zoom) return dv_ErrNotFound;
  *width = c->zoom_width;
  *height = c->zoom_height;
  return dv_OK;
}

int dv_GetCameraViewField(dv_Handle camera, double* angle) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || angle == nullptr) return dv_ErrArgument;
  *angle = c->view_field_rad;
  return dv_OK;
}

int dv_GetCameraName(dv_Handle camera, int* found, std::string* name) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || found == nullptr || name == nullptr) return dv_ErrArgument;
  *found = c->has_name ? 1 : 0;
  // The name is cleared first, so it comes back empty when found is 0.
  name->clear();
  if (c->has_name) *name = c->name;
  return dv_OK;
}

int dv_GetCameraVisibilitySpecifiedPmi(dv_Handle camera, int mode, int* count, dv_Handle** elements) {
  Camera* c = As<Camera>(camera);
  // Only mode 1 is accepted.
  if (c == nullptr || mode != 1) return dv_ErrArgument;
  std::vector<dv_Element*> live;
  for (dv_Element* e : c->pmi_visible)
    if (e->alive && ReferenceTarget(e)->alive) live.push_back(e);
  return HandOut(live, count, elements);
}

int dv_AddCameraName(dv_Handle camera, const char* name) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || name == nullptr) return dv_ErrArgument;
  c->has_name = true;
  c->name = name;
  return dv_OK;
}

int dv_AddCameraTarget(dv_Handle camera, const double target[3]) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || !Finite3(target)) return dv_ErrArgument;
  c->has_target = true;
  for (int k = 0; k < 3; ++k) c->target[k] = target[k];
  return dv_OK;
}

int dv_AddCameraZoom2Dir(dv_Handle camera, double width, double height) {
  Camera* c = As<Camera>(camera);
  // Only finiteness is checked, so zero or negative sizes are stored as given.
  if (c == nullptr || !std::isfinite(width) || !std::isfinite(height)) return dv_ErrArgument;
  c->has_zoom = true;
  c->zoom_width = width;
  c->zoom_height = height;
  return dv_OK;
}

int dv_SetCameraDefaultPmiVisibility(dv_Handle camera, int visibility) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr) return dv_ErrArgument;
  c->default_pmi_visibility = visibility;
  return dv_OK;
}

int dv_GetCameraDefaultPmiVisibility(dv_Handle camera, int* visibility) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || visibility == nullptr) return dv_ErrArgument;
  *visibility = c->default_pmi_visibility;
  return dv_OK;
}

int dv_SetCameraPmiVisibility(dv_Handle camera, dv_Handle element, int visibility) {
  Camera* c = As<Camera>(camera);
  if (c == nullptr || element == nullptr || !element->alive) return dv_ErrArgument;
  // A second-layer element is kept through an element reference (what the second layer's
  // readers of a camera resolve); a reference handed out earlier names its target.
  dv_Element* target = ReferenceTarget(element);
  auto it = std::find_if(c->pmi_visible.begin(), c->pmi_visible.end(),
                         [target](dv_Element* e) { return ReferenceTarget(e) == target; });
  // Visibility 1 adds the element once. Any other value removes it.
  if (visibility == 1 && it == c->pmi_visible.end())
    c->pmi_visible.push_back(IsSecondLayerElement(target) ? MakeElementReference(target) : target);
  if (visibility != 1 && it != c->pmi_visible.end()) c->pmi_visible.erase(it);
  return dv_OK;
}
