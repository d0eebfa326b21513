// The design arena: small designs stay small, and a file-sized arena hands
// out distinct, aligned, writable memory across its huge-page blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../src/RoseArena.h"

namespace {

TEST(RoseArena, ASmallDesignTouchesOneSmallBlock) {
  RoseArena arena;
  arena.expect(8192);  // a fuzzer's input
  void* p = arena.allocate(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(arena.bytesReserved(), size_t(4096));
  EXPECT_EQ(arena.bytesUsed(), size_t(104));
}

// A file-sized model: blocks that double up to a share of the file, or, for a
// big one, blocks made ahead and faulted in by the helper thread.
class BigArena : public testing::TestWithParam<size_t> {};

TEST_P(BigArena, KeepsEveryAllocationIntact) {
  RoseArena arena;
  arena.expect(GetParam());
  struct Piece {
    unsigned char* at;
    size_t size;
  };
  std::vector<Piece> pieces;
  size_t total = 0;
  // Mixed sizes, and now and then one larger than a block's quarter (its own block).
  for (unsigned k = 0; total < (size_t(80) << 20); ++k) {
    size_t size = k % 997 == 0 ? (size_t(3) << 20) + k : 1 + (k * 37) % 300;
    auto* p = static_cast<unsigned char*>(arena.allocate(size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, int(k & 0xFF), size);
    pieces.push_back({p, size});
    total += size;
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    ASSERT_EQ(piece.at[0], k & 0xFF) << k;
    ASSERT_EQ(piece.at[piece.size - 1], k & 0xFF) << k;
  }
  EXPECT_GE(arena.bytesUsed(), total);
  EXPECT_LE(arena.bytesUsed(), arena.bytesReserved());
  arena.expectNoMore();
  EXPECT_NE(arena.allocate(64), nullptr);
}
INSTANTIATE_TEST_SUITE_P(RoseArena, BigArena, testing::Values(size_t(16) << 20, size_t(200) << 20));

}  // namespace
