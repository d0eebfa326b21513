#pragma once

#include <tuple>

#include "core/AnnotationData.h"
#include "core/KernelCalls.h"
#include "core/Vector3.h"
#include "step_toolkit/step_toolkit.h"

// Display attributes of one neutral element: the key of the writer's style
// caches. A colour of -1 means none.
class ko_QnDispAtrr {
 public:
  virtual ~ko_QnDispAtrr() = default;
  bool operator<(const ko_QnDispAtrr& other) const {
    return std::tie(Red, Green, Blue, LineType, LineWidth, Layer, Visible) <
           std::tie(other.Red, other.Green, other.Blue, other.LineType, other.LineWidth, other.Layer, other.Visible);
  }

  double Red = -1.0;
  double Green = -1.0;
  double Blue = -1.0;
  int Layer = -1;
  int Visible = 1;
  int LineType = 1;   // 1..5
  int LineWidth = 1;  // 0..6
};

// Red, green and blue of a kernel colour of kind 1, 3 or 4; -1 each for any
// other kind. A null output does nothing.
void GetRgbOfColour(const dv_ColorRecord& colour, double* rgb);

// The order of colour-keyed caches: red, green, blue, matched exactly.
struct RgbLess {
  bool operator()(const std::tuple<double, double, double>& a, const std::tuple<double, double, double>& b) const {
    return a < b;
  }
};
