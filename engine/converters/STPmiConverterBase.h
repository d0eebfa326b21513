#pragma once

#include <map>
#include <string>
#include <vector>

#include "converters/STPmiGeometricPresentation.h"
#include "core/AnnotationData.h"
#include "core/KernelCalls.h"
#include "reader/PmiConverterCalls.h"
#include "step_toolkit/step_toolkit.h"

class VOD2STEP;

// One PMI annotation converted in either direction by one short-lived object.
// Operations answer 0 for success, 10, 20, 30... for their failed
// preconditions in the order listed, and 999 for an exception they caught and
// logged; a converter never throws.
class STPmiConverterBase {
 public:
  STPmiConverterBase() = default;
  STPmiConverterBase(const STPmiConverterBase&) = delete;
  STPmiConverterBase& operator=(const STPmiConverterBase&) = delete;
  virtual ~STPmiConverterBase() = default;

  // STEP to neutral: 10 no occurrence, 20 no annotation plane, 30 no
  // annotation made, 40 no reference plane made; 999.
  virtual int Convert(ko_QnAnnotationData record, dv_Handle body, dv_Handle* annotation);
  // Neutral to STEP, into the body's draughting model: the annotation plane
  // and the shape aspect (null when none) go out; 0 or 999.
  virtual int Convert(stp_product_definition_shape* productDefinitionShape, dv_Handle annotation,
                      stp_draughting_model* draughtingModel, stp_annotation_plane** annotationPlane,
                      stp_shape_aspect** shapeAspect);
  // Lower-case name of the PMI geometry (names the tessellated entities written).
  virtual const char* PmiGeometryType() { return ""; }
  virtual int PmiType() = 0;
  // One presentation per graphic data element of Annotation; 0 or 999.
  virtual int GetPmiGeometry(std::vector<STPmiGeometricPresentation>* presentations);
  virtual int ConvertTessllatedPresentation(stp_tessellated_annotation_occurrence** occurrence);
  // 20 no product_definition_shape, 30 no related elements; 999.
  virtual int CrossHighlightingElement(stp_product_definition_shape* productDefinitionShape,
                                       stp_shape_aspect** shapeAspect);
  // 10 no shape aspect, 20 no annotation, 30 nothing refers to the shape aspect; 999.
  virtual int ConvertRelation(RoseObject* shapeAspect, dv_Handle* annotation);
  // Upper-case kind name for messages and shape-aspect descriptions.
  virtual const char* PmiTypeName() { return ""; }

  // Callout -> its annotation: each annotation's stack from the
  // draughting_callout_relationships its callout relates. 0 or 999.
  static int ConvertStackAnnotationToGav(std::map<RoseObject*, dv_Handle> callouts);
  // Annotation -> its written record: a draughting_callout_relationship per stacked pair. 0 or 999.
  static int ConvertStackAnnotationToStep(std::map<dv_Handle, ko_QnAnnotationData> annotations);

  dv_Handle Annotation = nullptr;
  std::string FeatureName;
  VOD2STEP* Writer = nullptr;
  const PmiReadLookup* Read = nullptr;  // reading only; null: no read to look into
  int GraphicPmiType = 0;

 protected:
  // Millimetres per length unit of the file the reader reads; 1 without a reader.
  double FileLengthUnit() const;
};
