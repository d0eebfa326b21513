/*
 * Models a camera with a viewing frustum and a screen rectangle. Every camera setter stores its
 * value and then calls UpdateCameraFrame, which rebuilds the orthonormal X, Y, Z frame and the
 * valid flag that most queries check first. GetXform chains world, camera, clip and screen spaces
 * from that frame, the frustum and the port. Write stores the raw camera vectors, frustum and
 * port; Read replays them through the setters into a scratch viewport.
 */
#include "opennurbs/Viewport.h"

#include <algorithm>
#include <cmath>

#include "opennurbs/BinaryArchive.h"

namespace {

// Requires both the standard finiteness test and ON_IsValid to pass.
bool Finite(double v) { return std::isfinite(v) && ON_IsValid(v); }

}  // namespace

// The default camera sits at (0, 0, 100), looks down -Z and has +Y up. The frame is built at once,
// so a new viewport starts with a valid camera.
ON_Viewport::ON_Viewport() : m_CamLoc(0, 0, 100), m_CamDir(0, 0, -1), m_CamUp(0, 1, 0), m_target(0, 0, 0) {
  UpdateCameraFrame();
}

// The flag is cleared first, so every early return leaves the camera invalid while the new
// location, direction or up stays stored. Z is the reverse of the direction, Y is up with its Z
// part removed, and X = Y x Z. With the defaults, direction (0,0,-1) gives Z (0,0,1), up (0,1,0)
// gives Y (0,1,0), and X is (1,0,0).
void ON_Viewport::UpdateCameraFrame() {
  m_bValidCamera = false;
  if (!m_CamLoc.IsValid()) return;
  ON_3dVector z = -m_CamDir;
  if (!m_CamDir.IsValid() || !m_CamUp.IsValid() || !z.Unitize()) return;
  ON_3dVector y = m_CamUp - z * (m_CamUp * z);
  if (!y.Unitize()) return;
  // A nearly parallel up leaves a y that rounding has bent off perpendicular.
  if (std::fabs(y * z) > 1e-12 || ON_CrossProduct(m_CamUp, m_CamDir).Length() <= ON_ZERO_TOLERANCE * m_CamUp.Length())
    return;
  m_CamZ = z;
  m_CamY = y;
  m_CamX = ON_CrossProduct(y, z);
  m_bValidCamera = true;
}

bool ON_Viewport::IsValidFrustum() const {
  const double v[6] = {m_frus_left, m_frus_right, m_frus_bottom, m_frus_top, m_frus_near, m_frus_far};
  for (double x : v)
    if (!Finite(x)) return false;
  if (!(m_frus_left < m_frus_right && m_frus_bottom < m_frus_top && m_frus_near < m_frus_far)) return false;
  // Perspective also needs a positive near distance. Any projection other than parallel or
  // perspective fails.
  return m_projection == ON::parallel_view || (m_projection == ON::perspective_view && m_frus_near > 0);
}

bool ON_Viewport::IsValid() const {
  return m_bValidCamera && IsValidFrustum() && m_port_left != m_port_right && m_port_bottom != m_port_top;
}

// Perspective is refused while near is not positive. When both change, a frustum with a positive
// near has to be set first.
bool ON_Viewport::SetProjection(ON::view_projection projection) {
  if (projection != ON::parallel_view && projection != ON::perspective_view) return false;
  if (projection == ON::perspective_view && !(m_frus_near > 0)) return false;
  m_projection = projection;
  return true;
}

// The location is stored even when the result is false. The result reports whether the whole
// camera frame is now valid, which also depends on direction and up.
bool ON_Viewport::SetCameraLocation(const ON_3dPoint& location) {
  if (!location.IsValid()) return false;
  m_CamLoc = location;
  UpdateCameraFrame();
  return m_bValidCamera;
}

// As with the location, a false result can still leave the new direction stored, for instance when
// it is parallel to the current up.
bool ON_Viewport::SetCameraDirection(const ON_3dVector& direction) {
  if (!direction.IsValid() || direction.IsZero()) return false;
  m_CamDir = direction;
  UpdateCameraFrame();
  return m_bValidCamera;
}

bool ON_Viewport::SetCameraUp(const ON_3dVector& up) {
  if (!up.IsValid() || up.IsZero()) return false;
  m_CamUp = up;
  UpdateCameraFrame();
  return m_bValidCamera;
}

bool ON_Viewport::GetCameraFrame(double location[3], double camera_x[3], double camera_y[3], double camera_z[3]) const {
  if (!m_bValidCamera) return false;
  for (int i = 0; i < 3; ++i) {
    if (location != nullptr) location[i] = m_CamLoc[i];
    if (camera_x != nullptr) camera_x[i] = m_CamX[i];
    if (camera_y != nullptr) camera_y[i] = m_CamY[i];
    if (camera_z != nullptr) camera_z[i] = m_CamZ[i];
  }
  return true;
}

