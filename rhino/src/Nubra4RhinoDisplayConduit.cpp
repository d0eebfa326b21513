/*
 * Hooks the cloud renderer into the host's display pipeline. The bounding-box and clipping
 * channels grow the host's box and far distance to the scaled cloud box. The pre-draw channel
 * draws the clouds through the engine's draw manager, then replays, keeps or drops the view's kept
 * picture. Printing switches the manager to a print density for that one draw and keeps nothing.
 */
#include <GL/gl.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "CloudBox.h"
#include "DeveloperState.h"
#include "PlugInServices.h"
#include "Nubra4RhinoApp.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ViewDrawSetup.h"
#include "nubrabase/NubraBaseEnv.h"

namespace {

// The cloud box in document units, never without size; false without
// drawer, data or clouds.
bool ScaledCloudBox(Nubra4RhinoDraw*& drawer, double box[6]) {
  // The drawer is handed back even when the result is false.
  drawer = GetDrawer();
  Nubra4RhinoData* data = GetData();
  if (drawer == nullptr || data == nullptr || !data->m_files.GetMMBox(box, false)) return false;
  GiveBoxASize(box);
  const double s = drawer->m_manager.GetDrawScale();
  // Scaled by the engine's draw scale: with 0.001, a coordinate of 2500 becomes 2.5.
  for (int i = 0; i < 6; ++i) box[i] *= s;
  return true;
}

void CalcBoundingBox(CRhinoDisplayPipeline& pipeline) {
  Nubra4RhinoDraw* drawer = nullptr;
  double box[6];
  if (!ScaledCloudBox(drawer, box)) return;
  pipeline.m_BoundingBox.Union(ON_BoundingBox(ON_3dPoint(box[0], box[1], box[2]), ON_3dPoint(box[3], box[4], box[5])));
}

void CalcClippingPlanes(CRhinoDisplayPipeline& pipeline) {
  Nubra4RhinoDraw* drawer = nullptr;
  double box[6];
  if (!ScaledCloudBox(drawer, box)) return;
  CRhinoViewport* viewport = pipeline.GetRhinoVP();
  if (viewport == nullptr) return;
  viewport->SetClippingPlanes(ON_BoundingBox(ON_3dPoint(box[0], box[1], box[2]), ON_3dPoint(box[3], box[4], box[5])));
  CRhinoView* view = viewport->ParentView();
  if (view == nullptr) return;
  const int id = drawer->GetViewId(view);
  const nbbase::NbvDrawMethodManagerViewInfo info = drawer->m_manager.GetViewInfo(id);
  double far_distance = pipeline.m_dFarDistance;
  // Bits 0, 1 and 2 of c pick the maximum x, y and z, so c = 5 gives the corner (xmax, ymin,
  // zmax). The camera looks down its negative z, so -camera[2] is a corner's depth, and the far
  // distance grows to the deepest one.
  for (int c = 0; c < 8; ++c) {
    const double corner[3] = {box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]};
    double camera[3];
    info.m_cameraMatrix.TransformPoint(corner, camera);
    far_distance = std::max(far_distance, -camera[2]);
  }
  // The engine keeps its far limit in the units of the frustum it was given,
  // document units already: scaling it again would pull the far plane in
  // front of the clouds in any document not in millimetres. No limit is
  // known before the view's first draw.
  const double limit = drawer->m_manager.GetViewStatus(id).m_dFarLimit;
  pipeline.m_dFarDistance = limit > 0 ? std::min(far_distance, limit) : far_distance;
}

std::vector<std::wstring> DebugLines(Nubra4RhinoDraw& drawer, int id) {
  const nbbase::NbvDrawMethodManagerViewInfo info = drawer.m_manager.GetViewInfo(id);
  const nbbase::NbvDrawMethodManagerViewStatus status = drawer.m_manager.GetViewStatus(id);
  std::vector<std::wstring> lines = {L"**** DEBUG INFO ****", L"Frustum  :"};
  wchar_t text[128];
  for (int i = 0; i < 3; ++i) {
    std::swprintf(text, 128, L"   %lf, %lf", info.m_frustum[2 * i], info.m_frustum[2 * i + 1]);
    lines.emplace_back(text);
  }
  lines.push_back(L"DrawnPts.: " + FormatGroupedNumber(status.m_iDrawnPoints));
  std::swprintf(text, 128, L"Continue : %ld", static_cast<long>(status.m_bContinue));
  lines.emplace_back(text);
  std::swprintf(text, 128, L"Status   : %ld", static_cast<long>(status.m_iStatus));
  lines.emplace_back(text);
  // Depths are cast to long, so their fractions are not shown.
  std::swprintf(text, 128, L"LastDepth: %ld", static_cast<long>(status.m_dLastDepth));
  lines.emplace_back(text);
  std::swprintf(text, 128, L"NowDepth : %ld", static_cast<long>(status.m_dCurrentDepth));
  lines.emplace_back(text);
  return lines;
}

