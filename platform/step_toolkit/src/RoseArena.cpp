#include "RoseArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr size_t kFirstBlock = size_t(4) << 10;
constexpr size_t kSmallLargest = size_t(1) << 20;
// Transparent huge pages are 2 MiB here: a block of that size or more is
// mapped on its own, aligned to them and advised to use them, so filling it
// costs one fault per 2 MiB instead of one per 4 KiB page.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargestBlock = size_t(64) << 20;

// A block on huge pages where the kernel grants them; null when the mapping fails.
void* mapHugeBlock(size_t size) {
  const size_t span = size + kHugePage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (raw + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned > raw) ::munmap(p, aligned - raw);
  const uintptr_t tail = aligned + size;
  if (raw + span > tail) ::munmap(reinterpret_cast<void*>(tail), raw + span - tail);
  // Refused (a kernel without them, or set to "never"): the block works on small pages.
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}
}  // namespace

RoseArena::~RoseArena() {
  for (const Block& b : m_blocks) {
    if (b.mapped)
      ::munmap(b.memory, b.size);
    else
      std::free(b.memory);
  }
}

void RoseArena::expect(size_t bytes) {
  size_t largest = kSmallLargest;
  while (largest < bytes / 4 && largest < kLargestBlock) largest *= 2;
  m_largestBlock = std::max(m_largestBlock, largest);
}

void* RoseArena::allocateSlow(size_t bytes) {
  const size_t block = nextBlockSize();
  if (bytes > block / 4) return newBlock(bytes);  // large: own block, keep the current one
  m_ptr = static_cast<char*>(newBlock(block));
  m_end = m_ptr + block;
  m_chained += block;
  char* p = m_ptr;
  m_ptr += bytes;
  return p;
}

// The one place block sizes are chosen. A small design (most reads of a
// fuzzer, a header-only file) touches a few kilobytes; blocks double with
// what the arena already holds, so a big file still gets few large blocks.
size_t RoseArena::nextBlockSize() const {
  size_t size = kFirstBlock;
  while (size < m_chained && size < m_largestBlock) size *= 2;
  return size;
}

void* RoseArena::newBlock(size_t size) {
  m_blocks.reserve(m_blocks.size() + 1);  // so a failed push cannot lose the block
  void* b = nullptr;
  bool mapped = false;
  if (size >= kHugePage) {
    size = (size + kHugePage - 1) & ~(kHugePage - 1);
    b = mapHugeBlock(size);
    mapped = b != nullptr;
  }
  if (!b) b = std::malloc(size);
  if (!b) throw std::bad_alloc();
  m_blocks.push_back({b, size, mapped});
  m_reserved += size;
  return b;
}
