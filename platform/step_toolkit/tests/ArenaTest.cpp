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

// A reader that tells its progress gets a block made ahead only while the
// rest of its text looks like it needs one: the last block is not doubled by
// one that would stay unused.
TEST(RoseArena, NoBlockIsMadeAheadThatTheRestOfTheTextCannotFill) {
  struct Case {
    size_t done, total;  // progress told; 0: none
    bool ahead;
  } cases[] = {{0, 0, true}, {10, 100, true}, {99, 100, false}, {100, 100, false}};
  for (const Case& c : cases) {
    RoseArena arena;
    arena.expect(size_t(64) << 20);
    // 12 MiB: the 4 MiB blocks have begun.
    for (unsigned k = 0; k < (12u << 20) / 64; ++k) arena.allocate(64);
    arena.progress(size_t(c.done) << 20, size_t(c.total) << 20);
    const size_t before = arena.bytesReserved();
    while (arena.bytesReserved() == before) arena.allocate(64);  // the next block
    arena.expectNoMore();
    const size_t unused = arena.bytesReserved() - arena.bytesUsed();
    EXPECT_EQ(unused > (size_t(4) << 20), c.ahead) << c.done << " of " << c.total << ": " << unused;
  }
}

// Giving back the rest of the current block keeps every byte handed out,
// wherever the last one ends in its page, and the arena goes on working.
TEST(RoseArena, GivingBackTheTailKeepsWhatWasHandedOut) {
  for (size_t last : {size_t(8), size_t(4096), size_t(4096 - 8), size_t(5000)}) {
    RoseArena arena;
    arena.expect(size_t(64) << 20, false);
    std::vector<unsigned char*> pieces;
    for (unsigned k = 0; k < 40000; ++k) {  // into the huge-page blocks
      pieces.push_back(static_cast<unsigned char*>(arena.allocate(64)));
      std::memset(pieces.back(), 0x5A, 64);
    }
    auto* end = static_cast<unsigned char*>(arena.allocate(last));
    std::memset(end, 0xA5, last);
    arena.giveBackTail();
    EXPECT_EQ(end[0] + end[last - 1], 2 * 0xA5) << last;
    EXPECT_EQ(pieces.back()[63], 0x5A) << last;
    auto* more = static_cast<unsigned char*>(arena.allocate(100000));
    std::memset(more, 1, 100000);
    EXPECT_EQ(end[last - 1], 0xA5) << last;
  }
}

// Memory given back returns to the system a page at a time, only where every
// byte of the page was given back; the rest stays as it was.
TEST(RoseArena, PagesWhollyGivenBackReturnToTheSystem) {
  RoseArena arena;
  arena.expect(size_t(64) << 20, false);
  std::vector<unsigned char*> pieces;
  for (unsigned k = 0; k < 200000; ++k) {  // 8 MB of 40-byte pieces: small blocks, then huge-page ones
    auto* p = static_cast<unsigned char*>(arena.allocate(40));
    std::memset(p, 0x5A, 40);
    pieces.push_back(p);
  }
  arena.release(pieces[0], 40);
  EXPECT_EQ(arena.bytesReleased(), 0u);

  // All but two pieces, one in a small block and one in a huge-page one:
  // every page but theirs, and those a block shares with the heap, goes.
  const size_t kept[] = {5000, 150000};
  for (size_t k = 0; k < pieces.size(); ++k)
    if (k != kept[0] && k != kept[1]) arena.release(pieces[k], 40);
  const size_t released = arena.bytesReleased();
  EXPECT_GT(released, size_t(7500000));
  EXPECT_LT(released, size_t(8000000));
  EXPECT_EQ(released % 4096, 0u);
  for (size_t k : kept) EXPECT_EQ(pieces[k][0] + pieces[k][39], 2 * 0x5A) << k;
  // A returned page reads as zeros.
  const auto page = [](const unsigned char* p) { return reinterpret_cast<uintptr_t>(p) / 4096; };
  size_t zeroed = 0;
  for (size_t k = 200; k < 199800; k += 997)
    if (page(pieces[k]) != page(pieces[kept[0]]) && page(pieces[k]) != page(pieces[kept[1]]) && pieces[k][0] == 0)
      ++zeroed;
  EXPECT_GT(zeroed, 180u);

  // Giving back again counts nothing twice; the pages of the kept pieces go with them.
  for (unsigned char* p : pieces) arena.release(p, 40);
  EXPECT_GT(arena.bytesReleased(), released);
  EXPECT_LE(arena.bytesReleased(), released + 4 * 4096);
  EXPECT_TRUE(arena.holds(pieces[kept[0]]));
  int outside = 0;
  EXPECT_FALSE(arena.holds(&outside));
}

}  // namespace
