#pragma once

#include "step_toolkit/step_toolkit.h"

// The STEP entities of one annotation, handed by value to a PMI converter in
// both directions. The record owns none of them.
class ko_QnAnnotationData {
 public:
  virtual ~ko_QnAnnotationData() = default;
  RoseObject* AnnotationOccurrence = nullptr;  // the tessellated_annotation_occurrence
  RoseObject* AnnotationPlane = nullptr;       // the annotation_plane holding it
  RoseObject* DraughtingCallout = nullptr;     // the draughting_callout holding it, or null
  RoseObject* ShapeAspect = nullptr;           // what the draughting_model_item_association's definition holds
};
