/*
 * Turns picked planar objects into the developer tools' clip planes and coloured boxes, kept in
 * the shared DeveloperState. Plane origins are divided by the drawer's draw scale to get
 * point-cloud units. Clip planes are rebuilt only when their dirty flag is set, otherwise the
 * cached set is returned. Each cuboid slot is built from its six picked planes when dirty, then
 * passed to a point colour override method with its colour. A configuration test switch, read
 * once, replaces slot 0 with a fixed box.
 */
#include "DeveloperTools.h"

#include <cmath>

#include "DeveloperState.h"
#include "PlugInServices.h"
#include "Nubra4RhinoDraw.h"
#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

namespace {

// openNURBS's zero tolerance, 2^-32.
constexpr double kPlanarTolerance = 2.3283064365386963e-10;

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vector product comes from the base library.
void Cross(const double a[3], const double b[3], double out[3]) { nbbase::NubraBaseEnv::FkVecPrd(a, b, out); }

// Origin (point-cloud units) and unit normal of a picked plane.
bool PlaneOf(const CRhinoObject* object, double scale, double origin[3], double normal[3], double min_length) {
  ON_Plane plane;
  if (!GetObjectPlane(object, plane)) return false;
  const ON_3dVector n = plane.zaxis;
  const double length = n.Length();
  // The negated test also rejects a NaN length, and zero is refused even when min_length is 0, so
  // the division below never divides by zero.
  if (!(length >= min_length) || length == 0) return false;
  // Only the origin is scaled; the normal is a direction and is just made unit length, so (0,0,2)
  // becomes (0,0,1).
  origin[0] = plane.origin.x / scale;
  origin[1] = plane.origin.y / scale;
  origin[2] = plane.origin.z / scale;
  normal[0] = n.x / length;
  normal[1] = n.y / length;
  normal[2] = n.z / length;
  return true;
}

// Builds the box of a slot from its six planes: three pairs of parallel
// planes give the axes, sizes and centre.
bool BuildCuboid(int slot, double scale) {
  double origins[6][3], normals[6][3];
  for (int i = 0; i < 6; ++i)
    if (!PlaneOf(Developer().m_cuboidObjects[slot][i], scale, origins[i], normals[i], 1e-12)) {
      NB4RHINO_LOG_ERROR();
      return false;
    }
  // Two planes pair when their normals are within 45 degrees, facing the same way or opposite: +x
  // and -x give |dot| 1, which is at least 0.707.
  const double cos45 = std::sqrt(0.5);
  bool paired[6] = {};
  double axes[3][3], sizes[3], d[3];
  for (int j = 0; j < 3; ++j) {
    int k = 0;
    while (k < 6 && paired[k]) ++k;
    if (k == 6) {
      NB4RHINO_LOG_ERROR();
      return false;
    }
    int l = k + 1;
    while (l < 6 && (paired[l] || std::fabs(Dot(normals[k], normals[l])) < cos45)) ++l;
    if (l == 6) {
      NB4RHINO_LOG_ERROR();
      return false;
    }
    paired[k] = paired[l] = true;
    // The axis takes k's normal; the sign of l's normal is ignored.
    for (int c = 0; c < 3; ++c) axes[j][c] = normals[k][c];
    const double between[3] = {origins[k][0] - origins[l][0], origins[k][1] - origins[l][1],
                               origins[k][2] - origins[l][2]};
    // Distance between the two planes along the axis: origins at x 0 and x 10 with normal (1,0,0)
    // give 10.
    sizes[j] = std::fabs(Dot(between, normals[k]));
    const double middle[3] = {(origins[k][0] + origins[l][0]) / 2, (origins[k][1] + origins[l][1]) / 2,
                              (origins[k][2] + origins[l][2]) / 2};
    // The centre lies on the plane axis·p = d, midway between the pair.
    d[j] = Dot(middle, axes[j]);
  }
  double x01[3];
  Cross(axes[0], axes[1], x01);
  // Makes the axes right-handed; flipping axis 2 also flips d[2], so its plane stays where it was.
  if (Dot(x01, axes[2]) < 0) {
    for (int c = 0; c < 3; ++c) axes[2][c] = -axes[2][c];
    d[2] = -d[2];
  }
  double x12[3], x20[3];
  Cross(axes[1], axes[2], x12);
  Cross(axes[2], axes[0], x20);
  Cross(axes[0], axes[1], x01);
  // The triple product is near zero when the axes are nearly coplanar, and the three plane
  // equations then have no single solution.
  const double det = Dot(axes[0], x12);
  if (std::fabs(det) < 1e-12) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  double centre[3];
  // Solves axis_j·c = d_j for j = 0..2 through the triple products: axes x, y, z with d (5,5,5)
  // give det 1 and centre (5,5,5).
  for (int c = 0; c < 3; ++c) centre[c] = (d[0] * x12[c] + d[1] * x20[c] + d[2] * x01[c]) / det;

  ColoredCuboidSlot& target = Developer().m_cuboidSlots[slot];
  for (int j = 0; j < 3; ++j) {
    // The box is symmetric about the centre in its own frame: a size of 10 gives -5 and 5.
    target.m_box[j] = -sizes[j] / 2;
    target.m_box[j + 3] = sizes[j] / 2;
  }
  // The three axes as the first three groups of four, each followed by 0, then the centre followed
  // by 1, in the order SetElements takes.
  const double elements[16] = {axes[0][0], axes[0][1], axes[0][2], 0, axes[1][0], axes[1][1], axes[1][2], 0,
                               axes[2][0], axes[2][1], axes[2][2], 0, centre[0],  centre[1],  centre[2],  1};
  target.m_matrix.SetElements(elements);
  target.m_inverse = target.m_matrix.Inverse();
  return true;
}

}  // namespace