// Nothing changes unless all six values pass. Perspective additionally needs near_dist > 0.
bool ON_Viewport::SetFrustum(double left, double right, double bottom, double top, double near_dist, double far_dist) {
  const double v[6] = {left, right, bottom, top, near_dist, far_dist};
  for (double x : v)
    if (!Finite(x)) return false;
  if (!(left < right && bottom < top && near_dist < far_dist)) return false;
  if (m_projection == ON::perspective_view && !(near_dist > 0)) return false;
  m_frus_left = left, m_frus_right = right, m_frus_bottom = bottom, m_frus_top = top;
  m_frus_near = near_dist, m_frus_far = far_dist;
  return true;
}

// Outputs are written even for an invalid frustum; the result tells whether they describe a valid
// one.
bool ON_Viewport::GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist,
                             double* far_dist) const {
  if (left != nullptr) *left = m_frus_left;
  if (right != nullptr) *right = m_frus_right;
  if (bottom != nullptr) *bottom = m_frus_bottom;
  if (top != nullptr) *top = m_frus_top;
  if (near_dist != nullptr) *near_dist = m_frus_near;
  if (far_dist != nullptr) *far_dist = m_frus_far;
  return IsValidFrustum();
}

bool ON_Viewport::GetFrustumAspect(double* aspect) const {
  if (!IsValidFrustum()) return false;
  // Width over height: left -1, right 1, bottom -0.75, top 0.75 gives 2 / 1.5 = 1.333.
  if (aspect != nullptr) *aspect = (m_frus_right - m_frus_left) / (m_frus_top - m_frus_bottom);
  return true;
}

bool ON_Viewport::SetScreenPort(int left, int right, int bottom, int top, int near_z, int far_z) {
  // Bottom may exceed top, as in a port from 480 down to 0 that makes screen y run downward; only
  // equal edges are refused.
  if (left == right || bottom == top) return false;
  // Widths, heights and centres are taken in int: every coordinate stays
  // within half of its range, so no sum or difference overflows.
  constexpr int kLargest = 0x3FFFFFFF;
  for (int v : {left, right, bottom, top, near_z, far_z})
    if (v < -kLargest || v > kLargest) return false;
  m_port_left = left, m_port_right = right, m_port_bottom = bottom, m_port_top = top;
  m_port_near = near_z, m_port_far = far_z;
  return true;
}

bool ON_Viewport::GetScreenPort(int* left, int* right, int* bottom, int* top, int* near_z, int* far_z) const {
  if (left != nullptr) *left = m_port_left;
  if (right != nullptr) *right = m_port_right;
  if (bottom != nullptr) *bottom = m_port_bottom;
  if (top != nullptr) *top = m_port_top;
  if (near_z != nullptr) *near_z = m_port_near;
  if (far_z != nullptr) *far_z = m_port_far;
  return m_port_left != m_port_right && m_port_bottom != m_port_top;
}

int ON_Viewport::ScreenPortWidth() const { return std::abs(m_port_right - m_port_left); }
int ON_Viewport::ScreenPortHeight() const { return std::abs(m_port_bottom - m_port_top); }

bool ON_Viewport::SetTargetPoint(const ON_3dPoint& target) {
  if (!target.IsValid()) return false;
  m_target = target;
  return true;
}

