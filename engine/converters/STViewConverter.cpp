// Saved views written: each kernel camera of a body as a camera_model_d3 in a
// view model of its own, tied to the body's draughting model.
#include "converters/STViewConverter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "converters/FreeKernelArray.h"
#include "converters/STPmiVPConverter.h"
#include "core/Messages.h"
#include "core/STEPUtilPlacements.h"
#include "geometry/STEPPoint.h"

namespace {

constexpr double kDefaultViewFieldRad = 1.0471975511965976;  // 60 degrees
constexpr double kDefaultZoom = 100.0;                       // mm
constexpr double kPi = 3.14159265358979323846;

void ShowFailure(const char* text) { ShowMessage(kErrorMessage, 0, text); }

// Zoom values below the tolerance take the other one, or 100 mm both.
void RepairZoom(double tolerance, double* zx, double* zy) {
  if (*zx < tolerance && tolerance < *zy) {
    *zx = *zy;
  } else if (*zy < tolerance && tolerance < *zx) {
    *zy = *zx;
  } else if (*zx < tolerance && *zy < tolerance) {
    *zx = kDefaultZoom;
    *zy = kDefaultZoom;
    ShowMessage(kWarningMessage, 1, "ZOOM value is not set. Set to (100.0, 100.0)");
  }
}

stp_direction* NewDirectionOf(const double v[3], double sign) {
  return STEPUtil::NewDirection(sign * v[0], sign * v[1], sign * v[2], "");
}

// The kernel element of a shown PMI element: the annotation behind its
// element reference, or null.
dv_Handle ShownAnnotation(dv_Handle element) {
  dv_Handle reference = g3_CastElementToElementReference(element);
  dv_Handle alias = reference != nullptr ? g3_GetElementReferenceAlias(reference) : nullptr;
  if (alias == nullptr) return nullptr;
  int count = 0;
  dv_Handle* resolved = nullptr;
  dv_Handle first = nullptr;
  if (g3_ResolveElementAlias(alias, &count, &resolved) == 0 && count > 0) first = resolved[0];
  FreeKernelArray(&resolved);
  dv_Handle attribute = first != nullptr ? g3_CastElementToAttribute(first) : nullptr;
  dv_Handle annotation = nullptr;
  if (attribute == nullptr || g3_GetAttributeGav2Attribute(attribute, &annotation) != 0) return nullptr;
  return annotation;
}

}  // namespace

