#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// What was written for one body or assembly. All null marks a body that the
// driver left out.
class ko_QnProductData {
 public:
  virtual ~ko_QnProductData() = default;
  stp_product* Product = nullptr;
  stp_product_definition* ProductDefinition = nullptr;
  stp_axis2_placement_3d* Placement = nullptr;
  stp_representation* ShapeRepresentation = nullptr;
};

// The product structure written so far: the products of bodies and
// assemblies, the occurrences of instances, and the items of each body's
// volumes that instance colours style.
struct ProductStructure {
  std::map<dv_Handle, ko_QnProductData> ProductDataMap;
  // The occurrence written for each instance, with its assembly's shape.
  struct WrittenOccurrence {
    stp_product_definition_shape* Shape = nullptr;
    stp_representation* AssemblyShape = nullptr;
    stp_axis2_placement_3d* AssemblyOrigin = nullptr;
  };
  std::map<dv_Handle, WrittenOccurrence> WrittenOccurrences;
  // The solid and surface-model items written for each body's volumes.
  std::map<dv_Handle, std::vector<stp_representation_item*>> BodyVolumeItems;
  // Bodies written as their assembly's own shape, not as parts.
  std::set<dv_Handle> OwnShapeBodies;
};
