/*
 * Shared product-structure queries: schema attribute lookup, the chain from a product definition
 * to its shape representation, the blank-text and product-name rules, kernel body deletion, and
 * stamping native file data on a made element.
 */
#include "reader/ProductQueries.h"

#include "core/STEPUtilQueries.h"

namespace product_queries {

const RoseAttribute* Attribute(const char* type_name, const char* attribute_name) {
  const RoseEntityType* type = RoseSchema::merged().findType(type_name);
  return type != nullptr ? type->findAttribute(attribute_name) : nullptr;
}

stp_representation* ShapeRepresentationOf(RoseObject* definition,
                                          stp_shape_definition_representation** representation_link) {
  // Cleared first, so the caller finds null on every early return.
  if (representation_link != nullptr) *representation_link = nullptr;
  RoseObject* shape = STEPUtil::FindUserOfTypeByAttribute(definition, "product_definition_shape", "definition");
  auto* link = rose_cast<stp_shape_definition_representation>(
      STEPUtil::FindUserOfTypeByAttribute(shape, "shape_definition_representation", "definition"));
  if (link == nullptr) return nullptr;
  if (representation_link != nullptr) *representation_link = link;
  stp_representation* representation = link->used_representation();
  // A link whose used representation is no shape representation gives null, yet the link is still
  // handed back through representation_link.
  return rose_cast<stp_shape_representation>(representation) != nullptr ? representation : nullptr;
}

// Example: " " is blank, but "  " (two blanks) is not.
bool IsBlank(const char* text) { return text == nullptr || *text == '\0' || (text[0] == ' ' && text[1] == '\0'); }

std::string ProductName(const stp_product* product) {
  if (product == nullptr) return std::string();
  const char* id = product->id();
  if (!IsBlank(id)) return id;
  const char* name = product->name();
  return name != nullptr ? name : "";
}

bool DeleteBody(dv_Handle* body) {
  if (*body == nullptr) return true;
  // The kernel must both return a non-negative status and have cleared the handle.
  return dv_DeleteBody(body) >= 0 && *body == nullptr;
}

void SetNativeFileData(dv_Handle element, long long time, long long size, const std::string& path) {
  dv_SetNativeFileLastWriteTime(element, time);
  dv_SetNativeFileSize(element, size);
  // Time and size are always written; an empty path leaves the file name as it was.
  if (!path.empty()) dv_SetNativeFileName(element, path.c_str());
}

}  // namespace product_queries
