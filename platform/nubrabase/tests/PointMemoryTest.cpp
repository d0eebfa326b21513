// The renderer's point arrays: a cloud opened has its arrays faulted in and
// kept for its first frame, and an array let go is taken again by the next
// one of its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Fixtures.h"
#include "NbvPointMemory.h"
#include "TestFolder.h"
#include "nubrabase/NbmModel.h"
#include "win32/Wide.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

TEST(PointMemory, OpeningACloudReservesTheArraysItsFirstFrameFills) {
  TestFolder folder;
  // 1500 x 1500 points: positions of 27 MB and colours of 9 MB, both large
  // enough to come on huge pages.
  const int n = 1500;
  const std::size_t points = std::size_t{n} * n;
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("big.poc"), n, 1.0f, 0.0f, 65536));
  const std::size_t before = nbbase::KeptPointMemory();
  nbbase::NbmPointCloud cloud;
  ASSERT_TRUE(cloud.Open(win32::Utf8ToWide(folder.Path("big.poc").c_str()).c_str()));
  const std::size_t positions = points * 12, colours = points * 4;
  EXPECT_EQ(nbbase::KeptPointMemory(), before + Rounded(positions) + Rounded(colours));

  // The first frame's arrays are the ones kept; let go, they are kept again
  // for the next of their size, not made anew.
  void* array = nbbase::AllocatePointMemory(positions);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + Rounded(colours));
  std::memset(array, 1, positions);
  nbbase::ReleasePointMemory(array);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + Rounded(positions) + Rounded(colours));
  EXPECT_EQ(nbbase::AllocatePointMemory(positions), array);
  nbbase::ReleasePointMemory(array);

  // Opening it again reserves nothing more.
  nbbase::NbmPointCloud again;
  ASSERT_TRUE(again.Open(win32::Utf8ToWide(folder.Path("big.poc").c_str()).c_str()));
  EXPECT_EQ(nbbase::KeptPointMemory(), before + Rounded(positions) + Rounded(colours));

  // Small arrays are plain allocations, never kept.
  void* small = nbbase::AllocatePointMemory(1000);
  ASSERT_NE(small, nullptr);
  nbbase::ReleasePointMemory(small);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + Rounded(positions) + Rounded(colours));
}

// A view's depths or colours (800 x 600 of four bytes), and a call's
// fragments, are arrays of one huge page: pooled and kept like a cloud's, so
// that the first frame faults one page where small pages take hundreds.
TEST(PointMemory, AViewsPixelArraysComeOnAHugePage) {
  const std::size_t before = nbbase::KeptPointMemory();
  for (const std::size_t bytes : {std::size_t{800} * 600 * 4, std::size_t{1} << 20}) {
    void* array = nbbase::AllocatePointMemory(bytes);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % kHugePage, 0u) << bytes;
    nbbase::ReleasePointMemory(array);
    EXPECT_EQ(nbbase::KeptPointMemory(), before + kHugePage) << bytes << " bytes are kept for the next frame";
    EXPECT_EQ(nbbase::AllocatePointMemory(bytes), array);
    nbbase::ReleasePointMemory(array);
  }
}

}  // namespace
