#include "Nubra4RhinoSectionData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "LogWindow.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Nubra4RhinoSectionPairSymbol.h"
#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

namespace {

// Channel order of the next new section's colour, so that sections made in a
// row look different.
int g_colourOrder = 0;

void PickColour(std::uint8_t rgba[4]) {
  int v[3] = {200 + std::rand() % 55, 200 + std::rand() % 50, 100 + std::rand() % 155};
  std::sort(v, v + 3);
  int lo = v[0], mid = v[1], hi = v[2];
  if (hi - lo < 40) hi = lo <= 40 ? 0 : lo - 40;
  static const int kOrders[6][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  const int values[3] = {lo, mid, hi};
  for (int c = 0; c < 3; ++c) rgba[c] = static_cast<std::uint8_t>(values[kOrders[g_colourOrder][c]]);
  rgba[3] = 255;
  g_colourOrder = (g_colourOrder + 1) % 6;
}

}  // namespace

CNubra4RhinoSectionData::CNubra4RhinoSectionData(int type) : m_type(type) { PickColour(m_color); }

CNubra4RhinoSectionData::~CNubra4RhinoSectionData() = default;

void CNubra4RhinoSectionData::OnViewDestroyed(CRhinoView* view) {
  if (view == nullptr) return;
  m_markers.erase(view);
  if (Nubra4RhinoData* data = GetData()) data->m_savedViews.erase(view);
}

bool CNubra4RhinoSectionData::OnIdleUpdate(unsigned int) {
  if (m_bViewUpdatePending) ApplyViewFollow();
  return true;
}

const nbbase::NbvClipPlanes& CNubra4RhinoSectionData::GetClipPlanes() {
  if (const Nubra4RhinoData* data = GetData()) {
    if (!m_bClipDirty &&
        (std::fabs(data->m_sliceThickness - m_sliceThickness) > 1e-8 || data->m_sliceMode != m_sliceMode))
      m_bClipDirty = true;
    m_sliceThickness = data->m_sliceThickness;
    m_sliceMode = data->m_sliceMode;
  } else {
    NB4RHINO_LOG_ERROR();
  }
  if (!m_bClipDirty) return m_clipPlanes;

  // The section's frame: local -y along the normal, local y = 0 the plane
  // through the origin. The matrix composes by post-multiplication, so the
  // translation comes first to rotate about the origin.
  nbbase::NbbMatrix4 placement;
  placement.Translate({m_origin[0], m_origin[1], m_origin[2]});
  placement.Rotate({0, -1, 0}, {m_normal[0], m_normal[1], m_normal[2]});
  double box[6] = {-1000, 0, -1000, 1000, 0, 1000};
  bool valid = true;
  switch (m_sliceMode) {
    case SLICE_PLUS_SIDE:
      m_clipPlanes.SetEnabledPlaneAll(false);
      m_clipPlanes.SetEnabledPlane(3, true);
      break;
    case SLICE_MINUS_SIDE:
      m_clipPlanes.SetEnabledPlaneAll(false);
      m_clipPlanes.SetEnabledPlane(2, true);
      break;
    case SLICE_WITH_THICKNESS:
      m_clipPlanes.SetEnabledPlaneAll(false);
      m_clipPlanes.SetEnabledPlane(2, true);
      m_clipPlanes.SetEnabledPlane(3, true);
      box[1] = -m_sliceThickness / 2;
      box[4] = m_sliceThickness / 2;
      break;
    default: NB4RHINO_LOG_ERROR(); valid = false;
  }
  if (valid) {
    // The box sets all six planes; only the two faces across local y stay on.
    bool enabled[nbbase::NbvClipPlanes::kPlaneCount];
    for (int i = 0; i < nbbase::NbvClipPlanes::kPlaneCount; ++i) enabled[i] = m_clipPlanes.IsEnabledPlane(i);
    m_clipPlanes.SetAllPlanesByBox(box, placement);
    for (int i = 0; i < nbbase::NbvClipPlanes::kPlaneCount; ++i) m_clipPlanes.SetEnabledPlane(i, enabled[i]);
  }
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
  if (curve != m_pPathCurve) m_bSamplesDirty = true;
  m_pPathCurve = curve;
}

// Stepping, curve stations and the following view are completed with the
// section commands.
void CNubra4RhinoSectionData::StepForward() {}
void CNubra4RhinoSectionData::StepBackward() {}
std::vector<CurveSample>& CNubra4RhinoSectionData::GetCurveSamples() { return m_samples; }
void CNubra4RhinoSectionData::MoveToSample(const CurveSample& sample) { m_current = sample; }
void CNubra4RhinoSectionData::MoveToDistance(double) {}
void CNubra4RhinoSectionData::SyncConstructionPlane(bool) {}
void CNubra4RhinoSectionData::SaveViewState() {}
void CNubra4RhinoSectionData::CaptureViewOffset() {}
void CNubra4RhinoSectionData::ApplyViewFollow() { m_bViewUpdatePending = false; }
void CNubra4RhinoSectionData::RequestViewRestore() {}

void CNubra4RhinoSectionData::SetMarkerView(CRhinoView* view, nbbase::NbvDrawMethodManager* renderer, bool enable) {
  auto found = m_markers.find(view);
  if (!enable) {
    if (found == m_markers.end()) return;
    PairSymbol& marker = *found->second;
    marker.SetEnabled(false);
    marker.m_pSection = nullptr;
    marker.m_pView = nullptr;
    return;
  }
  if (found == m_markers.end()) {
    if (view == nullptr || renderer == nullptr) NB4RHINO_LOG_ERROR();
    found = m_markers.emplace(view, std::make_unique<PairSymbol>()).first;
    if (renderer != nullptr) renderer->AddSymbol(found->second.get());
  }
  PairSymbol& marker = *found->second;
  marker.SetEnabled(true);
  marker.m_pSection = this;
  marker.m_pView = view;
}

CNubra4RhinoSectionData::PairSymbol* CNubra4RhinoSectionData::FindMarker(CRhinoView* view) const {
  const auto found = m_markers.find(view);
  return found == m_markers.end() ? nullptr : found->second.get();
}

std::wstring CNubra4RhinoSectionData::GetViewName() const {
  if (m_pView == nullptr) return {};
  const wchar_t* name = m_pView->ActiveViewport().Name();
  return name != nullptr ? name : L"";
}

bool GetViewDirection(const ON_Viewport& viewport, double dir[3]) {
  int left = 0, right = 0, bottom = 0, top = 0;
  viewport.GetScreenPort(&left, &right, &bottom, &top);
  ON_Line line;
  if (!viewport.GetFrustumLine((right - left) / 2, (bottom - top) / 2, line)) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  ON_3dVector v = line.to - line.from;
  const double length = v.Length();
  if (length < 1e-12) return false;
  dir[0] = v.x / length;
  dir[1] = v.y / length;
  dir[2] = v.z / length;
  return true;
}

}  // namespace nb4rhino
