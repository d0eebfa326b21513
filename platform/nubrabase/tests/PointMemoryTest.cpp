// The renderer's point arrays: a cloud opened has its arrays faulted in and
// kept for its first frame, and an array let go is taken again by the next
// one of its size.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Fixtures.h"
#include "NbvCloudBuffers.h"
#include "NbvPointMemory.h"
#include "Sanitized.h"
#include "TestFolder.h"
#include "nubrabase/NbmModel.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "win32/Wide.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

TEST(PointMemory, OpeningACloudReservesTheArraysItsFirstFrameFills) {
  TestFolder folder;
  // 1500 x 1500 points: positions of 27 MB and colours of 9 MB, both large
  // enough to come on huge pages; blocks of 65,536 points of 31 bytes, one
  // huge page for each thread that reads them.
  const int n = 1500;
  const std::size_t points = std::size_t{n} * n;
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("big.poc"), n, 1.0f, 0.0f, 65536));
  const std::size_t before = nbbase::KeptPointMemory();
  nbbase::NbmPointCloud cloud;
  ASSERT_TRUE(cloud.Open(win32::Utf8ToWide(folder.Path("big.poc").c_str()).c_str()));
  const std::size_t positions = points * 12, colours = points * 4, block = 65536 * 31;
  const std::size_t readers = nbbase::NbvReaderCount(cloud.Blocks().size());
  const std::size_t reserved = Rounded(positions) + Rounded(colours) + readers * Rounded(block);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + reserved);

  // The first frame's arrays are the ones kept; let go, they are kept again
  // for the next of their size, not made anew.
  void* array = nbbase::AllocatePointMemory(positions);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + reserved - Rounded(positions));
  std::memset(array, 1, positions);
  nbbase::ReleasePointMemory(array);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + reserved);
  EXPECT_EQ(nbbase::AllocatePointMemory(positions), array);
  nbbase::ReleasePointMemory(array);

  // Opening it again reserves nothing more.
  nbbase::NbmPointCloud again;
  ASSERT_TRUE(again.Open(win32::Utf8ToWide(folder.Path("big.poc").c_str()).c_str()));
  EXPECT_EQ(nbbase::KeptPointMemory(), before + reserved);

  // Small arrays are plain allocations, never kept.
  void* small = nbbase::AllocatePointMemory(1000);
  ASSERT_NE(small, nullptr);
  nbbase::ReleasePointMemory(small);
  EXPECT_EQ(nbbase::KeptPointMemory(), before + reserved);
}

// The first frame reads the cloud into the arrays its opening reserved, each
// block into its reader's: a page fault for a few of the 17,000 pages read,
// where arrays of its own for each reader were hundreds of fresh pages each.
TEST(PointMemory, TheFirstFrameReadsTheCloudIntoMemoryReservedForIt) {
  if (PELLAM_TEST_ASAN) GTEST_SKIP() << "the address sanitizer's own memory would be counted";
  TestFolder folder;
  const int n = 1500;
  ASSERT_TRUE(nbtest::WriteGridCloud(folder.Path("big.poc"), n, 1.0f, 0.0f, 65536));
  nbbase::NbmPointCloud cloud;
  ASSERT_TRUE(cloud.Open(win32::Utf8ToWide(folder.Path("big.poc").c_str()).c_str()));
  nbbase::NbvPointColorOverrideMethod method;
  nbbase::NbmFiles files;
  nbbase::NbvPointColouring colouring;
  colouring.method = &method;
  colouring.layerH = files.GetPointCloudLayerColorHRGBAArray();
  colouring.layerL = files.GetPointCloudLayerColorLRGBAArray();
  nbbase::NbvCloudBuffers buffers;
  const long faults = MinorFaults();
  ASSERT_TRUE(buffers.Prepare(cloud, 0, cloud.Blocks().size(), colouring));
  const long taken = MinorFaults() - faults;
  ASSERT_EQ(buffers.PointCount(), std::uint64_t{n} * n);
  EXPECT_TRUE(buffers.Damaged().empty());
  const std::size_t readers = nbbase::NbvReaderCount(cloud.Blocks().size());
  EXPECT_LT(taken, static_cast<long>(100 + 100 * readers)) << readers << " readers";
}

// A view's depths or colours (800 x 600 of four bytes), and a call's
// fragments, are arrays of one huge page: pooled and kept like a cloud's, so
// that the first frame faults one page where small pages take hundreds.
// (Arrays kept by earlier tests of the process may serve: only the sizes count.)
TEST(PointMemory, AViewsPixelArraysComeOnAHugePage) {
  for (const std::size_t bytes : {std::size_t{800} * 600 * 4, std::size_t{1} << 20}) {
    void* array = nbbase::AllocatePointMemory(bytes);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % kHugePage, 0u) << bytes;
    const std::size_t held = nbbase::KeptPointMemory();
    nbbase::ReleasePointMemory(array);
    EXPECT_EQ(nbbase::KeptPointMemory(), held + kHugePage) << bytes << " bytes are kept for the next frame";
    void* again = nbbase::AllocatePointMemory(bytes);
    EXPECT_EQ(nbbase::KeptPointMemory(), held) << bytes << " bytes are taken from those kept, not made anew";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again) % kHugePage, 0u) << bytes;
    nbbase::ReleasePointMemory(again);
  }
}

}  // namespace
