/*
 * Adapts STViewConverter to the reader's and writer's view interfaces. Each call builds a fresh
 * converter on the stack, copies in the options and the unit it needs, runs one conversion and
 * returns its result, so the shared static instances carry nothing from one run to the next. The
 * two accessors hand out function-local statics that are created on first use.
 */
#include "converters/ViewConverters.h"

#include "converters/STViewConverter.h"
#include "reader/ViewConverterCalls.h"
#include "writer/ViewWriterCalls.h"

namespace {

class ReaderViews final : public ViewConverterCalls {
 public:
  int ConvertToGav(const ko_QnStepToGavOpt& options, double length_unit_mm, dv_Handle body, RoseObject* camera,
                   std::vector<RoseObject*> items, std::map<RoseObject*, dv_Handle> annotations) override {
    STViewConverter converter;
    converter.ReadOptions = options;
    converter.ReadLengthUnit = length_unit_mm;
    // items and annotations were taken by value, so they are moved into the converter rather than
    // copied a second time.
    return converter.ConvertToGav(body, rose_cast<stp_camera_model_d3>(camera), std::move(items),
                                  std::move(annotations));
  }
};

class WriterViews final : public ViewWriterCalls {
 public:
  int ConvertToStep(const ko_QnGavToStepOpt& options, GeometryWriting& writing, dv_Handle body,
                    stp_representation_context* context, stp_representation* shape_representation,
                    stp_draughting_model* draughting_model,
                    std::map<dv_Handle, ko_QnAnnotationData> annotations) override {
    STViewConverter converter;
    converter.WriteOptions = options;
    // ViewCount is reset before the run because its final value is what the writer gets back as
    // the result.
    converter.ViewCount = 0;
    converter.ConvertToStep(writing, body, context, shape_representation, draughting_model, std::move(annotations));
    return converter.ViewCount;
  }
};

}  // namespace

ViewConverterCalls* ReaderViewConverters() {
  static ReaderViews converters;
  return &converters;
}

ViewWriterCalls* WriterViewConverters() {
  static WriterViews converters;
  return &converters;
}
