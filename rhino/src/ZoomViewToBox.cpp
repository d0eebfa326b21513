/*
 * Fits the active viewport of a view to a box given in point-cloud units, scaled by the active
 * draw scale, and sets the clipping planes to the same bounds.
 */
#include "ZoomViewToBox.h"

#include <algorithm>

#include "CloudBox.h"
#include "DrawUnits.h"
#include "Nubra4RhinoDraw.h"

void ZoomViewToBox(CRhinoView* view, const double given[6]) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (view == nullptr || drawer == nullptr) return;
  double box[6];
  // Works on a copy, so the caller's box is left as given.
  std::copy(given, given + 6, box);
  GiveBoxASize(box);
  // The document's scale: the renderer takes it only when a view draws.
  const double s = ActiveDrawScale();
  const ON_BoundingBox bounds(ON_3dPoint(box[0] * s, box[1] * s, box[2] * s),
                              ON_3dPoint(box[3] * s, box[4] * s, box[5] * s));
  CRhinoViewport& viewport = view->ActiveViewport();
  ON_Viewport copy = viewport.VP();
  copy.Extents(0.09817477042468103, bounds);
  viewport.SetVP(copy, false, true);
  viewport.SetClippingPlanes(bounds);
}
