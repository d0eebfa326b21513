// Assemblies: the product and shape of an assembly, and one occurrence per
// instance placing its component's shape in the assembly's shape.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {

constexpr double kAssemblyTolerance = 0.01;
constexpr int kInstanceVisible = 1;
constexpr long kHideInstances = 2;  // bit of ConvertVisibility

template <typename T>
struct KernelList {
  int count = 0;
  T* items = nullptr;
  ~KernelList() {
    if (items != nullptr) dv_free(&items);
  }
};

stp_representation_or_representation_reference RepresentationSelect(stp_representation* representation) {
  stp_representation_or_representation_reference select;
  if (representation != nullptr) select._representation(representation);
  return select;
}

stp_product_definition_or_reference DefinitionSelect(stp_product_definition* definition) {
  stp_product_definition_or_reference select;
  if (definition != nullptr) select._product_definition(definition);
  return select;
}

// The instance placement: location from column 3 of the row-major matrix,
// axis from column 2, reference direction from column 0.
stp_axis2_placement_3d* InstancePlacement(GeometryWriting& writing, const double matrix[16]) {
  const double location[3] = {matrix[3], matrix[7], matrix[11]};
  const double axis[3] = {matrix[2], matrix[6], matrix[10]};
  const double reference[3] = {matrix[0], matrix[4], matrix[8]};
  return STEPPoint::CreateAxis2Placement3D(writing, location, axis, reference, "");
}

// Whether a body holds any shape: volumes, free elements, coordinate
// systems or polygon volumes.
bool HoldsShape(dv_Handle body) {
  int count = 0;
  if (dv_GetBodyVolumeNum(body, &count) == 0 && count > 0) return true;
  for (auto* list : {dv_GetAllIsoFace, dv_GetAllIsoTSur, dv_GetAllIsoEdge, dv_GetAllIsoVertex, dv_GetAllAxisInBody}) {
    KernelList<dv_Handle> elements;
    if (list(body, &elements.count, &elements.items) == 0 && elements.count > 0) return true;
  }
  KernelList<dv_Handle> reps;
  if (g3_GetBodyAllCompRep(body, &reps.count, &reps.items) != 0) return false;
  for (int r = 0; r < reps.count; ++r) {
    dv_Handle polygons = g3_CastCompRepToPolygonRep(reps.items[r]);
    KernelList<dv_Handle> volumes;
    if (polygons != nullptr && g3_GetPolygonRepAllVolume(polygons, &volumes.count, &volumes.items) == 0 &&
        volumes.count > 0)
      return true;
  }
  return false;
}

// The body an instance places when it is its assembly's own shape, as the
// reader keeps one: a body of the assembly's name holding a shape, placed
// by this instance alone, unnamed and where the assembly is. Null for any
// other instance (an empty body stays the part it was).
dv_Handle OwnShapeOf(dv_Handle assembly, dv_Handle instance) {
  int kind = 0;
  dv_Handle body = nullptr;
  if (dv_GetContent(instance, &kind, &body) != 0 || kind != kBodyKind || body == nullptr) return nullptr;
  std::string text;
  if (dv_GetInstanceName(instance, &text) != 0 || !text.empty()) return nullptr;
  double matrix[16];
  if (dv_GetInstanceMatrix44(instance, matrix) != 0) return nullptr;
  for (int i = 0; i < 16; ++i)
    if (std::fabs(matrix[i] - (i % 5 == 0 ? 1.0 : 0.0)) > 1e-12) return nullptr;
  int placed = 0;
  if (dv_GetBodyInstances(body, &placed, nullptr) != 0 || placed != 1) return nullptr;
  std::string assembly_name, body_name;
  if (dv_GetAssemblyName(assembly, &assembly_name) != 0 || dv_GetBodyName(body, &body_name) != 0) return nullptr;
  return body_name == assembly_name && HoldsShape(body) ? body : nullptr;
}

}  // namespace

void VOD2STEP::CollectOwnShapeBodies(int count, const dv_Handle* tops) {
  // Per-body files keep every body a product of its own file.
  if (Options->ExternalReference != 0) return;
  std::set<dv_Handle> seen;
  std::vector<dv_Handle> pending(tops, tops + (tops != nullptr ? count : 0));
  while (!pending.empty()) {
    dv_Handle assembly = pending.back();
    pending.pop_back();
    if (assembly == nullptr || !seen.insert(assembly).second) continue;
    KernelList<dv_Handle> instances;
    if (dv_GetAssemblyInstance(assembly, &instances.count, &instances.items) != 0) continue;
    for (int i = 0; i < instances.count; ++i) {
      if (dv_Handle body = OwnShapeOf(assembly, instances.items[i])) {
        Structure.OwnShapeBodies.insert(body);
        continue;
      }
      int kind = 0;
      dv_Handle content = nullptr;
      if (dv_GetContent(instances.items[i], &kind, &content) == 0 && kind == kAssemblyKind) pending.push_back(content);
    }
  }
}

