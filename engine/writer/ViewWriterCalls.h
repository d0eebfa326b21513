#pragma once

#include <map>

#include "core/AnnotationData.h"
#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

struct GeometryWriting;

// The saved-view converter the writer's body step drives. The converters
// implement this and the writer holds it; without one no view is written.
class ViewWriterCalls {
 public:
  virtual ~ViewWriterCalls() = default;
  // Every camera of the body as a saved view tied to the draughting model
  // (made when null), showing the annotations of the map (neutral annotation
  // -> its written record); the number of views written. Points are shared
  // through the write's geometry caches.
  virtual int ConvertToStep(const ko_QnGavToStepOpt& options, GeometryWriting& writing, dv_Handle body,
                            stp_representation_context* context, stp_representation* shape_representation,
                            stp_draughting_model* draughting_model,
                            std::map<dv_Handle, ko_QnAnnotationData> annotations) = 0;
};
