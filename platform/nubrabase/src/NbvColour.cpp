// Point colouring of a view: original, intensity, height tints, one colour, select boxes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "nubrabase/NbvDrawMethodManager.h"

namespace nbbase {

void NbvPointColorOverrideMethod::SetHeightWorkPlane(double scale, const double origin[3], const double normal[3]) {
  const double l = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  // A zero or NaN normal is ignored, and the previous plane and scale stay.
  if (!(l > 0)) return;
  planeScale_ = scale;
  // The normal is stored at unit length, so height mode measures distance along it times
  // planeScale_.
  for (int k = 0; k < 3; ++k) planeOrigin_[k] = origin[k], planeNormal_[k] = normal[k] / l;
}

void NbvPointColorOverrideMethod::GetHeightWorkPlane(double& scale, double origin[3], double normal[3]) const {
  scale = planeScale_;
  for (int k = 0; k < 3; ++k) origin[k] = planeOrigin_[k], normal[k] = planeNormal_[k];
}

void NbvPointColorOverrideMethod::SetColorBarLineColor(const std::uint8_t rgba[4]) { std::memcpy(barLine_, rgba, 4); }
void NbvPointColorOverrideMethod::GetColorBarLineColor(std::uint8_t rgba[4]) const { std::memcpy(rgba, barLine_, 4); }
void NbvPointColorOverrideMethod::SetColorBarStringColor(const std::uint8_t rgba[4]) {
  std::memcpy(barString_, rgba, 4);
}
void NbvPointColorOverrideMethod::GetColorBarStringColor(std::uint8_t rgba[4]) const {
  std::memcpy(rgba, barString_, 4);
}

void NbvPointColorOverrideMethod::SetEnabledSelectBox(int slot, bool on) {
  if (slot >= 0 && slot < kSelectBoxCount) boxes_[slot].on = on;
}
bool NbvPointColorOverrideMethod::IsEnabledSelectBox(int slot) const {
  return slot >= 0 && slot < kSelectBoxCount && boxes_[slot].on;
}
// Both the matrix and its inverse are stored as given; Colour tests points through the inverse
// only.
void NbvPointColorOverrideMethod::SetSelectBox(int slot, const double box[6], const NbbMatrix4& matrix,
                                               const NbbMatrix4& inverse) {
  if (slot < 0 || slot >= kSelectBoxCount) return;
  std::copy(box, box + 6, boxes_[slot].box);
  boxes_[slot].matrix = matrix;
  boxes_[slot].inverse = inverse;
}
void NbvPointColorOverrideMethod::SetColorInSelectBox(int slot, const std::uint8_t rgba[4]) {
  if (slot >= 0 && slot < kSelectBoxCount) std::memcpy(boxes_[slot].rgba, rgba, 4);
}
void NbvPointColorOverrideMethod::GetColorInSelectBox(int slot, std::uint8_t rgba[4]) const {
  if (slot >= 0 && slot < kSelectBoxCount) std::memcpy(rgba, boxes_[slot].rgba, 4);
}
void NbvPointColorOverrideMethod::SetColorOne(const std::uint8_t rgba[4]) { std::memcpy(one_, rgba, 4); }
void NbvPointColorOverrideMethod::GetColorOne(std::uint8_t rgba[4]) const { std::memcpy(rgba, one_, 4); }

void NbvPointColorOverrideMethod::Scale(UseColorSetColorsType type, double t, std::uint8_t rgba[4]) {
  // t is clamped, so repeat modes that leave t outside [0,1] get the end colours.
  t = std::clamp(t, 0.0, 1.0);
  rgba[3] = 255;
  if (type == kGrey) {
    // For example, t=0.5 gives lround(127.5) = 128.
    rgba[0] = rgba[1] = rgba[2] = static_cast<std::uint8_t>(std::lround(t * 255));
    return;
  }
  // Hue from blue (low) through cyan, green and yellow to red (high).
  const double h = (1 - t) * 4;  // 0 red .. 4 blue
  // t=0 gives h=4, clamped to sector 3 with f=1, which is blue (0,0,255). t=0.5 gives sector 2
  // with f=0, green (0,255,0). t=1 gives red (255,0,0).
  const int sector = std::min(3, static_cast<int>(h));
  const double f = h - sector;
  const auto up = static_cast<std::uint8_t>(std::lround(f * 255)), down = static_cast<std::uint8_t>(255 - up);
  switch (sector) {
    case 0: rgba[0] = 255, rgba[1] = up, rgba[2] = 0; break;
    case 1: rgba[0] = down, rgba[1] = 255, rgba[2] = 0; break;
    case 2: rgba[0] = 0, rgba[1] = 255, rgba[2] = up; break;
    default: rgba[0] = 0, rgba[1] = down, rgba[2] = 255; break;
  }
}

namespace {
template <typename T>
void Append(std::string& key, const T& value) {
  // Appends the value's raw bytes, so two keys are equal only when the values are bitwise equal.
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}
}  // namespace

// Only settings that can change Colour's output for the current mode are appended. A disabled box
// adds just its flag, so editing it does not invalidate cached colours.
void NbvPointColorOverrideMethod::AppendKey(std::string& key) const {
  for (const SelectBox& b : boxes_) {
    Append(key, b.on);
    if (!b.on) continue;
    for (double v : b.box) Append(key, v);
    key.append(reinterpret_cast<const char*>(b.inverse.Data()), 16 * sizeof(double));
    key.append(reinterpret_cast<const char*>(b.rgba), 4);
  }
  Append(key, useOne_);
  if (useOne_) key.append(reinterpret_cast<const char*>(one_), 4);
  Append(key, mode_);
  if (mode_ == 1) {
    Append(key, intensityColors_), Append(key, contrast_), Append(key, intensityMin_), Append(key, intensityMax_);
  } else if (mode_ == 2) {
    Append(key, heightColors_), Append(key, heightTop_), Append(key, heightBottom_), Append(key, repeat_);
    Append(key, direction_), Append(key, planeScale_);
    for (int k = 0; k < 3; ++k) Append(key, planeOrigin_[k]), Append(key, planeNormal_[k]);
  }
}

// Select boxes and height mode both read the point's mm position; the other modes do not.
bool NbvPointColorOverrideMethod::NeedsPosition() const {
  for (const SelectBox& b : boxes_)
    if (b.on) return true;
  return mode_ == 2;
}

bool NbvPointColorOverrideMethod::Colour(const double mm[3], const std::uint16_t* intensity,
                                         std::uint8_t rgba[4]) const {
  // Box bounds are inclusive and slots are tried in order, so the first enabled box holding the
  // point wins over every other rule.
  for (const SelectBox& b : boxes_) {
    if (!b.on) continue;
    double local[3];
    b.inverse.TransformPoint(mm, local);
    if (local[0] >= b.box[0] && local[0] <= b.box[3] && local[1] >= b.box[1] && local[1] <= b.box[4] &&
        local[2] >= b.box[2] && local[2] <= b.box[5]) {
      std::memcpy(rgba, b.rgba, 4);
      return true;
    }
  }
  // The single colour overrides intensity and height modes, but not select boxes.
  if (useOne_) {
    std::memcpy(rgba, one_, 4);
    return true;
  }
  if (mode_ == 1) {
    // Without intensities, false lets the caller fall back to its own colouring.
    if (intensity == nullptr) return false;
    // The range is at least 1, so equal min and max do not divide by zero.
    const double range = std::max(1, intensityMax_ - intensityMin_);
    double t = (static_cast<double>(*intensity) - intensityMin_) / range;
    // Contrast stretches t about 0.5 by 2^(contrast/5). For example, with range 0..1000, intensity
    // 750 gives t=0.75, and contrast 5 turns it into 1.0.
    t = 0.5 + (t - 0.5) * std::pow(2.0, contrast_ / 5.0);
    Scale(intensityColors_, t, rgba);
    return true;
  }
  if (mode_ == 2) {
    double h;
    // direction_ 0, 1 or 2 takes x, y or z in mm; any other value takes the signed distance from
    // the work plane, times planeScale_.
    if (direction_ >= 0 && direction_ <= 2) {
      h = mm[direction_];
    } else {
      h = ((mm[0] - planeOrigin_[0]) * planeNormal_[0] + (mm[1] - planeOrigin_[1]) * planeNormal_[1] +
           (mm[2] - planeOrigin_[2]) * planeNormal_[2]) *
          planeScale_;
    }
    const double span = static_cast<double>(heightTop_) - heightBottom_;
    // A zero span (top equal to bottom) returns false, so the caller falls back.
    if (!(std::fabs(span) > 0)) return false;
    double t = (h - heightBottom_) / span;
    // repeat_ 0 wraps t into [0,1): with bottom 0, top 10 and h=23, t=2.3 becomes 0.3. repeat_ 2
    // drops points outside the span, and other values leave t for Scale to clamp.
    if (repeat_ == 0) {
      t -= std::floor(t);
    } else if (repeat_ == 2 && (t < 0 || t > 1)) {
      return false;
    }
    Scale(heightColors_, t, rgba);
    return true;
  }
  return false;
}

}  // namespace nbbase
