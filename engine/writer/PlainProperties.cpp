// Volume, surface area, centroid, density and material name of bodies,
// assemblies and single volumes as plain properties; under AP242 the first
// three of bodies and assemblies go to the validation-property converters.
//
// Only what the kernel actually gave is written: a value that could not be
// read is left out rather than written as 0 or the origin, which a reader
// would take for a measured value.
#include <string>

#include "writer/PropertyMeasureItems.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterConverterCalls.h"
#include "writer/WriterState.h"

namespace {

using ValueGetter = int (*)(dv_Handle, double*);
using PointGetter = int (*)(dv_Handle, int*, double*);

// Each has_ flag is set only when the kernel call returned 0 and the value passed its range check.
// A value field means something only when its flag is set, and WriteProperties writes exactly the
// flagged ones.
struct ElementProperties {
  bool has_volume = false;
  bool has_area = false;
  bool has_centroid = false;
  bool has_density = false;
  bool has_material = false;
  double volume = 0.0;
  double area = 0.0;
  double centroid[3] = {0.0, 0.0, 0.0};
  double density = 0.0;
  std::string material;

  // False when every enabled read failed or every option was off. The Export functions then return
  // before counting the element as left out or creating any entity.
  bool Any() const { return has_volume || has_area || has_centroid || has_density || has_material; }
};

// One table per element kind lets ReadMass and ReadDensity serve bodies, assemblies and volumes
// alike; each getter signals success by returning 0.
struct PropertyGetters {
  ValueGetter volume;
  ValueGetter area;
  PointGetter centroid;
  ValueGetter density;
};

const PropertyGetters kBodyGetters{dv_GetBodyVolume, dv_GetBodySurfaceArea, dv_GetBodyGravityPoint, dv_GetBodyDensity};
const PropertyGetters kAssemblyGetters{dv_GetAssemblyVolume, dv_GetAssemblySurfaceArea, dv_GetAssemblyGravityPoint,
                                       dv_GetAssemblyDensity};
const PropertyGetters kVolumeGetters{dv_GetVolumeVolume, dv_GetVolumeSurfaceArea, dv_GetVolumeGravityPoint,
                                     dv_GetVolumeDensity};

// Volume and area count as read at zero but not below it. The centroid also needs is_set to come
// back as 1, and is_set starts at 0, so a successful call that leaves it untouched gives no
// centroid.
void ReadMass(const PropertyGetters& get, dv_Handle element, ElementProperties& out) {
  out.has_volume = get.volume(element, &out.volume) == 0 && out.volume >= 0.0;
  out.has_area = get.area(element, &out.area) == 0 && out.area >= 0.0;
  int is_set = 0;
  out.has_centroid = get.centroid(element, &is_set, out.centroid) == 0 && is_set == 1;
}

// A density is a positive ratio: 0 means the kernel has none.
void ReadDensity(const PropertyGetters& get, dv_Handle element, ElementProperties& out) {
  out.has_density = get.density(element, &out.density) == 0 && out.density > 0.0;
}

void ReadMaterial(dv_Handle element, ElementProperties& out) {
  // An empty material string counts as no material even when the call succeeds.
  out.has_material = dv_GetMaterialProperty(element, &out.material) == 0 && !out.material.empty();
}

// A null name leaves only the prefix, so the description reads "volume of " with its trailing
// space.
std::string Described(const char* prefix, const char* name) {
  return std::string(prefix) + (name != nullptr ? name : "");
}

// The representation and its property: name, description, the definition,
// items added by the caller afterwards.
stp_representation* NewProperty(const char* representation_name, const char* property_name,
                                const std::string& description, const stp_characterized_definition& definition,
                                stp_representation_context* context) {
  // Only the representation is returned, for the caller's measure items; the property definition
  // and the link that ties it to the representation are made here and not handed back.
  auto* representation = stp_representation::create();
  representation->name(representation_name);
  representation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  representation->context_of_items(context);
  auto* property = stp_property_definition::create();
  property->name(property_name);
  property->description(description.c_str());
  property->definition(definition);
  auto* link = stp_property_definition_representation::create();
  stp_represented_definition represented;
  represented._property_definition(property);
  link->definition(represented);
  link->used_representation(representation);
  return representation;
}

// Wraps the shape in the shape_definition and characterized_definition selects, so the properties
// hang on the product's whole shape rather than on an aspect of it.
stp_characterized_definition OnProductShape(stp_product_definition_shape* shape) {
  stp_shape_definition of_shape;
  of_shape._product_definition_shape(shape);
  stp_characterized_definition definition;
  definition._shape_definition(of_shape);
  return definition;
}

// True under AP203 first edition, which holds no plain properties: the
// element's are counted as left out.
bool PropertiesLeftOut(WriterState& state) {
  // Any AP203 file version other than 2 counts as first edition. The element is counted once in
  // PropertyHolders however many properties it had, and ReportLeftOutOfFirstEdition reports the
  // total.
  if (state.Schema.Protocol != kAP203 || state.Schema.FileVersion == 2) return false;
  ++state.LeftOut.PropertyHolders;
  return true;
}

}  // namespace

