// Properties of products, shapes and solids into the kernel model: the
// property definitions are dispatched by the name of their representation.
#include <vector>

#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/PropertyConverterCalls.h"
#include "reader/STEP2VOD.h"

namespace {

// Chooses the family of kernel setters LoadProperty calls. A kVolume owner takes only volume,
// area, centroid and density; every other name stops at the early return.
enum class PropertyOwner { kAssembly, kBody, kVolume };

// The loaders call this several times on one vector, gathering definitions from the shape, the
// characterized product definition and the make-from source. A null object adds nothing, so
// callers pass possibly null objects unchecked.
void CollectPropertyDefinitions(RoseObject* object, std::vector<RoseObject*>* definitions) {
  if (object != nullptr) STEPUtil::CollectUsersOfType(object, "property_definition", definitions);
}

// The product definition a product_definition_shape characterizes, or null.
RoseObject* ShapeProductDefinition(RoseObject* shape) {
  // Each select level is tested before its accessor is used, so any branch other than a direct
  // product_definition gives null instead of a wrong cast.
  const auto* definition = rose_cast<stp_property_definition>(shape);
  if (definition == nullptr) return nullptr;
  const stp_characterized_definition characterized = definition->definition();
  if (!characterized.is_characterized_product_definition()) return nullptr;
  const stp_characterized_product_definition product = characterized._characterized_product_definition();
  return product.is_product_definition() ? product._product_definition() : nullptr;
}

// The product definition a make_from_usage_option relates the product definition to, or null.
RoseObject* MakeFromSource(RoseObject* product_definition) {
  // Only the first user that casts to make_from_usage_option counts. Its related product
  // definition is returned, or null when that is a reference, even if later options exist.
  RosePtrList users;
  if (!STEPUtil::GetUsedin(product_definition, "make_from_usage_option", "relating_product_definition", &users))
    return nullptr;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const auto* option = rose_cast<stp_make_from_usage_option>(users.get(i));
    if (option == nullptr) continue;
    const stp_product_definition_or_reference related = option->related_product_definition();
    return related.is_product_definition() ? related._product_definition() : nullptr;
  }
  return nullptr;
}

// Dispatch of one property by its representation's name; the kernel setter
// runs only when a value was read.
void LoadProperty(STEP2VOD* reader, RoseObject* definition, dv_Handle element, PropertyOwner owner) {
  // The name tests run in a fixed order: the four measures first, then the stop for volume owners
  // and "number of children", then material, supplemental geometry and user attributes. A volume
  // owner therefore never reaches the last three.
  RoseObject* representation = STEPUtil::GetPropertyRepresentation(definition);
  const auto* rep = rose_cast<stp_representation>(representation);
  if (rep == nullptr) return;
  const char* name = rep->name();
  // One value is shared by the scalar branches. It is only passed to a setter after its loader
  // returned true.
  double value = 0.0;
  if (STEPUtil::IsEqual(name, "volume")) {
    // A false load means the option is off or the first item is not a usable measure; the element
    // is then left untouched.
    if (!reader->LoadVolumeMeasure(representation, &value)) return;
    if (owner == PropertyOwner::kAssembly) dv_SetAssemblyVolume(element, value);
    if (owner == PropertyOwner::kBody) dv_SetBodyVolume(element, value);
    if (owner == PropertyOwner::kVolume) dv_SetVolumeVolume(element, value);
  } else if (STEPUtil::IsEqual(name, "surface area") || STEPUtil::IsEqual(name, "area")) {
    if (!reader->LoadAreaMeasure(representation, &value)) return;
    if (owner == PropertyOwner::kAssembly) dv_SetAssemblySurfaceArea(element, value);
    if (owner == PropertyOwner::kBody) dv_SetBodySurfaceArea(element, value);
    if (owner == PropertyOwner::kVolume) dv_SetVolumeSurfaceArea(element, value);
  } else if (STEPUtil::IsEqual(name, "centroid")) {
    double point[3];
    if (!reader->LoadCentroid(representation, point)) return;
    // The kernel holds centroids in the element's source unit until it writes.
    const double unit = STEPUtil::GetElementLengthUnit(element);
    for (double& c : point) c /= unit;
    if (owner == PropertyOwner::kAssembly) dv_SetAssemblyGravityPoint(element, point);
    if (owner == PropertyOwner::kBody) dv_SetBodyGravityPoint(element, point);
    if (owner == PropertyOwner::kVolume) dv_SetVolumeGravityPoint(element, point);
  } else if (STEPUtil::IsEqual(name, "density")) {
    if (!reader->LoadDensityMeasure(representation, &value)) return;
    if (owner == PropertyOwner::kAssembly) dv_SetAssemblyDensity(element, value);
    if (owner == PropertyOwner::kBody) dv_SetBodyDensity(element, value);
    if (owner == PropertyOwner::kVolume) dv_SetVolumeDensity(element, value);
  } else if (owner == PropertyOwner::kVolume || STEPUtil::IsEqual(name, "number of children")) {
    return;
  } else if (STEPUtil::IsEqual(name, "material name")) {
    reader->LoadMaterialName(representation, element);
  } else if (STEPUtil::IsEqual(name, "supplemental geometry")) {
    // Supplemental coordinate systems are read for bodies only; an assembly's are skipped without
    // notice.
    if (owner == PropertyOwner::kBody) reader->LoadSupplementalCoordinateSystems(representation, element);
  } else {
    // This is the fallback for unmatched names. Only a property_definition whose description
    // equals "user defined attribute" is read; any other is ignored.
    const auto* property = rose_cast<stp_property_definition>(definition);
    if (property != nullptr && STEPUtil::IsEqual(property->description(), "user defined attribute"))
      reader->LoadUserDefinedAttributes(definition, representation, element);
  }
}

