/*
 * Maps line widths in mm to and from 16 nominal width classes, and compares styles: IsEqual
 * matches them with a colour tolerance, and Less orders them strictly for sorting.
 */
#include "converters/STPmiStyle.h"

#include <cmath>
#include <tuple>

namespace {

constexpr double kNominalWidths[16] = {0.1, 0.13, 0.2, 0.3, 0.35, 0.4, 0.5, 0.6,
                                       0.7, 0.8,  0.9, 1.0, 1.4,  2.0, 2.3, 2.6};

}  // namespace

double PmiLineWidthOfClass(int width_class) {
  // Out-of-range classes are clamped. For example, 0 gives 0.1 and 20 gives 2.6.
  if (width_class < 1) width_class = 1;
  if (width_class > 16) width_class = 16;
  return kNominalWidths[width_class - 1];
}

// For example, 0.16 is above 0.115 but at most 0.165, so it is class 2. Any width above 2.45 is
// class 16.
int PmiLineWidthClass(double width_mm) {
  // Bounds halfway between neighbouring nominal widths, computed as written
  // so that the classes match those of the writer's curve widths.
  for (int k = 0; k < 15; ++k)
    if (width_mm <= (kNominalWidths[k] + kNominalWidths[k + 1]) * 0.5) return k + 1;
  return 16;
}

bool STPmiStyle::IsEqual(const STPmiStyle& other) const {
  constexpr double kColourTolerance = 1e-6;
  return LineType == other.LineType && LineWidth == other.LineWidth && std::fabs(Red - other.Red) <= kColourTolerance &&
         std::fabs(Green - other.Green) <= kColourTolerance && std::fabs(Blue - other.Blue) <= kColourTolerance;
}

bool STPmiGeomStyle::Less(const STPmiGeomStyle& a, const STPmiGeomStyle& b) {
  // Lexicographic comparison through std::tie, so two styles that IsEqual treats as equal can
  // still be ordered apart.
  return std::tie(a.LineType, a.LineWidth, a.Red, a.Green, a.Blue) <
         std::tie(b.LineType, b.LineWidth, b.Red, b.Green, b.Blue);
}
