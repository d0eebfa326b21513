/*
 * Converts between Image and PNG files or memory buffers through libpng's simplified API. Each
 * entry point sets the version, fills or begins a png_image, and reports failure through SetError
 * as a name followed by libpng's message. ReadPng and DecodePng differ only in how the read
 * begins; both hand the begun read to FinishRead, which asks for 8-bit RGBA and decodes into a
 * buffer of exactly that size.
 */
#include <png.h>

#include <cstdio>

#include "gl_test_support/Image.h"

namespace gl_test_support {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

bool WritePng(const Image& image, const std::string& path, std::string* error) {
  // The buffer must hold exactly width * height * 4 bytes: a 4 x 4 image with 63 bytes fails here
  // before any file is opened.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    SetError(error, "image has no pixels or a wrong pixel count");
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // libpng's simplified writer leaves a partial file on failure: remove it.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
    SetError(error, path + ": " + png.message);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

namespace {
// Finishes a read begun on png; name goes before libpng's message.
std::optional<Image> FinishRead(png_image& png, const std::string& name, std::string* error) {
  // Setting the format before PNG_IMAGE_SIZE sizes the buffer at 4 bytes a pixel, whatever layout
  // the file holds.
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 gives tightly packed rows, matching Image's layout; on failure png_image_free
  // releases what the begun read holds.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    SetError(error, name + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}
}  // namespace

std::optional<Image> ReadPng(const std::string& path, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    SetError(error, path + ": " + png.message);
    return std::nullopt;
  }
  return FinishRead(png, path, error);
}

std::optional<Image> DecodePng(const std::uint8_t* bytes, std::size_t size, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // The null check comes first, so png.message is read only after libpng was actually called.
  if (bytes == nullptr || !png_image_begin_read_from_memory(&png, bytes, size)) {
    SetError(error, std::string("PNG in memory: ") + (bytes == nullptr ? "no bytes" : png.message));
    return std::nullopt;
  }
  return FinishRead(png, "PNG in memory", error);
}

}  // namespace gl_test_support
