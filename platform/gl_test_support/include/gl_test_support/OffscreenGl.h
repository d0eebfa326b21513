#pragma once
// An OpenGL compatibility-profile context that draws into an offscreen
// framebuffer of a chosen size, with no display and no GPU: EGL on Mesa's
// surfaceless platform with the llvmpipe software renderer, so the same
// drawing gives the same pixels on every machine.

#include <memory>
#include <string>

#include "gl_test_support/Image.h"

namespace gl_test_support {

class OffscreenGl {
 public:
  // Forces the software renderer (LIBGL_ALWAYS_SOFTWARE=1,
  // GALLIUM_DRIVER=llvmpipe) before the driver loads, makes the context and
  // its width x height RGBA framebuffer with a 24-bit depth buffer, and makes
  // it current on the calling thread with the GL viewport set to the whole
  // framebuffer. Null with a message in error when EGL or the context cannot
  // be had.
  static std::unique_ptr<OffscreenGl> Create(int width, int height, std::string* error);
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Makes this context current on the calling thread again.
  bool MakeCurrent();

  // GL_VERSION and GL_RENDERER of the context.
  std::string Version() const;
  std::string Renderer() const;

  // Finishes the drawing and reads the framebuffer back, top row first.
  Image ReadPixels() const;

 private:
  struct Egl;
  OffscreenGl(int width, int height, std::unique_ptr<Egl> egl);
  int width_;
  int height_;
  std::unique_ptr<Egl> egl_;
};

}  // namespace gl_test_support