// Reads the product of the make-from source, needing XConvertMaterial. Its name is used, or its id
// when the name is null or empty, and nothing is set if both are empty. Both loaders call this
// last, so it runs after any "material name" property.
void LoadMaterialOfSource(const ko_QnStepToGavOpt* options, RoseObject* source, dv_Handle element) {
  const auto* definition = rose_cast<stp_product_definition>(source);
  if (!options->XConvertMaterial || definition == nullptr) return;
  const stp_product_definition_formation* formation = definition->formation();
  const stp_product* product = formation ? formation->of_product() : nullptr;
  if (product == nullptr) return;
  const char* material = product->name();
  if (material == nullptr || *material == '\0') material = product->id();
  if (material == nullptr || *material == '\0') return;
  dv_SetMaterialProperty(element, STEPUtil::StepTextToUtf8(material).c_str());
}

// A validation property that fails is logged by the converter; the element's
// other properties are loaded all the same.
void LoadValidationProperties(const STEP2VOD& reader, RoseObject* shape, dv_Handle element) {
  // CalcMassProperty must be exactly 2 and a converter must be installed. The converter's bool
  // result is discarded.
  const ko_QnStepToGavOpt* options = reader.Options;
  PropertyConverterCalls* converters = reader.Converters.Properties;
  if (options->CalcMassProperty != 2 || shape == nullptr || converters == nullptr) return;
  converters->ConvertGeometricValidationProperties(shape, element, options->AvoidErrorForFailedValidationProperty,
                                                   reader.Geometry.Units.LengthUnitFactor);
}

// Needs XConvertUserProperty, a product definition and an installed converter; otherwise it does
// nothing.
void LoadUserAttributesOf(const STEP2VOD& reader, RoseObject* product_definition, dv_Handle element) {
  PropertyConverterCalls* converters = reader.Converters.Properties;
  if (reader.Options->XConvertUserProperty && product_definition != nullptr && converters != nullptr)
    converters->ConvertUserAttributes(product_definition, element);
}

}  // namespace

// Finds the product_definition_shape defining this product definition. Definitions are gathered
// from that shape, from the product definition it characterizes, and from the make-from source.
// User attributes and validation properties are converted before the gathered definitions are
// loaded as assembly properties. The source's material is set last.
void STEP2VOD::LoadProductProperties(RoseObject* product_definition, dv_Handle element) {
  if (product_definition == nullptr || element == nullptr) return;
  RoseObject* shape = STEPUtil::FindUserOfTypeByAttribute(product_definition, "product_definition_shape", "definition");
  std::vector<RoseObject*> definitions;
  CollectPropertyDefinitions(shape, &definitions);
  if (RoseObject* characterized = ShapeProductDefinition(shape)) {
    CollectPropertyDefinitions(characterized, &definitions);
    LoadUserAttributesOf(*this, characterized, element);
  }
  RoseObject* source = MakeFromSource(product_definition);
  CollectPropertyDefinitions(source, &definitions);
  LoadValidationProperties(*this, shape, element);
  for (RoseObject* definition : definitions) LoadProperty(this, definition, element, PropertyOwner::kAssembly);
  LoadMaterialOfSource(Options, source, element);
}

// Follows the same order as LoadProductProperties, but the caller supplies the shape and the
// make-from source, and the body setters are used.
void STEP2VOD::LoadItemProperties(RoseObject* shape, RoseObject* make_from_source, dv_Handle body) {
  if (shape == nullptr || body == nullptr) return;
  std::vector<RoseObject*> definitions;
  CollectPropertyDefinitions(shape, &definitions);
  if (RoseObject* characterized = ShapeProductDefinition(shape)) {
    CollectPropertyDefinitions(characterized, &definitions);
    LoadUserAttributesOf(*this, characterized, body);
  }
  CollectPropertyDefinitions(make_from_source, &definitions);
  LoadValidationProperties(*this, shape, body);
  for (RoseObject* definition : definitions) LoadProperty(this, definition, body, PropertyOwner::kBody);
  LoadMaterialOfSource(Options, make_from_source, body);
}

// Runs when mass properties or density are asked for. Each shape_representation using the solid is
// followed to a shape_definition_representation, its property_definition and a shape_aspect. The
// aspect's property definitions are collected, and a failed link skips only that representation.
void STEP2VOD::LoadSolidProperties(RoseObject* solid, dv_Handle volume) {
  if (!(Options->ConvertMassProperty || Options->ConvertDensity) || solid == nullptr || volume == nullptr) return;
  std::vector<RoseObject*> representations;
  STEPUtil::CollectUsersOfType(solid, "shape_representation", &representations);
  std::vector<RoseObject*> definitions;
  for (RoseObject* representation : representations) {
    // Advanced brep representations are passed over; only the others are followed to a shape
    // aspect.
    if (representation->isa("advanced_brep_shape_representation")) continue;
    const auto* joint = rose_cast<stp_shape_definition_representation>(
        STEPUtil::FindUserOfTypeByAttribute(representation, "shape_definition_representation", "used_representation"));
    if (joint == nullptr) continue;
    const stp_represented_definition represented = joint->definition();
    const stp_property_definition* property =
        represented.is_property_definition() ? represented._property_definition() : nullptr;
    if (property == nullptr) continue;
    const stp_characterized_definition characterized = property->definition();
    if (!characterized.is_shape_definition()) continue;
    const stp_shape_definition shape = characterized._shape_definition();
    if (shape.is_shape_aspect()) CollectPropertyDefinitions(shape._shape_aspect(), &definitions);
  }
  // With the volume owner, only volume, area, centroid and density reach the volume's setters.
  for (RoseObject* definition : definitions) LoadProperty(this, definition, volume, PropertyOwner::kVolume);
}
