/*
 * Maps style indices to the names and widths the writer's presentation styles use; each lookup
 * gives a fixed fallback for an index outside its table instead of reading past it.
 */
#include "writer/PresentationNames.h"

const char* GetPreDefinedColourName(int colour_class) {
  static const char* const kNames[8] = {"red", "green", "blue", "yellow", "magenta", "cyan", "black", "white"};
  return colour_class >= 1 && colour_class <= 8 ? kNames[colour_class - 1] : "";
}

const char* GetMarkerName(int marker) {
  static const char* const kNames[7] = {"asterisk", "circle", "dot", "plus", "square", "triangle", "x"};
  return marker >= 0 && marker <= 6 ? kNames[marker] : "dot";
}

int ColourClass(const double rgb[3]) {
  // Indexed by (red high, green high, blue high) as three bits.
  static const int kClasses[8] = {7, 3, 2, 6, 1, 5, 4, 8};
  // For example, rgb (0.9, 0.2, 0.6) gives bits 4|1 = 5, then class kClasses[5] = 5, which names
  // "magenta".
  const int bits = (rgb[0] >= 0.5 ? 4 : 0) | (rgb[1] >= 0.5 ? 2 : 0) | (rgb[2] >= 0.5 ? 1 : 0);
  return kClasses[bits];
}

const char* ClassColourName(int colour_class) {
  return colour_class == 0 ? GetPreDefinedColourName(7) : GetPreDefinedColourName(colour_class);
}

double CurveStyleWidth(int line_width) {
  // Index 0 and any out-of-range index both give 0.2.
  static const double kWidths[7] = {0.2, 0.1, 0.2, 0.4, 0.6, 0.8, 1.0};
  return line_width >= 0 && line_width <= 6 ? kWidths[line_width] : 0.2;
}
