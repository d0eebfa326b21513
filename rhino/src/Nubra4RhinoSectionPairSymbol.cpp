/*
 * Draws and drags a section's marker in one view. DrawInView dispatches on the section type:
 * normal and two-point sections appear as a trace line drawn in pixels in the other views, and
 * curve sections as a 3D line with sample points in every view. Drawing also stores the trace's
 * screen ends, direction and origin, which the hit tests read, so a marker can be picked only
 * where it was last drawn. The mouse handlers move the marker between idle, hover and drag states.
 * A drag captures the mouse and keeps the section origin, and with it the construction plane,
 * under the cursor.
 */
#include "Nubra4RhinoSectionPairSymbol.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Nubra4RhinoDraw.h"
#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

namespace {

using nbbase::NbvDrawMethodManagerViewInfo;
using nbbase::NubraBaseEnv;

// Stipple pattern of the slab boundary lines, used with factor 1 in both the 2D and 3D drawings.
constexpr unsigned short kStipple = 0xF0F0;

void Line2d(const double a[2], const double b[2]) {
  glBegin(GL_LINES);
  glVertex2d(a[0], a[1]);
  glVertex2d(b[0], b[1]);
  glEnd();
}

// Stippling is turned off again so that later lines are solid.
void StippledLine2d(const double a[2], const double b[2]) {
  glLineStipple(1, kStipple);
  glEnable(GL_LINE_STIPPLE);
  Line2d(a, b);
  glDisable(GL_LINE_STIPPLE);
}

void Scaled(const double in[3], double s, double out[3]) { out[0] = in[0] * s, out[1] = in[1] * s, out[2] = in[2] * s; }

// Screen position of O + f v, or of O itself for f = 0.
bool ScreenOf(const NbvDrawMethodManagerViewInfo& info, const double origin[3], const double v[3], double f,
              double screen[3]) {
  const double world[3] = {origin[0] + f * v[0], origin[1] + f * v[1], origin[2] + f * v[2]};
  return info.WorldToScreenDouble(world, screen);
}

// Where the screen ray through the pixel meets the plane through `origin`
// with normal `normal`.
bool RayOnPlane(const NbvDrawMethodManagerViewInfo& info, const ON_2iPoint& pixel, const ON_3dPoint& origin,
                const ON_3dVector& normal, ON_3dPoint& hit) {
  // The pixel is unprojected at depths 0 and 1 to form a ray p + t d, with t = ((origin - p) ·
  // normal) / (d · normal). For p = (0, 0, 10), d = (0, 0, -20), normal (0, 0, 1) and origin 0, t
  // is 0.5 and the hit is (0, 0, 0). A ray parallel to the plane gives false.
  double near_point[3], far_point[3];
  if (!info.ScreenToWorld(pixel.x, pixel.y, 0, near_point) || !info.ScreenToWorld(pixel.x, pixel.y, 1, far_point))
    return false;
  const ON_3dPoint p(near_point[0], near_point[1], near_point[2]);
  const ON_3dVector d = ON_3dPoint(far_point[0], far_point[1], far_point[2]) - p;
  const double along = d * normal;
  if (std::fabs(along) < 1e-12) return false;
  hit = p + ((origin - p) * normal / along) * d;
  return true;
}

}  // namespace

// The shaft is always drawn; the head only when ArrowHeadPoints yields its points.
void DrawArrow2d(const double from[2], const double to[2]) {
  Line2d(from, to);
  double plus[2], minus[2];
  if (!ArrowHeadPoints(from, to, plus, minus)) return;
  Line2d(to, plus);
  Line2d(to, minus);
}

// Fills with the current colour, then outlines in dark grey at width 1; that colour and width
// remain current afterwards.
void DrawDisc2d(const double centre[2], double radius) {
  const auto& rim = DiscRim();
  glBegin(GL_TRIANGLE_FAN);
  glVertex2d(centre[0], centre[1]);
  for (const auto& p : rim) glVertex2d(centre[0] + radius * p[0], centre[1] + radius * p[1]);
  glEnd();
  glColor4d(0.2, 0.2, 0.2, 0.9);
  glLineWidth(1);
  glBegin(GL_LINE_STRIP);
  for (const auto& p : rim) glVertex2d(centre[0] + radius * p[0], centre[1] + radius * p[1]);
  glEnd();
}

