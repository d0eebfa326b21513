#define GL_GLEXT_PROTOTYPES 1
#include "KeptFrames.h"

#include <GL/gl.h>

#include <cstddef>

bool FrameKey::operator==(const FrameKey& other) const {
  return camera == other.camera && projection == other.projection && width == other.width && height == other.height &&
         scale == other.scale;
}

bool KeptFrames::Fits(int view_id, const FrameKey& key) const {
  const auto found = frames_.find(view_id);
  return found != frames_.end() && found->second.key == key;
}

void KeptFrames::Keep(int view_id, const FrameKey& key) {
  if (key.width <= 0 || key.height <= 0) {
    Forget(view_id);
    return;
  }
  Frame& frame = frames_[view_id];
  frame.key = key;
  const std::size_t pixels = static_cast<std::size_t>(key.width) * static_cast<std::size_t>(key.height);
  frame.colour.resize(pixels * 4);
  frame.depth.resize(pixels);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, key.width, key.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.colour.data());
  glReadPixels(0, 0, key.width, key.height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
  glPopClientAttrib();
}

bool KeptFrames::Restore(int view_id, const FrameKey& key) const {
  const auto found = frames_.find(view_id);
  if (found == frames_.end() || !(found->second.key == key)) return false;
  const Frame& frame = found->second;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (GLenum cap : {GL_ALPHA_TEST, GL_BLEND, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG, GL_TEXTURE_1D, GL_TEXTURE_2D,
                     GL_LIGHTING, GL_DITHER, GL_COLOR_LOGIC_OP})
    glDisable(cap);
  glWindowPos2i(0, 0);
  // Depth is written only with the test on.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDrawPixels(key.width, key.height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
  glDisable(GL_DEPTH_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawPixels(key.width, key.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.colour.data());
  glPopClientAttrib();
  glPopAttrib();
  return true;
}
