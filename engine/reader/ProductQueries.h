#pragma once

#include <string>

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// Walks of the product structure shared by the product, assembly and
// external-reference loaders. Every walk uses the design's back-pointer index.
namespace product_queries {

// The attribute of a schema entity; null when either is unknown.
const RoseAttribute* Attribute(const char* type_name, const char* attribute_name);

// Calls visit(user) for every live instance that refers to the object (through
// the attribute when one is given), in instance order; visit returns false to stop.
template <typename Visit>
void ForEachUser(const RoseObject* object, const RoseAttribute* through, Visit visit) {
  if (object == nullptr || object->design() == nullptr) return;
  RoseBackPointerCursor cursor = object->design()->users(object, through);
  for (RoseObject* user; (user = cursor.next()) != nullptr;)
    if (!user->isDeleted() && !visit(user)) return;
}

// product_definition -> product_definition_shape -> shape_definition_representation
// -> used_representation when that is a shape_representation; null when a link is missing.
stp_representation* ShapeRepresentationOf(RoseObject* definition,
                                          stp_shape_definition_representation** representation_link = nullptr);

// A text that names nothing: absent, empty or a single blank.
bool IsBlank(const char* text);

// The product's id unless blank, else its name (UTF-8 as the toolkit hands it over).
std::string ProductName(const stp_product* product);

// Deletes a body the kernel agrees to delete; true when there is no body left
// (a null body counts as deleted, an assembly or a body with content does not).
bool DeleteBody(dv_Handle* body);

// The native file's time, size and path (when not empty) on a body or assembly.
void SetNativeFileData(dv_Handle element, long long time, long long size, const std::string& path);

}  // namespace product_queries
