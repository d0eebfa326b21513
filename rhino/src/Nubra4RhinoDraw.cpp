/*
 * Keeps one drawer, reached through GetDrawer, that gives host views renderer ids in two maps kept
 * in step, and hands the renderer a ViewInfoGetter that answers its questions about each view:
 * whether to draw it, when to stop a draw, its camera, projection, frustum and screen port, and
 * the order in which views draw. A draw stopped by the mouse wheel leaves a pending state that
 * FlushPendingInvalidate and then SettleAfterWheel, called on idle and on mouse moves, turn into a
 * redraw of the active view once the wheel is quiet. Mouse moves during a point request add a snap
 * point on the cloud, and document and view events clear or trim the maps.
 */
#include "Nubra4RhinoDraw.h"

#include <cmath>
#include <cstdlib>

#include "PlugInServices.h"
#include "DrawUnits.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/MessageQueue.h"
#include "win32/System.h"

using nbbase::NbbMatrix4;
using nbbase::NubraBaseEnv;

namespace {

// Set by the destructor, so GetDrawer answers null after module exit instead of handing out the
// destroyed static.
bool g_bDrawerDestroyed = false;

int Now() { return static_cast<int>(win32::timeGetTime()); }

// PM_NOREMOVE only peeks: a waiting message stays in the queue for its window. A local MSG is used
// when the caller wants no copy.
bool MessageWaiting(win32::UINT first, win32::UINT last, win32::MSG* message = nullptr) {
  win32::MSG local;
  return win32::PeekMessageW(message != nullptr ? message : &local, nullptr, first, last, win32::PM_NOREMOVE) != 0;
}

// The viewport a view draws with: the one the conduit is drawing, or the
// one of the view's display pipeline.
bool DrawingViewport(CRhinoView* view, ON_Viewport& out) {
  const Nubra4RhinoDraw* drawer = GetDrawer();
  // While the conduit is drawing, its viewport takes precedence over the pipeline's, so frustum
  // and projection match the picture being drawn.
  if (drawer != nullptr && drawer->m_bDrawing) {
    out = drawer->m_drawViewport;
    return true;
  }
  CRhinoDisplayPipeline* pipeline = view->DisplayPipeline();
  if (pipeline == nullptr) return false;
  out = pipeline->VP();
  return true;
}

}  // namespace

// The static is built on the first call; once the flag is set, every later call returns null.
Nubra4RhinoDraw* GetDrawer() {
  if (g_bDrawerDestroyed) return nullptr;
  static Nubra4RhinoDraw drawer;
  return &drawer;
}

Nubra4RhinoDraw::Nubra4RhinoDraw() {
  auto* getter = new ViewInfoGetter();
  m_manager.SetViewInfoGetter(getter, true);
  bool async = true;
  // Async drawing is the default; the user configuration key can switch it off.
  NubraBaseEnv::ReadUserConfig(L"Graphics", L"AsyncPointCloudDraw", async);
  m_manager.SetEnabledAsyncDraw(async);
  // Turns on OnBeginMouseMove for the drawer's lifetime; the destructor turns it off again.
  CRhinoMouseCallback::Enable(true);
}

Nubra4RhinoDraw::~Nubra4RhinoDraw() {
  CRhinoMouseCallback::Enable(false);
  m_mapViewToId.clear();
  m_mapIdToView.clear();
  g_bDrawerDestroyed = true;
}

Nubra4RhinoDraw::ViewInfoGetter* Nubra4RhinoDraw::GetGetter() const {
  return dynamic_cast<ViewInfoGetter*>(m_manager.GetViewInfoGetter());
}

// Registers lazily: the first call for a view takes a new id from the manager and fills both maps,
// so GetViewById can map back; later calls return the same id.
int Nubra4RhinoDraw::GetViewId(CRhinoView* view) {
  if (view == nullptr) return -1;
  const auto found = m_mapViewToId.find(view);
  if (found != m_mapViewToId.end()) return found->second;
  const int id = m_manager.RegisterNewViewID(false, false);
  m_mapViewToId[view] = id;
  m_mapIdToView[id] = view;
  return id;
}

CRhinoView* Nubra4RhinoDraw::GetViewById(int viewId) const {
  const auto found = m_mapIdToView.find(viewId);
  return found == m_mapIdToView.end() ? nullptr : found->second;
}

