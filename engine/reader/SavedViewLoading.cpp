// Saved views of a body: one kernel camera per view model holding exactly one
// camera, showing the annotations converted from the view's items.
#include "reader/STEP2VOD.h"
#include "reader/ViewConverterCalls.h"

void STEP2VOD::ConvertSavedView(dv_Handle body, RoseObject* camera, const std::vector<RoseObject*>& viewItems) {
  if (Converters.Views == nullptr || camera == nullptr) return;
  Converters.Views->ConvertToGav(*Options, Geometry.Units.LengthUnitFactor, body, camera, viewItems,
                                 Annotations.ConvertedAnnotations);
}
