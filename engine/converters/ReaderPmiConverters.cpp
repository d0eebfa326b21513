/*
 * Adapts the PMI converters to the reader's PmiConverterCalls interface. Each graphic converter
 * wraps one STPmiGraphicPMIConverter whose graphic type is fixed at construction, and stack
 * linking forwards to the static base call. One function-local instance is handed to every caller.
 */
#include "converters/ReaderPmiConverters.h"

#include "converters/STPmiKinds.h"
#include "reader/PmiConverterCalls.h"

namespace {

class GraphicPmiConverter final : public ReaderPmiConverter {
 public:
  explicit GraphicPmiConverter(int type_code) { converter_.GraphicPmiType = type_code; }

  int Convert(const PmiReadLookup& read, const ko_QnAnnotationData& record, dv_Handle body,
              dv_Handle* annotation) override {
    // Points the wrapped converter at the caller's lookup before each call. The pointer stays set
    // afterwards, so the lookup must outlive any use of it.
    converter_.Read = &read;
    return converter_.Convert(record, body, annotation);
  }
  int ConvertRelation(const PmiReadLookup& read, RoseObject* definition, dv_Handle* annotation) override {
    converter_.Read = &read;
    return converter_.ConvertRelation(definition, annotation);
  }
  const char* PmiTypeName() const override { return converter_.PmiTypeName(); }

 private:
  // It is mutable so that the const PmiTypeName can call the base's non-const PmiTypeName.
  mutable STPmiGraphicPMIConverter converter_;
};

class ReaderPmiCalls final : public PmiConverterCalls {
 public:
  std::unique_ptr<ReaderPmiConverter> CreateGraphicPmiConverter(int type_code) override {
    return std::make_unique<GraphicPmiConverter>(type_code);
  }
  int ConvertStackAnnotationToGav(std::map<RoseObject*, dv_Handle> callouts) override {
    return STPmiConverterBase::ConvertStackAnnotationToGav(std::move(callouts));
  }
};

}  // namespace

PmiConverterCalls* ReaderPmiConverters() {
  static ReaderPmiCalls converters;
  return &converters;
}
