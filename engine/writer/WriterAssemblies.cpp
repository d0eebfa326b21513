// Assemblies: the product and shape of an assembly. Its instances are not
// written yet, so its components stand as products of their own.
#include <string>

#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {
constexpr int kAssemblyKind = 16;
constexpr double kAssemblyTolerance = 0.01;
}  // namespace

stp_representation* VOD2STEP::WriteAssemblyShape(dv_Handle assembly, const char* name, stp_product_definition_shape*) {
  if (assembly == nullptr) return nullptr;
  stp_representation_context* context = GetGeometricContext(assembly, kAssemblyTolerance);
  stp_shape_representation* shape = stp_shape_representation::create();
  shape->name(name != nullptr ? name : "");
  shape->context_of_items(context);
  shape->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  stp_axis2_placement_3d* origin = GetOriginPlacement();
  shape->items()->add(origin);
  ko_QnProductData& record = ProductDataMap[assembly];
  record.Placement = origin;
  record.ShapeRepresentation = shape;
  return shape;
}

stp_product* VOD2STEP::WriteAssembly(dv_Handle assembly, ko_QnProductData* out) {
  if (assembly == nullptr) return nullptr;
  if (auto found = ProductDataMap.find(assembly); found != ProductDataMap.end()) {
    if (out != nullptr) *out = found->second;
    return found->second.Product;
  }
  std::string name;
  int code = GetAssemblyName(assembly, name);
  stp_product* product = nullptr;
  stp_product_definition* definition = CurrentWriterState.Protocol == 1
                                           ? CreateProductWithApprovals(assembly, kAssemblyKind, name, &product)
                                           : CreateProduct(assembly, kAssemblyKind, name, &product);
  if (definition == nullptr) code += 10;
  if (product == nullptr) code += 20;

  stp_product_definition_shape* shape = stp_product_definition_shape::create();
  shape->name("");
  shape->description((name + " Shape").c_str());
  stp_characterized_product_definition characterized;
  characterized._product_definition(definition);
  stp_characterized_definition of;
  of._characterized_product_definition(characterized);
  shape->definition(of);
  stp_shape_definition_representation* link = stp_shape_definition_representation::create();
  stp_represented_definition represented;
  represented._property_definition(shape);
  link->definition(represented);

  stp_representation* representation = WriteAssemblyShape(assembly, name.c_str(), shape);
  if (representation == nullptr)
    code += 40;
  else
    link->used_representation(representation);
  auto entry = ProductDataMap.find(assembly);
  if (entry == ProductDataMap.end()) code += 80;
  if (code != 0) {
    ReportWriteFailure(nullptr, assembly, "an assembly", name.c_str(), code);
    return product;
  }
  entry->second.Product = product;
  entry->second.ProductDefinition = definition;
  if (out != nullptr) *out = entry->second;
  return product;
}
