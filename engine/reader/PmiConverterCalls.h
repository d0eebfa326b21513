#pragma once

#include <map>
#include <memory>

#include "core/AnnotationData.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// What a PMI converter may read of the read it serves: the file's length unit
// and the kernel element each STEP entity converted so far became.
struct PmiReadLookup {
  double length_unit_factor = 1.0;
  const std::map<RoseObject*, dv_Handle>* entities = nullptr;
};

// What the reader sees of one PMI converter: it lives for one annotation.
class ReaderPmiConverter {
 public:
  virtual ~ReaderPmiConverter() = default;
  // STEP to neutral: 0 with the annotation made, else the converter's code.
  virtual int Convert(const PmiReadLookup& read, const ko_QnAnnotationData& record, dv_Handle body,
                      dv_Handle* annotation) = 0;
  // Adds the model elements a further association's definition names to the annotation.
  virtual int ConvertRelation(const PmiReadLookup& read, RoseObject* definition, dv_Handle* annotation) = 0;
  // Upper-case kind name for messages.
  virtual const char* PmiTypeName() const = 0;
};

// The PMI converters the annotation loader drives. The converters implement
// this and the reader holds it; without one no annotation is converted.
class PmiConverterCalls {
 public:
  virtual ~PmiConverterCalls() = default;
  // A graphic-PMI converter carrying the kernel annotation type code (100-108, 198).
  virtual std::unique_ptr<ReaderPmiConverter> CreateGraphicPmiConverter(int type_code) = 0;
  // Links the annotations of stacked callouts (callout -> its annotation).
  virtual int ConvertStackAnnotationToGav(std::map<RoseObject*, dv_Handle> callouts) = 0;
};
