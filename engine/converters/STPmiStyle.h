#pragma once

// Nominal width in mm of line-width class 1..16; the class of a width in mm.
double PmiLineWidthOfClass(int width_class);
int PmiLineWidthClass(double width_mm);

// How one piece of PMI drawing is shown.
class STPmiStyle {
 public:
  virtual ~STPmiStyle() = default;
  // Same line type and width class, colours within 1e-6 each.
  bool IsEqual(const STPmiStyle& other) const;

  double Red = 0.0;
  double Green = 0.0;
  double Blue = 0.0;
  int LineType = 1;
  int LineWidth = 1;
};

// A style with the position of the presentation it was taken from.
class STPmiGeomStyle : public STPmiStyle {
 public:
  ~STPmiGeomStyle() override = default;
  // By line type, width class, red, green, blue; colours compared exactly.
  static bool Less(const STPmiGeomStyle& a, const STPmiGeomStyle& b);

  int Index = 0;
};
