#pragma once
// A camera: its frame in world space, a viewing frustum in camera space, and
// the screen port the frustum maps to.
//
// Camera space is right-handed with the camera at its origin looking down -z:
// CameraZ is the negated viewing direction, CameraY the up direction made
// perpendicular to it, CameraX = CameraY × CameraZ. The frustum is given at the
// near plane (left, right, bottom, top in camera x and y; near and far as
// positive distances along the viewing direction). Clip space is the OpenGL
// cube -1..1; screen space is pixels of the screen port, whose left maps to
// clip x = -1, right to +1, bottom to clip y = -1 and top to +1, so a port with
// top 0 and bottom = height has y growing downwards.

#include "opennurbs/BoundingBox.h"
#include "opennurbs/Defines.h"
#include "opennurbs/Point.h"
#include "opennurbs/Xform.h"

class ON_BinaryArchive;

class ON_Viewport {
 public:
  // Parallel projection, camera at (0, 0, 100) looking down -z with y up,
  // frustum (-20, 20, -20, 20, 0.1, 1000), screen port (0, 1000, 1000, 0),
  // target the world origin.
  ON_Viewport();

  bool IsValid() const;
  bool IsValidCamera() const { return m_bValidCamera; }
  bool IsValidFrustum() const;

  bool SetProjection(ON::view_projection projection);
  ON::view_projection Projection() const { return m_projection; }
  bool IsParallelProjection() const { return m_projection == ON::parallel_view; }
  bool IsPerspectiveProjection() const { return m_projection == ON::perspective_view; }

  // Each setter recomputes the camera frame; the frame is invalid (and the
  // setter false) while location, direction and up are not set, the
  // direction or up is zero, or they are parallel.
  bool SetCameraLocation(const ON_3dPoint& location);
  bool SetCameraDirection(const ON_3dVector& direction);
  bool SetCameraUp(const ON_3dVector& up);
  ON_3dPoint CameraLocation() const { return m_CamLoc; }
  ON_3dVector CameraDirection() const { return m_CamDir; }
  ON_3dVector CameraUp() const { return m_CamUp; }
  ON_3dVector CameraX() const { return m_CamX; }
  ON_3dVector CameraY() const { return m_CamY; }
  ON_3dVector CameraZ() const { return m_CamZ; }
  bool GetCameraFrame(double location[3], double camera_x[3], double camera_y[3], double camera_z[3]) const;

  // left < right, bottom < top, 0 < near < far for a perspective projection,
  // near < far for a parallel one; otherwise false and unchanged.
  bool SetFrustum(double left, double right, double bottom, double top, double near_dist, double far_dist);
  bool GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist = nullptr,
                  double* far_dist = nullptr) const;
  // Width over height of the frustum.
  bool GetFrustumAspect(double* aspect) const;

  // left != right and bottom != top; otherwise false and unchanged.
  bool SetScreenPort(int left, int right, int bottom, int top, int near_z = 0, int far_z = 255);
  bool GetScreenPort(int* left, int* right, int* bottom, int* top, int* near_z = nullptr, int* far_z = nullptr) const;
  int ScreenPortWidth() const;   // |right - left|
  int ScreenPortHeight() const;  // |bottom - top|

  bool SetTargetPoint(const ON_3dPoint& target);
  ON_3dPoint TargetPoint() const { return m_target; }

  // The transformation between two spaces; false when the camera or frustum
  // is invalid, or the screen port is needed and not set.
  bool GetXform(ON::coordinate_system from, ON::coordinate_system to, ON_Xform& xform) const;

  // The world line of the screen point (x, y): from its point on the near
  // plane to its point on the far plane. False when the viewport is invalid.
  bool GetFrustumLine(double screen_x, double screen_y, ON_Line& line) const;

  // The point on the central line of the frustum at target_distance in front
  // of the camera; an unset, non-positive or non-finite distance means the
  // middle of the near and far planes. Unset when the viewport is invalid.
  ON_3dPoint FrustumCenterPoint(double target_distance) const;

  // Zooms to a box, keeping the viewing direction, up and frustum aspect:
  // the box's bounding sphere (centre c, radius R, at least
  // ON_ZERO_TOLERANCE) is seen under the half angle half_view_angle in the
  // narrower frustum direction. The camera moves to c - d D with
  // d = R / sin(half_view_angle); near = max(d - 1.0625 R, d / 1024),
  // far = d + 1.0625 R; the half width of the narrower side is
  // near tan(half_view_angle) (perspective) or d tan(half_view_angle)
  // (parallel); the target becomes c. False, unchanged, for an invalid box or
  // viewport or an angle outside (0, pi/2).
  bool Extents(double half_view_angle, const ON_BoundingBox& box);

  // Archive form (documented with the archive): a chunk version 1.0, then the
  // fields. Read fails on a value the setters would refuse.
  bool Write(ON_BinaryArchive& archive) const;
  bool Read(ON_BinaryArchive& archive);

 private:
  void UpdateCameraFrame();

  ON::view_projection m_projection = ON::parallel_view;
  bool m_bValidCamera = false;
  ON_3dPoint m_CamLoc;
  ON_3dVector m_CamDir;
  ON_3dVector m_CamUp;
  ON_3dVector m_CamX, m_CamY, m_CamZ;
  double m_frus_left = -20, m_frus_right = 20, m_frus_bottom = -20, m_frus_top = 20;
  double m_frus_near = 0.1, m_frus_far = 1000;
  int m_port_left = 0, m_port_right = 1000, m_port_bottom = 1000, m_port_top = 0;
  int m_port_near = 0, m_port_far = 255;
  ON_3dPoint m_target;
};
