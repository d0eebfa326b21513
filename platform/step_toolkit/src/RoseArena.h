// Bump allocator for a design's instances, values and text. Memory is
// released all at once when the design goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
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
  // blocks may then grow to a share of it instead of stopping at 1 MiB.
  void expect(size_t bytes);

  size_t bytesReserved() const { return m_reserved; }
  // Bytes handed out, alignment included; the tail of the current block is
  // reserved address space that has not been touched.
  size_t bytesUsed() const { return m_reserved - size_t(m_end - m_ptr); }

 private:
  struct Block {
    void* memory;
    size_t size;
    bool mapped;  // from mmap (huge-page block), else from malloc
  };
  void* allocateSlow(size_t bytes);
  size_t nextBlockSize() const;
  void* newBlock(size_t size);

  char* m_ptr = nullptr;
  char* m_end = nullptr;
  std::vector<Block> m_blocks;
  size_t m_reserved = 0;
  size_t m_chained = 0;  // bytes in the blocks allocated from in turn
  size_t m_largestBlock = size_t(1) << 20;
};
