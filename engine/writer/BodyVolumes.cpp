// The shape of a body: its shape representation and what its volumes become.
#include "writer/VOD2STEP.h"

namespace {
constexpr double kDefaultTolerance = 0.01;
}

stp_representation* VOD2STEP::ConvertBodyVolumes(dv_Handle body, const char* name, stp_product_definition_shape*,
                                                 bool) {
  if (body == nullptr) return nullptr;
  double tolerance = kDefaultTolerance;
  if (dv_GetBodyTolCoinc(body, &tolerance) != 0) tolerance = kDefaultTolerance;
  stp_representation_context* context = GetGeometricContext(body, tolerance);
  stp_shape_representation* shape = stp_shape_representation::create();
  shape->name(name != nullptr ? name : "");
  shape->context_of_items(context);
  shape->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  stp_axis2_placement_3d* origin = GetOriginPlacement();
  shape->items()->add(origin);

  ko_QnProductData& record = ProductDataMap[body];
  record.Placement = origin;
  record.ShapeRepresentation = shape;
  return shape;
}