// Disabling keeps the map entry, so a later enable reuses the marker. A missing marker is made and
// added to the renderer. A null view or renderer is logged, but the marker is still made, and with
// a null renderer it is never added.
void CNubra4RhinoSectionData::SetMarkerView(CRhinoView* view, nbbase::NbvDrawMethodManager* renderer, bool enable) {
  auto found = m_markers.find(view);
  if (!enable) {
    if (found != m_markers.end()) static_cast<PairSymbol&>(*found->second).Disable();
    return;
  }
  if (found == m_markers.end()) {
    if (view == nullptr || renderer == nullptr) LogSectionFault(2, __LINE__);
    found = m_markers.emplace(view, std::make_unique<PairSymbol>()).first;
    if (renderer != nullptr) renderer->AddSymbol(found->second.get());
  }
  auto& marker = static_cast<PairSymbol&>(*found->second);
  marker.SetEnabled(true);
  marker.m_pSection = this;
  marker.m_pView = view;
}

CNubra4RhinoSectionData::PairSymbol* CNubra4RhinoSectionData::FindMarker(CRhinoView* view) const {
  const auto found = m_markers.find(view);
  return found == m_markers.end() ? nullptr : static_cast<PairSymbol*>(found->second.get());
}

CNubra4RhinoSectionData::PairSymbol::~PairSymbol() {
  // A marker removed while dragging gives the mouse back.
  if (IsDragging() && m_pView != nullptr) m_pView->ReleaseCapture();
}

// A drag in progress gives up the mouse and the operating view. The cleared links make drawing and
// the mouse handlers return early until SetMarkerView enables the marker again.
void CNubra4RhinoSectionData::PairSymbol::Disable() {
  if (IsDragging() && m_pView != nullptr) {
    m_pView->ReleaseCapture();
    if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->SetOperatingViewId(-1);
  }
  m_state = MARKER_IDLE;
  SetEnabled(false);
  m_pSection = nullptr;
  m_pView = nullptr;
}