// The loop indexes step by the enum values, so it relies on world, camera, clip and screen being 0
// to 3 in that order. World to screen is step[2] * step[1] * step[0]. A backward request builds
// the forward product and inverts it, and equal systems give the identity.
bool ON_Viewport::GetXform(ON::coordinate_system from, ON::coordinate_system to, ON_Xform& xform) const {
  if (from < ON::world_cs || from > ON::screen_cs || to < ON::world_cs || to > ON::screen_cs) return false;
  if (!m_bValidCamera || !IsValidFrustum()) return false;
  if ((from == ON::screen_cs || to == ON::screen_cs) && (m_port_left == m_port_right || m_port_bottom == m_port_top))
    return false;

  // One step from each space to the next.
  ON_Xform step[3];
  // Rows are the camera axes, and the last column is minus each axis dotted with the location, so
  // the camera location maps to the origin.
  ON_Xform& world_to_camera = step[0];
  const ON_3dVector axes[3] = {m_CamX, m_CamY, m_CamZ};
  const ON_3dVector location(m_CamLoc);
  for (int r = 0; r < 3; ++r) {
    world_to_camera[r][0] = axes[r].x, world_to_camera[r][1] = axes[r].y, world_to_camera[r][2] = axes[r].z;
    world_to_camera[r][3] = -(axes[r] * location);
  }
  world_to_camera[3][3] = 1;

  const double l = m_frus_left, r = m_frus_right, b = m_frus_bottom, t = m_frus_top, n = m_frus_near, f = m_frus_far;
  ON_Xform& camera_to_clip = step[1];
  // Both matrices map the frustum to the cube from -1 to 1. In perspective, the near plane z = -n
  // lands on clip z = -1 and the far plane on +1 after the divide by w = -z.
  if (m_projection == ON::parallel_view) {
    camera_to_clip[0][0] = 2 / (r - l), camera_to_clip[0][3] = -(r + l) / (r - l);
    camera_to_clip[1][1] = 2 / (t - b), camera_to_clip[1][3] = -(t + b) / (t - b);
    camera_to_clip[2][2] = -2 / (f - n), camera_to_clip[2][3] = -(f + n) / (f - n);
    camera_to_clip[3][3] = 1;
  } else {
    camera_to_clip[0][0] = 2 * n / (r - l), camera_to_clip[0][2] = (r + l) / (r - l);
    camera_to_clip[1][1] = 2 * n / (t - b), camera_to_clip[1][2] = (t + b) / (t - b);
    camera_to_clip[2][2] = -(f + n) / (f - n), camera_to_clip[2][3] = -2 * f * n / (f - n);
    camera_to_clip[3][2] = -1;
  }

  // Clip -1 maps to the port's left, bottom and near, and +1 to its right, top and far. With a
  // port from 0 to 640, clip x = 0 lands at 320.
  ON_Xform& clip_to_screen = step[2];
  clip_to_screen[0][0] = 0.5 * (m_port_right - m_port_left), clip_to_screen[0][3] = 0.5 * (m_port_right + m_port_left);
  clip_to_screen[1][1] = 0.5 * (m_port_top - m_port_bottom), clip_to_screen[1][3] = 0.5 * (m_port_top + m_port_bottom);
  clip_to_screen[2][2] = 0.5 * (m_port_far - m_port_near), clip_to_screen[2][3] = 0.5 * (m_port_far + m_port_near);
  clip_to_screen[3][3] = 1;

  const int lo = std::min(from, to), hi = std::max(from, to);
  ON_Xform x(1.0);
  for (int i = lo; i < hi; ++i) x = step[i] * x;
  // When the port's near and far are equal, the z row of clip_to_screen is zero, so any path back
  // from screen fails here.
  if (from > to && !x.Invert()) return false;
  xform = x;
  return true;
}

// The screen point becomes fractions of the port and then a point on the near rectangle. With a
// port from 0 to 640, screen_x 320 gives sx = 0.5 and x midway between left and right. In
// perspective the far end is scaled by far / near, so both ends lie on one ray through the camera.
bool ON_Viewport::GetFrustumLine(double screen_x, double screen_y, ON_Line& line) const {
  if (!IsValid() || !Finite(screen_x) || !Finite(screen_y)) return false;
  const double sx = (screen_x - m_port_left) / (m_port_right - m_port_left);
  const double sy = (screen_y - m_port_bottom) / (m_port_top - m_port_bottom);
  const double x = m_frus_left + sx * (m_frus_right - m_frus_left);
  const double y = m_frus_bottom + sy * (m_frus_top - m_frus_bottom);
  const double far_scale = m_projection == ON::perspective_view ? m_frus_far / m_frus_near : 1.0;
  // Converts camera coordinates to world; negative z lies in front of the camera because Z points
  // backward.
  auto to_world = [&](double cx, double cy, double cz) { return m_CamLoc + m_CamX * cx + m_CamY * cy + m_CamZ * cz; };
  line.from = to_world(x, y, -m_frus_near);
  line.to = to_world(x * far_scale, y * far_scale, -m_frus_far);
  return true;
}

// Returns UnsetPoint for an invalid camera or frustum. A non-finite or non-positive
// target_distance falls back to the middle of near and far. Perspective scales the frustum centre
// by d / near to reach that depth.
ON_3dPoint ON_Viewport::FrustumCenterPoint(double target_distance) const {
  if (!m_bValidCamera || !IsValidFrustum()) return ON_3dPoint::UnsetPoint;
  const double d =
      (Finite(target_distance) && target_distance > 0) ? target_distance : 0.5 * (m_frus_near + m_frus_far);
  const double scale = m_projection == ON::perspective_view ? d / m_frus_near : 1.0;
  const double x = 0.5 * (m_frus_left + m_frus_right) * scale;
  const double y = 0.5 * (m_frus_bottom + m_frus_top) * scale;
  return m_CamLoc + m_CamX * x + m_CamY * y - m_CamZ * d;
}

