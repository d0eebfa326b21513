// The viewport maths and OpenGL agree: a world point drawn through the
// viewport's matrices lands on the pixel the viewport predicts, as the
// plug-in's views rely on.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "gl_test_support/OffscreenGl.h"
#include "opennurbs/Viewport.h"

namespace {

// ON_Xform is row-major with points as columns; OpenGL takes columns.
void LoadMatrix(const ON_Xform& x) {
  double m[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[4 * c + r] = x[r][c];
  glLoadMatrixd(m);
}

TEST(ViewportDraw, WorldPointsLandOnThePredictedPixels) {
  constexpr int W = 64, H = 48;
  std::string error;
  auto gl = gl_test_support::OffscreenGl::Create(W, H, &error);
  ASSERT_NE(gl, nullptr) << error;
  for (const auto projection : {ON::parallel_view, ON::perspective_view}) {
    ON_Viewport vp;
    ASSERT_TRUE(vp.SetFrustum(-1, 1, -0.75, 0.75, 1, 100));
    ASSERT_TRUE(vp.SetProjection(projection));
    ASSERT_TRUE(vp.SetCameraLocation({3, -8, 5}));
    ASSERT_TRUE(vp.SetCameraDirection({-3, 8, -5}));
    ASSERT_TRUE(vp.SetCameraUp({0, 0, 1}));
    ASSERT_TRUE(vp.SetScreenPort(0, W, H, 0));
    ON_Xform world_to_camera, camera_to_clip;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::camera_cs, world_to_camera));
    ASSERT_TRUE(vp.GetXform(ON::camera_cs, ON::clip_cs, camera_to_clip));

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    LoadMatrix(camera_to_clip);
    glMatrixMode(GL_MODELVIEW);
    LoadMatrix(world_to_camera);
    glPointSize(1);
    glColor4ub(255, 255, 0, 255);
    // Points in the middle of their frustum lines through pixel centres.
    const int pixels[3][2] = {{40, 12}, {5, 40}, {32, 24}};
    glBegin(GL_POINTS);
    for (const auto& p : pixels) {
      ON_Line line;
      ASSERT_TRUE(vp.GetFrustumLine(p[0] + 0.5, p[1] + 0.5, line));
      const ON_3dPoint world = line.PointAt(0.3);
      glVertex3d(world.x, world.y, world.z);
    }
    glEnd();
    const gl_test_support::Image image = gl->ReadPixels();
    EXPECT_EQ(gl_test_support::CountLitPixels(image, 0, 0, W, H), 3) << projection;
    for (const auto& p : pixels) {
      EXPECT_EQ(image.At(p[0], p[1]), (gl_test_support::Rgba{255, 255, 0, 255})) << p[0] << "," << p[1];
    }
  }
}

}  // namespace
