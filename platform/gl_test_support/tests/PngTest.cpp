/*
 * Round-trips PNGs through a file and through memory, and checks that damaged, missing, empty and
 * unwritable inputs fail. TestFolder supplies the paths and file contents for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFolder.h"
#include "gl_test_support/Image.h"

namespace {

using gl_test_support::Image;

// Channels vary independently so a swapped or shifted byte shows: red x * 9, green y * 17, blue x
// ^ y, alpha 255 - x, so alpha is checked too. Pixels are appended top row first, as Image stores
// them.
Image Gradient(int width, int height) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 17),
                                           static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - x)});
    }
  }
  return image;
}

TEST(Png, WritesAndReadsBackEveryPixel) {
  TestFolder folder;
  const Image image = Gradient(13, 7);
  std::string error;
  ASSERT_TRUE(gl_test_support::WritePng(image, folder.Path("a.png"), &error)) << error;
  const auto back = gl_test_support::ReadPng(folder.Path("a.png"), &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(back->width, 13);
  EXPECT_EQ(back->height, 7);
  // Byte equality covers every channel of all 13 x 7 = 91 pixels.
  EXPECT_EQ(back->rgba, image.rgba);

  // The same file's bytes decoded from memory must give the same pixels as the file read.
  const std::string bytes = folder.Read("a.png");
  const auto decoded =
      gl_test_support::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_EQ(decoded->width, 13);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(Png, DamagedMissingAndUnwritableFilesFail) {
  TestFolder folder;
  std::string error;
  ASSERT_TRUE(gl_test_support::WritePng(Gradient(20, 20), folder.Path("a.png"), &error));
  const std::string bytes = folder.Read("a.png");
  // Half the bytes of a valid file keep its start but lose the rest of the data.
  folder.Write("cut.png", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(gl_test_support::ReadPng(folder.Path("cut.png"), &error).has_value());
  EXPECT_FALSE(error.empty());
  folder.Write("text.png", "not a picture");
  EXPECT_FALSE(gl_test_support::ReadPng(folder.Path("text.png"), &error).has_value());
  EXPECT_FALSE(gl_test_support::ReadPng(folder.Path("none.png"), &error).has_value());
  // The same failures in memory, plus an empty buffer; error is cleared each time so each case's
  // message is checked on its own.
  for (const std::string& held : {bytes.substr(0, bytes.size() / 2), std::string("not a picture"), std::string()}) {
    error.clear();
    EXPECT_FALSE(gl_test_support::DecodePng(reinterpret_cast<const std::uint8_t*>(held.data()), held.size(), &error)
                     .has_value());
    EXPECT_FALSE(error.empty());
  }
  // A null pointer with a non-zero size must fail on the null check.
  EXPECT_FALSE(gl_test_support::DecodePng(nullptr, 10, &error).has_value());

  // The folder does not exist, so the file cannot be created.
  EXPECT_FALSE(gl_test_support::WritePng(Gradient(2, 2), folder.Path("no/such/folder.png"), &error));
  Image wrong = Gradient(4, 4);
  wrong.rgba.pop_back();
  EXPECT_FALSE(gl_test_support::WritePng(wrong, folder.Path("wrong.png"), &error));
  // The pixel-count check fails before any file is opened, so none exists afterwards.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("wrong.png")));
}

}  // namespace
