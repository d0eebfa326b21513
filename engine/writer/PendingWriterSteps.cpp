// Entry points of the styles, element layers, properties, PMI and views that
// the geometry writers call. They write nothing until those writers land.
#include "writer/VOD2STEP.h"

void VOD2STEP::ExportFaceAttributes(dv_Handle, stp_representation_item*) {}
void VOD2STEP::ExportSurfaceAttributes(dv_Handle, stp_representation_item*, bool) {}
void VOD2STEP::ExportCurveAttributes(dv_Handle, stp_representation_item*, bool) {}
void VOD2STEP::ExportSurfaceLayer(dv_Handle, stp_representation_item*) {}
void VOD2STEP::ExportAxisAttributes(dv_Handle, stp_representation_item*) {}
void VOD2STEP::ExportVolumeAttributes(dv_Handle, stp_representation_item*, int, const std::string&) {}
void VOD2STEP::ExportSolidProperties(dv_Handle, const char*, stp_representation_item*, stp_product_definition_shape*,
                                     stp_representation_context*) {}
void VOD2STEP::ExportBodyProperties(dv_Handle, const char*, stp_product_definition_shape*,
                                    stp_representation_context*) {}
void VOD2STEP::ExportBodyValidationProperties(dv_Handle, const char*, stp_product_definition_shape*,
                                              stp_representation_context*) {}
void VOD2STEP::ConvertBodyPmi(dv_Handle, stp_product_definition_shape*, stp_representation_context*,
                              stp_representation*) {}
RoseObject* VOD2STEP::GetPointStyle(const ko_QnDispAtrr&) { return nullptr; }
RoseObject* VOD2STEP::GetSurfaceStyle(const ko_QnDispAtrr&, bool) { return nullptr; }
void VOD2STEP::AddStyledItem(stp_representation_item*, RoseObject*, int, bool, bool) {}