void Nubra4RhinoDraw::SetOperatingViewId(int viewId) {
  // Leaving a known operating view invalidates that view's GL depth and colour buffer in the
  // manager and makes it redraw. Setting the same id again only stores it.
  if (m_iOperatingViewId >= 0 && m_iOperatingViewId != viewId) {
    if (CRhinoView* view = GetViewById(m_iOperatingViewId)) {
      m_manager.InvalidateGLDepthAndColorBuffer(m_iOperatingViewId);
      view->SetRedrawDisplayHint(3);
      view->Invalidate(true);
    }
  }
  m_iOperatingViewId = viewId;
}

// Fails when there is no getter or any query fails. Example: a port with left 0, right 800, bottom
// 600 and top 0 gives width 800 and height 600. The draw scale is part of the key, so a unit
// change yields a different key.
bool Nubra4RhinoDraw::CurrentFrameKey(int viewId, FrameKey& key) {
  ViewInfoGetter* getter = GetGetter();
  if (getter == nullptr) return false;
  NbbMatrix4 camera, projection;
  int left = 0, right = 0, bottom = 0, top = 0;
  if (!getter->GetWorldToCameraMatrix(viewId, camera) || !getter->GetProjectionMatrix(viewId, projection) ||
      !getter->GetViewScreenPort(viewId, &left, &right, &bottom, &top))
    return false;
  camera.GetElements(key.camera.data());
  projection.GetElements(key.projection.data());
  key.width = std::abs(right - left);
  key.height = std::abs(bottom - top);
  key.scale = m_manager.GetDrawScale();
  return true;
}

void Nubra4RhinoDraw::RedrawAllViews(CRhinoView* view) {
  // The given view redraws first, then every other registered view; a null view only skips that
  // first step.
  if (view != nullptr) view->Redraw(4);
  // Copy: a redraw may register or forget views.
  const auto views = m_mapViewToId;
  for (const auto& entry : views)
    if (entry.first != view) entry.first->Redraw(4);
}

// Forgets every view, the operating view and all kept frames, and resets the manager, for a
// document that closes or a new one.
void Nubra4RhinoDraw::ResetViews() {
  m_mapViewToId.clear();
  m_mapIdToView.clear();
  m_iOperatingViewId = -1;
  m_keptFrames.Clear();
  m_manager.ResetDrawMethodManager();
}

void Nubra4RhinoDraw::UseUnitsOf(const CRhinoDoc& doc) {
  m_manager.SetDrawScale(DrawScaleOf(doc.UnitSystem()));
  m_manager.SetDrawScaleUnitString(UnitTextOf(doc.UnitSystem()));
}

void Nubra4RhinoDraw::OnDestroyView(CRhinoView* view) {
  // Views that were never registered are ignored.
  const auto found = m_mapViewToId.find(view);
  if (found == m_mapViewToId.end()) return;
  const int id = found->second;
  m_mapIdToView.erase(id);
  m_mapViewToId.erase(found);
  m_keptFrames.Forget(id);
  // The operating id is cleared so SetOperatingViewId does not look for the closed view.
  if (m_iOperatingViewId == id) m_iOperatingViewId = -1;
}

void Nubra4RhinoDraw::OnIdle() {
  if (ViewInfoGetter* getter = GetGetter()) getter->SettleAfterWheel();
}

void Nubra4RhinoDraw::OnBeginMouseMove(unsigned int view_serial, unsigned int, const ON_2iPoint& point) {
  // The serial number may match no view; SnapToPointCloud returns early on null.
  SnapToPointCloud(CRhinoView::FromRuntimeSerialNumber(view_serial), point);
}

