#include "LogWindow.h"
#include "Nubra4RhinoApp.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ViewDrawSetup.h"

ON_BoundingBox CNubra4RhinoApp::DrawCallBack::BoundingBox(const CRhinoViewport& viewport, const CRhinoDoc& doc) {
  return CRhinoDrawCallback::BoundingBox(viewport, doc);
}

void CNubra4RhinoApp::DrawCallBack::DrawDecorations(CRhinoView&, CRhinoViewport&) {}
