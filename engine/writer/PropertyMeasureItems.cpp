/*
 * Builds the measure and point items of mass and validation properties and appends them to a
 * representation's items. AddMeasure wraps each value with a new one-element derived unit, using
 * exponent 3 for volumes and 2 for areas. AddRepresentationItem is the one path by which every
 * item here reaches the representation. GetAreaMeasureName picks an area's name from the CAD id
 * the kernel records for the body.
 */
#include "writer/PropertyMeasureItems.h"

#include "core/STEPUtilPlacements.h"

namespace {

constexpr int kWettedAreaCadId = 117;

// Returns without adding when the representation is null or the unit is not a named unit, such as
// an unset stp_unit. Each call makes a new derived unit and element, and none are shared between
// items.
void AddMeasure(stp_representation* representation, const char* name, const stp_measure_value& value,
                const stp_unit& unit, double exponent) {
  if (representation == nullptr || !unit.is_named_unit()) return;
  stp_derived_unit_element* element = stp_derived_unit_element::create();
  element->unit(unit._named_unit());
  element->exponent(exponent);
  stp_derived_unit* derived = stp_derived_unit::create();
  SetOfstp_derived_unit_element* elements = SetOfstp_derived_unit_element::create(nullptr, RoseAggKind::Set);
  elements->add(element);
  derived->elements(elements);
  stp_unit derived_select;
  derived_select._derived_unit(derived);

  stp_measure_representation_item* item = stp_measure_representation_item::create();
  item->name(name);
  item->value_component(value);
  item->unit_component(derived_select);
  AddRepresentationItem(representation, item);
}

void AddArea(stp_representation* representation, const char* name, double value, const stp_unit& unit) {
  stp_measure_value measure;
  measure._area_measure(value);
  AddMeasure(representation, name, measure, unit, 2.0);
}

void AddPoint(stp_representation* representation, const char* name, const double point[3]) {
  // A null point adds nothing.
  if (representation == nullptr || point == nullptr) return;
  AddRepresentationItem(representation, STEPUtil::NewCartesianPoint(point[0], point[1], point[2], name));
}

}  // namespace

// A null or read-only items aggregate is replaced by a new, empty set before the add.
void AddRepresentationItem(stp_representation* representation, stp_representation_item* item) {
  if (representation == nullptr || item == nullptr) return;
  SetOfstp_representation_item* items = representation->items();
  if (items == nullptr || items->isReadOnly()) {
    items = SetOfstp_representation_item::create(nullptr, RoseAggKind::Set);
    representation->items(items);
    // Setting an aggregate may store a copy: add through the stored one.
    items = representation->items();
  }
  items->add(item);
}

void AddVolumeMeasure(stp_representation* representation, double value, const stp_unit& unit) {
  stp_measure_value measure;
  measure._volume_measure(value);
  AddMeasure(representation, "volume measure", measure, unit, 3.0);
}

void AddAreaMeasure(dv_Handle element, stp_representation* representation, double value, const stp_unit& unit) {
  AddArea(representation, GetAreaMeasureName(element), value, unit);
}

void AddSurfaceAreaMeasure(stp_representation* representation, double value, const stp_unit& unit) {
  AddArea(representation, "surface area measure", value, unit);
}

void AddIndependentSurfaceAreaMeasure(stp_representation* representation, double value, const stp_unit& unit) {
  AddArea(representation, "independent surface area measure", value, unit);
}

void AddCentrePoint(stp_representation* representation, const double point[3]) {
  AddPoint(representation, "centre point", point);
}

void AddSurfaceCentrePoint(stp_representation* representation, const double point[3]) {
  AddPoint(representation, "surface centre point", point);
}

// A failed kernel call, a null element, or an element that is neither a body nor an assembly gives
// the surface name. An assembly is named through its body; for example, an assembly whose body has
// CAD id kWettedAreaCadId gives "wetted area measure".
const char* GetAreaMeasureName(dv_Handle element) {
  const char* surface = "surface area measure";
  int kind = -1;
  if (element == nullptr || dv_GetElementType(element, &kind) != 0) return surface;
  dv_Handle body = nullptr;
  if (kind == dv_KindBody)
    body = element;
  else if (kind != dv_KindAssembly || dv_GetElementBody(element, &body) != 0)
    return surface;
  int cad_id = 0;
  if (body == nullptr || dv_GetBodyOrgCadId(body, &cad_id) != 0) return surface;
  return cad_id == kWettedAreaCadId ? "wetted area measure" : surface;
}
