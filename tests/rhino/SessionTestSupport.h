// Sessions as a person runs them in the headless host: the runner's script
// loads the plug-in (with its real texts), drives its pages and commands and
// saves pictures, which the test then reads. The pictures go to
// $PELLAM_GL_TEST_OUTPUT when that is set, to be looked at; otherwise to the
// test's folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FilePageTestSupport.h"
#include "Runner.h"
#include "gl_test_support/Image.h"

namespace nubra4rhino_test {

struct SessionTest : FilePageTest {
  void SetUp() override {
    FilePageTest::SetUp();
    fs::copy_file(NUBRA4RHINO_STRING_POOL, root / "plugin" / "Nubra4Rhino.str", fs::copy_options::overwrite_existing);
    const char* out = std::getenv("PELLAM_GL_TEST_OUTPUT");
    pictures = out != nullptr && *out != '\0' ? fs::path(out) : root;
    SaveWorkFolder(WorkDir());
  }
  // Runs the script's lines; "" when all ran, else the runner's error. The
  // runner's log (commands, message boxes) is kept in output.
  std::string Run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream log;
    std::string error;
    rhino_host::RunHostScript(in, log, &error);
    output += log.str();
    return error;
  }
  // The first lines of a session (its work folder saved already): the
  // plug-in (module, the test's copy unless the test names another) in the
  // given language, a document in millimetres, the dock bar shown.
  std::string Start(const char* language = "ENG") const {
    return std::string("language ") + language + "\nload " + Quoted(module) + "\nnew\nshowbar " + kDockBarId + " on\n";
  }
  // Where a picture of the session goes, by the test's name and its own.
  std::string Picture(const std::string& name) const {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(test->name()) + "-" + name + ".png";
    std::replace(file.begin(), file.end(), '/', '-');  // a parameterised test's name
    return (pictures / file).string();
  }
  gl_test_support::Image ReadPicture(const std::string& name) const {
    std::string error;
    auto image = gl_test_support::ReadPng(Picture(name), &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image.value_or(gl_test_support::Image{});
  }
  // Screen position (pixels, y down) of a document point in a view.
  static ON_2iPoint Pixel(CRhinoView& view, const ON_3dPoint& point) {
    ON_Xform xform;
    EXPECT_TRUE(view.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, xform));
    const ON_3dPoint s = xform * point;
    return {static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y))};
  }
  // Pixels of the box [x0, x1) x [y0, y1) that are not the host's grey
  // background.
  static int DrawnPixels(const gl_test_support::Image& image, int x0, int y0, int x1, int y1) {
    const gl_test_support::Rgba background{160, 160, 160, 255};
    int drawn = 0;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
        gl_test_support::Rgba pixel = image.At(x, y);
        pixel.a = 255;
        drawn += pixel != background;
      }
    return drawn;
  }

  fs::path pictures;
  std::string output;
};

// The row of a table of texts, one row per language, for the language asked.
template <typename Row, std::size_t N>
const Row& TextsOf(const Row (&texts)[N], const std::string& language) {
  return *std::find_if(std::begin(texts), std::end(texts), [&](const Row& row) { return row.language == language; });
}

}  // namespace nubra4rhino_test
