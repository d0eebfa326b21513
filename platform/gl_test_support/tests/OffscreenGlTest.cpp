/*
 * Checks OffscreenGl end to end. The context must be a compatibility profile on llvmpipe with a
 * full viewport, and fixed-function overlay primitives must land on exactly the predicted pixels.
 * Raster positions off the viewport must be invalid, one context must survive another's
 * destruction, and empty sizes must be refused. Drawing goes through PixelProjection, so vertex
 * coordinates are the same top-left pixel coordinates the Image probes use.
 */
#include "gl_test_support/OffscreenGl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using gl_test_support::CountLitPixels;
using gl_test_support::CountPixelsOfColour;
using gl_test_support::Image;
using gl_test_support::OffscreenGl;
using gl_test_support::Rgba;

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// EXPECT rather than ASSERT, so the error text is reported while each caller stops with its own
// ASSERT_NE.
std::unique_ptr<OffscreenGl> MakeContext(int width, int height) {
  std::string error;
  auto gl = OffscreenGl::Create(width, height, &error);
  EXPECT_NE(gl, nullptr) << error;
  return gl;
}

// The plug-in's overlay set-up: pixels with the origin at the top left.
void PixelProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Passing height as bottom and 0 as top makes y grow downwards, so a vertex at y 10.5 sits in
  // screen row 10.
  gluOrtho2D(0, width, height, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
}

TEST(OffscreenGl, IsACompatibilityContextOnTheSoftwareRenderer) {
  auto gl = MakeContext(16, 8);
  ASSERT_NE(gl, nullptr);
  EXPECT_NE(gl->Version().find("Compatibility Profile"), std::string::npos) << gl->Version();
  EXPECT_NE(gl->Renderer().find("llvmpipe"), std::string::npos) << gl->Renderer();
  // GL_VIEWPORT holds x, y, width and height; entries 2 and 3 confirm that Create sized the
  // viewport.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 16);
  EXPECT_EQ(viewport[3], 8);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const Image image = gl->ReadPixels();
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  EXPECT_EQ(CountPixelsOfColour(image, 0, 0, 16, 8, kBlue), 16 * 8);
  // (16, 0) is one past the right edge, so At returns transparent black.
  EXPECT_EQ(image.At(16, 0), Rgba{});  // outside
}