void Nubra4RhinoDraw::SnapToPointCloud(CRhinoView* view, const ON_2iPoint& point) {
  // Mouse moves also drive the wheel settling, as idle does.
  if (ViewInfoGetter* getter = GetGetter()) getter->SettleAfterWheel();
  if (!m_bSnapToPoint || view == nullptr) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Snapping applies only while the document is inside a get-point request.
  if (doc == nullptr || !doc->InGetPoint()) return;
  CRhinoGetPoint* request = doc->InGetPointRequest();
  if (request == nullptr || m_pSnapClouds == nullptr) return;
  const auto found = m_mapViewToId.find(view);
  if (found == m_mapViewToId.end()) return;
  const int id = found->second;
  // The id must be one the manager has registered, from 0 up to its view count.
  if (id < 0 || id >= m_manager.GetViewIDNum()) return;
  const double scale = m_manager.GetDrawScale();
  const double screen[2] = {static_cast<double>(point.x), static_cast<double>(point.y)};
  double xyz[3], pixel[2];
  // The rough point is in cloud units; like the bounding box, it is multiplied by the draw scale,
  // so scale 1000 turns (0.5, 0, 0) into a snap at (500, 0, 0).
  if (!m_manager.GetRough3DPoint(id, screen, 10, xyz, pixel)) return;
  if (m_bSnapToPointPrecisely) {
    double result[3];
    // When the precise search fails, the request's existing snap points stay, since clearing
    // happens only after success.
    if (!nbbase::NbuFind3DPoint::DoFind(*m_pSnapClouds, id, m_manager, xyz, pixel, result)) return;
    request->ClearSnapPoints();
    request->AddSnapPoint(ON_3dPoint(result[0] * scale, result[1] * scale, result[2] * scale));
    return;
  }
  request->ClearSnapPoints();
  request->AddSnapPoint(ON_3dPoint(xyz[0] * scale, xyz[1] * scale, xyz[2] * scale));
}

// The getter ---------------------------------------------------------------

bool Nubra4RhinoDraw::ViewInfoGetter::CanDrawView(int viewId) {
  // Records each answer in m_iLastCanDraw.
  const bool answer = MayDraw(viewId);
  m_iLastCanDraw = answer ? 1 : 0;
  return answer;
}

bool Nubra4RhinoDraw::ViewInfoGetter::MayDraw(int viewId) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (GetManager() == nullptr || drawer == nullptr) return false;
  // The policy is read once. When the key is absent it stays -1: another view is skipped only when
  // GL buffer drawing is on and its status flag is set with a count of 0. A positive policy lets
  // only the active view draw, and 0 puts no limit on other views.
  if (!m_bOtherViewPolicyRead) {
    m_bOtherViewPolicyRead = true;
    int policy = -1;
    if (NubraBaseEnv::ReadUserConfig(L"Draw", L"InViewOperatingForAnotherView", policy)) m_iOtherViewPolicy = policy;
  }
  if (m_iOtherViewPolicy != 0) {
    CRhinoView* active = RhinoApp().ActiveView();
    // GetViewId registers the active view if it is not yet known.
    if (active != nullptr && drawer->GetViewId(active) != viewId) {
      if (m_iOtherViewPolicy > 0) return false;
      const nbbase::NbvDrawMethodManagerViewStatus status = GetManager()->GetViewStatus(viewId);
      if (nbbase::NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw() && status.m_bFlag && status.m_iCount == 0)
        return false;
    }
  }
  // The operating view always draws. Any other view draws unless it has no pending redraw, no
  // wheel settling is under way, GL buffer drawing is on, it has drawn before, and its kept frame
  // fits its current camera.
  if (viewId != drawer->m_iOperatingViewId) {
    CRhinoView* view = drawer->GetViewById(viewId);
    if (view == nullptr) return false;
    // A view not invalidated shows its kept picture instead; one that has
    // none for its camera (never drawn, drawn elsewhere, a print) draws.
    if (view->PendingRedrawFlag() == 0 && view->PendingRedrawCount() == 0 && m_iPendingInvalidate >= 0) {
      FrameKey key;
      if (!nbbase::NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw()) return true;
      if (GetManager()->GetViewInfo(viewId).m_bFirstFlag) return true;
      return !(drawer->CurrentFrameKey(viewId, key) && drawer->m_keptFrames.Fits(viewId, key));
    }
  }
  return true;
}

