/*
 * Turns a kernel colour record into red, green and blue, with -1 each marking a kind without them.
 */
#include "writer/WriterRecords.h"

void GetRgbOfColour(const dv_ColorRecord& colour, double* rgb) {
  if (rgb == nullptr) return;
  const bool has_rgb = colour.kind == 1 || colour.kind == 3 || colour.kind == 4;
  rgb[0] = has_rgb ? colour.r : -1.0;
  rgb[1] = has_rgb ? colour.g : -1.0;
  rgb[2] = has_rgb ? colour.b : -1.0;
}
