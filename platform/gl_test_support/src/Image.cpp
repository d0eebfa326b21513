/*
 * Probes over an Image. At reads one RGBA pixel from the row-major buffer, and both counters share
 * one clipped loop that differs only in the colour test it applies.
 */
#include "gl_test_support/Image.h"

#include <algorithm>

namespace gl_test_support {

Rgba Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // The offset is (y * width + x) * 4, computed in size_t: in a 16-wide image, pixel (1, 2) starts
  // at byte (2 * 16 + 1) * 4 = 132.
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

namespace {

template <typename Match>
int CountPixels(const Image& image, int x0, int y0, int x1, int y1, Match match) {
  // Clipping first means a rectangle partly outside counts only the overlap, and one with x0 >= x1
  // or y0 >= y1 gives 0.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, image.width);
  y1 = std::min(y1, image.height);
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += match(image.At(x, y)) ? 1 : 0;
  }
  return count;
}

bool SameColour(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

int CountLitPixels(const Image& image, int x0, int y0, int x1, int y1, Rgba background) {
  return CountPixels(image, x0, y0, x1, y1, [&](Rgba c) { return !SameColour(c, background); });
}

int CountPixelsOfColour(const Image& image, int x0, int y0, int x1, int y1, Rgba colour) {
  return CountPixels(image, x0, y0, x1, y1, [&](Rgba c) { return SameColour(c, colour); });
}

}  // namespace gl_test_support