void VOD2STEP::AddVolumeProperty(const char* name, const stp_characterized_definition& definition,
                                 stp_representation_context* context, double value) {
  // Returns without writing when mass properties are off, the definition is unset or there is no
  // context, so a value the caller already read can still be dropped. AddVolumeMeasure is given
  // the length unit select.
  if (Options == nullptr || !Options->ConvertMassProperty || !definition.isSet() || context == nullptr) return;
  stp_representation* representation =
      NewProperty("volume", "geometric validation property", Described("volume of ", name), definition, context);
  AddVolumeMeasure(representation, value, Units.GetLengthUnitSelect());
}

void VOD2STEP::AddSurfaceAreaProperty(const char* name, const stp_characterized_definition& definition,
                                      stp_representation_context* context, double value) {
  // Same guards as the volume, under the same ConvertMassProperty option.
  if (Options == nullptr || !Options->ConvertMassProperty || !definition.isSet() || context == nullptr) return;
  stp_representation* representation = NewProperty("surface area", "geometric validation property",
                                                   Described("surface area of ", name), definition, context);
  AddSurfaceAreaMeasure(representation, value, Units.GetLengthUnitSelect());
}

void VOD2STEP::AddCentroidProperty(const char* name, const stp_characterized_definition& definition,
                                   stp_representation_context* context, const double point[3]) {
  // A null point is refused, as well as the guards the volume and area share.
  if (Options == nullptr || !Options->ConvertMassProperty || !definition.isSet() || context == nullptr ||
      point == nullptr)
    return;
  Units.GetLengthUnitSelect();
  stp_representation* representation =
      NewProperty("centroid", "geometric validation property", Described("centroid of ", name), definition, context);
  AddCentrePoint(representation, point);
}

void VOD2STEP::AddDensityProperty(const char* name, const stp_characterized_definition& definition,
                                  stp_representation_context* context, double value) {
  // Gated by ConvertDensity alone, so a density can be written while volume, area and centroid are
  // off.
  if (Options == nullptr || !Options->ConvertDensity || !definition.isSet() || context == nullptr) return;
  const stp_unit& mass = Units.GetMassUnitSelect();
  const stp_unit& length = Units.GetLengthUnitSelect();
  stp_representation* representation =
      NewProperty("density", "material_property", Described("density of ", name), definition, context);

  // The unit is a derived unit of mass to the power 1 and length to the power -3, so with
  // kilograms and millimetres it reads kg per cubic mm. The value is passed through without any
  // conversion here.
  auto* unit = stp_derived_unit::create();
  unit->elements(SetOfstp_derived_unit_element::create(nullptr, RoseAggKind::Set));
  auto* per_mass = stp_derived_unit_element::create();
  per_mass->unit(mass._named_unit());
  per_mass->exponent(1.0);
  auto* per_length = stp_derived_unit_element::create();
  per_length->unit(length._named_unit());
  per_length->exponent(-3.0);
  unit->elements()->add(per_mass);
  unit->elements()->add(per_length);
  stp_unit unit_select;
  unit_select._derived_unit(unit);

  auto* item = stp_measure_representation_item::create();
  item->name("density measure");
  stp_measure_value measure;
  // A positive ratio measure; ReadDensity accepts only values above 0, which keeps it in that
  // range.
  measure._positive_ratio_measure(value);
  item->value_component(measure);
  item->unit_component(unit_select);
  AddRepresentationItem(representation, item);
}

void VOD2STEP::AddMaterialNameProperty(const char* name, const stp_characterized_definition& definition,
                                       stp_representation_context* context, const char* text) {
  // Gated by XConvertMaterial. A null text writes an empty name and description, and the same text
  // fills both.
  if (Options == nullptr || !Options->XConvertMaterial || !definition.isSet() || context == nullptr) return;
  stp_representation* representation =
      NewProperty("material name", "material property", Described("material name of ", name), definition, context);
  auto* item = stp_descriptive_representation_item::create();
  item->name(text != nullptr ? text : "");
  item->description(text != nullptr ? text : "");
  AddRepresentationItem(representation, item);
}

namespace {

// Reads only what the options enable, so a switched-off property costs no kernel call. Volumes
// pass material as false and so never carry a material name.
void ReadEnabled(const ko_QnGavToStepOpt& options, const PropertyGetters& get, dv_Handle element, bool material,
                 ElementProperties& out) {
  if (options.ConvertMassProperty) ReadMass(get, element, out);
  if (options.ConvertDensity) ReadDensity(get, element, out);
  if (material && options.XConvertMaterial) ReadMaterial(element, out);
}

// Each property that was read, on one shared definition.
void WriteProperties(VOD2STEP& writer, const char* name, const stp_characterized_definition& definition,
                     stp_representation_context* context, const ElementProperties& values) {
  // Each Add call checks its own option and the context again, so a value read here can still be
  // dropped.
  if (values.has_volume) writer.AddVolumeProperty(name, definition, context, values.volume);
  if (values.has_area) writer.AddSurfaceAreaProperty(name, definition, context, values.area);
  if (values.has_centroid) writer.AddCentroidProperty(name, definition, context, values.centroid);
  if (values.has_density) writer.AddDensityProperty(name, definition, context, values.density);
  if (values.has_material) writer.AddMaterialNameProperty(name, definition, context, values.material.c_str());
}

}  // namespace

