// Loaders that the shape dispatch calls for kinds converted elsewhere: saved
// views. Until their conversion is built they convert nothing.
#include "reader/STEP2VOD.h"

void STEP2VOD::ConvertSavedView(dv_Handle, RoseObject*, const std::vector<RoseObject*>&) {}
