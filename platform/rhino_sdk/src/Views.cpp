// Views, viewports, display pipelines and the host's view management.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Registry.h"
#include "rhino_sdk/DocumentFile.h"

using rhino_host::State;

namespace {
// A camera looking from target - direction * distance at target; parallel
// views see 100 x 100 units (times the aspect) around it.
void SetCamera(ON_Viewport& vp, bool parallel, const ON_3dVector& direction, const ON_3dVector& up, int width,
               int height) {
  // The target is always the world origin and the camera stands 1000 units back along the unit
  // direction; the far plane at 2000 is twice that distance, so the target sits halfway into the
  // depth range.
  const ON_3dPoint target(0, 0, 0);
  const double distance = 1000;
  // The direction is normalised so that any length of it gives the same 1000-unit distance; for
  // example (-1, 1.5, -1) has a length of about 2.06.
  ON_3dVector unit = direction * (1.0 / direction.Length());
  // A zero height falls back to a square aspect instead of dividing by zero; 400 x 300 gives
  // 1.333.
  double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
  vp.SetProjection(parallel ? ON::parallel_view : ON::perspective_view);
  vp.SetCameraLocation(target - unit * distance);
  vp.SetCameraDirection(unit);
  vp.SetCameraUp(up);
  // With parallel at 400 x 300, the half height is 50, so the frustum spans x from -66.7 to 66.7
  // and y from -50 to 50.
  double half_height = parallel ? 50.0 : 1.0 * std::tan(ON_PI / 12);  // perspective: 30 degrees at near = 1
  vp.SetFrustum(-half_height * aspect, half_height * aspect, -half_height, half_height, 1.0, 2 * distance);
  // Bottom is given as height and top as 0, so screen y grows downwards as window pixels do.
  vp.SetScreenPort(0, width, height, 0);
  vp.SetTargetPoint(target);
}
}  // namespace

// CRhinoViewport

CRhinoViewport::CRhinoViewport() { SetCamera(vp_, true, ON_3dVector(0, 0, -1), ON_3dVector(0, 1, 0), 400, 300); }

// An invalid camera is refused and the old viewport is kept; the two flags are ignored.
bool CRhinoViewport::SetVP(const ON_Viewport& vp, bool, bool) {
  if (!vp.IsValidCamera()) return false;
  vp_ = vp;
  return true;
}

// The screen size is taken from the current port and the camera looks down the plane's -z from
// 1000 above origin. A parallel viewport keeps its frustum extents, and so its zoom, with near and
// far reset to 1 and 2000. If the frame gives no plane, nothing changes.
bool CRhinoViewport::SetToPlanView(const ON_3dPoint& origin, const ON_3dVector& x_axis, const ON_3dVector& y_axis,
                                   bool set_construction_plane) {
  ON_Plane plane;
  if (!plane.CreateFromFrame(origin, x_axis, y_axis)) return false;
  int l, r, b, t;
  vp_.GetScreenPort(&l, &r, &b, &t);
  double fl, fr, fb, ft, fn, ff;
  vp_.GetFrustum(&fl, &fr, &fb, &ft, &fn, &ff);
  ON_Viewport vp;
  // The port is stored as left, right, bottom, top with bottom below top, so abs turns the two
  // differences into a positive width and height.
  SetCamera(vp, true, -plane.zaxis, plane.yaxis, std::abs(r - l), std::abs(b - t));
  // These two calls move the camera and target off SetCamera's world origin and onto the plane's
  // origin.
  vp.SetCameraLocation(origin + plane.zaxis * 1000.0);
  vp.SetTargetPoint(origin);
  if (vp_.IsParallelProjection()) vp.SetFrustum(fl, fr, fb, ft, 1.0, 2000.0);
  vp_ = vp;
  if (set_construction_plane) cplane_.m_plane = plane;
  return true;
}

void CRhinoViewport::SetClippingPlanes(const ON_BoundingBox& box) { clipping_box_ = box; }