void VOD2STEP::WriteOwnShape(dv_Handle body, const ko_QnProductData& assembly, stp_product_definition_shape* shape) {
  // One the driver left out (an empty part) stays out.
  if (assembly.ShapeRepresentation == nullptr || Structure.ProductDataMap.count(body) != 0) return;
  std::string name;
  if (GetBodyName(body, name) != 0) name.clear();
  // The assembly's shape takes the place of the body's: what the body's
  // volumes, datums and wireframe become is related to it, as a part's is
  // to its own shape, and so read back as the assembly's own.
  stp_representation* representation =
      ConvertBodyVolumes(body, name.c_str(), shape, false, assembly.ShapeRepresentation);
  if (representation == nullptr) {
    ReportWriteFailure(nullptr, body, "a body", name.c_str(), 40);
    return;
  }
  ConvertPolygonRepresentations(body, (name + " Shape").c_str(), assembly.ProductDefinition,
                                representation->context_of_items());
}

stp_representation* VOD2STEP::WriteAssemblyShape(dv_Handle assembly, const char* name,
                                                 stp_product_definition_shape* shape) {
  if (assembly == nullptr) return nullptr;
  stp_representation_context* context = GetGeometricContext(assembly, kAssemblyTolerance);
  stp_shape_representation* representation = stp_shape_representation::create();
  representation->name(name != nullptr ? name : "");
  representation->context_of_items(context);
  representation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  stp_axis2_placement_3d* origin = GetOriginPlacement();
  representation->items()->add(origin);

  if (Options != nullptr && (Options->ConvertValidationProperty & 1) != 0 &&
      CurrentWriterState.Schema.Protocol == kAP242)
    ExportAssemblyValidationProperties(assembly, name, shape, context);
  else
    ExportAssemblyProperties(assembly, name, shape, context);

  ko_QnProductData& record = Structure.ProductDataMap[assembly];
  record.Placement = origin;
  record.ShapeRepresentation = representation;
  return representation;
}

stp_product* VOD2STEP::WriteAssembly(dv_Handle assembly, ko_QnProductData* out) {
  if (assembly == nullptr) return nullptr;
  if (auto found = Structure.ProductDataMap.find(assembly); found != Structure.ProductDataMap.end()) {
    if (out != nullptr) *out = found->second;
    return found->second.Product;
  }
  std::string name;
  int code = GetAssemblyName(assembly, name);
  stp_product* product = nullptr;
  stp_product_definition* definition = CurrentWriterState.Schema.Protocol == kAP203
                                           ? CreateProductWithApprovals(assembly, kAssemblyKind, name, &product)
                                           : CreateProduct(assembly, kAssemblyKind, name, &product);
  if (definition == nullptr) code += 10;
  if (product == nullptr) code += 20;

  stp_shape_definition_representation* link = nullptr;
  stp_product_definition_shape* shape = CreateProductShape(definition, name, &link);

  stp_representation* representation = WriteAssemblyShape(assembly, name.c_str(), shape);
  if (representation == nullptr)
    code += 40;
  else
    link->used_representation(representation);
  auto entry = Structure.ProductDataMap.find(assembly);
  if (entry == Structure.ProductDataMap.end()) code += 80;
  // The assembly's own record for its instances: on a failure they still
  // hang on what was written of it rather than on the caller's last record.
  ko_QnProductData self;
  if (code != 0) {
    ReportWriteFailure(nullptr, assembly, "an assembly", name.c_str(), code);
    self.ProductDefinition = definition;
    self.ShapeRepresentation = representation;
  } else {
    entry->second.Product = product;
    entry->second.ProductDefinition = definition;
    if (out != nullptr) *out = entry->second;
    self = entry->second;
  }

  KernelList<dv_Handle> instances;
  if (const int rc = dv_GetAssemblyInstance(assembly, &instances.count, &instances.items); rc != 0) {
    ReportWriteFailure(nullptr, assembly, "assembly instances", name.c_str(), rc);
    instances.count = 0;
  }
  for (int i = 0; i < instances.count; ++i) {
    if (instances.items[i] == nullptr) continue;
    const dv_Handle own = OwnShapeOf(assembly, instances.items[i]);
    if (own != nullptr && Structure.OwnShapeBodies.count(own) != 0)
      WriteOwnShape(own, self, shape);
    else
      WriteInstance(instances.items[i], self);
  }
  return product;
}

