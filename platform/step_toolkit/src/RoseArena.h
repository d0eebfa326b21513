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
  ~RoseArena() {
    for (void* b : m_blocks) std::free(b);
  }
  void* allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes <= size_t(m_end - m_ptr)) {
      char* p = m_ptr;
      m_ptr += bytes;
      return p;
    }
    const size_t block = nextBlockSize();
    if (bytes > block / 4) return newBlock(bytes);  // large: own block, keep the current one
    m_ptr = static_cast<char*>(newBlock(block));
    m_end = m_ptr + block;
    m_chained += block;
    char* p = m_ptr;
    m_ptr += bytes;
    return p;
  }
  size_t bytesReserved() const { return m_reserved; }

 private:
  // The one place block sizes are chosen. A small design (most reads of a
  // fuzzer, a header-only file) touches a few kilobytes; blocks double with
  // what the arena already holds, so a big file still gets few large blocks.
  size_t nextBlockSize() const {
    size_t size = kFirstBlock;
    while (size < m_chained && size < kLargestBlock) size *= 2;
    return size;
  }
  void* newBlock(size_t size) {
    void* b = std::malloc(size);
    if (!b) throw std::bad_alloc();
    m_blocks.push_back(b);
    m_reserved += size;
    return b;
  }
  static constexpr size_t kFirstBlock = size_t(4) << 10;
  static constexpr size_t kLargestBlock = size_t(1) << 20;
  char* m_ptr = nullptr;
  char* m_end = nullptr;
  std::vector<void*> m_blocks;
  size_t m_reserved = 0;
  size_t m_chained = 0;  // bytes in the blocks allocated from in turn
};