// The new colour and the old one are swapped, so the caller gets back the previous colour to
// restore later.
COLORREF CRhinoViewport::SetDrawColor(COLORREF colour) {
  std::swap(colour_, colour);
  return colour;
}

void CRhinoViewport::DrawLine(const ON_3dPoint& from, const ON_3dPoint& to) {
  // The line is recorded with the current colour even when nothing is being drawn; GL calls are
  // made only while the host's drawing flag is set.
  drawn_.push_back({ON_Line(from, to), colour_});
  if (!State().drawing) return;
  glColor3ub(GetRValue(colour_), GetGValue(colour_), GetBValue(colour_));
  glBegin(GL_LINES);
  glVertex3d(from.x, from.y, from.z);
  glVertex3d(to.x, to.y, to.z);
  glEnd();
}

bool CRhinoDisplayPipeline::InterruptDrawing() const {
  const auto& answer = State().interrupt;
  // With no interrupt callback installed, drawing is never interrupted.
  return answer ? answer() : false;
}

// CRhinoView

CRhinoView::CRhinoView(CRhinoDoc& doc, const wchar_t* name, view_kind kind, int width, int height)
    : doc_(doc), serial_(State().next_serial++), id_(ON_CreateUuid()), kind_(kind) {
  // The name picks the camera. Front looks along +y with z up, Right looks along -x with z up, and
  // Perspective is the only perspective view. Every other name, including page views, looks
  // straight down -z with y up.
  std::wstring n = name;
  bool parallel = n != L"Perspective";
  ON_3dVector direction(0, 0, -1), up(0, 1, 0);
  if (n == L"Front") direction = ON_3dVector(0, 1, 0), up = ON_3dVector(0, 0, 1);
  if (n == L"Right") direction = ON_3dVector(-1, 0, 0), up = ON_3dVector(0, 0, 1);
  if (n == L"Perspective") direction = ON_3dVector(-1, 1.5, -1), up = ON_3dVector(0, 0, 1);
  ON_Viewport vp;
  SetCamera(vp, parallel, direction, up, width, height);
  viewport_.SetVP(vp);
  viewport_.SetName(name);
  viewport_.SetParentView(this);
  ON_3dmConstructionPlane cplane;
  // Front and Right get vertical construction planes (xz and yz); every other view keeps the
  // default plane.
  if (n == L"Front") cplane.m_plane.CreateFromFrame(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1));
  if (n == L"Right") cplane.m_plane.CreateFromFrame(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
  viewport_.SetConstructionPlane(cplane);
  pipeline_.SetViewport(&viewport_);
  // Registration is paired with the destructor's erase, so FromRuntimeSerialNumber returns null
  // once a view is destroyed. Each serial is taken from next_serial and then incremented, so each
  // view's serial differs from the others.
  State().views_by_serial[serial_] = this;
}

CRhinoView::~CRhinoView() { State().views_by_serial.erase(serial_); }

CRhinoView* CRhinoView::FromRuntimeSerialNumber(unsigned int serial) {
  auto& views = State().views_by_serial;
  auto it = views.find(serial);
  return it == views.end() ? nullptr : it->second;
}

// Nothing is drawn here; the view only counts the request and marks a redraw as pending.
void CRhinoView::Invalidate(bool) {
  ++invalidate_count_;
  pending_flag_ = 1;
  ++pending_count_;
}

void CRhinoView::Redraw(unsigned int hint) {
  // Hints are ORed together, so several redraw requests before the next draw keep all of their
  // bits.
  redraw_hint_ |= hint;
  ++redraw_count_;
  Invalidate(true);
}

void CRhinoView::SetCapture() { win32::SetCapture(GetSafeHwnd()); }
void CRhinoView::ReleaseCapture() {
  // Capture is released only when this view holds it, so another window's capture survives.
  if (win32::GetCapture() == GetSafeHwnd()) win32::ReleaseCapture();
}

// Host: documents' views

