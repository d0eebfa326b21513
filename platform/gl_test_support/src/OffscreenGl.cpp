/*
 * Create builds an EGL display on the surfaceless platform, a pbuffer surface and a compatibility
 * context, storing each in an Egl record as soon as it exists. If a later step fails, the partly
 * filled record is dropped and its destructor releases what was made. A finished OffscreenGl owns
 * the record, so destroying it unbinds and frees the context and surface but keeps the display. GL
 * calls act on whatever context is current on the thread, which is why MakeCurrent exists for
 * switching between instances.
 */
#include "gl_test_support/OffscreenGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace gl_test_support {

struct OffscreenGl::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;

  // Runs both for a finished context and for a failed Create; EGL_NO_DISPLAY marks a record with
  // nothing to release, and unbinding first leaves nothing of this record current on the thread.
  ~Egl() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    // The display is one per process and shared by every context on it:
    // terminating it here would end the others, so it lives to the end.
  }
};

namespace {

// Returns false so callers can write return Fail(...), nullptr, where the comma discards it. The
// message carries eglGetError's code as four hex digits: code 12289 prints as 0x3001.
bool Fail(std::string* error, const char* what) {
  if (error != nullptr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    *error = std::string(what) + " failed (EGL error " + code + ")";
  }
  return false;
}

// A null from glGetString becomes an empty string, so Version and Renderer always return a string.
std::string GlString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? text : "";
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::Create(int width, int height, std::string* error) {
  // Zero or negative sizes are refused before the environment or EGL is touched, so the message
  // names the real cause.
  if (width <= 0 || height <= 0) {
    if (error != nullptr) *error = "framebuffer size must be positive";
    return nullptr;
  }
  // Hardware drivers differ in rasterisation details; tests compare pixels.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // The last argument 1 overwrites values already in the environment; both must be set before the
  // first EGL call loads the driver.
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);

  auto egl = std::make_unique<Egl>();
  // Querying with EGL_NO_DISPLAY lists client extensions, so the surfaceless platform is checked
  // before asking for its display.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
    if (error != nullptr) *error = "EGL has no surfaceless platform (Mesa's EGL is needed)";
    return nullptr;
  }
  // eglGetPlatformDisplayEXT is an extension entry point, so it is looked up at run time.
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return Fail(error, "eglGetProcAddress(eglGetPlatformDisplayEXT)"), nullptr;
  egl->display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (egl->display == EGL_NO_DISPLAY) return Fail(error, "eglGetPlatformDisplayEXT"), nullptr;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(egl->display, &major, &minor)) {
    // Clearing the display after a failed eglInitialize keeps the Egl destructor from calling
    // eglMakeCurrent on a display that never initialised.
    egl->display = EGL_NO_DISPLAY;
    return Fail(error, "eglInitialize"), nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) return Fail(error, "eglBindAPI(EGL_OPENGL_API)"), nullptr;

  // Attribute and value pairs ended by EGL_NONE: a pbuffer-capable desktop GL config with 8 bits
  // per channel and 24-bit depth; only the first match is taken.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      24,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint config_count = 0;
  if (!eglChooseConfig(egl->display, config_attributes, &config, 1, &config_count) || config_count < 1) {
    return Fail(error, "eglChooseConfig (RGBA8, depth 24, pbuffer)"), nullptr;
  }
  // The pbuffer has the requested size, so ReadPixels covers exactly width x height.
  const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  egl->surface = eglCreatePbufferSurface(egl->display, config, surface_attributes);
  if (egl->surface == EGL_NO_SURFACE) return Fail(error, "eglCreatePbufferSurface"), nullptr;
  // The compatibility profile keeps fixed-function calls such as glBegin and glBitmap available.
  const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_NONE};
  egl->context = eglCreateContext(egl->display, config, EGL_NO_CONTEXT, context_attributes);
  if (egl->context == EGL_NO_CONTEXT) return Fail(error, "eglCreateContext (compatibility profile)"), nullptr;
  // Made current here so glViewport below and the caller's first GL calls reach this context.
  if (!eglMakeCurrent(egl->display, egl->surface, egl->surface, egl->context)) {
    return Fail(error, "eglMakeCurrent"), nullptr;
  }
  glViewport(0, 0, width, height);
  return std::unique_ptr<OffscreenGl>(new OffscreenGl(width, height, std::move(egl)));
}

OffscreenGl::OffscreenGl(int width, int height, std::unique_ptr<Egl> egl)
    : width_(width), height_(height), egl_(std::move(egl)) {}

OffscreenGl::~OffscreenGl() = default;

// Needed after another instance was made current or destroyed on this thread; false when EGL
// refuses.
bool OffscreenGl::MakeCurrent() {
  return eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context) == EGL_TRUE;
}

// Both read whichever context is current on the thread, which is this one only if it was last made
// current.
std::string OffscreenGl::Version() const { return GlString(GL_VERSION); }

std::string OffscreenGl::Renderer() const { return GlString(GL_RENDERER); }

Image OffscreenGl::ReadPixels() const {
  // glFinish waits for queued drawing so the read sees all of it.
  glFinish();
  Image image;
  image.width = width_;
  image.height = height_;
  const std::size_t row_bytes = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> bottom_up(row_bytes * static_cast<std::size_t>(height_));
  // Alignment 1 makes GL pack rows exactly row_bytes apart, as the flip loop below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  // GL counts rows from the bottom; probes count from the top.
  image.rgba.resize(bottom_up.size());
  // Screen row y comes from GL row height - 1 - y: with height 8, screen row 0 is GL row 7 and
  // screen row 7 is GL row 0.
  for (int y = 0; y < height_; ++y) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row_bytes,
                bottom_up.data() + static_cast<std::size_t>(height_ - 1 - y) * row_bytes, row_bytes);
  }
  return image;
}

}  // namespace gl_test_support
