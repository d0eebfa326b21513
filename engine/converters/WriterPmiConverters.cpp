/*
 * Connects the STEP writer's PMI interface to the concrete converters. CreatePmiConverter asks the
 * free factory for a converter suited to one annotation and wraps it in KindConverter.
 * KindConverter points that converter at the writer before each conversion and forwards its type
 * name. Stack annotations go to the base class's static call, and the PMI validation property goes
 * to a validation-property converter built per call. The writer reaches all of this through one
 * function-local static.
 */
#include "converters/WriterPmiConverters.h"

#include "converters/STPmiKinds.h"
#include "converters/STPmiVPConverter.h"
#include "writer/PmiWriterCalls.h"

namespace {

class KindConverter final : public WriterPmiConverter {
 public:
  explicit KindConverter(std::unique_ptr<STPmiConverterBase> converter) : converter_(std::move(converter)) {}
  int Convert(VOD2STEP* writer, stp_product_definition_shape* shape, dv_Handle annotation, stp_draughting_model* model,
              stp_annotation_plane** plane, stp_shape_aspect** aspect) override {
    // The writer is set on every call, so a wrapped converter always writes through the writer of
    // the current call.
    converter_->Writer = writer;
    return converter_->Convert(shape, annotation, model, plane, aspect);
  }
  const char* PmiTypeName() override { return converter_->PmiTypeName(); }

 private:
  std::unique_ptr<STPmiConverterBase> converter_;
};

class WriterPmiCalls final : public PmiWriterCalls {
 public:
  std::unique_ptr<WriterPmiConverter> CreatePmiConverter(const ko_QnGavToStepOpt& options,
                                                         dv_Handle annotation) override {
    std::unique_ptr<STPmiConverterBase> converter = ::CreatePmiConverter(options, annotation);
    // A null from the factory is passed on as null instead of being wrapped around an empty
    // pointer.
    if (converter == nullptr) return nullptr;
    return std::make_unique<KindConverter>(std::move(converter));
  }
  int ConvertStackAnnotationToStep(std::map<dv_Handle, ko_QnAnnotationData> annotations) override {
    return STPmiConverterBase::ConvertStackAnnotationToStep(std::move(annotations));
  }
  void ConvertPmiValidationProperty(stp_representation_context* context, bool ap214_item_format,
                                    stp_product_definition_shape* shape, int annotations, int views) override {
    // The avoid-error argument is fixed at false here. The annotation and view counts are set on
    // the converter before ConvertToStep is called on the shape.
    STPmiVPConverter converter(context, ap214_item_format, false);
    converter.AnnotationCount = annotations;
    converter.ViewCount = views;
    converter.ConvertToStep(shape);
  }
};

}  // namespace

PmiWriterCalls* WriterPmiConverters() {
  static WriterPmiCalls converters;
  return &converters;
}