// Draws only in the view the marker belongs to, and only when the model shows slice lines; nothing
// is drawn when the view direction cannot be found. Depth test and lighting are turned off, and
// afterwards re-enabled only if they were on.
void CNubra4RhinoSectionData::PairSymbol::DrawInView(int viewId) {
  if (!m_bEnabled) return;
  const SectionModel* model = m_pSection != nullptr ? m_pSection->m_pModel : nullptr;
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (m_pSection == nullptr || m_pView == nullptr || model == nullptr || drawer == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  if (!model->m_bShowSliceLines || drawer->GetViewId(m_pView) != viewId) return;

  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
  double view_dir[3];
  if (GetViewDirection(m_pView->ActiveViewport().VP(), view_dir)) {
    const NbvDrawMethodManagerViewInfo info = drawer->m_manager.GetViewInfo(viewId);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double width = viewport[2], height = viewport[3];
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    const bool own_view = m_pView == m_pSection->m_pView;
    // Normal and two-point markers appear only in the other views and are drawn in pixels: the
    // projection puts 0, 0 at the top left with y growing downward, and both matrices are pushed
    // and popped around the drawing.
    if (!own_view && (m_pSection->m_type == SECTION_NORMAL || m_pSection->m_type == SECTION_TWO_POINTS)) {
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(0, width, height, 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      // Idle markers take the section colour; hovered or dragged ones are drawn red.
      if (m_state == MARKER_IDLE)
        glColor4ub(m_pSection->m_color[0], m_pSection->m_color[1], m_pSection->m_color[2], m_pSection->m_color[3]);
      else
        glColor4ub(255, 0, 0, 255);
      if (m_pSection->m_type == SECTION_NORMAL)
        DrawNormalSection(viewId, info, view_dir, width, height);
      else
        DrawTwoPointSection(viewId, info, view_dir, width, height);
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
    }
    // Curve sections are drawn in world coordinates, in every view including their own.
    if (m_pSection->m_type == SECTION_CURVE) DrawCurveSection();
  }
  if (depth_test) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
}

namespace {

// Where a section's marker lies on the screen: its origin (drawing units),
// the screen points of the origin and both slab faces, and the unit screen
// direction of its trace.
struct MarkerFrame {
  // origin is in document units, s0, a and b are screen points, dir is a unit screen vector, and k
  // is the world length used to find it.
  double origin[3], s0[3], a[3], b[3], dir[2], k;
};

// Requires the section's model. The trace runs along FkVecPrd of the normal and the view
// direction; a point k along it is projected, and its screen vector from s0 is normalised. k is
// the larger frustum side, and at least 1: a 200 by 150 frustum gives 200. When the normal lies
// along the view, the vector is near zero; the fault is logged and the vector is divided by 1.
bool ProjectMarker(const CNubra4RhinoSectionData& section, const NbvDrawMethodManagerViewInfo& info,
                   const double view_dir[3], MarkerFrame& f) {
  const double s = SectionDrawScale(), h = section.m_pModel->m_sliceThickness * s;
  double d0[3], tip[3];
  Scaled(section.m_origin, s, f.origin);
  const double* n = section.m_normal;
  NubraBaseEnv::FkVecPrd(n, view_dir, d0);
  if (!ScreenOf(info, f.origin, n, 0, f.s0) || !ScreenOf(info, f.origin, n, h / 2, f.a) ||
      !ScreenOf(info, f.origin, n, -h / 2, f.b))
    return false;
  f.k = std::max({info.m_frustumWidth, info.m_frustumHeight, 1.0});
  if (!ScreenOf(info, f.origin, d0, f.k, tip)) return false;
  f.dir[0] = tip[0] - f.s0[0], f.dir[1] = tip[1] - f.s0[1];
  double length = std::hypot(f.dir[0], f.dir[1]);
  if (length < 1e-12) {
    LogSectionFault(2, __LINE__);
    length = 1;
  }
  f.dir[0] /= length, f.dir[1] /= length;
  return true;
}

}  // namespace

// Stores the trace's screen origin, direction, horizontal flag and ends, which HitHandle reads on
// the next mouse event.
void CNubra4RhinoSectionData::PairSymbol::DrawNormalSection(int, const NbvDrawMethodManagerViewInfo& info,
                                                            const double view_dir[3], double width, double height) {
  const SectionModel* model = m_pSection->m_pModel;
  MarkerFrame f;
  if (!ProjectMarker(*m_pSection, info, view_dir, f)) return;
  const double* n = m_pSection->m_normal;
  const double *origin = f.origin, *s0 = f.s0, *a = f.a, *b = f.b, *dir = f.dir;
  const TraceLine trace = ComputeTraceLine(s0, dir, width, height);
  m_screenOrigin[0] = s0[0], m_screenOrigin[1] = s0[1];
  m_screenDir[0] = trace.dir[0], m_screenDir[1] = trace.dir[1];
  m_bHorizontal = trace.horizontal;
  std::copy(trace.start, trace.start + 2, m_lineStart);
  std::copy(trace.end, trace.end + 2, m_lineEnd);

  const int mode = model->m_sliceMode;
  if (model->m_bShowSliceBoundary && mode == SLICE_WITH_THICKNESS) {
    double start[2], end[2];
    // The slab faces are drawn as lines parallel to the trace through the screen points of origin
    // ± thickness/2 along the normal.
    ParallelTraceLine(trace, a, width, height, start, end);
    StippledLine2d(start, end);
    ParallelTraceLine(trace, b, width, height, start, end);
    StippledLine2d(start, end);
  }
  double plus[3];
  // The screen point 100 units along the normal shows which way the plus side lies;
  // SideArrowDirection turns it into the arrow direction p for the mode.
  if ((mode == SLICE_PLUS_SIDE || mode == SLICE_MINUS_SIDE) && ScreenOf(info, origin, n, 100, plus)) {
    const double q[2] = {plus[0] - s0[0], plus[1] - s0[1]};
    double p[2];
    SideArrowDirection(trace.dir, q, mode, p);
    const double xe = m_lineEnd[0], ye = m_lineEnd[1];
    // The 20-pixel arrow starts beside the trace's end. For a horizontal trace it starts 5 pixels
    // back in x and 10 along p in y; otherwise 10 along p in x and 5 down.
    const double base[2] = {m_bHorizontal ? xe - 5 : xe + 10 * p[0], m_bHorizontal ? ye + 10 * p[1] : ye + 5};
    const double head[2] = {base[0] + 20 * p[0], base[1] + 20 * p[1]};
    DrawArrow2d(base, head);
  }
  glBegin(GL_LINE_STRIP);
  glVertex2d(m_lineStart[0], m_lineStart[1]);
  glVertex2d(m_lineEnd[0], m_lineEnd[1]);
  glEnd();
  // The drag handle is drawn only while slice lines are not fixed, as the rectangle HitHandle
  // tests.
  if (!model->m_bFixSliceLines) {
    const ScreenRect r = HandleRect(trace);
    glBegin(GL_QUADS);
    glVertex2d(r.x0, r.y0);
    glVertex2d(r.x1, r.y0);
    glVertex2d(r.x1, r.y1);
    glVertex2d(r.x0, r.y1);
    glEnd();
  }
}

// The trace is clipped through the screen origin, and it counts as horizontal when |dx| exceeds
// |dy|.
void CNubra4RhinoSectionData::PairSymbol::DrawTwoPointSection(int, const NbvDrawMethodManagerViewInfo& info,
                                                              const double view_dir[3], double width, double height) {
  const SectionModel* model = m_pSection->m_pModel;
  const double s = SectionDrawScale();
  MarkerFrame f;
  if (!ProjectMarker(*m_pSection, info, view_dir, f)) return;
  const double* n = m_pSection->m_normal;
  double *origin = f.origin, *s0 = f.s0, *a = f.a, *b = f.b, *dir = f.dir;
  const double k = f.k;
  m_screenDir[0] = dir[0], m_screenDir[1] = dir[1];
  m_bHorizontal = std::fabs(dir[0]) > std::fabs(dir[1]);
  // When ClipLineToViewport fails, a segment reaching 2k pixels either side of the point is used
  // instead.
  const auto clip = [&](const double p[3], double start[2], double end[2]) {
    if (ClipLineToViewport(p, dir, width, height, start, end)) return;
    start[0] = p[0] - 2 * k * dir[0], start[1] = p[1] - 2 * k * dir[1];
    end[0] = p[0] + 2 * k * dir[0], end[1] = p[1] + 2 * k * dir[1];
  };
  clip(s0, m_lineStart, m_lineEnd);

  // An origin that has left this view comes back onto the visible trace.
  if (!(s0[0] > 0 && s0[0] < width && s0[1] > 0 && s0[1] < height)) {
    const double to_start = std::hypot(m_lineStart[0] - s0[0], m_lineStart[1] - s0[1]);
    const double to_end = std::hypot(m_lineEnd[0] - s0[0], m_lineEnd[1] - s0[1]);
    const double* nearer = to_end < to_start ? m_lineEnd : m_lineStart;
    s0[0] = nearer[0], s0[1] = nearer[1];
    double world[3];
    if (info.ScreenToWorldDouble(s0, world)) {
      const double moved[3] = {world[0] / s, world[1] / s, world[2] / s};
      m_pSection->SetOrigin(moved);
    }
  }
  m_screenOrigin[0] = s0[0], m_screenOrigin[1] = s0[1];

  const int mode = model->m_sliceMode;
  if (model->m_bShowSliceBoundary && mode == SLICE_WITH_THICKNESS) {
    double start[2], end[2];
    clip(a, start, end);
    StippledLine2d(start, end);
    clip(b, start, end);
    StippledLine2d(start, end);
  }
  double plus[3];
  if ((mode == SLICE_PLUS_SIDE || mode == SLICE_MINUS_SIDE) && ScreenOf(info, origin, n, 100, plus)) {
    const double q[2] = {plus[0] - s0[0], plus[1] - s0[1]};
    double p[2];
    SideArrowDirection(dir, q, mode, p);
    // The arrow starts 8 pixels from the origin along p and is 20 pixels long.
    const double base[2] = {s0[0] + 8 * p[0], s0[1] + 8 * p[1]};
    const double head[2] = {base[0] + 20 * p[0], base[1] + 20 * p[1]};
    DrawArrow2d(base, head);
  }
  glBegin(GL_LINE_STRIP);
  glVertex2d(m_lineStart[0], m_lineStart[1]);
  glVertex2d(m_lineEnd[0], m_lineEnd[1]);
  glEnd();
  if (!model->m_bFixSliceLines) {
    // The disc's 5-pixel radius matches the distance HitOrigin tests against.
    const double centre[2] = {std::trunc(s0[0]), std::trunc(s0[1])};
    DrawDisc2d(centre, 5);
  }
}

void CNubra4RhinoSectionData::PairSymbol::DrawCurveSection() {
  const CNubra4RhinoSectionData& section = *m_pSection;
  const SectionModel* model = section.m_pModel;
  const double s = SectionDrawScale(), h = model->m_sliceThickness * s;
  glColor4ub(section.m_color[0], section.m_color[1], section.m_color[2], section.m_color[3]);
  double box[6], diagonal = 0;
  if (model->GetCloudBox(box)) diagonal = NubraBaseEnv::FkVecDst(box, box + 3);
  // Half the cloud box diagonal in document units, and at least 5: with no box the diagonal is 0
  // and r is 5, and a diagonal of 400 at scale 1 gives 200.
  const double r = std::max(diagonal * s, 10.0) / 2;
  const ON_3dPoint o(section.m_origin[0] * s, section.m_origin[1] * s, section.m_origin[2] * s);
  const ON_3dVector u(section.m_axis), n(section.m_normal);
  const bool own_view = m_pView == section.m_pView;
  const auto line = [](const ON_3dPoint& a, const ON_3dPoint& b) {
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
  };
  // In the other views the slab faces are drawn stippled at ±h/2 along the normal; the section
  // line itself is drawn in every view.
  if (!own_view && model->m_bShowSliceBoundary && model->m_sliceMode == SLICE_WITH_THICKNESS) {
    glLineStipple(1, kStipple);
    glEnable(GL_LINE_STIPPLE);
    for (const double side : {h / 2, -h / 2}) line(o - r * u + side * n, o + r * u + side * n);
    glDisable(GL_LINE_STIPPLE);
  }
  line(o - r * u, o + r * u);
  GLfloat point_size = 1;
  glGetFloatv(GL_POINT_SIZE, &point_size);
  // The samples last built are drawn in blue, read from the member without a rebuild. The current
  // sample is then drawn larger in every view, and the point size is restored.
  if (!own_view) {
    glColor4d(0, 0, 1, 1);
    glPointSize(5);
    glBegin(GL_POINTS);
    for (const CurveSample& sample : section.m_samples)
      glVertex3d(sample.point.x * s, sample.point.y * s, sample.point.z * s);
    glEnd();
  }
  glColor4ub(section.m_color[0], section.m_color[1], section.m_color[2], section.m_color[3]);
  glPointSize(7);
  glBegin(GL_POINTS);
  glVertex3d(section.m_current.point.x * s, section.m_current.point.y * s, section.m_current.point.z * s);
  glEnd();
  glPointSize(point_size);
}

bool CNubra4RhinoSectionData::PairSymbol::HitHandle(const ON_2iPoint& point) const {
  if (m_pSection == nullptr) return false;
  const SectionModel* model = m_pSection->m_pModel;
  if (model == nullptr) {
    LogSectionFault(2, __LINE__);
    return false;
  }
  // Only an unfixed normal section has a handle; the test rebuilds its rectangle from the stored
  // end and horizontal flag.
  if (model->m_bFixSliceLines || m_pSection->m_type != SECTION_NORMAL) return false;
  TraceLine trace;
  trace.horizontal = m_bHorizontal;
  std::copy(m_lineEnd, m_lineEnd + 2, trace.end);
  return HandleRect(trace).Contains(point.x, point.y);
}

bool CNubra4RhinoSectionData::PairSymbol::HitOrigin(const ON_2iPoint& point) const {
  if (m_pSection == nullptr) return false;
  const SectionModel* model = m_pSection->m_pModel;
  if (model == nullptr) {
    LogSectionFault(2, __LINE__);
    return false;
  }
  // The test is strictly within 5 pixels: an offset of (3, 4) is exactly 5 away and misses.
  if (model->m_bFixSliceLines || m_pSection->m_type != SECTION_TWO_POINTS) return false;
  const double dx = point.x - m_screenOrigin[0], dy = point.y - m_screenOrigin[1];
  return dx * dx + dy * dy < 25;
}

void CNubra4RhinoSectionData::PairSymbol::OnBeginMouseDown(unsigned int view_serial, mouse_button, unsigned int,
                                                           const ON_2iPoint& point, bool& continue_default) {
  // Does nothing once another handler has stopped default handling.
  if (!continue_default) return;
  CRhinoView* view = CRhinoView::FromRuntimeSerialNumber(view_serial);
  if (view == nullptr || m_pView == nullptr || m_pSection == nullptr) return;
  // Any press clears a hover state, even one in another view; only a press in the marker's own
  // view can start a drag.
  m_state = MARKER_IDLE;
  if (view != m_pView) return;
  if (m_pSection->m_type == SECTION_NORMAL && HitHandle(point))
    m_state = MARKER_DRAG_HANDLE;
  else if (m_pSection->m_type == SECTION_TWO_POINTS && HitOrigin(point))
    m_state = MARKER_DRAG_ORIGIN;
  if (!IsDragging()) return;
  // The mouse is captured, and the press point and starting origin are kept for Drag to measure
  // from; default handling is then stopped.
  view->SetCapture();
  m_downPoint = point;
  std::copy(m_pSection->m_origin, m_pSection->m_origin + 3, m_dragStartOrigin);
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->RedrawAllViews(m_pSection->m_pView);
  continue_default = false;
}

void CNubra4RhinoSectionData::PairSymbol::OnBeginMouseMove(unsigned int view_serial, unsigned int,
                                                           const ON_2iPoint& point) {
  CRhinoView* view = CRhinoView::FromRuntimeSerialNumber(view_serial);
  if (view == nullptr) return;
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (m_pSection == nullptr) return;
  // Moving into another view ends a hover or a drag, giving up the mouse and the operating view
  // when dragging.
  if (view != m_pView) {
    if (m_state != MARKER_IDLE) {
      // A drag that ends this way gives the mouse back too.
      if (IsDragging() && m_pView != nullptr) {
        m_pView->ReleaseCapture();
        if (drawer != nullptr) drawer->SetOperatingViewId(-1);
      }
      m_state = MARKER_IDLE;
      if (drawer != nullptr) drawer->RedrawAllViews(m_pSection->m_pView);
    }
    return;
  }
  if (drawer == nullptr || m_pSection->m_pView == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  // Without a drag, only the hover state is updated, and views are redrawn only when it changes.
  if (!IsDragging()) {
    const int state = HitHandle(point) ? MARKER_HOVER_HANDLE : HitOrigin(point) ? MARKER_HOVER_ORIGIN : MARKER_IDLE;
    if (state != m_state) {
      m_state = state;
      drawer->RedrawAllViews(m_pSection->m_pView);
    }
    return;
  }
  Drag(point);
}

// Relies on the drawer, which OnBeginMouseMove has checked. The current and press points are cast
// onto the plane through the section origin parallel to the view's construction plane. Their
// difference moves the start origin rather than the current one, so repeated moves do not drift. A
// handle drag keeps only the part along the normal: (3, 4, 0) with normal (1, 0, 0) becomes (3, 0,
// 0).
void CNubra4RhinoSectionData::PairSymbol::Drag(const ON_2iPoint& point) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  CNubra4RhinoSectionData& section = *m_pSection;
  const int view_id = drawer->GetViewId(m_pView);
  if (view_id < 0 || view_id >= drawer->m_manager.GetViewIDNum()) return;
  const NbvDrawMethodManagerViewInfo info = drawer->m_manager.GetViewInfo(view_id);
  const double s = SectionDrawScale();
  const ON_3dPoint origin(section.m_origin[0] * s, section.m_origin[1] * s, section.m_origin[2] * s);
  const ON_3dVector plane_normal = m_pView->ActiveViewport().ConstructionPlane().m_plane.Normal();
  ON_3dPoint a, b;
  if (!RayOnPlane(info, point, origin, plane_normal, a) || !RayOnPlane(info, m_downPoint, origin, plane_normal, b)) {
    LogSectionFault(2, __LINE__);
    return;
  }
  ON_3dVector d = a - b;
  if (m_state == MARKER_DRAG_HANDLE) {
    const ON_3dVector n(section.m_normal);
    d = (d * n) * n;
  }
  // The sum is formed in document units and divided back into point-cloud units.
  const double moved[3] = {(m_dragStartOrigin[0] * s + d.x) / s, (m_dragStartOrigin[1] * s + d.y) / s,
                           (m_dragStartOrigin[2] * s + d.z) / s};
  section.SetOrigin(moved);
  // The construction plane slides with the origin without turning.
  section.SyncConstructionPlane(false);
  // The section's own view has its buffers invalidated and is redrawn, since its cut has moved.
  const int own_id = drawer->GetViewId(section.m_pView);
  drawer->SetOperatingViewId(own_id);
  drawer->m_manager.InvalidateGLDepthAndColorBuffer(own_id);
  section.m_pView->SetRedrawDisplayHint(3);
  section.m_pView->Invalidate(true);
  drawer->RedrawAllViews(section.m_pView);
}

// Ends any drag or hover, and redraws the views only when the state was not idle.
void CNubra4RhinoSectionData::PairSymbol::OnBeginMouseUp(unsigned int, mouse_button, unsigned int, const ON_2iPoint&,
                                                         bool&) {
  if (IsDragging() && m_pView != nullptr) m_pView->ReleaseCapture();
  const bool changed = m_state != MARKER_IDLE;
  m_state = MARKER_IDLE;
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (drawer == nullptr) return;
  drawer->SetOperatingViewId(-1);
  if (changed && m_pSection != nullptr) drawer->RedrawAllViews(m_pSection->m_pView);
}

}  // namespace nb4rhino
