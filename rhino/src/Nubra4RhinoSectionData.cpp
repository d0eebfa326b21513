/*
 * Keeps one section plane and moves it. The setters mark the cached clip planes stale, and
 * GetClipPlanes rebuilds them from the plane and the owning model's slice settings only then. A
 * curve section samples its path curve at the model's slice step; stepping walks those samples,
 * and MoveToSample turns one into a plane facing back along the curve. A step on an active section
 * first captures the view's offset from the plane and flags an update. OnIdleUpdate applies that
 * update by turning the view onto the new plane at the same offset.
 */
#include "Nubra4RhinoSectionData.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "Nubra4RhinoDraw.h"
#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

namespace {

ON_3dVector Vec(const double v[3]) { return ON_3dVector(v[0], v[1], v[2]); }
void Store(double out[3], const ON_3dVector& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// Case-insensitive over whole strings: "top" matches "Top", "Top" does not match "Top2" because
// both ends must be reached together, and a null pointer matches nothing.
bool SameName(const wchar_t* a, const wchar_t* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

constexpr double kTiny = 1e-12;

}  // namespace

double SectionDrawScale() {
  const Nubra4RhinoDraw* drawer = GetDrawer();
  return drawer != nullptr ? drawer->m_manager.GetDrawScale() : 1.0;
}

CNubra4RhinoSectionData::CNubra4RhinoSectionData(int type, int& colourOrder) : m_type(type) {
  const auto rgba = PickSectionColor([] { return std::rand(); }, colourOrder);
  for (int c = 0; c < 4; ++c) m_color[c] = rgba[static_cast<std::size_t>(c)];
}

CNubra4RhinoSectionData::~CNubra4RhinoSectionData() = default;

void CNubra4RhinoSectionData::OnViewDestroyed(CRhinoView* view) {
  if (view == nullptr) return;
  m_markers.erase(view);
  if (m_pModel != nullptr) m_pModel->m_savedViews.erase(view);
}

bool CNubra4RhinoSectionData::OnIdleUpdate(unsigned int) {
  if (m_bViewUpdatePending) ApplyViewFollow();
  return true;
}

// Adopts the model's thickness and mode on each call; a thickness change above 1e-8 or a new mode
// marks the planes stale. Without a model the last adopted settings are used. A failed build is
// logged but still clears the flag, so no rebuild follows until something changes again.
const nbbase::NbvClipPlanes& CNubra4RhinoSectionData::GetClipPlanes() {
  if (const SectionModel* model = m_pModel) {
    if (!m_bClipDirty &&
        (std::fabs(model->m_sliceThickness - m_sliceThickness) > 1e-8 || model->m_sliceMode != m_sliceMode))
      m_bClipDirty = true;
    m_sliceThickness = model->m_sliceThickness;
    m_sliceMode = model->m_sliceMode;
  } else {
    LogSectionFault(2, __LINE__);
  }
  if (!m_bClipDirty) return m_clipPlanes;
  if (!BuildSectionClipPlanes(m_clipPlanes, m_sliceMode, m_sliceThickness, m_origin, m_normal))
    LogSectionFault(2, __LINE__);
  m_bClipDirty = false;
  return m_clipPlanes;
}

void CNubra4RhinoSectionData::SetOrigin(const double origin[3]) {
  for (int i = 0; i < 3; ++i) {
    if (m_origin[i] != origin[i]) m_bClipDirty = true;
    m_origin[i] = origin[i];
  }
}

void CNubra4RhinoSectionData::SetNormal(const double normal[3]) {
  for (int i = 0; i < 3; ++i) {
    if (m_normal[i] != normal[i]) m_bClipDirty = true;
    // Components below 1e-12 are stored as 0, while the stale test compares with the given value,
    // so setting (1e-13, 0, 1) twice marks the planes stale both times.
    m_normal[i] = std::fabs(normal[i]) < 1e-12 ? 0.0 : normal[i];
  }
}

void CNubra4RhinoSectionData::SetAxis(const double axis[3]) {
  for (int i = 0; i < 3; ++i) {
    if (m_axis[i] != axis[i]) m_bClipDirty = true;
    m_axis[i] = axis[i];
  }
}

void CNubra4RhinoSectionData::SetPathCurve(const CRhinoCurveObject* curve) {
  // Only the pointer is compared, so edits to the same curve object do not rebuild the samples.
  if (curve != m_pPathCurve) m_bSamplesDirty = true;
  m_pPathCurve = curve;
}

void CNubra4RhinoSectionData::StepForward() { Step(true); }
void CNubra4RhinoSectionData::StepBackward() { Step(false); }

// Without a view nothing moves. Normal and two-point sections slide along the normal by the slice
// step: step 10, normal (0, 0, 1) and origin z 5 give z 15 forward or -5 backward.
void CNubra4RhinoSectionData::Step(bool forward) {
  if (m_pView == nullptr) return;
  SectionModel* model = m_pModel;
  if (model == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  if (m_type != SECTION_CURVE) {
    const double step = forward ? model->m_sliceStep : -model->m_sliceStep;
    for (int i = 0; i < 3; ++i) m_origin[i] += step * m_normal[i];
    m_bClipDirty = true;
    return;
  }
  const std::vector<CurveSample> samples = GetCurveSamples();
  if (samples.empty()) return;
  const double c = m_current.t;
  // Measured from the old origin; while an update is still pending, the first step's offset is
  // kept.
  CaptureViewOffset();
  const std::size_t last = samples.size() - 1;
  bool moved = false;
  // With sample parameters 0, 0.5 and 1, a current 0.5 or 0.7 goes to 1, and a current 1 stays at
  // 1 because the index is clamped. With nothing ahead, or behind when going back, only m_current
  // changes and the plane stays where it is.
  if (forward) {
    for (std::size_t i = 0; i <= last && !moved; ++i) {
      if (std::fabs(c - samples[i].t) < kTiny) {
        MoveToSample(samples[std::min(i + 1, last)]);
        moved = true;
      } else if (samples[i].t > c) {
        MoveToSample(samples[i]);
        moved = true;
      }
    }
    if (!moved) m_current = samples[last];
  } else {
    for (std::size_t k = 0; k <= last && !moved; ++k) {
      const std::size_t i = last - k;
      if (std::fabs(c - samples[i].t) < kTiny) {
        MoveToSample(samples[i == 0 ? 0 : i - 1]);
        moved = true;
      } else if (samples[i].t < c) {
        MoveToSample(samples[i]);
        moved = true;
      }
    }
    if (!moved) m_current = samples[0];
  }
  // The view state is saved now, before ApplyViewFollow turns the view on idle.
  if (m_bActive && m_pView != nullptr) {
    m_bViewUpdatePending = true;
    SaveViewState();
  }
}

// Rebuilt when flagged, or when the model's slice step differs from the pitch last used, compared
// in document units; without a model the stored pitch is used, so only the flag triggers a
// rebuild. With no curve the list stays empty and the flag is still cleared.
std::vector<CurveSample>& CNubra4RhinoSectionData::GetCurveSamples() {
  const SectionModel* model = m_pModel;
  const double s = SectionDrawScale();
  const double step = model != nullptr ? model->m_sliceStep : m_samplePitch;
  if (std::fabs(step * s - s * m_samplePitch) > 1e-8) m_bSamplesDirty = true;
  if (!m_bSamplesDirty) return m_samples;
  m_samples.clear();
  const ON_Curve* curve = m_pPathCurve != nullptr ? m_pPathCurve->Curve() : nullptr;
  if (curve != nullptr) {
    m_samples = BuildCurveSamples(*curve, step, s);
    m_samplePitch = step;
  }
  m_bSamplesDirty = false;
  return m_samples;
}

// m_current changes before any check, so it moves even when the plane does not; a parameter
// outside the curve's domain or a zero tangent leaves the plane unchanged.
void CNubra4RhinoSectionData::MoveToSample(const CurveSample& sample) {
  m_current = sample;
  if (m_pPathCurve == nullptr) return;
  SectionModel* model = m_pModel;
  const ON_Curve* curve = m_pPathCurve->Curve();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (model == nullptr || curve == nullptr || doc == nullptr) return;
  if (!curve->Domain().Includes(sample.t)) return;
  const ON_3dVector tangent = curve->TangentAt(sample.t);
  if (tangent.IsZero()) return;

  // Up is towards the eye of a Top view (away from that of a Bottom view),
  // so the side axis does not flip with the views a document has.
  ON_3dVector up(0, 0, 1);
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, true);
  // Only parallel views count: a Top view sets up and ends the search, while a Bottom view sets it
  // and the search goes on, so a later Top view still wins.
  for (int i = 0; i < views.Count(); ++i) {
    const CRhinoViewport& viewport = views[i]->ActiveViewport();
    if (!viewport.IsParallelProjection()) continue;
    double dir[3];
    if (SameName(viewport.Name(), L"Top")) {
      if (GetViewDirection(viewport.VP(), dir)) up = -Vec(dir);
      break;
    }
    if (SameName(viewport.Name(), L"Bottom") && GetViewDirection(viewport.VP(), dir)) up = Vec(dir);
  }

  model->m_slicePosition = m_type == SECTION_CURVE ? sample.distance : 0;
  // Tangent (1, 0, 0) and up (0, 0, 1) give side (0, -1, 0). A tangent along up gives zero, so the
  // Y axis and then the X axis are tried. If all three fail, the slice position above has already
  // been written.
  ON_3dVector side = ON_CrossProduct(tangent, up);
  if (!side.Unitize()) {
    side = ON_CrossProduct(tangent, ON_3dVector(0, 1, 0));
    if (!side.Unitize()) {
      side = ON_CrossProduct(tangent, ON_3dVector(1, 0, 0));
      if (!side.Unitize()) {
        LogSectionFault(2, __LINE__);
        return;
      }
    }
  }
  m_origin[0] = sample.point.x, m_origin[1] = sample.point.y, m_origin[2] = sample.point.z;
  Store(m_normal, -tangent);
  Store(m_axis, side);
  m_bClipDirty = true;
}

void CNubra4RhinoSectionData::MoveToDistance(double distance) {
  const std::vector<CurveSample> samples = GetCurveSamples();
  if (samples.empty()) return;
  // Distances below the tolerance go to the first sample; otherwise StationAtDistance finds the
  // station, and a failed lookup leaves the plane in place.
  if (distance < kTiny) {
    MoveToSample(samples.front());
    return;
  }
  const ON_Curve* curve = m_pPathCurve != nullptr ? m_pPathCurve->Curve() : nullptr;
  if (curve == nullptr) return;
  CurveSample station;
  if (StationAtDistance(*curve, samples, distance, SectionDrawScale(), station)) MoveToSample(station);
}

void CNubra4RhinoSectionData::SyncConstructionPlane(bool reorient) {
  if (!m_bActive || m_pView == nullptr) return;
  const SectionModel* model = m_pModel;
  if (model == nullptr || !model->m_bInterlockCPlane) return;
  CRhinoViewport& viewport = m_pView->ActiveViewport();
  ON_3dmConstructionPlane cplane = viewport.ConstructionPlane();
  ON_Plane& plane = cplane.m_plane;
  const double s = SectionDrawScale();
  const ON_3dPoint origin(m_origin[0] * s, m_origin[1] * s, m_origin[2] * s);
  const ON_3dVector normal = Vec(m_normal);
  if (reorient) {
    const double dot = plane.Normal() * normal;
    const bool keep_axes = RhinoApp().AppSettings().ModelAidSettings().m_ortho_lock_to_cplane && dot >= 0.999;
    if (keep_axes)
      plane.CreateFromFrame(origin, plane.Xaxis(), plane.Yaxis());
    else
      plane.CreateFromNormal(origin, dot >= 0 ? normal : -normal);
  } else {
    const ON_3dVector n = plane.Normal();
    plane.SetOrigin(plane.Origin() + ((origin - plane.Origin()) * n) * n);
  }
  viewport.SetConstructionPlane(cplane);
}

void CNubra4RhinoSectionData::SaveViewState() {
  if (m_pView == nullptr) return;
  SectionModel* model = m_pModel;
  if (model == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  const CRhinoViewport& viewport = m_pView->ActiveViewport();
  // Skips the viewport that ApplyViewFollow names Section, perspective views, and views already
  // saved. The first saved state is thus kept until OnViewDestroyed erases it; its origin is
  // stored in point-cloud units.
  if (viewport.Name() != nullptr && std::wstring(viewport.Name()) == L"Section") return;
  if (!viewport.IsParallelProjection()) return;
  if (model->m_savedViews.count(m_pView) != 0) return;
  const double s = SectionDrawScale();
  const ON_Plane& plane = viewport.ConstructionPlane().m_plane;
  SavedViewState state;
  state.m_name = viewport.Name() != nullptr ? viewport.Name() : L"";
  state.m_viewport = viewport.VP();
  state.m_origin = plane.Origin() / s;
  state.m_xAxis = plane.Xaxis();
  state.m_yAxis = plane.Yaxis();
  state.m_bRestore = false;
  model->m_savedViews[m_pView] = state;
}

// Stores where the frustum centre, dropped onto the plane, lies from the origin along the axis and
// along normal × axis. Origin (0, 0, 0), normal (0, 0, 1), axis (1, 0, 0) and centre (3, 4, 7)
// give 3 and 4. The offset is left invalid for perspective views.
void CNubra4RhinoSectionData::CaptureViewOffset() {
  if (m_bViewUpdatePending) return;
  m_bViewOffsetValid = false;
  if (m_pView == nullptr) return;
  const CRhinoViewport& viewport = m_pView->ActiveViewport();
  if (!viewport.IsParallelProjection()) return;
  const double s = SectionDrawScale();
  const ON_3dPoint centre = viewport.VP().FrustumCenterPoint(ON_UNSET_VALUE);
  const ON_3dPoint origin(m_origin[0] * s, m_origin[1] * s, m_origin[2] * s);
  const ON_3dVector n = Vec(m_normal), u = Vec(m_axis);
  const ON_3dVector v = (centre + ((origin - centre) * n) * n) - origin;
  m_viewOffset[0] = v * u;
  m_viewOffset[1] = v * ON_CrossProduct(n, u);
  m_bViewOffsetValid = true;
}

// Only two-point and curve sections turn the view. It is renamed Section, which keeps
// SaveViewState off it, and put into plan view on the plane at the origin moved by the captured
// offset. The offset is then spent.
void CNubra4RhinoSectionData::ApplyViewFollow() {
  if (!m_bViewUpdatePending) return;
  m_bViewUpdatePending = false;
  SectionModel* model = m_pModel;
  if (m_pView == nullptr || model == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  if (m_type != SECTION_TWO_POINTS && m_type != SECTION_CURVE) return;
  CRhinoViewport& viewport = m_pView->ActiveViewport();
  viewport.SetName(L"Section");
  const double s = SectionDrawScale();
  double up[3];
  nbbase::NubraBaseEnv::FkVecPrd(m_normal, m_axis, up);
  const ON_3dVector u = Vec(m_axis), v = Vec(up);
  ON_3dPoint q(m_origin[0] * s, m_origin[1] * s, m_origin[2] * s);
  if (m_bViewOffsetValid) q = q + m_viewOffset[0] * u + m_viewOffset[1] * v;
  viewport.SetToPlanView(q, u, v, true);
  m_bViewOffsetValid = false;
  model->m_bRedrawPending = true;
}

void CNubra4RhinoSectionData::RequestViewRestore() {
  // Nothing is marked when no state was saved for the view.
  if (m_type != SECTION_TWO_POINTS && m_type != SECTION_CURVE) return;
  if (m_pView == nullptr) return;
  SectionModel* model = m_pModel;
  if (model == nullptr) {
    LogSectionFault(2, __LINE__);
    return;
  }
  const auto found = model->m_savedViews.find(m_pView);
  if (found != model->m_savedViews.end()) found->second.m_bRestore = true;
}

std::wstring CNubra4RhinoSectionData::GetViewName() const {
  if (m_pView == nullptr) return {};
  const wchar_t* name = m_pView->ActiveViewport().Name();
  return name != nullptr ? name : L"";
}

}  // namespace nb4rhino
