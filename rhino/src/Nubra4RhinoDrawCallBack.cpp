/*
 * Lets the host see the point clouds. The bounding box adds the cloud box, scaled by the draw
 * scale, so the view's extents include the clouds. The decorations step draws the renderer's
 * symbols between a push and a pop of the view matrices.
 */
#include "CloudBox.h"
#include "PlugInServices.h"
#include "Nubra4RhinoApp.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ViewDrawSetup.h"

ON_BoundingBox CNubra4RhinoApp::DrawCallBack::BoundingBox(const CRhinoViewport& viewport, const CRhinoDoc& doc) {
  ON_BoundingBox box = CRhinoDrawCallback::BoundingBox(viewport, doc);
  Nubra4RhinoDraw* drawer = GetDrawer();
  Nubra4RhinoData* data = GetData();
  double cloud[6];
  // Without a drawer, data or cloud box, the host's own box is returned unchanged.
  if (drawer == nullptr || data == nullptr || !data->m_files.GetMMBox(cloud, false)) return box;
  GiveBoxASize(cloud);
  const double s = drawer->m_manager.GetDrawScale();
  box.Union(ON_BoundingBox(ON_3dPoint(cloud[0] * s, cloud[1] * s, cloud[2] * s),
                           ON_3dPoint(cloud[3] * s, cloud[4] * s, cloud[5] * s)));
  return box;
}

void CNubra4RhinoApp::DrawCallBack::DrawDecorations(CRhinoView& view, CRhinoViewport& viewport) {
  PrepareViewForDraw(viewport);
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (drawer == nullptr) return;
  const int id = drawer->GetViewId(&view);
  // Symbols draw, and matrices are popped, only when the push succeeded.
  if (!PushViewMatrices(drawer, id)) return;
  if (!drawer->m_manager.DrawSymbols(id)) NB4RHINO_LOG_ERROR();
  PopViewMatrices();
}
