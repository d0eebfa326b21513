/*
 * Keeps one picture per view id: the colour and depth buffers read after a draw, tagged with what
 * they were drawn for. Restore writes them back through the engine only while the key still
 * matches exactly.
 */
#include "KeptFrames.h"

#include <GL/gl.h>

#include <cstddef>

#include "nubrabase/NbvDrawMethodManager.h"

bool FrameKey::operator==(const FrameKey& other) const {
  return camera == other.camera && projection == other.projection && width == other.width && height == other.height &&
         scale == other.scale;
}

bool KeptFrames::Fits(int view_id, const FrameKey& key) const {
  const auto found = frames_.find(view_id);
  return found != frames_.end() && found->second.key == key;
}

void KeptFrames::Keep(int view_id, const FrameKey& key) {
  // A zero or negative size drops the old picture instead, so nothing stale can fit later.
  if (key.width <= 0 || key.height <= 0) {
    Forget(view_id);
    return;
  }
  Frame& frame = frames_[view_id];
  frame.key = key;
  // For example, 1920 x 1080 gives 2,073,600 pixels: 8,294,400 colour bytes and one depth float
  // per pixel.
  const std::size_t pixels = static_cast<std::size_t>(key.width) * static_cast<std::size_t>(key.height);
  frame.colour.resize(pixels * 4);
  frame.depth.resize(pixels);
  // Alignment 1 packs rows tightly to match the buffer sizes, and the pop gives the caller back
  // its own pixel-store state.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, key.width, key.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.colour.data());
  glReadPixels(0, 0, key.width, key.height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
  glPopClientAttrib();
}

bool KeptFrames::Restore(int view_id, const FrameKey& key) const {
  const auto found = frames_.find(view_id);
  if (found == frames_.end() || !(found->second.key == key)) return false;
  nbbase::NbvWritePixels(key.width, key.height, found->second.colour.data(), found->second.depth.data());
  return true;
}
