#pragma once

#include <map>
#include <memory>

#include "core/AnnotationData.h"
#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

class VOD2STEP;

// What the writer sees of one PMI converter: it lives for one annotation.
class WriterPmiConverter {
 public:
  virtual ~WriterPmiConverter() = default;
  // Neutral to STEP into the draughting model: 0, or the converter's code.
  virtual int Convert(VOD2STEP* writer, stp_product_definition_shape* shape, dv_Handle annotation,
                      stp_draughting_model* model, stp_annotation_plane** plane, stp_shape_aspect** aspect) = 0;
  virtual const char* PmiTypeName() = 0;
};

// The PMI converters the writer's PMI step drives. The converters implement
// this and the writer holds it; without one no PMI is written.
class PmiWriterCalls {
 public:
  virtual ~PmiWriterCalls() = default;
  // Null when the annotation's type is unknown, switched off or not supported.
  virtual std::unique_ptr<WriterPmiConverter> CreatePmiConverter(const ko_QnGavToStepOpt& options,
                                                                 dv_Handle annotation) = 0;
  virtual int ConvertStackAnnotationToStep(std::map<dv_Handle, ko_QnAnnotationData> annotations) = 0;
  // The body's "pmi validation property" with its counts.
  virtual void ConvertPmiValidationProperty(stp_representation_context* context, bool ap214_item_format,
                                            stp_product_definition_shape* shape, int annotations, int views) = 0;
};
