// Saved views read: one camera_model_d3 as a kernel camera of the body,
// showing the annotations of the view's items.
#include <cmath>
#include <set>

#include "converters/STViewConverter.h"
#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "geometry/STEPPoint.h"

namespace {

// Uses fallback when the direction or its ratios are missing, or there are fewer than two; a 2D
// direction gets 0 as its third ratio, so (1, 2) gives (1, 2, 0).
void Ratios(const stp_direction* direction, const double fallback[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = fallback[k];
  const ListOfDouble* ratios = direction != nullptr ? direction->direction_ratios() : nullptr;
  if (ratios == nullptr || ratios->size() < 2) return;
  for (std::size_t k = 0; k < 3; ++k) out[k] = k < ratios->size() ? ratios->get(k) : 0.0;
}

// A length of 1e-12 or less, or NaN, leaves v unchanged and returns false.
bool Normalize(double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 1e-12)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= length;
  return true;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The right-handed frame of a placement: z its axis, x its ref_direction made
// perpendicular to z, y = z x x.
void PlacementFrame(const stp_axis2_placement_3d* placement, double x[3], double y[3], double z[3]) {
  static const double kZ[3] = {0.0, 0.0, 1.0};
  static const double kX[3] = {1.0, 0.0, 0.0};
  Ratios(placement->axis(), kZ, z);
  // A zero axis falls back to +Z.
  if (!Normalize(z)) z[0] = 0.0, z[1] = 0.0, z[2] = 1.0;
  Ratios(placement->ref_direction(), kX, x);
  const double along = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
  // Removes the part of x along z, so x (1, 0, 1) with z (0, 0, 1) becomes (1, 0, 0).
  for (int k = 0; k < 3; ++k) x[k] -= along * z[k];
  if (!Normalize(x)) {
    // Any perpendicular: the axis least aligned with z, crossed with z.
    const double pick[3] = {std::fabs(z[0]) < 0.9 ? 1.0 : 0.0, std::fabs(z[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    Cross(pick, z, x);
    Normalize(x);
  }
  // Since z and x are unit and perpendicular, y comes out unit too.
  Cross(z, x, y);
}

}  // namespace

int STViewConverter::ConvertToGav(dv_Handle body, stp_camera_model_d3* cameraModel, std::vector<RoseObject*> items,
                                  std::map<RoseObject*, dv_Handle> annotationMap) {
  try {
    if (body == nullptr) return 10;
    if (cameraModel == nullptr) return 20;
    dv_Handle representation = nullptr;
    if (g3_GetBodyGav3CompRep(body, &representation) != 0 || representation == nullptr) return 30;
    dv_Handle component = nullptr;
    if (g3_GetCompRepOwnerComponent(representation, &component) != 0 || component == nullptr) return 40;
    const stp_axis2_placement_3d* reference = cameraModel->view_reference_system();
    if (reference == nullptr) return 50;
    const stp_view_volume* volume = cameraModel->perspective_of_volume();
    if (volume == nullptr) return 60;

    // Every kernel length is in millimetres.
    const double unit = ReadLengthUnit > 0.0 ? ReadLengthUnit : 1.0;
    double eye[3] = {0.0, 0.0, 0.0};
    // Coordinates are scaled into mm, so ReadLengthUnit 1000 turns 0.05 into 50. Without a
    // location, the eye stays at the origin.
    if (reference->location() != nullptr) STEPPoint::GetCoordinates(reference->location(), eye, unit);
    double xs[3], ys[3], zs[3];
    PlacementFrame(reference, xs, ys, zs);

    double width = 0.0;
    double height = 0.0;
    double target[3] = {0.0, 0.0, 0.0};
    // Without a window, the width, height and target stay zero.
    if (const stp_planar_box* window = volume->view_window()) {
      width = window->size_in_x() * unit;
      height = window->size_in_y() * unit;
      const stp_axis2_placement placement = window->placement();
      const stp_cartesian_point* corner = nullptr;
      // The corner can come from either placement kind.
      if (placement.is_axis2_placement_3d() && placement._axis2_placement_3d() != nullptr)
        corner = placement._axis2_placement_3d()->location();
      else if (placement.is_axis2_placement_2d() && placement._axis2_placement_2d() != nullptr)
        corner = placement._axis2_placement_2d()->location();
      if (corner != nullptr) {
        double w[3];
        STEPPoint::GetCoordinates(corner, w, unit);
        // The target is the window's centre: the corner plus half its sizes.
        for (int k = 0; k < 3; ++k) {
          // A non-zero rule treats the corner as a model point, while rule zero reads it in the
          // eye's frame. For example, with rule 0, the eye at the origin, an identity frame,
          // corner (-10, -5, -200) and size 20 by 10, the target is (0, 0, -200).
          if (ReadOptions.ViewWindowConversionRule != 0)
            target[k] = w[k] + (width / 2.0) * xs[k] + (height / 2.0) * ys[k];
          else
            target[k] = eye[k] + (w[0] + width / 2.0) * xs[k] + (w[1] + height / 2.0) * ys[k] + w[2] * zs[k];
        }
      }
    }

    // The kernel's frame: Z from the target towards the eye, X to the right, Y up.
    const double axes[9] = {-xs[0], -xs[1], -xs[2], ys[0], ys[1], ys[2], -zs[0], -zs[1], -zs[2]};
    dv_Handle camera = nullptr;
    // The axes are passed as X, Y, Z rows; negating the file's x and z gives back the kernel
    // frame.
    if (g3_CreateCamera(dv_AttrTypeCamera, component, 0, 0, axes, eye, &camera) != 0 || camera == nullptr) return 70;
    const char* name = cameraModel->name();
    dv_AddCameraName(camera, name != nullptr ? name : "");
    dv_AddCameraTarget(camera, target);
    // The zoom is the window size in mm, in x and y.
    dv_AddCameraZoom2Dir(camera, width, height);
    dv_SetCameraDefaultPmiVisibility(camera, 2);

    // shown holds each annotation once, so items that share an annotation set its visibility a
    // single time.
    std::set<dv_Handle> shown;
    for (RoseObject* item : items) {
      const auto found = annotationMap.find(item);
      if (found == annotationMap.end() || found->second == nullptr || !shown.insert(found->second).second) continue;
      // The visibility call takes the annotation's second-layer attribute as an element.
      dv_Handle element = g3_CastAttributeToElement(g3_GetAttributeGav3Attribute(found->second));
      if (element != nullptr) dv_SetCameraPmiVisibility(camera, element, 1);
    }
    return 0;
  } catch (const std::exception&) {
    // Any std::exception becomes code 999 with an error message.
    ShowMessage(kErrorMessage, 0, "Exception in STViewConverter::ConvertToGav\n");
    return 999;
  }
}
