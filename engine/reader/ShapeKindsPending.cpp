// Loaders that the shape dispatch calls for kinds converted elsewhere: PMI
// and saved views. Until their conversions are built they convert nothing.
#include "reader/STEP2VOD.h"

void STEP2VOD::CollectAnnotationRecords(RoseObject*, std::set<RoseObject*>*) {}
void STEP2VOD::ConvertAnnotationRecords(dv_Handle) {}
void STEP2VOD::ConvertSavedView(dv_Handle, RoseObject*, const std::vector<RoseObject*>&) {}