// Moves the camera back along Z until the box's bounding sphere fits a cone of half_view_angle,
// keeping the view direction. With radius 1 and 30 degrees, d = 1 / 0.5 = 2, near = max(2 -
// 1.0625, 2 / 1024) = 0.9375 and far = 3.0625. The d / 1024 floor keeps near positive.
bool ON_Viewport::Extents(double half_view_angle, const ON_BoundingBox& box) {
  if (!box.IsValid() || !m_bValidCamera || !IsValidFrustum()) return false;
  if (!(half_view_angle > 0 && half_view_angle < 0.5 * ON_PI)) return false;
  const ON_3dPoint centre = box.Center();
  const double radius = std::max(0.5 * box.Diagonal().Length(), ON_ZERO_TOLERANCE);
  const double d = radius / std::sin(half_view_angle);
  const double near_dist = std::max(d - 1.0625 * radius, d / 1024);
  const double far_dist = d + 1.0625 * radius;
  // Perspective measures the half size on the near plane, parallel at the centre's distance. The
  // longer side of the current aspect gets the larger half.
  const double half = (m_projection == ON::perspective_view ? near_dist : d) * std::tan(half_view_angle);
  double aspect = 1;
  GetFrustumAspect(&aspect);
  const double half_width = aspect >= 1 ? half * aspect : half;
  const double half_height = aspect >= 1 ? half : half / aspect;
  const ON_3dPoint location = centre + m_CamZ * d;
  // This check comes before any member changes, so a false result leaves the viewport as it was.
  if (!location.IsValid() || !std::isfinite(far_dist)) return false;
  m_CamLoc = location;
  UpdateCameraFrame();
  m_frus_left = -half_width, m_frus_right = half_width, m_frus_bottom = -half_height, m_frus_top = half_height;
  m_frus_near = near_dist, m_frus_far = far_dist;
  m_target = centre;
  return true;
}

// Record layout, which Read must follow: chunk version 1.0, projection as an int, location,
// direction, up, six frustum doubles, six port ints, target.
bool ON_Viewport::Write(ON_BinaryArchive& archive) const {
  bool ok = archive.Write3dmChunkVersion(1, 0);
  ok = ok && archive.WriteInt(static_cast<int>(m_projection));
  ok = ok && archive.WritePoint(m_CamLoc) && archive.WriteVector(m_CamDir) && archive.WriteVector(m_CamUp);
  const double frustum[6] = {m_frus_left, m_frus_right, m_frus_bottom, m_frus_top, m_frus_near, m_frus_far};
  ok = ok && archive.WriteDouble(6, frustum);
  const int port[6] = {m_port_left, m_port_right, m_port_bottom, m_port_top, m_port_near, m_port_far};
  for (int v : port) ok = ok && archive.WriteInt(v);
  return ok && archive.WritePoint(m_target);
}

// Any minor version of major 1 is accepted. All checks run on a scratch viewport that is assigned
// to *this only at the end, so a failed read leaves this viewport unchanged.
bool ON_Viewport::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0, projection = 0;
  if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1) return false;
  ON_3dPoint location, target;
  ON_3dVector direction, up;
  double frustum[6];
  int port[6];
  bool ok = archive.ReadInt(&projection) && archive.ReadPoint(location) && archive.ReadVector(direction) &&
            archive.ReadVector(up) && archive.ReadDouble(6, frustum);
  for (int& v : port) ok = ok && archive.ReadInt(&v);
  ok = ok && archive.ReadPoint(target);
  if (!ok) return false;
  // Checked as a number: an enum never holds a value it does not name.
  if (projection != ON::parallel_view && projection != ON::perspective_view) return false;
  // Everything through the setters: a damaged record never yields a viewport
  // they would refuse. Direction and up are checked as a pair: set one at a
  // time, a camera looking along the default up (a front view) would be
  // refused in between.
  ON_Viewport vp;
  vp.m_frus_near = 1;  // lets either projection be set before the frustum
  // Direction and up are stored without rebuilding the frame. SetCameraLocation then runs
  // UpdateCameraFrame on the whole pair and fails if the pair is degenerate.
  if (!direction.IsValid() || direction.IsZero() || !up.IsValid() || up.IsZero()) return false;
  vp.m_CamDir = direction;
  vp.m_CamUp = up;
  // SetProjection runs before SetFrustum, so for perspective SetFrustum applies the positive-near
  // rule to the stored near distance.
  if (!vp.SetProjection(static_cast<ON::view_projection>(projection)) || !vp.SetCameraLocation(location) ||
      !vp.SetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]) ||
      !vp.SetScreenPort(port[0], port[1], port[2], port[3], port[4], port[5]) || !vp.SetTargetPoint(target))
    return false;
  *this = vp;
  return true;
}