int STViewConverter::SetCameraModel(dv_Handle camera, stp_camera_model_d3* cameraModel) {
  try {
    if (camera == nullptr || cameraModel == nullptr) return 10;
    int type = 0;
    if (dv_GetAttrType(camera, &type) != 0 || type != dv_AttrTypeCamera) return 20;
    dv_Tolerance tolerances;
    dv_GetTol(&tolerances);

    int kind = 0;
    int reserved = 0;
    double x[3], y[3], z[3], eye[3];
    if (dv_GetCameraData(camera, &kind, x, y, z, eye, &reserved) != 0) {
      ShowFailure("dv_GetCameraData failed");
      return 30;
    }
    double target[3] = {0.0, 0.0, 0.0};
    int has_target = 0;
    if (dv_GetCameraTarget(camera, target, &has_target) != 0) {
      ShowFailure("dv_GetCameraTarget failed");
      return 40;
    }
    double zx = 0.0;
    double zy = 0.0;
    // A camera without zoom is repaired like one of zoom (0, 0): failing here
    // would leave a camera model without its required attributes.
    const int zoom_result = dv_GetCameraZoom(camera, &zx, &zy);
    if (zoom_result == dv_ErrNotFound) {
      zx = 0.0;
      zy = 0.0;
    } else if (zoom_result != 0) {
      ShowFailure("dv_GetCameraZoom failed");
      return 50;
    }
    const double distance =
        std::sqrt((eye[0] - target[0]) * (eye[0] - target[0]) + (eye[1] - target[1]) * (eye[1] - target[1]) +
                  (eye[2] - target[2]) * (eye[2] - target[2]));
    const bool far_target = has_target != 0 && distance >= tolerances.t0;

    double view_distance = distance;
    if (kind == 0) {
      RepairZoom(tolerances.t1, &zx, &zy);
      if (!far_target) view_distance = std::max(zx, zy) / 2.0;
    } else if (kind == 1) {
      double angle = kDefaultViewFieldRad;
      if (dv_GetCameraViewField(camera, &angle) != 0 || !(angle > 0.0 && angle < kPi)) angle = kDefaultViewFieldRad;
      const double half_tan = std::tan(angle / 2.0);
      if (far_target) {
        zx = zy = half_tan * distance * 2.0;
      } else {
        // With the eye on its target the window keeps the zoom and the eye
        // goes back until the window fills the view field.
        RepairZoom(tolerances.t1, &zx, &zy);
        view_distance = std::max(zx, zy) / (2.0 * half_tan);
      }
    }
    if ((kind == 0 || kind == 1) && !far_target)
      for (int k = 0; k < 3; ++k) eye[k] = target[k] + view_distance * z[k];

    // The file's frame: the viewing direction -Z, ref_direction -X, up Y.
    stp_axis2_placement_3d* reference = STEPUtil::NewAxis2Placement3D(
        STEPUtil::NewCartesianPoint(eye[0], eye[1], eye[2], ""), NewDirectionOf(z, -1.0), NewDirectionOf(x, -1.0), "");
    // The view volume is given in the frame its window is given in: the eye is
    // the origin of the view reference system, or a point of the model.
    stp_cartesian_point* projection_point = WriteOptions.ViewWindowConversionRule == 0
                                                ? STEPUtil::NewCartesianPoint(0.0, 0.0, 0.0, "")
                                                : STEPUtil::NewCartesianPoint(eye[0], eye[1], eye[2], "");

    // The target in the file's frame at the eye (x along -X, y along Y, z along -Z).
    double local[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      local[0] -= (target[k] - eye[k]) * x[k];
      local[1] += (target[k] - eye[k]) * y[k];
      local[2] -= (target[k] - eye[k]) * z[k];
    }
    // The window is centred on the target (a target off the axis included),
    // so that reading it back gives the target again.
    stp_axis2_placement_3d* window_placement = nullptr;
    if (WriteOptions.ViewWindowConversionRule == 0) {
      view_distance = local[2];
      window_placement = STEPUtil::NewAxis2Placement3D(
          STEPUtil::NewCartesianPoint(local[0] - zx / 2.0, local[1] - zy / 2.0, local[2], ""),
          STEPUtil::NewDirection(0.0, 0.0, 1.0, ""), STEPUtil::NewDirection(1.0, 0.0, 0.0, ""), "");
    } else {
      double corner[3];
      for (int k = 0; k < 3; ++k) corner[k] = target[k] + (zx / 2.0) * x[k] - (zy / 2.0) * y[k];
      window_placement = STEPUtil::NewAxis2Placement3D(STEPUtil::NewCartesianPoint(corner[0], corner[1], corner[2], ""),
                                                       NewDirectionOf(z, -1.0), NewDirectionOf(x, -1.0), "");
    }

    stp_planar_box* window = stp_planar_box::create();
    window->name(cameraModel->name());
    window->size_in_x(zx);
    window->size_in_y(zy);
    stp_axis2_placement placement;
    placement._axis2_placement_3d(window_placement);
    window->placement(placement);

    stp_view_volume* volume = stp_view_volume::create();
    volume->projection_type(kind == 0 ? stp_central_or_parallel::parallel : stp_central_or_parallel::central);
    volume->projection_point(projection_point);
    volume->view_plane_distance(view_distance);
    volume->front_plane_distance(0.0);
    volume->front_plane_clipping(false);
    volume->back_plane_distance(0.0);
    volume->back_plane_clipping(false);
    volume->view_volume_sides_clipping(false);
    volume->view_window(window);

    cameraModel->view_reference_system(reference);
    cameraModel->perspective_of_volume(volume);
    return 0;
  } catch (const std::exception&) {
    ShowMessage(kErrorMessage, 0, "Exception in STViewConverter::SetCameraModel\n");
    return 999;
  }
}