bool Nubra4RhinoDraw::ViewInfoGetter::ShouldInterruptDraw(int viewId) {
  if (!m_bButtonPolicyRead) {
    m_bButtonPolicyRead = true;
    bool on = false;
    if (NubraBaseEnv::ReadUserConfig(L"Draw", L"InterruptByLbuttonDown", on)) m_iButtonPolicy = on ? 1 : 0;
  }
  const int now = Now();
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (GetManager() == nullptr || drawer == nullptr) return false;
  CRhinoView* view = drawer->GetViewById(viewId);
  if (view == nullptr) return false;
  // The host pipeline's interrupt request wins over everything else, even for a view's first draw.
  if (CRhinoDisplayPipeline* pipeline = view->DisplayPipeline(); pipeline != nullptr && pipeline->InterruptDrawing())
    return true;
  if (GetManager()->GetViewInfo(viewId).m_bFirstFlag) return false;
  // Calls within 20 ms of the last poll answer no without looking at the queue.
  if (std::abs(now - m_iLastPollTime) < 20) return false;
  m_iLastPollTime = now;
  // Only after 100 ms of drawing does a waiting wheel message stop the draw; it sets the pending
  // state that FlushPendingInvalidate later turns into an invalidation. Because of the unsigned
  // cast, a negative difference counts as more than 100 ms.
  if (static_cast<unsigned int>(now - m_iDrawStartTime) > 100u &&
      MessageWaiting(win32::WM_MOUSEWHEEL, win32::WM_MOUSEWHEEL)) {
    m_iPendingInvalidate = 1;
    return true;
  }
  // The range runs up to WM_MBUTTONDBLCLK. With policy 0 it starts at WM_LBUTTONDBLCLK, so a plain
  // left-button-down or -up does not stop a draw.
  const win32::UINT first = m_iButtonPolicy == 0 ? win32::WM_LBUTTONDBLCLK : win32::WM_LBUTTONDOWN;
  win32::MSG button;
  if (MessageWaiting(first, win32::WM_MBUTTONDBLCLK, &button)) {
    // With the key absent (-1), a button stops the draw unless async drawing succeeded or the
    // message is a left-button-down in this same view.
    if (m_iButtonPolicy == 0 || m_iButtonPolicy == 1) return true;
    if (GetManager()->IsSucceededAsyncDraw()) return false;
    if (button.message == win32::WM_LBUTTONDOWN && button.hwnd == view->GetSafeHwnd()) return false;
    return true;
  }
  win32::MSG key;
  for (win32::UINT message : {win32::WM_KEYDOWN, win32::WM_KEYUP}) {
    // Look past Shift and Ctrl: only other keys stop a draw.
    if (MessageWaiting(message, message, &key) && key.wParam != 16 && key.wParam != 17) return true;
  }
  return false;
}

bool Nubra4RhinoDraw::ViewInfoGetter::IsPerspectiveView(int viewId) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = drawer != nullptr ? drawer->GetViewById(viewId) : nullptr;
  if (view == nullptr) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  return !view->ActiveViewport().VP().IsParallelProjection();
}

// The rows are the camera's X, Y and Z axes, and each translation is the negated dot product of
// that axis with the location, so the camera goes to the origin. Example: a camera at (0, 0, 10)
// with Z axis (0, 0, 1) gets a third-row translation of -10.
bool Nubra4RhinoDraw::ViewInfoGetter::GetWorldToCameraMatrix(int viewId, NbbMatrix4& matrix) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = drawer != nullptr ? drawer->GetViewById(viewId) : nullptr;
  if (view == nullptr) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  const ON_Viewport& vp = view->ActiveViewport().VP();
  const ON_3dPoint location = vp.CameraLocation();
  const ON_3dVector axes[3] = {vp.CameraX(), vp.CameraY(), vp.CameraZ()};
  ON_Xform xform(1.0);
  for (int r = 0; r < 3; ++r) {
    xform.m_xform[r][0] = axes[r].x;
    xform.m_xform[r][1] = axes[r].y;
    xform.m_xform[r][2] = axes[r].z;
    xform.m_xform[r][3] = -(axes[r].x * location.x + axes[r].y * location.y + axes[r].z * location.z);
  }
  // Row-major to the column-after-column order of the matrix.
  double values[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) values[c * 4 + r] = xform.m_xform[r][c];
  matrix.SetElements(values);
  return true;
}

bool Nubra4RhinoDraw::ViewInfoGetter::GetProjectionMatrix(int viewId, NbbMatrix4& matrix) {
  double l, r, b, t, n, f;
  if (!GetFrustum(viewId, l, r, b, t, n, f)) return false;
  // Each of these extents is a divisor below, so one under 1e-12 fails instead of producing an
  // infinite matrix.
  if (std::fabs(r - l) < 1e-12 || std::fabs(t - b) < 1e-12 || std::fabs(f - n) < 1e-12) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  Nubra4RhinoDraw* drawer = GetDrawer();
  // GetFrustum has already succeeded, and it needs both the drawer and the view, so neither is
  // null here.
  CRhinoView* view = drawer->GetViewById(viewId);
  ON_Viewport vp;
  if (!DrawingViewport(view, vp)) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  double m[16] = {};
  // These are the glOrtho and glFrustum matrices in column order: indices 12 to 14 hold the
  // translation, and the -1 at index 11 makes w the negated eye depth.
  if (vp.IsParallelProjection()) {
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
  } else {
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
  }
  matrix.SetElements(m);
  return true;
}

