// Bump allocator for a design's instances, values and text. Memory is
// released all at once when the design goes; pages whose every byte was
// given back (`release`) are returned to the system before that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

class RoseArena {
 public:
  RoseArena() = default;
  RoseArena(const RoseArena&) = delete;
  RoseArena& operator=(const RoseArena&) = delete;
  ~RoseArena();

  void* allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes <= size_t(m_end - m_ptr)) {
      char* p = m_ptr;
      m_ptr += bytes;
      return p;
    }
    return allocateSlow(bytes);
  }

  // About `bytes` more will be allocated (a reader knows its file's size):
  // blocks may then grow past 1 MiB. For a big model the next block is made
  // ahead and its pages are faulted in by a helper thread while this one is
  // filled, so the kernel's zeroing of fresh memory runs on another core.
  // `helper` false: no thread is started (the caller keeps every core busy).
  void expect(size_t bytes, bool helper = true);
  // No more is expected: the helper is joined.
  void expectNoMore();
  // The reader has read `done` of the `total` bytes it fills the arena from:
  // a block is made ahead only while the rest of the text, at the rate of
  // memory per byte so far, looks like it needs more than the current block
  // holds (a block made ahead and never used is memory for nothing).
  void progress(size_t done, size_t total) {
    m_done = done;
    m_total = total;
  }

  // Asks for transparent huge pages under the whole 2 MiB pages of
  // [begin, begin + bytes) (a big table made elsewhere); a no-op where refused.
  static void adviseHugePages(const void* begin, size_t bytes);

  // Takes over the blocks of `other` (which is left empty): they are freed
  // with this arena.
  void absorb(RoseArena& other);

  // The bytes [p, p + bytes) are never read again. A 4 KiB page of a block
  // all of whose bytes were given back is returned to the system (it reads
  // as zeros from then on; a block from malloc keeps the pages it shares with
  // the heap). Giving back bytes twice is harmless.
  // `poison`: under the address sanitizer a later read of those bytes is
  // reported (for memory whose readers are all gone, not for instances whose
  // headers are still read as deleted).
  // False when p is not in the arena.
  bool release(const void* p, size_t bytes, bool poison = false);
  // From holdReturns() to returnHeld(), pages wholly given back are returned
  // together, a run of neighbours (up to kHeldMost bytes) in one call,
  // instead of each at once.
  void holdReturns() { m_holding = true; }
  void returnHeld();
  // The whole pages of the current block past what was handed out go back to
  // the system (they read as zeros if used after all): a block on huge pages
  // would otherwise keep the rest of its last 2 MiB page.
  void giveBackTail();
  // Bytes in pages returned to the system.
  size_t bytesReleased() const { return m_releasedPages * kPage; }

  // Whether p lies in one of the arena's blocks (memory given back included).
  bool holds(const void* p) const;

  size_t bytesReserved() const { return m_reserved; }
  // Bytes handed out, alignment included; the tail of the current block and
  // the block made ahead are not counted.
  size_t bytesUsed() const { return m_reserved - size_t(m_end - m_ptr) - m_aheadSize - m_absorbedUnused; }

 private:
  static constexpr size_t kPage = 4096;
  static constexpr size_t kHeldMost = 64 * kPage;
  struct Block {
    void* memory;
    size_t size;
    bool mapped;  // from mmap (huge-page block), else from malloc
  };
  // Blocks by address, with a bit per 8 bytes given back and a count per
  // whole page; made on the first release and extended as blocks come.
  struct Released {
    char* begin;
    size_t size;
    std::vector<uint64_t> bits;
    std::vector<uint16_t> given;  // units given back in each whole page
  };
  Released* releasedBlock(const void* p);
  void* allocateSlow(size_t bytes);
  size_t nextBlockSize() const;
  void* newBlock(size_t size);
  void prepareAhead(size_t size);
  bool aheadNeeded() const;

  // The block made ahead (null: none) and the thread faulting its pages in.
  char* m_ahead = nullptr;
  size_t m_aheadSize = 0;
  std::thread m_prefault;
  bool m_prefaultWanted = false;
  size_t m_done = 0, m_total = 0;  // the reader's progress

  char* m_ptr = nullptr;
  char* m_end = nullptr;
  std::vector<Block> m_blocks;
  size_t m_reserved = 0;
  size_t m_absorbedUnused = 0;  // tails of the blocks taken over from other arenas
  size_t m_chained = 0;         // bytes in the blocks allocated from in turn
  size_t m_largestBlock = size_t(1) << 20;
  std::vector<Released> m_released;  // sorted by address
  size_t m_releasedBlocksSeen = 0;   // of m_blocks, in m_released
  size_t m_lastReleased = 0;         // the block of the last release
  size_t m_releasedPages = 0;
  bool m_holding = false;
  uintptr_t m_heldBegin = 0, m_heldEnd = 0;  // the run of pages held back
};
