// The renderer: asks the host's getter about a view, then draws the shown
// clouds from their GL buffers (NbvCloudBuffers) into the current GL context.
#define GL_GLEXT_PROTOTYPES 1
#include "nubrabase/NbvDrawMethodManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "NbvCloudBuffers.h"
#include "NbvEyeDome.h"
#include "NbvPointRaster.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/Wide.h"

namespace nbbase {

// Clouds with at most this many points keep their GL buffers between frames; larger clouds are
// drawn in batches of about this many points (a single block may exceed it) and their buffers are
// dropped after each draw.
std::uint64_t NbvDrawMethodManager::s_iPointNumLimitForVBO = 30'000'000;
bool NbvDrawMethodManager::s_bGLBufferDraw = true;

// Getter defaults

NbvDrawMethodManagerViewInfo::RenderTarget NbvDrawMethodManagerViewInfo::ViewInfoGetter::GetRenderTarget(int) {
  return kRenderTargetDefault;
}
bool NbvDrawMethodManagerViewInfo::ViewInfoGetter::GetModelviewMatrixOfSecondEye(int, NbbMatrix4&) { return false; }
double NbvDrawMethodManagerViewInfo::ViewInfoGetter::GetOffAxisDistance(int) { return 0.0; }

// View information

bool NbvDrawMethodManagerViewInfo::WorldToScreenDouble(const double world[3], double screen[3]) const {
  // Fails until a Draw has filled this view's matrices and port and marked them valid.
  if (!m_bValid) return false;
  const NbbMatrix4 m = m_projectionMatrix * m_cameraMatrix;
  const double* e = m.Data();
  const double x = world[0], y = world[1], z = world[2];
  // The matrix is read column-major: element (row, col) sits at e[col * 4 + row], so cx..cw are
  // rows 0..3 of the product applied to (x, y, z, 1).
  const double cx = e[0] * x + e[4] * y + e[8] * z + e[12];
  const double cy = e[1] * x + e[5] * y + e[9] * z + e[13];
  const double cz = e[2] * x + e[6] * y + e[10] * z + e[14];
  const double cw = e[3] * x + e[7] * y + e[11] * z + e[15];
  // Points at or behind the eye (w not above 0, NaN included) are rejected, since dividing by such
  // a w would mirror them onto the screen.
  if (!(cw > 0)) return false;
  const double l = m_screenPort[0], r = m_screenPort[1], b = m_screenPort[2], t = m_screenPort[3];
  // NDC -1..1 maps to l..r, and y is flipped so NDC +1 lands on t: with l=0, r=800, t=0, b=600,
  // the NDC point (0, 1) gives screen (400, 0).
  screen[0] = l + (cx / cw + 1) / 2 * (r - l);
  screen[1] = t + (1 - cy / cw) / 2 * (b - t);
  // Depth goes from NDC -1..1 to window depth 0..1.
  screen[2] = (cz / cw + 1) / 2;
  return true;
}

bool NbvDrawMethodManagerViewInfo::ScreenToWorldDouble(const double screen[3], double world[3]) const {
  if (!m_bValid) return false;
  const double l = m_screenPort[0], r = m_screenPort[1], b = m_screenPort[2], t = m_screenPort[3];
  // A zero-width or zero-height port would divide by zero below.
  if (r == l || b == t) return false;
  const double ndc[3] = {(screen[0] - l) / (r - l) * 2 - 1, 1 - (screen[1] - t) / (b - t) * 2, screen[2] * 2 - 1};
  NbbMatrix4 inverse = m_projectionMatrix * m_cameraMatrix;
  // A singular projection-times-camera matrix has no inverse, so no point is returned.
  if (!inverse.Invert()) return false;
  inverse.TransformPoint(ndc, world);  // divides by w
  return true;
}

bool NbvDrawMethodManagerViewInfo::ScreenToWorld(int x, int y, double depth, double world[3]) const {
  const double s[3] = {static_cast<double>(x), static_cast<double>(y), depth};
  return ScreenToWorldDouble(s, world);
}

// Symbols

NbvSymbol::~NbvSymbol() {
  // Detaches from the manager so it never holds a dangling pointer; the manager's destructor
  // clears m_pManager for the same reason in the other direction.
  if (m_pManager != nullptr) m_pManager->RemoveSymbol(this);
}

// Renderer

struct NbvDrawMethodManager::View {
  // Copied in by Draw only after the getter gave a full, non-degenerate camera; picking and
  // projection read it afterwards.
  NbvDrawMethodManagerViewInfo info;
  NbvDrawMethodManagerViewStatus status;
  NbvPointColorOverrideMethod colour;
  NbvClipPlanes clip;
  // GetDrawnFraction caps this at 1 and uses it as the share of each block's points to draw.
  double minDrawPixelReciprocal = 1.0;
  float pointSize = 1.0f;
  bool adaptive = false, edl = false;
  float edlStrength = 1.0f, edlRadius = 1.0f;
  // Bumped by each invalidation and read back through GetInvalidateCount.
  std::uint64_t invalidations = 0;
  bool barDrawn = false;  // by the last draw, at barRect
  // x0, y0, x1, y1 in window pixels from the bottom-left corner, as set by DrawColourBar's
  // glOrtho.
  int barRect[4] = {0, 0, 0, 0};
};

NbvDrawMethodManager::NbvDrawMethodManager() = default;

NbvDrawMethodManager::~NbvDrawMethodManager() {
  // GL buffers and the raster go first; the symbols and the getter are then detached so that
  // destroying them later does not call back into this freed manager.
  buffers_.clear();
  raster_.reset();
  for (NbvSymbol* s : symbols_) s->m_pManager = nullptr;
  if (getter_ != nullptr) getter_->m_pManager = nullptr;
  if (ownsGetter_) delete getter_;
}

void NbvDrawMethodManager::SetDrawScale(double scale) {
  if (std::isfinite(scale) && scale > 0) drawScale_ = scale;
}

// The id is the index in views_, so ids stay valid until ResetDrawMethodManager and then start
// again from 0. Both flags are ignored.
int NbvDrawMethodManager::RegisterNewViewID(bool, bool) {
  views_.push_back(std::make_unique<View>());
  return static_cast<int>(views_.size()) - 1;
}

// Destroys every View, so any pointer from GetClipPlanes or GetColorOverrideMethod dangles after
// this call.
void NbvDrawMethodManager::ResetDrawMethodManager() { views_.clear(); }

void NbvDrawMethodManager::SetViewInfoGetter(NbvDrawMethodManagerViewInfo::ViewInfoGetter* getter, bool owned) {
  // Setting the same getter again only changes ownership, so an owned getter is never deleted
  // while still in use.
  if (getter_ == getter) {
    ownsGetter_ = owned;
    return;
  }
  if (getter_ != nullptr) getter_->m_pManager = nullptr;
  if (ownsGetter_) delete getter_;
  getter_ = getter;
  // A null getter is never owned.
  ownsGetter_ = owned && getter != nullptr;
  if (getter_ != nullptr) getter_->m_pManager = this;
}

NbvDrawMethodManager::View* NbvDrawMethodManager::Find(int id) {
  // An out-of-range or negative id gives nullptr; every per-view method checks for this.
  return id >= 0 && static_cast<std::size_t>(id) < views_.size() ? views_[static_cast<std::size_t>(id)].get() : nullptr;
}
const NbvDrawMethodManager::View* NbvDrawMethodManager::Find(int id) const {
  return id >= 0 && static_cast<std::size_t>(id) < views_.size() ? views_[static_cast<std::size_t>(id)].get() : nullptr;
}

void NbvDrawMethodManager::AddSymbol(NbvSymbol* symbol) {
  // Adding a symbol twice is a no-op. A symbol held by another manager is moved here.
  if (symbol == nullptr || symbol->m_pManager == this) return;
  if (symbol->m_pManager != nullptr) symbol->m_pManager->RemoveSymbol(symbol);
  symbol->m_pManager = this;
  symbols_.push_back(symbol);
}

void NbvDrawMethodManager::RemoveSymbol(NbvSymbol* symbol) {
  const auto it = std::find(symbols_.begin(), symbols_.end(), symbol);
  // Removing an unknown symbol does nothing.
  if (it == symbols_.end()) return;
  symbols_.erase(it);
  symbol->m_pManager = nullptr;
}

bool NbvDrawMethodManager::DrawSymbols(int viewId) {
  if (Find(viewId) == nullptr) return false;
  // A symbol may unregister others while drawing: walk a copy, skipping the gone.
  const std::vector<NbvSymbol*> copy = symbols_;
  for (NbvSymbol* s : copy)
    if (std::find(symbols_.begin(), symbols_.end(), s) != symbols_.end()) s->DrawInView(viewId);
  return true;
}

bool NbvDrawMethodManager::SetClipPlanes(int viewId, const NbvClipPlanes& planes) {
  View* v = Find(viewId);
  if (v == nullptr) return false;
  v->clip = planes;
  return true;
}

const NbvClipPlanes* NbvDrawMethodManager::GetClipPlanes(int viewId) const {
  const View* v = Find(viewId);
  return v ? &v->clip : nullptr;
}

double NbvDrawMethodManager::GetMinDrawPixelReciprocal(int id) const {
  const View* v = Find(id);
  return v ? v->minDrawPixelReciprocal : 1.0;
}
void NbvDrawMethodManager::SetMinDrawPixelReciprocal(int id, double value) {
  // Invalid values leave the previous value in place.
  if (View* v = Find(id); v != nullptr && std::isfinite(value) && value > 0) v->minDrawPixelReciprocal = value;
}
float NbvDrawMethodManager::GetPointSize(int id) const {
  const View* v = Find(id);
  return v ? v->pointSize : 1.0f;
}
void NbvDrawMethodManager::SetPointSize(int id, float size) {
  if (View* v = Find(id); v != nullptr && std::isfinite(size) && size > 0) v->pointSize = size;
}
bool NbvDrawMethodManager::IsEnabledAdaptivePointSize(int id) const {
  const View* v = Find(id);
  return v && v->adaptive;
}
void NbvDrawMethodManager::SetEnabledAdaptivePointSize(int id, bool on) {
  if (View* v = Find(id)) v->adaptive = on;
}
bool NbvDrawMethodManager::IsEnabledEDLshader(int id) const {
  const View* v = Find(id);
  return v && v->edl;
}
void NbvDrawMethodManager::SetEnabledEDLshader(int id, bool on) {
  if (View* v = Find(id)) v->edl = on;
}
float NbvDrawMethodManager::GetEDLstrength(int id) const {
  const View* v = Find(id);
  return v ? v->edlStrength : 1.0f;
}
void NbvDrawMethodManager::SetEDLstrength(int id, float value) {
  // Unchecked here; ShadeByEyeDome does nothing when the strength is not positive and rounds the
  // radius to at least 1 pixel.
  if (View* v = Find(id)) v->edlStrength = value;
}
float NbvDrawMethodManager::GetEDLradius(int id) const {
  const View* v = Find(id);
  return v ? v->edlRadius : 1.0f;
}
void NbvDrawMethodManager::SetEDLradius(int id, float value) {
  if (View* v = Find(id)) v->edlRadius = value;
}

void NbvDrawMethodManager::InvalidateGLDepthAndColorBuffer(int viewId) {
  View* v = Find(viewId);
  if (v == nullptr) return;
  // Clears the progress flag and count and sets the first-frame flag, so the next Draw starts the
  // view from scratch.
  ++v->invalidations;
  v->status.m_bFlag = false;
  v->status.m_iCount = 0;
  v->info.m_bFirstFlag = true;
}

void NbvDrawMethodManager::InvalidateGLDepthAndColorBuffer_For_AllViews() {
  // Redraws are requested only for ids the getter wants drawn that also exist here; unknown ids
  // are skipped.
  for (std::size_t i = 0; i < views_.size(); ++i) InvalidateGLDepthAndColorBuffer(static_cast<int>(i));
  if (getter_ == nullptr) return;
  std::vector<int> ids;
  getter_->GetViewIdsToDraw(ids);
  for (int id : ids)
    if (Find(id) != nullptr) getter_->RedrawView(id);
}

void NbvDrawMethodManager::InvalidateView(int viewId) {
  if (Find(viewId) == nullptr) return;
  InvalidateGLDepthAndColorBuffer(viewId);
  if (getter_ != nullptr) getter_->RedrawView(viewId);
}

NbvDrawMethodManagerViewInfo NbvDrawMethodManager::GetViewInfo(int viewId) const {
  const View* v = Find(viewId);
  return v ? v->info : NbvDrawMethodManagerViewInfo();
}

NbvDrawMethodManagerViewStatus NbvDrawMethodManager::GetViewStatus(int viewId) const {
  const View* v = Find(viewId);
  return v ? v->status : NbvDrawMethodManagerViewStatus();
}

NbvPointColorOverrideMethod* NbvDrawMethodManager::GetColorOverrideMethod(int viewId) {
  View* v = Find(viewId);
  // Points into the View, so it is valid only until ResetDrawMethodManager.
  return v ? &v->colour : nullptr;
}

void NbvDrawMethodManager::SetEnabledPointCloudGLBufferDraw(bool on) { s_bGLBufferDraw = on; }
bool NbvDrawMethodManager::IsEnabledPointCloudGLBufferDraw() { return s_bGLBufferDraw; }

void NbvDrawMethodManager::SetCondition(const NbvViewCondition& c) {
  // Applies only to views that already exist; views registered later keep the defaults. A
  // pointSize or reciprocal that is not positive leaves that setting unchanged, colorMode 1
  // selects intensity, 2 selects height, and any other value selects the original colours.
  for (auto& v : views_) {
    if (c.pointSize > 0) v->pointSize = c.pointSize;
    if (c.minDrawPixelReciprocal > 0) v->minDrawPixelReciprocal = c.minDrawPixelReciprocal;
    if (c.colorMode == 1)
      v->colour.SetUseColorByIntensity();
    else if (c.colorMode == 2)
      v->colour.SetUseColorByHeight();
    else
      v->colour.SetUseColorByOriginal();
  }
  SetDrawWay(c.drawWay);
  showRefModel_ = c.showRefModel;
}

std::uint64_t NbvDrawMethodManager::GetInvalidateCount(int viewId) const {
  const View* v = Find(viewId);
  return v ? v->invalidations : 0;
}

bool NbvDrawMethodManager::Draw(int viewId, NbmFiles& files, int target) {
  View* view = Find(viewId);
  if (view == nullptr || getter_ == nullptr) return false;
  ++drawCount_;
  // Kept for GetRough3DPoint, which walks these files later, so they must outlive the next pick.
  lastFiles_ = &files;
  NbvDrawMethodManagerViewStatus& status = view->status;
  status.m_iDrawnPoints = 0;
  status.m_bContinue = false;
  if (!getter_->CanDrawView(viewId)) {
    // Status 4 means the getter refused the view. This counts as a successful call with nothing
    // drawn.
    status.m_iStatus = 4;
    return true;
  }
  // Filled on a copy, so a getter that fails partway never leaves mixed matrices in the view; only
  // m_bValid is cleared on failure.
  NbvDrawMethodManagerViewInfo info = view->info;
  info.m_bPerspective = getter_->IsPerspectiveView(viewId);
  getter_->GetRenderTarget(viewId);
  NbbMatrix4 secondEye;
  bool ok = getter_->GetWorldToCameraMatrix(viewId, info.m_cameraMatrix);
  if (ok) getter_->GetModelviewMatrixOfSecondEye(viewId, secondEye);
  ok = ok && getter_->GetProjectionMatrix(viewId, info.m_projectionMatrix);
  double* f = info.m_frustum;
  ok = ok && getter_->GetFrustum(viewId, f[0], f[1], f[2], f[3], f[4], f[5]);
  if (ok) getter_->GetOffAxisDistance(viewId);
  int* s = info.m_screenPort;
  ok = ok && getter_->GetViewScreenPort(viewId, &s[0], &s[1], &s[2], &s[3]);
  // A failed getter call or a zero-width or zero-height port gives status 3 and false.
  if (!ok || s[1] == s[0] || s[2] == s[3]) {
    view->info.m_bValid = false;
    status.m_iStatus = 3;
    return false;
  }
  info.m_frustumWidth = f[1] - f[0];
  info.m_frustumHeight = f[3] - f[2];
  info.m_bValid = true;
  view->info = info;
  getter_->MarkDrawStartTime();

  bool drawn = true;
  // Bit 1 of target selects the point clouds.
  const bool clouds = (target & 1) != 0 && showPointCloud_;
  if (clouds) drawn = DrawClouds(viewId, *view, files);
  // The bar goes with the clouds it explains.
  bool shown = false;
  for (const NbmPointCloud* cloud : files.GetPointCloudArray())
    shown = shown || (cloud != nullptr && cloud->IsShow() && cloud->IsOpen());
  // Cleared on every draw so GetColourBarRect reports only a bar drawn by the latest call.
  view->barDrawn = false;
  if (clouds && shown && view->colour.m_bShowColorBar &&
      (view->colour.IsUseColorByIntensity() || view->colour.IsUseColorByHeight()))
    DrawColourBar(*view);
  // Status 1 (complete) counts a finished pass and ends the first frame. Status 2 (interrupted)
  // sets m_bFlag. Status 3 changes neither.
  if (status.m_iStatus == 1) {
    status.m_bFlag = false;
    ++status.m_iCount;
    view->info.m_bFirstFlag = false;
  } else if (status.m_iStatus == 2) {
    status.m_bFlag = true;
  }
  getter_->FlushPendingInvalidate(viewId);
  return drawn;
}

double NbvDrawMethodManager::GetDrawnFraction(int viewId, const NbmFiles& files) const {
  const View* view = Find(viewId);
  // Example: reciprocal 0.5 with way 0, not printing, gives 0.125; values above 1 are capped to 1.
  const double density = view != nullptr ? std::min(1.0, view->minDrawPixelReciprocal) : 1.0;
  int way = drawWay_;
  // Way 2 picks for itself: fine (1) when the shown points total at most fineNumber_ and
  // fineForSmall_ is set, or when exactly one cloud is shown and fineFor1Poc_ is set; coarse (0)
  // otherwise.
  if (way == 2) {
    std::uint64_t points = 0;
    std::size_t shown = 0;
    for (const NbmPointCloud* cloud : files.GetPointCloudArray())
      if (cloud != nullptr && cloud->IsShow() && cloud->IsOpen()) points += cloud->GetPointNum(), ++shown;
    way = (fineForSmall_ && points <= fineNumber_) || (fineFor1Poc_ && shown == 1) ? 1 : 0;
  }
  // A print is always drawn fine.
  return way == 0 && !printing_ ? density / 4 : density;
}

// The next Draw rebuilds the buffers because their map entries are gone.
void NbvDrawMethodManager::ReleaseGLResources() { buffers_.clear(); }

namespace {

// Points nearer the eye drawn larger: twice the size at the nearest corner of
// the clouds' boxes, half at the farthest (the size over eye depth d is
// 1 / (a + b d), GL's distance attenuation giving it as the root of its
// square).
void SetAdaptivePointSize(const NbbMatrix4& worldToEye, const NbmFiles& files, NbvPointTransform& t) {
  double nearest = std::numeric_limits<double>::infinity(), farthest = -nearest;
  for (const NbmPointCloud* cloud : files.GetPointCloudArray()) {
    if (cloud == nullptr || !cloud->IsShow() || !cloud->IsOpen()) continue;
    float box[2][3];
    cloud->GetLocalBox(box);
    const NbbMatrix4 m = worldToEye * cloud->GetTotalMatrix();
    for (int c = 0; c < 8; ++c) {
      // Bits 0, 1 and 2 of c choose min or max on x, y and z, so c = 0..7 visits the box's eight
      // corners.
      const double corner[3] = {box[c & 1][0], box[(c >> 1) & 1][1], box[(c >> 2) & 1][2]};
      double eye[3];
      m.TransformPoint(corner, eye);
      // Eye space looks down -z, so -eye[2] is the depth in front of the eye.
      nearest = std::min(nearest, -eye[2]), farthest = std::max(farthest, -eye[2]);
    }
  }
  // If every corner lies at one depth (or there are none), no attenuation is set.
  if (!(farthest - nearest > 1e-9)) return;
  // a + b d is 0.5 at the nearest depth and 2 at the farthest, so the size 1/(a + b d) doubles
  // there and halves there. Example: nearest 10, farthest 40 gives b = 0.05, a = 0. GL divides by
  // the root of a² + 2ab d + b² d², which is a + b d.
  const double b = 1.5 / (farthest - nearest), a = 0.5 - b * nearest;
  t.attenuated = true;
  t.attenuation[0] = static_cast<float>(a * a);
  t.attenuation[1] = static_cast<float>(2 * a * b);
  t.attenuation[2] = static_cast<float>(b * b);
  // Never below one pixel, even when halved.
  t.sizeMin = std::max(1.0f, t.pointSize / 2);
  t.sizeMax = t.pointSize * 2;
}

// The view's enabled clip planes (mm). A point on a plane belongs to both of
// its sides: each plane is moved out by a millionth of its distance from the
// eye, plus a millionth of a mm, far above the rounding of the plane and of
// the test and far below a pixel.
std::vector<std::array<double, 4>> SlackedClipPlanes(const NbvClipPlanes& clip, const NbbMatrix4& worldToEye) {
  // The eye's position in world coordinates, used to measure each plane's distance from it.
  const NbbMatrix4 eyeToWorld = worldToEye.Inverse();
  const double origin[3] = {0, 0, 0};
  double eye[3];
  eyeToWorld.TransformPoint(origin, eye);
  std::vector<std::array<double, 4>> planes;
  for (int i = 0; i < NbvClipPlanes::kPlaneCount; ++i) {
    double n[3], d;
    if (!clip.IsEnabledPlane(i) || !clip.GetPlane(i, n, d)) continue;
    // Example: a plane whose value at the eye is 1000 gets slack 1e-6 × 1001 ≈ 0.001.
    const double slack = 1e-6 * (std::fabs(n[0] * eye[0] + n[1] * eye[1] + n[2] * eye[2] + d) + 1);
    planes.push_back({n[0], n[1], n[2], d + slack});
  }
  return planes;
}

// The planes in a cloud's own coordinates (placed by total), as the raster,
// the blocks' test and picking all take them.
void SetCloudPlanes(const std::vector<std::array<double, 4>>& planes, const NbbMatrix4& total, NbvPointTransform& t) {
  const double* m = total.Data();
  // Rewritten from zero on each call, so t copied from common never keeps another cloud's planes.
  t.planeCount = 0;
  for (const auto& q : planes) {
    double* local = t.planes[t.planeCount++];
    // Pulls the world plane back through total: column c of total dotted with the plane's normal
    // gives local[c]. For an affine total, the world plane's value at total × p then equals the
    // local plane's value at p.
    for (int c = 0; c < 4; ++c) local[c] = q[0] * m[4 * c] + q[1] * m[4 * c + 1] + q[2] * m[4 * c + 2];
    local[3] += q[3];
  }
}

}  // namespace

bool NbvDrawMethodManager::DrawClouds(int viewId, View& view, NbmFiles& files) {
  NbvDrawMethodManagerViewStatus& status = view.status;
  const NbvDrawMethodManagerViewInfo& info = view.info;
  const int width = std::abs(info.m_screenPort[1] - info.m_screenPort[0]);
  const int height = std::abs(info.m_screenPort[2] - info.m_screenPort[3]);
  // The viewport starts at the origin with the port's size, and DrawColourBar and ShadeByEyeDome
  // assume the same.
  glViewport(0, 0, width, height);
  // The raster is made once and reused by every view and frame.
  if (raster_ == nullptr) raster_ = std::make_unique<NbvPointRaster>();
  raster_->Begin(width, height);

  NbbMatrix4 scale;
  scale(0, 0) = scale(1, 1) = scale(2, 2) = drawScale_;
  const NbbMatrix4 worldToEye = info.m_cameraMatrix * scale;  // mm to eye
  NbvPointTransform common;
  common.pointSize = view.pointSize;
  if (view.adaptive) SetAdaptivePointSize(worldToEye, files, common);
  // Points of hidden layers carry alpha 0.
  common.alphaTest = files.GetPointCloudLayerVisibleArray() != nullptr;
  const std::vector<std::array<double, 4>> planes = SlackedClipPlanes(view.clip, worldToEye);

  // Computed once, so every cloud in this frame is thinned by the same share.
  const double fraction = GetDrawnFraction(viewId, files);
  std::uint64_t sincePoll = 0;
  bool interrupted = false, failed = false;
  std::set<std::uint64_t> seen;
  for (NbmPointCloud* cloud : files.GetPointCloudArray()) {
    if (cloud == nullptr || !cloud->IsShow() || !cloud->IsOpen()) continue;
    // Records serials of visited clouds so the cleanup after the loop knows which buffers are
    // still in use.
    seen.insert(cloud->GetSerial());
    // The cloud's own coordinates, less its centre, to clip coordinates, in
    // double; its planes.
    NbvPointTransform t = common;
    float box[2][3];
    cloud->GetLocalBox(box);
    NbbMatrix4 centre;
    for (int k = 0; k < 3; ++k) {
      t.origin[k] = (static_cast<double>(box[0][k]) + box[1][k]) / 2;
      centre(k, 3) = t.origin[k];
    }
    const NbbMatrix4 total = cloud->GetTotalMatrix();
    // centre is applied first, then the cloud's placement, then mm to eye. This maps centred cloud
    // coordinates to eye space.
    const NbbMatrix4 modelview = worldToEye * total * centre;
    const NbbMatrix4 clip = info.m_projectionMatrix * modelview;
    std::copy(clip.Data(), clip.Data() + 16, t.clip);
    std::copy(modelview.Data(), modelview.Data() + 16, t.eye);
    SetCloudPlanes(planes, total, t);
    if (!DrawCloud(viewId, view, files, *cloud, t, fraction, sincePoll, interrupted)) failed = true;
    // An interruption stops all later clouds for this frame.
    if (interrupted) break;
  }
  // Buffers of clouds no longer shown are dropped.
  for (auto it = buffers_.begin(); it != buffers_.end();)
    it = seen.count(it->first) != 0 || interrupted ? std::next(it) : buffers_.erase(it);
  raster_->End();

  // Runs after the raster has finished, so it reads the frame's final colour and depth.
  if (view.edl) ShadeByEyeDome(width, height, info, view.edlStrength, view.edlRadius);
  const double farthest = info.m_frustum[5];
  status.m_dLastDepth = status.m_dCurrentDepth;
  status.m_dCurrentDepth = farthest;
  status.m_dFarLimit = farthest;
  status.m_bContinue = interrupted;
  // Failure (3) takes precedence over interruption (2), which takes precedence over completion
  // (1).
  status.m_iStatus = failed ? 3 : interrupted ? 2 : 1;
  return !failed;
}

// Clouds up to s_iPointNumLimitForVBO points keep their buffers between
// frames; a larger one goes through buffers of about that many points at a
// time, made again every frame.
bool NbvDrawMethodManager::DrawCloud(int viewId, View& view, NbmFiles& files, NbmPointCloud& cloud,
                                     const NbvPointTransform& transform, double fraction, std::uint64_t& sincePoll,
                                     bool& interrupted) {
  NbvPointColouring colouring;
  colouring.method = &view.colour;
  colouring.layerVisible = files.GetPointCloudLayerVisibleArray();
  colouring.layerH = files.GetPointCloudLayerColorHRGBAArray();
  colouring.layerL = files.GetPointCloudLayerColorLRGBAArray();
  colouring.total = cloud.GetTotalMatrix();
  const auto& blocks = cloud.Blocks();
  const bool kept = cloud.GetPointNum() <= s_iPointNumLimitForVBO;
  // operator[] adds a null entry for a serial not seen before, which the next check fills.
  std::unique_ptr<NbvCloudBuffers>& buffers = buffers_[cloud.GetSerial()];
  // Points kept from a file rewritten since are not drawn: read again, its
  // blocks are found changed and told so.
  if (buffers == nullptr || (kept && buffers->Damaged().size() < blocks.size() && cloud.FileChangedSinceOpened()))
    buffers = std::make_unique<NbvCloudBuffers>();
  bool ok = true;
  std::vector<NbvPointSpan> spans;
  std::uint64_t pending = 0;
  // Hands the gathered spans to the raster, adds them to the drawn count, and asks the getter
  // whether to stop once pollInterval_ points have passed since the last poll.
  auto flush = [&] {
    if (!spans.empty()) raster_->Draw(transform, spans);
    view.status.m_iDrawnPoints += pending;
    sincePoll += pending;
    spans.clear();
    pending = 0;
    if (sincePoll >= pollInterval_) {
      sincePoll = 0;
      interrupted = getter_->ShouldInterruptDraw(viewId);
    }
  };
  for (std::size_t from = 0; from < blocks.size() && !interrupted;) {
    std::size_t to = blocks.size();
    if (!kept) {
      std::uint64_t points = 0;
      // Batches end before the limit would be exceeded, but each batch takes at least one block.
      // Example: limit 30M and blocks of 20M, 15M and 5M give batches [0,1) and [1,3).
      for (to = from; to < blocks.size() && (to == from || points + blocks[to].count <= s_iPointNumLimitForVBO); ++to)
        points += blocks[to].count;
    }
    // A batch that fails to prepare is skipped, the call reports failure, and later batches are
    // still drawn.
    if (!buffers->Prepare(cloud, from, to, colouring)) {
      ok = false;
      from = to;
      continue;
    }
    const float* positions = buffers->Positions();
    const std::uint8_t* colours = buffers->Colours();
    for (std::size_t b = from; b < to && !interrupted; ++b) {
      // Counts and first indices are relative to the batch start, hence b - from.
      const std::uint32_t count = buffers->Count(b - from);
      if (count == 0) continue;
      // A block is left out only when the points' own test would drop each of them.
      if (!NbvPlanesMayKeepBox(transform, blocks[b].box)) continue;
      // ceil keeps at least one point of a non-empty block whenever the fraction is positive.
      // Example: 10 points at 0.125 gives 2.
      const auto drawn = static_cast<std::uint32_t>(std::ceil(count * fraction));
      if (drawn == 0) continue;
      const auto first = static_cast<std::size_t>(buffers->First(b - from));
      // Three floats of position and four bytes of colour per point, offset to the block's first
      // point.
      spans.push_back({positions + first * 3, colours + first * 4, drawn});
      pending += drawn;
      // Flushing inside the batch lets a poll fire in the middle of a huge batch.
      if (pending >= pollInterval_) flush();
    }
    // Remaining spans must be drawn before the next Prepare replaces the batch's buffers.
    if (!interrupted) flush();
    from = to;
  }
  // Damage is passed to the cloud on every draw. The log entry below is written once per cloud
  // serial for this manager's lifetime.
  for (const auto& [block, reason] : buffers->Damaged()) cloud.NoteDamagedBlock(block, reason);
  if (!buffers->Damaged().empty() && reportedDamage_.insert(cloud.GetSerial()).second) {
    const auto& first = *buffers->Damaged().begin();
    const std::wstring text = std::wstring(cloud.GetName()) + L" (" + cloud.GetPocFilePath() + L"): " +
                              std::to_wstring(buffers->Damaged().size()) + L" block(s) not drawn; block " +
                              std::to_wstring(first.first) + L": " + win32::Utf8ToWide(first.second.c_str());
    g_NbWriteLog(2, text.c_str(), 0, true, "NbvDrawMethodManager", __LINE__);
  }
  // Large clouds do not keep their buffers between frames.
  if (!kept) buffers_.erase(cloud.GetSerial());
  return ok;
}

bool NbvDrawMethodManager::GetColourBarRect(int viewId, int rect[4]) const {
  const View* v = Find(viewId);
  if (v == nullptr || !v->barDrawn) return false;
  std::copy(v->barRect, v->barRect + 4, rect);
  return true;
}

void NbvDrawMethodManager::DrawColourBar(View& view) {
  // A vertical scale 16 pixels wide at the right edge, low at the bottom.
  const NbvPointColorOverrideMethod& c = view.colour;
  // Draw calls this only when intensity or height colouring is on; intensity wins when both are
  // on.
  const auto type = c.IsUseColorByIntensity() ? c.GetUseColorIntensityColors() : c.GetUseColorHeightColors();
  const int width = std::abs(view.info.m_screenPort[1] - view.info.m_screenPort[0]);
  const int height = std::abs(view.info.m_screenPort[2] - view.info.m_screenPort[3]);
  // Example: an 800 × 600 port gives x 776..792 and y 60..540.
  const double x0 = width - 24, x1 = width - 8, y0 = height * 0.1, y1 = height * 0.9;
  // Both matrices are pushed here and popped at the end, so the caller's 3D transform survives the
  // bar.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUAD_STRIP);
  // 33 stops make 32 bands, whose colours GL blends between stops.
  for (int i = 0; i <= 32; ++i) {
    std::uint8_t rgba[4];
    NbvPointColorOverrideMethod::Scale(type, i / 32.0, rgba);
    glColor4ubv(rgba);
    const double y = y0 + (y1 - y0) * i / 32.0;
    glVertex2d(x0, y);
    glVertex2d(x1, y);
  }
  glEnd();
  std::uint8_t line[4];
  c.GetColorBarLineColor(line);
  glColor4ubv(line);
  glBegin(GL_LINE_LOOP);
  glVertex2d(x0, y0), glVertex2d(x1, y0), glVertex2d(x1, y1), glVertex2d(x0, y1);
  glEnd();
  // Depth testing is switched back on whatever its state was before.
  glEnable(GL_DEPTH_TEST);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  view.barDrawn = true;
  view.barRect[0] = static_cast<int>(x0), view.barRect[1] = static_cast<int>(y0);
  view.barRect[2] = static_cast<int>(x1), view.barRect[3] = static_cast<int>(y1);
}

bool NbvDrawMethodManager::GetRough3DPoint(int viewId, const double screenPoint[2], int radius, double xyz[3],
                                           double pixel[2]) {
  const View* view = Find(viewId);
  // Needs a valid view from a previous Draw, and the files passed to it; a negative radius finds
  // nothing.
  if (view == nullptr || !view->info.m_bValid || lastFiles_ == nullptr || radius < 0) return false;
  const double r2 = static_cast<double>(radius) * radius;
  // Start at depth 2, above any window depth (0..1), so the first hit in range always wins.
  double best = std::numeric_limits<double>::infinity(), bestDepth = 2;
  bool found = false;
  struct Finder : NbuVisitPoints {
    const View* view;
    double drawScale;
    const double* target;
    double r2;
    double* best;
    double* bestDepth;
    bool* found;
    double* xyz;
    double* pixel;
    // The clip planes as the draw takes them: a point drawn is a point found.
    std::vector<std::array<double, 4>> planes;
    NbmPointCloud* planesOf = nullptr;
    NbvPointTransform t;
    // Planes are cached for the last cloud visited and recomputed only when the cloud changes.
    const NbvPointTransform& PlanesOf(NbmPointCloud* cloud) {
      if (cloud != planesOf) SetCloudPlanes(planes, cloud->GetTotalMatrix(), t), planesOf = cloud;
      return t;
    }
    int CheckBlock(NbmPointCloud* cloud, float box[2][3]) override {
      // -1 skips a block that no plane can keep; 0 goes on into its points.
      return NbvPlanesMayKeepBox(PlanesOf(cloud), box) ? 0 : -1;
    }
    int CheckPoint(NbmPointCloud* cloud, float p[3]) override { return NbvPlanesKeep(PlanesOf(cloud), p) ? 1 : -1; }
    void VisitPoint(NbmPointCloud* cloud, float p[3], float*, std::uint8_t*, std::uint8_t*, std::uint16_t*) override {
      double mm[3], world[3], screen[3];
      cloud->GetTotalMatrix().TransformPoint(p, mm);
      // mm to world by drawScale, as the draw does, so picks match what was drawn.
      for (int k = 0; k < 3; ++k) world[k] = mm[k] * drawScale;
      // Points that do not project, or that lie outside the depth range 0..1, are ignored.
      if (!view->info.WorldToScreenDouble(world, screen) || screen[2] < 0 || screen[2] > 1) return;
      const double d =
          (screen[0] - target[0]) * (screen[0] - target[0]) + (screen[1] - target[1]) * (screen[1] - target[1]);
      // The point must lie within the radius. The nearest on screen wins, and a tie goes to the
      // point nearer the eye.
      if (d > r2 || d > *best || (d == *best && screen[2] >= *bestDepth)) return;
      *best = d, *bestDepth = screen[2], *found = true;
      // The result is in mm, not in world units.
      std::copy(mm, mm + 3, xyz);
      pixel[0] = screen[0], pixel[1] = screen[1];
    }
  } finder;
  finder.view = view;
  NbbMatrix4 scale;
  scale(0, 0) = scale(1, 1) = scale(2, 2) = drawScale_;
  finder.planes = SlackedClipPlanes(view->clip, view->info.m_cameraMatrix * scale);
  finder.drawScale = drawScale_;
  finder.target = screenPoint;
  finder.r2 = r2;
  finder.best = &best;
  finder.bestDepth = &bestDepth;
  finder.found = &found;
  finder.xyz = xyz;
  finder.pixel = pixel;
  // A failed traversal reports no point even if one was found before it stopped.
  if (!lastFiles_->Accept(finder)) return false;
  return found;
}

}  // namespace nbbase