TEST(OffscreenGl, DrawsTheOverlayPrimitivesWhereExpected) {
  constexpr int W = 64, H = 64;
  auto gl = MakeContext(W, H);
  ASSERT_NE(gl, nullptr);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PixelProjection(W, H);

  // Stippled line along row 10: 0xF0F0 repeats four pixels off, four on.
  glEnable(GL_LINE_STIPPLE);
  // Factor 1 applies each bit of the pattern to one pixel.
  glLineStipple(1, 0xF0F0);
  glLineWidth(1);
  glColor4ub(255, 255, 255, 255);
  glBegin(GL_LINES);
  // y 10.5 is the centre of row 10, so a one-pixel line fills that row only.
  glVertex2d(0, 10.5);
  glVertex2d(W, 10.5);
  glEnd();
  glDisable(GL_LINE_STIPPLE);

  // A point of size 7 centred on pixel (20, 30).
  glPointSize(7);
  GLfloat point_size = 0;
  glGetFloatv(GL_POINT_SIZE, &point_size);
  EXPECT_EQ(point_size, 7.0f);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_POINTS);
  // The centre of pixel (20, 30); size 7 reaches 3 pixels each side, columns 17..23 and rows
  // 27..33, so 7 x 7 = 49 pixels.
  glVertex2d(20.5, 30.5);
  glEnd();

  // An 8 x 8 frame as a bitmap, its lower left corner at pixel (40, 50).
  const GLubyte frame[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  glColor4ub(0, 255, 0, 255);
  // With height 64, y 51 is window y 13, the bottom of GL row 13, which is screen row 50; the
  // bitmap's 8 rows run up from there to screen row 43.
  glRasterPos2i(40, 51);
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  EXPECT_TRUE(valid);
  // Alignment 1 makes each bitmap row exactly one byte of the array.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBitmap(8, 8, 0, 0, 0, 0, frame);

  // A quad from client arrays, the overlay's way of filling its corner.
  const GLdouble corners[] = {50, 2, 62, 2, 62, 6, 50, 6};
  const GLubyte colours[] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_DOUBLE, 0, corners);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  // The quad spans x 50..62 and y 2..6, whose pixel centres are columns 50..61 and rows 2..5: 12 x
  // 4 = 48 blue pixels.
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);

  const Image image = gl->ReadPixels();
  // When this variable names a folder, the picture is also saved there as a PNG; when unset,
  // nothing is written.
  if (const char* keep = std::getenv("PELLAM_GL_TEST_OUTPUT")) {
    std::string error;
    EXPECT_TRUE(gl_test_support::WritePng(image, std::string(keep) + "/overlay-primitives.png", &error)) << error;
  }

  for (int x = 0; x < W; ++x) {
    // Per the pattern, x / 4 odd is lit: pixels 0..3 are black and 4..7 white.
    EXPECT_EQ(image.At(x, 10), (x / 4) % 2 == 1 ? kWhite : kBlack) << "stipple at x " << x;
  }
  // Rows 9 to 11 hold W / 2 = 32 lit pixels, all in row 10, so the line spreads into neither
  // neighbour.
  EXPECT_EQ(CountLitPixels(image, 0, 9, W, 12), W / 2);

  EXPECT_EQ(CountPixelsOfColour(image, 17, 27, 24, 34, kRed), 49);
  // The whole-picture count equals the box count, so no red lies outside the 7 x 7 square.
  EXPECT_EQ(CountPixelsOfColour(image, 0, 0, W, H, kRed), 49);

  // Bitmap rows run upwards from the raster position: rows 43..50 on screen.
  EXPECT_EQ(CountPixelsOfColour(image, 40, 43, 48, 51, kGreen), 28);
  // 28 is the frame's border: two full rows of 8 plus 6 pixels on each side between them.
  EXPECT_EQ(CountPixelsOfColour(image, 0, 0, W, H, kGreen), 28);
  EXPECT_EQ(image.At(40, 43), kGreen);
  EXPECT_EQ(image.At(47, 50), kGreen);
  // (43, 46) lies inside the frame, where the bitmap sets nothing.
  EXPECT_EQ(image.At(43, 46), kBlack);

  EXPECT_EQ(CountPixelsOfColour(image, 0, 0, W, H, kBlue), 12 * 4);
  EXPECT_EQ(image.At(50, 2), kBlue);
  EXPECT_EQ(image.At(61, 5), kBlue);
}

TEST(OffscreenGl, RasterPositionOutsideTheViewportIsInvalid) {
  auto gl = MakeContext(32, 32);
  ASSERT_NE(gl, nullptr);
  PixelProjection(32, 32);
  // x -5 maps outside the viewport, so the raster position is invalid and a glBitmap there would
  // draw nothing.
  glRasterPos2i(-5, 10);
  GLboolean valid = GL_TRUE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  EXPECT_FALSE(valid);
}

TEST(OffscreenGl, ContextsOutliveEachOther) {
  auto first = MakeContext(8, 8);
  ASSERT_NE(first, nullptr);
  {
    auto second = MakeContext(4, 4);
    ASSERT_NE(second, nullptr);
  }
  // second was made current last and unbound on destruction, so first must be made current again;
  // its 64 red pixels show its surface outlived the other context.
  ASSERT_TRUE(first->MakeCurrent());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(CountPixelsOfColour(first->ReadPixels(), 0, 0, 8, 8, kRed), 64);
}

TEST(OffscreenGl, RejectsAnEmptyFramebuffer) {
  std::string error;
  // A zero width fails the size check at once, with a message.
  EXPECT_EQ(OffscreenGl::Create(0, 10, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