int STViewConverter::ConvertToStep(GeometryWriting& writing, dv_Handle body,
                                   stp_representation_context* representationContext,
                                   stp_representation* shapeRepresentation, stp_draughting_model* draughtingModel,
                                   std::map<dv_Handle, ko_QnAnnotationData> annotationMap) {
  if (body == nullptr) return 10;
  dv_Handle representation = nullptr;
  if (g3_GetBodyGav3CompRep(body, &representation) != 0 || representation == nullptr) return 20;
  dv_Handle component = nullptr;
  if (g3_GetCompRepOwnerComponent(representation, &component) != 0 || component == nullptr) return 30;
  int count = 0;
  dv_Handle* attributes = nullptr;
  if (g3_GetElementAllRelatedAttributeOfType(g3_CastComponentToElement(component), dv_AttrTypeCamera, &count,
                                             &attributes) != 0)
    count = 0;
  // Released on every way out: a validation property that fails ends the
  // write by its exception.
  const std::unique_ptr<dv_Handle*, void (*)(dv_Handle**)> release(&attributes, FreeKernelArray<dv_Handle>);
  for (int c = 0; c < count; ++c) {
    dv_Handle camera = nullptr;
    if (g3_GetGav2Attribute(attributes[c], &camera) != 0 || camera == nullptr) continue;
    std::string name;
    int found = 0;
    if (dv_GetCameraName(camera, &found, &name) != 0 || found == 0) name.clear();

    stp_camera_model_d3* camera_model = stp_camera_model_d3::create();
    camera_model->name(name.c_str());
    SetCameraModel(camera, camera_model);

    auto* view = stp_characterized_representation_and_draughting_model::create();
    view->representation_name(name.c_str());
    view->context_of_items(representationContext);
    auto* items = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
    items->add(camera_model);
    view->items(items);
    items = view->items();

    int shown = 0;
    int element_count = 0;
    dv_Handle* elements = nullptr;
    if (dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &element_count, &elements) != 0) element_count = 0;
    for (int e = 0; e < element_count; ++e) {
      const dv_Handle annotation = ShownAnnotation(elements[e]);
      const auto record = annotation != nullptr ? annotationMap.find(annotation) : annotationMap.end();
      if (record == annotationMap.end()) continue;
      if (record->second.AnnotationPlane != nullptr) items->addIfAbsent(record->second.AnnotationPlane);
      if (record->second.DraughtingCallout != nullptr) items->addIfAbsent(record->second.DraughtingCallout);
      ++shown;
    }
    FreeKernelArray(&elements);

    auto* view_representation = rose_cast<stp_representation>(view);
    if ((WriteOptions.ConvertValidationProperty & 8) != 0) {
      STPmiVPConverter counter(representationContext, WriteOptions.AP214RepresentationItemFormat,
                               WriteOptions.AvoidErrorForFailedValidationProperty);
      counter.ConvertViewToStep(view_representation, shown);
    }

    // A body with cameras but no PMI has no draughting model yet.
    if (draughtingModel == nullptr) {
      draughtingModel = stp_draughting_model::create();
      draughtingModel->name("");
      draughtingModel->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
      draughtingModel->context_of_items(representationContext);
    }
    auto* relationship = stp_mechanical_design_and_draughting_relationship::create();
    relationship->name("");
    relationship->description("");
    stp_representation_or_representation_reference view_side;
    view_side._representation(view_representation);
    stp_representation_or_representation_reference model_side;
    model_side._representation(draughtingModel);
    relationship->rep_1(WriteOptions.SwapMDADR == 0 ? view_side : model_side);
    relationship->rep_2(WriteOptions.SwapMDADR == 0 ? model_side : view_side);

    auto* map = stp_representation_map::create();
    map->mapping_origin(camera_model);
    map->mapped_representation(shapeRepresentation);
    auto* mapped = stp_mapped_item::create();
    mapped->name("");
    mapped->mapping_source(map);
    const double origin[3] = {0.0, 0.0, 0.0};
    mapped->mapping_target(
        STEPUtil::NewAxis2Placement3D(STEPPoint::CreatePoint(writing, origin, nullptr), nullptr, nullptr, ""));
    draughtingModel->items()->add(mapped);
    ++ViewCount;
  }
  return 0;
}
