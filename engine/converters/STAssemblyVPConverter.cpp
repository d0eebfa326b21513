/*
 * Writes an assembly validation property on a product definition from the kernel's instance list.
 * It holds the child count and a centroid approximated by mapping one fixed point through every
 * instance matrix and averaging the results. Either value alone is still written, and the
 * representation is named only when exactly one of them is present.
 */
#include "converters/STAssemblyVPConverter.h"

#include <string>

#include "core/STEPUtilPlacements.h"
#include "writer/PropertyMeasureItems.h"

namespace {

// Every instance contributes this point of its child's space.
constexpr double kNotionalPoint = 10.0;

// The mean of the notional point mapped by every instance; false when a matrix cannot be read.
bool ComputeNotionalCentroid(const dv_Handle* instances, int count, double centroid[3]) {
  double sum[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < count; ++i) {
    double m[16];
    if (dv_GetInstanceMatrix44(instances[i], m) != 0) return false;
    // Row r of the 4x4 matrix is applied to (10, 10, 10, 1). For example, an identity rotation
    // with translation (5, 0, 0) maps the point to (15, 10, 10).
    for (int r = 0; r < 3; ++r) sum[r] += (m[4 * r] + m[4 * r + 1] + m[4 * r + 2]) * kNotionalPoint + m[4 * r + 3];
  }
  // The only caller passes a count of at least 1, so the division is defined.
  for (int r = 0; r < 3; ++r) centroid[r] = sum[r] / count;
  return true;
}

}  // namespace

void STAssemblyVPConverter::ConvertToStep(dv_Handle assembly, stp_product_definition* product_definition) {
  int count = 0;
  dv_Handle* instances = nullptr;
  // Releases the list however the conversion ends.
  struct Release {
    dv_Handle** list;
    // dv_free receives the address of the pointer, so it sees whatever dv_GetAssemblyInstance
    // stored into instances, including on early returns.
    ~Release() { dv_free(list); }
  } release{&instances};

  const bool has_count = dv_GetAssemblyInstance(assembly, &count, &instances) == 0;
  if (!has_count) ReportFailure(assembly, "Failed to convert Assembly Validation Property of 'number of children'.");
  double centroid[3] = {0.0, 0.0, 0.0};
  bool has_centroid = false;
  if (has_count && count >= 1 && instances != nullptr) {
    has_centroid = ComputeNotionalCentroid(instances, count, centroid);
    if (!has_centroid)
      ReportFailure(assembly, "Failed to convert Assembly Validation Property of 'notional solids centroid'.");
  }
  // Nothing is written unless at least one value is available. An assembly with a readable count
  // of zero still gets a count item of 0.
  if (!has_count && !has_centroid) return;

  stp_property_definition* definition = nullptr;
  stp_representation* representation = nullptr;
  CreateProperty(&definition, &representation);
  if (definition == nullptr || representation == nullptr) return;
  definition->name("assembly validation property");
  definition->description("");
  SetDefinitionProductDefinition(definition, product_definition);
  if (has_count && !has_centroid) representation->name("number of children");
  if (!has_count && has_centroid) representation->name("notional solids centroid");
  if (has_count) AddRepresentationItem(representation, MakeIntegerItem("number of children", count));
  if (has_centroid)
    AddRepresentationItem(representation,
                          STEPUtil::NewCartesianPoint(centroid[0], centroid[1], centroid[2], "centre point"));
}
