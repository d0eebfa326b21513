// Eye-dome lighting on the CPU: the buffers are read back, shaded and the
// colours written again.
#define GL_GLEXT_PROTOTYPES 1
#include "NbvEyeDome.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nbbase {

void ShadeByEyeDome(int width, int height, const NbvDrawMethodManagerViewInfo& info, float strength, float radius) {
  // Nothing to shade without an area or a positive strength.
  if (width <= 0 || height <= 0 || !(strength > 0)) return;
  const double l = info.m_frustum[0], r = info.m_frustum[1], n = info.m_frustum[4], f = info.m_frustum[5];
  // A perspective frustum needs a positive near plane for the depth-to-distance formula; an
  // orthographic one does not.
  if (!(f > n) || !(n > 0 || !info.m_bPerspective) || !(r > l)) return;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<float> depth(pixels);
  std::vector<std::uint8_t> colour(pixels * 4);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Byte alignment keeps rows tightly packed for any width, matching the index arithmetic below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());

  // Window depth to eye distance, and the world size of one pixel there.
  auto eye = [&](double d) { return info.m_bPerspective ? n * f / (f - d * (f - n)) : n + d * (f - n); };
  auto pixelSize = [&](double z) { return info.m_bPerspective ? z * (r - l) / (n * width) : (r - l) / width; };
  // The radius is rounded and is at least 1 pixel.
  const int step = std::max(1, static_cast<int>(std::lround(radius)));
  const int offsets[8][2] = {{step, 0},    {-step, 0},    {0, step},     {0, -step},
                             {step, step}, {-step, step}, {step, -step}, {-step, -step}};
  // Shading goes into a copy that keeps the alpha values and the background as they were.
  std::vector<std::uint8_t> shaded = colour;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      // Depth 1 is background and is left unshaded.
      if (!(depth[at] < 1.0f)) continue;
      const double z = eye(depth[at]), unit = pixelSize(z) * step;
      double response = 0;
      for (const auto& o : offsets) {
        const int nx = x + o[0], ny = y + o[1];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const float other = depth[static_cast<std::size_t>(ny) * width + nx];
        // Only neighbours in front add to the sum. Example: a neighbour half a unit nearer adds
        // 0.5, and one three units nearer adds 1.
        if (other < 1.0f) response += std::clamp((z - eye(other)) / unit, 0.0, 1.0);
      }
      // Example: strength 1 and response 2 scale the colour by about 0.135.
      const double shade = std::exp(-strength * response);
      for (int k = 0; k < 3; ++k) shaded[at * 4 + k] = static_cast<std::uint8_t>(colour[at * 4 + k] * shade + 0.5);
    }

  // Depth writes are off, so only the colour is replaced and the depth buffer keeps what the
  // points left.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // Sets the raster position straight in window coordinates, whatever the current matrices are.
  glWindowPos2i(0, 0);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, shaded.data());
  glPopAttrib();
  glPopClientAttrib();
}

}  // namespace nbbase
