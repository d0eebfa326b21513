#pragma once
// An RGBA picture read back from a GL framebuffer or a PNG file, with the
// probes tests use on it. Coordinates are pixels with the origin at the top
// left and y growing downwards, as in the plug-in's screen coordinates.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gl_test_support {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first

  // Colour at (x, y); a pixel outside the picture is transparent black.
  Rgba At(int x, int y) const;
};

// Pixels of the rectangle [x0, x1) x [y0, y1), clipped to the picture, whose
// colour differs from background in any of R, G or B (alpha is not looked at).
int CountLitPixels(const Image& image, int x0, int y0, int x1, int y1, Rgba background = {});

// Pixels of the rectangle whose R, G and B equal those of colour.
int CountPixelsOfColour(const Image& image, int x0, int y0, int x1, int y1, Rgba colour);

// Writes an 8-bit RGBA PNG; false with a message in error when the file cannot
// be written (no partial file is left behind).
bool WritePng(const Image& image, const std::string& path, std::string* error);

// Reads any PNG libpng can decode, converted to 8-bit RGBA; empty with a
// message in error when the file is missing or damaged.
std::optional<Image> ReadPng(const std::string& path, std::string* error);
// The same for a PNG held in memory.
std::optional<Image> DecodePng(const std::uint8_t* bytes, std::size_t size, std::string* error);

}  // namespace gl_test_support
