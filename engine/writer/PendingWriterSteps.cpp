// Entry points of the PMI and views that the geometry writers call. They
// write nothing until those writers land.
#include "writer/VOD2STEP.h"

void VOD2STEP::ConvertBodyPmi(dv_Handle, stp_product_definition_shape*, stp_representation_context*,
                              stp_representation*) {}