bool IsPlanarSurfaceGeometry(const ON_Geometry* geometry) {
  const ON_Surface* surface = ON_Surface::Cast(geometry);
  return surface != nullptr && surface->IsPlanar(nullptr, kPlanarTolerance);
}

bool GetObjectPlane(const CRhinoObject* object, ON_Plane& plane) {
  if (object == nullptr) return false;
  // Only surfaces count; the plane is filled in by IsPlanar within the tolerance above.
  const ON_Surface* surface = ON_Surface::Cast(object->Geometry());
  return surface != nullptr && surface->IsPlanar(&plane, kPlanarTolerance);
}

nbbase::NbvClipPlanes* GetDeveloperClipPlanes() {
  // Asking outside developer mode is logged and gives no planes.
  if (!Developer().m_sdkCheckMode) {
    NB4RHINO_LOG_ERROR();
    return nullptr;
  }
  if (!Developer().m_clipPlanesActive) return nullptr;
  // Returns the cached planes until something marks them dirty.
  if (!Developer().m_clipPlanesDirty) return &Developer().m_clipPlanes;
  Nubra4RhinoDraw* drawer = GetDrawer();
  const double scale = drawer != nullptr ? drawer->m_manager.GetDrawScale() : 1.0;
  // All planes are disabled first, so a missing or non-planar object leaves its plane off.
  Developer().m_clipPlanes.SetEnabledPlaneAll(false);
  for (int i = 0; i < 6; ++i) {
    double o[3], n[3];
    if (!PlaneOf(Developer().m_clipPlaneObjects[i], scale, o, n, 0)) continue;
    // Moved back by 0.001 along the normal, so points on the plane stay.
    const double back[3] = {o[0] - 0.001 * n[0], o[1] - 0.001 * n[1], o[2] - 0.001 * n[2]};
    // The plane is stored as the normal and the offset -n·back: an origin (0,0,10) with normal
    // (0,0,1) gives back at z 9.999 and offset -9.999.
    Developer().m_clipPlanes.SetPlane(i, n, -Dot(back, n));
  }
  Developer().m_clipPlanesDirty = false;
  return &Developer().m_clipPlanes;
}

void ClearColoredCuboid(int slot) {
  // Logs and does nothing for a slot out of range or outside developer mode.
  if (!Developer().m_sdkCheckMode || slot < 0 || slot >= kCuboidSlotCount) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  Developer().m_cuboidDirty[slot] = true;
  // Forgets the six picked objects and marks the slot inactive and dirty, so it must be picked and
  // built again.
  for (const CRhinoObject*& object : Developer().m_cuboidObjects[slot]) object = nullptr;
  Developer().m_cuboidActive[slot] = false;
}

bool ApplyColoredCuboid(int slot, nbbase::NbvPointColorOverrideMethod* method, double scale) {
  if (method == nullptr || slot < 0 || slot >= kCuboidSlotCount) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  DeveloperState& developer = Developer();
  // The test switch is read from the user configuration only once, then cached as 0 or 1.
  if (developer.m_testFlag < 0) {
    bool on = false;
    nbbase::NubraBaseEnv::ReadUserConfig(L"Debug", L"Test9155", on);
    developer.m_testFlag = on ? 1 : 0;
  }
  // With the switch on, slot 0 gets a fixed box with identity matrices in place of its picked
  // planes; the other slots go on as usual.
  if (developer.m_testFlag == 1 && slot == 0) {
    const double box[6] = {302, 146, 518, 342, 191, 553};
    const nbbase::NbbMatrix4 identity;
    method->SetSelectBox(0, box, identity, identity);
    method->SetEnabledSelectBox(0, true);
    method->SetColorInSelectBox(0, SdkCheckCuboidColors[0]);
    return true;
  }
  // An inactive slot is switched off in the method and counts as success.
  if (!Developer().m_cuboidActive[slot]) {
    method->SetEnabledSelectBox(slot, false);
    return true;
  }
  // A failed build returns before the flag is cleared, so the next call tries to build again.
  if (Developer().m_cuboidDirty[slot] && !BuildCuboid(slot, scale)) return false;
  Developer().m_cuboidDirty[slot] = false;
  const ColoredCuboidSlot& cuboid = Developer().m_cuboidSlots[slot];
  method->SetEnabledSelectBox(slot, true);
  method->SetSelectBox(slot, cuboid.m_box, cuboid.m_matrix, cuboid.m_inverse);
  method->SetColorInSelectBox(slot, SdkCheckCuboidColors[slot]);
  return true;
}

bool ApplyColoredCuboids(nbbase::NbvPointColorOverrideMethod* method) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  const double scale = drawer != nullptr ? drawer->m_manager.GetDrawScale() : 1.0;
  // Stops at the first slot that fails; later slots keep what the method already had.
  for (int slot = 0; slot < kCuboidSlotCount; ++slot)
    if (!ApplyColoredCuboid(slot, method, scale)) return false;
  return true;
}

}  // namespace nb4rhino