bool Nubra4RhinoDraw::ViewInfoGetter::GetFrustum(int viewId, double& left, double& right, double& bottom, double& top,
                                                 double& nearDist, double& farDist) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = drawer != nullptr ? drawer->GetViewById(viewId) : nullptr;
  ON_Viewport vp;
  if (view == nullptr || !DrawingViewport(view, vp)) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  // Unlike the camera matrix and the screen port, which read the view's active viewport, the
  // frustum comes from DrawingViewport, so it follows the conduit while it draws.
  return vp.GetFrustum(&left, &right, &bottom, &top, &nearDist, &farDist);
}

bool Nubra4RhinoDraw::ViewInfoGetter::GetViewScreenPort(int viewId, int* left, int* right, int* bottom, int* top) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = drawer != nullptr ? drawer->GetViewById(viewId) : nullptr;
  if (view == nullptr) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  return view->ActiveViewport().VP().GetScreenPort(left, right, bottom, top);
}

// The order is the active view first, then the other parallel views, then perspective views. The
// active view is skipped in the loop so it is not listed twice, and every listed view is
// registered on the way.
void Nubra4RhinoDraw::ViewInfoGetter::GetViewIdsToDraw(std::vector<int>& ids) {
  ids.clear();
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* active = RhinoApp().ActiveView();
  if (drawer == nullptr) return;
  if (active != nullptr) {
    const int id = drawer->GetViewId(active);
    if (id >= 0) ids.push_back(id);
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc == nullptr) return;
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, false);
  std::vector<int> perspective;
  for (int i = 0; i < views.Count(); ++i) {
    CRhinoView* view = views[i];
    if (view == nullptr || view == active) continue;
    const int id = drawer->GetViewId(view);
    if (view->ActiveViewport().VP().IsParallelProjection())
      ids.push_back(id);
    else
      perspective.push_back(id);
  }
  ids.insert(ids.end(), perspective.begin(), perspective.end());
}

void Nubra4RhinoDraw::ViewInfoGetter::RedrawView(int viewId) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = drawer != nullptr ? drawer->GetViewById(viewId) : nullptr;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (view == nullptr || doc == nullptr) return;
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, false);
  // Invalidates only while the view is still in the active document's view list.
  for (int i = 0; i < views.Count(); ++i)
    if (views[i] == view) {
      view->Invalidate(true);
      return;
    }
}

void Nubra4RhinoDraw::ViewInfoGetter::MarkDrawStartTime() { m_iDrawStartTime = Now(); }

void Nubra4RhinoDraw::ViewInfoGetter::FlushPendingInvalidate(int viewId) {
  // Acts only after a wheel interruption (1). It then moves to the waiting state (-1), in which
  // MayDraw stops skipping views with kept frames.
  if (m_iPendingInvalidate <= 0 || GetManager() == nullptr) return;
  m_iPendingInvalidate = -1;
  GetManager()->InvalidateView(viewId);
}

void Nubra4RhinoDraw::ViewInfoGetter::SettleAfterWheel() {
  // Only the waiting state (-1) is handled. Any waiting wheel message restarts the quiet period;
  // the first quiet call marks its start. Example: quiet since 1000 ms, a call at 1150 does
  // nothing, and one at 1201 ends the wait and invalidates the active view.
  if (m_iPendingInvalidate >= 0) return;
  if (MessageWaiting(win32::WM_MOUSEWHEEL, win32::WM_MOUSEWHEEL)) {
    m_iWheelQuietSince = -1;
    return;
  }
  const int now = Now();
  if (m_iWheelQuietSince < 0) {
    m_iWheelQuietSince = now;
    return;
  }
  if (now - m_iWheelQuietSince <= 200) return;
  m_iPendingInvalidate = 0;
  m_iWheelQuietSince = -1;
  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* active = RhinoApp().ActiveView();
  if (drawer != nullptr && active != nullptr && GetManager() != nullptr)
    GetManager()->InvalidateView(drawer->GetViewId(active));
}