// A view the renderer did not draw shows the picture it kept; a complete
// screen draw is kept for the next repaint. A print keeps nothing: the
// renderer drew the page afresh and the screen must draw again.
void ShowOrKeepFrame(Nubra4RhinoDraw& drawer, int id, int can_draw, bool drawn, bool printing) {
  FrameKey key;
  if (printing || !nbbase::NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw() ||
      !drawer.CurrentFrameKey(id, key)) {
    drawer.m_keptFrames.Forget(id);
    return;
  }
  // The getter's answer chooses: 0 replays the kept picture, and 1 with a successful draw and
  // status 1 stores a new one. -1 (no answer) or anything else drops it.
  if (can_draw == 0) {
    drawer.m_keptFrames.Restore(id, key);
  } else if (can_draw == 1 && drawn && drawer.m_manager.GetViewStatus(id).m_iStatus == 1) {
    drawer.m_keptFrames.Keep(id, key);
  } else {
    drawer.m_keptFrames.Forget(id);
  }
}

void DrawClouds(CRhinoDisplayPipeline& pipeline) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  Nubra4RhinoData* data = GetData();
  if (drawer == nullptr || data == nullptr) return;
  nbbase::NbvDrawMethodManager& manager = drawer->m_manager;
  // Reset first, so a screen draw always starts outside print mode.
  manager.SetPrinting(false);
  const bool printing = pipeline.IsPrinting();
  if (printing) {
    // A page whose modelview cannot be inverted gets no clouds.
    double modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    nbbase::NbbMatrix4 matrix;
    matrix.SetElements(modelview);
    // Returning here comes before the guard exists, and nothing but the print flag has been
    // changed.
    if (!matrix.Invert()) return;
  }
  CRhinoViewport& viewport = GetPipelineViewport(pipeline);
  CRhinoView* view = viewport.ParentView();
  if (view == nullptr) return;
  const int id = drawer->GetViewId(view);
  PrepareViewForDraw(viewport);

  drawer->m_drawViewport = pipeline.VP();
  drawer->m_bDrawing = true;
  // The screen density is kept for the guard to put back after printing.
  const double screen_density = manager.GetMinDrawPixelReciprocal(id);
  if (printing) {
    // At least 2.0, or the screen density when higher: 1.5 gives 2.0 and 3 stays 3. A user-config
    // value replaces either, even if it is lower.
    double density = std::max(2.0, screen_density);
    double configured = 0;
    if (nbbase::NubraBaseEnv::ReadUserConfig(L"Print", L"MinDrawPixelReciprocal", configured)) density = configured;
    manager.InvalidateGLDepthAndColorBuffer(id);
    manager.SetPrinting(true);
    manager.SetMinDrawPixelReciprocal(id, density);
  }
  {
    // Whatever happens in the draw, the view is not left marked as drawing
    // nor at the print density.
    struct Restore {
      Nubra4RhinoDraw* drawer;
      nbbase::NbvDrawMethodManager& manager;
      int id;
      bool printing;
      double density;
      ~Restore() {
        if (printing) {
          manager.SetPrinting(false);
          manager.SetMinDrawPixelReciprocal(id, density);
        }
        drawer->m_bDrawing = false;
      }
    } restore{drawer, manager, id, printing, screen_density};
    Nubra4RhinoDraw::ViewInfoGetter* getter = drawer->GetGetter();
    // Reset so that a value left by an earlier draw is not mistaken for this one's.
    if (getter != nullptr) getter->m_iLastCanDraw = -1;
    bool drawn = false;
    // The draw runs only with the view matrices pushed, and they are popped right after.
    if (PushViewMatrices(drawer, id)) {
      drawn = manager.Draw(id, data->m_files, 3);
      if (!drawn) NB4RHINO_LOG_ERROR();
      PopViewMatrices();
    }
    const int can_draw = getter != nullptr ? getter->m_iLastCanDraw : -1;
    if (can_draw == 1) DrawColourBarLabels(view, *drawer, id);
    ShowOrKeepFrame(*drawer, id, can_draw, drawn, printing);
  }

  // Drawn after the guard has cleared m_bDrawing and any print settings.
  if (nb4rhino::Developer().m_debugInfoMode) DrawDebugOverlay(view, DebugLines(*drawer, id));
}

}  // namespace

// The object-draw channel is subscribed, but ExecConduit does nothing on it.
CNubra4RhinoApp::DisplayConduit::DisplayConduit()
    : CRhinoDisplayConduit(CSupportChannels_SC_CALCBOUNDINGBOX | CSupportChannels_SC_CALCCLIPPINGPLANES |
                           CSupportChannels_SC_PREDRAWOBJECTS | CSupportChannels_SC_DRAWOBJECT) {}

bool CNubra4RhinoApp::DisplayConduit::ExecConduit(CRhinoDisplayPipeline& pipeline, unsigned int channel, bool&) {
  if (channel == CSupportChannels_SC_CALCBOUNDINGBOX) {
    CalcBoundingBox(pipeline);
  } else if (channel == CSupportChannels_SC_CALCCLIPPINGPLANES) {
    CalcClippingPlanes(pipeline);
  } else if (channel == CSupportChannels_SC_PREDRAWOBJECTS) {
    // Exceptions from the draw are logged, not passed to the host, and the guard in DrawClouds has
    // already reset the view's state.
    try {
      DrawClouds(pipeline);
    } catch (const std::exception&) {
      NB4RHINO_LOG_ERROR();
    } catch (...) {
      NB4RHINO_LOG_ERROR();
    }
  }
  // Always true, on every channel.
  return true;
}
