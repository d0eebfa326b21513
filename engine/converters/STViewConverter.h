#pragma once

#include <map>
#include <vector>

#include "core/AnnotationData.h"
#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "step_toolkit/step_toolkit.h"

struct GeometryWriting;

// Saved views: the kernel cameras of a body as AP242 camera models with their
// view models (writing), and one camera_model_d3 as a kernel camera (reading).
// Lives on its caller's stack for one body; each side fills only its own copy
// of the options.
//
// Frames: the kernel's camera axis Z points from the target towards the eye,
// while the axis of a STEP view reference system is the viewing direction
// (from the eye towards the scene, as other systems write and read it). So the
// file's axis is -Z, its ref_direction -X, and its y direction (up) is Y.
// Lengths of the kernel are millimetres; the reader scales the file's by
// ReadLengthUnit.
class STViewConverter {
 public:
  STViewConverter() = default;
  virtual ~STViewConverter() = default;

  // Fills a camera_model_d3 from a kernel camera: 0; 10 no camera; 20 not a
  // camera; 30..60 a camera value that cannot be read; 999.
  int SetCameraModel(dv_Handle camera, stp_camera_model_d3* cameraModel);
  // Every camera of the body as a view model tied to the draughting model
  // (made here when the body has none yet), showing the annotations of the
  // map that the camera shows: 0; 10 no body; 20 no component
  // representation; 30 no owner component; 999. Points are shared through
  // the write's geometry caches.
  int ConvertToStep(GeometryWriting& writing, dv_Handle body, stp_representation_context* representationContext,
                    stp_representation* shapeRepresentation, stp_draughting_model* draughtingModel,
                    std::map<dv_Handle, ko_QnAnnotationData> annotationMap);
  // One camera of the body from a camera model; the view's other items shown
  // when the map gives their annotation: 0; 10 no body; 20 no camera model;
  // 30 no component representation; 40 no owner component; 50 no view
  // reference system; 60 no view volume; 70 no camera made; 999.
  int ConvertToGav(dv_Handle body, stp_camera_model_d3* cameraModel, std::vector<RoseObject*> items,
                   std::map<RoseObject*, dv_Handle> annotationMap);

  ko_QnStepToGavOpt ReadOptions;
  double ReadLengthUnit = 1.0;  // mm per length unit of the file being read
  ko_QnGavToStepOpt WriteOptions;
  int ViewCount = 0;  // views written by ConvertToStep
};