void VOD2STEP::ExportBodyProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                                    stp_representation_context* context) {
  // Any() is checked before PropertiesLeftOut, so under first edition only elements that had
  // something to write are counted as left out.
  if (body == nullptr || shape == nullptr || context == nullptr || Options == nullptr) return;
  ElementProperties values;
  ReadEnabled(*Options, kBodyGetters, body, true, values);
  if (!values.Any() || PropertiesLeftOut(CurrentWriterState)) return;
  WriteProperties(*this, name, OnProductShape(shape), context, values);
}

void VOD2STEP::ExportAssemblyProperties(dv_Handle assembly, const char* name, stp_product_definition_shape* shape,
                                        stp_representation_context* context) {
  if (assembly == nullptr || shape == nullptr || context == nullptr || Options == nullptr) return;
  ElementProperties values;
  ReadEnabled(*Options, kAssemblyGetters, assembly, true, values);
  if (!values.Any() || PropertiesLeftOut(CurrentWriterState)) return;
  WriteProperties(*this, name, OnProductShape(shape), context, values);
}

void VOD2STEP::ExportSolidProperties(dv_Handle volume, const char* name, stp_representation_item* item,
                                     stp_product_definition_shape* shape, stp_representation_context* context) {
  // Nothing is created unless a value was read and the schema can hold it.
  if (volume == nullptr || item == nullptr || shape == nullptr || context == nullptr || Options == nullptr) return;
  ElementProperties values;
  ReadEnabled(*Options, kVolumeGetters, volume, false, values);
  if (!values.Any() || PropertiesLeftOut(CurrentWriterState)) return;

  // The volume's properties hang on a shape aspect of the body's shape, with an empty name and a
  // description built from the volume's name, rather than on the shape itself.
  auto* aspect = stp_shape_aspect::create();
  aspect->name("");
  aspect->description(Described("solid data associated with ", name).c_str());
  aspect->of_shape(shape);
  // The volume is a physical part of the body's shape.
  aspect->product_definitional(RoseLogical::True);
  stp_shape_definition of_aspect;
  of_aspect._shape_aspect(aspect);
  stp_characterized_definition definition;
  definition._shape_definition(of_aspect);
  WriteProperties(*this, name, definition, context, values);

  // A shape representation holding only the solid's item is tied to the same aspect through a
  // shape definition representation, so the aspect's properties lead to that solid.
  auto* solid_shape = stp_shape_representation::create();
  solid_shape->name("");
  solid_shape->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  solid_shape->items()->add(item);
  solid_shape->context_of_items(context);
  auto* property = stp_property_definition::create();
  property->name("");
  property->description("shape for solid data with which properties are associated");
  property->definition(definition);
  auto* link = stp_shape_definition_representation::create();
  stp_represented_definition represented;
  represented._property_definition(property);
  link->definition(represented);
  link->used_representation(solid_shape);
}

namespace {

// Volume, area and centroid go only to the converter, and ReadMass is never called here. Density
// and material are read here and written by WriteProperties, as on the plain path.
void ExportValidationVariant(VOD2STEP& writer, dv_Handle element, bool assembly, const char* name,
                             stp_product_definition_shape* shape, stp_representation_context* context) {
  if (element == nullptr || shape == nullptr || context == nullptr || writer.Options == nullptr) return;
  const ko_QnGavToStepOpt& options = *writer.Options;
  WriterConverterCalls* converters = writer.Converters.Properties;
  // Bit 0 of ConvertValidationProperty switches the converter on. Without that bit, or without a
  // converter, no volume, area or centroid is written, but density and material below still are.
  if ((options.ConvertValidationProperty & 1) != 0 && converters != nullptr) {
    const stp_unit& length = writer.Units.GetLengthUnitSelect();
    // A ValidationPropertyException passes on to the driver.
    converters->ConvertGeometricValidationProperty(context, options.AP214RepresentationItemFormat,
                                                   options.AvoidErrorForFailedValidationProperty, length, element,
                                                   assembly, name, shape);
  }
  ElementProperties values;
  // The assembly flag picks both the getter table and the flag the converter receives.
  const PropertyGetters& get = assembly ? kAssemblyGetters : kBodyGetters;
  if (options.ConvertDensity) ReadDensity(get, element, values);
  if (options.XConvertMaterial) ReadMaterial(element, values);
  if (!values.Any()) return;
  WriteProperties(writer, name, OnProductShape(shape), context, values);
}

}  // namespace

// Bodies and assemblies share ExportValidationVariant and differ only in the assembly flag.
void VOD2STEP::ExportBodyValidationProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                                              stp_representation_context* context) {
  ExportValidationVariant(*this, body, false, name, shape, context);
}

void VOD2STEP::ExportAssemblyValidationProperties(dv_Handle assembly, const char* name,
                                                  stp_product_definition_shape* shape,
                                                  stp_representation_context* context) {
  ExportValidationVariant(*this, assembly, true, name, shape, context);
}