void VOD2STEP::WriteInstance(dv_Handle instance, const ko_QnProductData& assembly) {
  std::string instance_name;
  if (dv_GetInstanceName(instance, &instance_name) != 0) instance_name.clear();
  if (instance_name.size() > 259) instance_name.resize(259);

  double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (const int rc = dv_GetInstanceMatrix44(instance, matrix); rc != 0) {
    ReportWriteFailure(nullptr, instance, "instance transformation", instance_name.c_str(), rc);
    return;
  }
  int kind = 0;
  dv_Handle component = nullptr;
  if (const int rc = dv_GetContent(instance, &kind, &component); rc != 0) {
    ReportWriteFailure(nullptr, instance, "an instance", instance_name.c_str(), rc);
    return;
  }
  ko_QnProductData part;
  if (kind == kBodyKind)
    WriteBody(component, &part, Options->ExternalReference != 0);
  else if (kind == kAssemblyKind)
    WriteAssembly(component, &part);
  // A component left out (an empty body, a failed one, content that is
  // neither body nor assembly) would give an occurrence of nothing.
  if (part.ProductDefinition == nullptr || part.ShapeRepresentation == nullptr) return;

  auto* occurrence = stp_next_assembly_usage_occurrence::create();
  occurrence->id(instance_name.c_str());
  occurrence->name(instance_name.c_str());
  occurrence->description("");
  occurrence->relating_product_definition(DefinitionSelect(assembly.ProductDefinition));
  occurrence->related_product_definition(DefinitionSelect(part.ProductDefinition));

  auto* instance_shape = stp_product_definition_shape::create();
  instance_shape->name(instance_name.c_str());
  instance_shape->description("Instance Shape");
  stp_characterized_product_definition characterized;
  characterized._product_definition_relationship(occurrence);
  stp_characterized_definition of;
  of._characterized_product_definition(characterized);
  instance_shape->definition(of);
  Structure.WrittenOccurrences[instance] = {instance_shape, assembly.ShapeRepresentation, assembly.Placement};

  auto* relationship =
      stp_representation_relationship_with_transformation_and_shape_representation_relationship::create();
  relationship->name("");
  relationship->description("");
  auto* dependent = stp_context_dependent_shape_representation::create();
  dependent->representation_relation(rose_cast<stp_shape_representation_relationship>(relationship));
  dependent->represented_product_relation(instance_shape);

  WriterState& state = CurrentWriterState;
  if (state.Schema.Protocol == kAP203 && state.Schema.FileVersion != 2) {
    int visible = kInstanceVisible;
    if (dv_GetInstanceDispAttr(instance, 1, &visible) == 0 && visible == 0 &&
        (Options->ConvertVisibility & kHideInstances) != 0)
      ++state.LeftOut.Styles;
  } else if (part.ShapeRepresentation != nullptr) {
    int visible = kInstanceVisible;
    if (dv_GetInstanceDispAttr(instance, 1, &visible) != 0) visible = kInstanceVisible;
    // A hidden instance can only hide its component's representation, which
    // every instance shares: decided once all instances are written.
    if (visible == 0 && (Options->ConvertVisibility & kHideInstances) != 0)
      Presentation.HiddenComponents.push_back(part.ShapeRepresentation);
    else
      Presentation.ShownComponents.insert(part.ShapeRepresentation);
  }

  auto* transformation = stp_item_defined_transformation::create();
  transformation->name("");
  transformation->description("");
  stp_transformation operator_select;
  operator_select._item_defined_transformation(transformation);
  relationship->transformation_operator(operator_select);
  stp_axis2_placement_3d* placement = InstancePlacement(CurrentWriterState.Geometry, matrix);
  if (assembly.ShapeRepresentation != nullptr) assembly.ShapeRepresentation->items()->add(placement);

  // Each transform item lies in the representation of its side: rep_1 holds
  // transform_item_1. The default puts the component first, as readers
  // expect; the old expression keeps the assembly first.
  if (Options->UseOldAssemblyExpression) {
    relationship->rep_1(RepresentationSelect(assembly.ShapeRepresentation));
    relationship->rep_2(RepresentationSelect(part.ShapeRepresentation));
    transformation->transform_item_1(placement);
    transformation->transform_item_2(part.Placement);
  } else {
    relationship->rep_1(RepresentationSelect(part.ShapeRepresentation));
    relationship->rep_2(RepresentationSelect(assembly.ShapeRepresentation));
    transformation->transform_item_1(part.Placement);
    transformation->transform_item_2(placement);
  }
}
