#pragma once

#include "converters/STVPConverterBase.h"

// Geometric validation properties (volume, surface area, centroid) of bodies
// and assemblies, both ways.
class STGeometricVPConverter : public STVPConverterBase {
 public:
  STGeometricVPConverter() = default;
  STGeometricVPConverter(stp_representation_context* context, bool ap214_item_format, bool avoid_error,
                         const stp_unit& length_unit)
      : STVPConverterBase(context, ap214_item_format, avoid_error), LengthUnit(length_unit) {}
  ~STGeometricVPConverter() override = default;

  // Write the property of a body or an assembly on its product_definition_shape.
  void ConvertBodyToStep(dv_Handle body, const char* name, stp_product_definition_shape* shape);
  void ConvertAssemblyToStep(dv_Handle assembly, const char* name, stp_product_definition_shape* shape);
  // Read the properties of a STEP definition (a product_definition_shape) into a body or an assembly.
  void ConvertToGav(RoseObject* definition, dv_Handle element);

  stp_unit LengthUnit;          // the writer's millimetre; unset on the reader side
  double ReadLengthUnit = 1.0;  // mm per length unit of the file being read

 private:
  void ConvertElementToStep(dv_Handle element, bool assembly, const char* name, stp_product_definition_shape* shape);
  stp_property_definition* CreateValidationProperty(const char* name, stp_product_definition_shape* shape,
                                                    stp_representation** representation) const;
};

// Quantities of a body or an assembly over its volumes whose first shell is
// closed (closed true) or open. Each gives false when a quantity was read
// wrong (the rest is still added), sets found when such a volume exists and
// missing when the kernel knows the quantity of one of them not; a body of
// one volume then gives its own value. Volumes in mm3, areas in mm2,
// centroids in mm. A centroid is weighted by volume (closed) or area (open);
// weight gets the sum of the weights. Assemblies add their children's
// quantities, centroids mapped by the instance placements.
bool SumBodyVolumes(dv_Handle body, bool closed, bool* found, bool* missing, double* sum);
bool SumBodyAreas(dv_Handle body, bool closed, bool* found, bool* missing, double* sum);
bool ComputeBodyCentroid(dv_Handle body, bool closed, bool* found, bool* missing, double centroid[3], double* weight);
bool SumAssemblyVolumes(dv_Handle assembly, bool closed, bool* found, bool* missing, double* sum);
bool SumAssemblyAreas(dv_Handle assembly, bool closed, bool* found, bool* missing, double* sum);
bool ComputeAssemblyCentroid(dv_Handle assembly, bool closed, bool* found, bool* missing, double centroid[3],
                             double* weight);
