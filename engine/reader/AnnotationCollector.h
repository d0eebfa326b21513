#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/AnnotationData.h"
#include "core/KernelCalls.h"
#include "reader/PmiConverterCalls.h"
#include "step_toolkit/step_toolkit.h"

struct ko_QnStepToGavOpt;

// The annotations of the shape being loaded: collected from its draughting
// models, then converted into the body at the end of the shape.
struct AnnotationCollector {
  std::vector<ko_QnAnnotationData> AnnotationRecords;
  // What the second and later associations of a recorded occurrence or
  // callout define: their model elements are related to its annotation too.
  std::map<RoseObject*, std::vector<RoseObject*>> FurtherAnnotationDefinitions;
  // The annotation made from each occurrence, callout and annotation plane
  // (the first one for a plane or callout holding many): what a saved view
  // lists as shown.
  std::map<RoseObject*, dv_Handle> ConvertedAnnotations;

  // Appends to AnnotationRecords the annotations a draughting model's
  // associations identify; visited holds the items of the current call.
  void CollectAnnotationRecords(RoseObject* draughtingModel, std::set<RoseObject*>* visited, dv_Handle body);
  // One neutral annotation per record, then the stacks of their callouts;
  // empties AnnotationRecords. Without converters nothing is converted.
  void ConvertAnnotationRecords(dv_Handle body, const PmiReadLookup& read, PmiConverterCalls* converters,
                                const ko_QnStepToGavOpt& options);
};