namespace rhino_host {

CRhinoDoc& Host::NewDocument(ON::LengthUnitSystem units, int view_width, int view_height) {
  // Any open document is closed first, so watchers hear OnCloseDocument before OnNewDocument.
  CloseDocument();
  auto& s = *registry_;
  s.doc = std::make_unique<CRhinoDoc>(units);
  for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"})
    HostAccess::Views(*s.doc).push_back(
        std::make_unique<CRhinoView>(*s.doc, name, CRhinoView::standard_view, view_width, view_height));
  // The last view made, Perspective, becomes active without an OnSetActiveView event. Watchers
  // then hear of the new document only after all four views exist.
  s.active_view = HostAccess::Views(*s.doc).back().get();
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnNewDocument(*s.doc); });
  return *s.doc;
}

void Host::CloseDocument() {
  auto& s = *registry_;
  if (s.doc == nullptr) return;
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnCloseDocument(*s.doc); });
  // No view becomes active while the document's views close.
  s.active_view = nullptr;
  auto& views = HostAccess::Views(*s.doc);
  while (!views.empty()) CloseView(views.back().get());
  s.doc.reset();
}

CRhinoDoc* Host::ActiveDoc() const { return registry_->doc.get(); }
CRhinoView* Host::ActiveView() const { return registry_->active_view; }

CRhinoView* Host::FindView(const std::wstring& name) const {
  if (registry_->doc == nullptr) return nullptr;
  // An empty name means the active view; any other name must equal a viewport's name exactly.
  if (name.empty()) return registry_->active_view;
  for (auto& v : HostAccess::Views(*registry_->doc))
    if (name == v->ActiveViewport().Name()) return v.get();
  return nullptr;
}

void Host::SetActiveView(CRhinoView* view) {
  auto& s = *registry_;
  // A null view or the view that is already active is ignored, so watchers hear only real changes.
  if (view == nullptr || view == s.active_view) return;
  s.active_view = view;
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnSetActiveView(view); });
}

CRhinoView* Host::AddPageView(const wchar_t* name, int width, int height) {
  auto& s = *registry_;
  if (s.doc == nullptr) return nullptr;
  auto& views = HostAccess::Views(*s.doc);
  // A page view is appended but not made active, and no watcher is told.
  views.push_back(std::make_unique<CRhinoView>(*s.doc, name, CRhinoView::page_view, width, height));
  return views.back().get();
}

// The limit counts UTF-8 bytes, not characters, so a non-ASCII character uses two to four bytes of
// it.
bool Host::RenameView(CRhinoView* view, const wchar_t* name) {
  // A name a saved document could not hold is refused where it is given.
  if (ON_wString(name).ToUtf8().size() > kMaxViewNameBytes) return false;
  view->ActiveViewport().SetName(name);
  registry_->Broadcast([&](CRhinoEventWatcher& w) { w.OnRenameView(view); });
  return true;
}

void Host::CloseView(CRhinoView* view) {
  auto& s = *registry_;
  if (s.doc == nullptr || view == nullptr) return;
  // Watchers hear OnDestroyView while the view still exists and can still be read.
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnDestroyView(view); });
  auto& views = HostAccess::Views(*s.doc);
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == views.end()) return;
  // The draw count is dropped before the view is deleted, while the pointer used as its key is
  // still the view's.
  s.draw_counts.erase(view);
  views.erase(it);
  if (s.active_view == view) {
    // The first remaining view takes over, and watchers are told. During CloseDocument the active
    // view is already null, so nothing is activated.
    s.active_view = views.empty() ? nullptr : views.front().get();
    if (s.active_view != nullptr) s.Broadcast([&](CRhinoEventWatcher& w) { w.OnSetActiveView(s.active_view); });
  }
}

void Host::ChangeAppSettings() {
  registry_->Broadcast([](CRhinoEventWatcher& w) { w.OnAppSettingsChanged(); });
}

}  // namespace rhino_host
