// Cameras (saved views): attribute elements of type 26. They are made by the second model layer
// (its components own them); the first-layer calls in dravon/camera.h read and fill them.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace dravon {

struct Camera : dv_Element {
  static constexpr Type kType = Type::Camera;
  Camera() : dv_Element(kType) {}
  dv_Element* owner = nullptr;
  int projection = 0;                                     // 0 parallel, 1 perspective
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // X, Y, Z (Z from target to eye)
  double eye[3] = {0, 0, 0};
  bool has_name = false;
  std::string name;
  bool has_target = false;
  double target[3] = {0, 0, 0};
  bool has_zoom = false;
  double zoom_width = 0, zoom_height = 0;
  double view_field_rad = 0;
  int default_pmi_visibility = 0;
  std::vector<dv_Element*> pmi_visible;  // elements whose visibility is specified (1)
};

// A new camera owned by owner (any element; the second layer passes its component).
Camera* MakeCamera(dv_Element* owner, int projection, const double x[3], const double y[3], const double z[3],
                   const double eye[3], double view_field_rad);

}  // namespace dravon
