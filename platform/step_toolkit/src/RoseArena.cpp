#include "RoseArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#define ROSE_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROSE_ARENA_ASAN 1
#endif
#endif
#ifdef ROSE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {
constexpr size_t kFirstBlock = size_t(4) << 10;
constexpr size_t kSmallLargest = size_t(1) << 20;
// Transparent huge pages are 2 MiB here: a block of that size or more is
// mapped on its own, aligned to them and advised to use them, so filling it
// costs one fault per 2 MiB instead of one per 4 KiB page.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargestBlock = size_t(64) << 20;
// Models expected this big get blocks made ahead; a small read (a test, a
// fuzzer's input) never starts a thread. Blocks made ahead are kept small,
// as one may end up unused.
constexpr size_t kPrefaultFrom = size_t(32) << 20;
constexpr size_t kAheadBlock = size_t(4) << 20;

void prefault(char* begin, size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Faults the pages in writable without changing them; older kernels refuse.
  ::madvise(begin, size, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)size;
#endif
}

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
  expectNoMore();
  for (const Block& b : m_blocks) {
#ifdef ROSE_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(b.memory, b.size);  // the addresses may be mapped again
#endif
    if (b.mapped)
      ::munmap(b.memory, b.size);
    else
      std::free(b.memory);
  }
}

void RoseArena::expect(size_t bytes, bool helper) {
  if (helper && bytes >= kPrefaultFrom) {
    m_prefaultWanted = true;
    m_largestBlock = std::max(m_largestBlock, kAheadBlock);
    return;
  }
  size_t largest = kSmallLargest;
  while (largest < bytes / 4 && largest < kLargestBlock) largest *= 2;
  m_largestBlock = std::max(m_largestBlock, largest);
}

void RoseArena::adviseHugePages(const void* begin, size_t bytes) {
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~uintptr_t(kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void RoseArena::absorb(RoseArena& other) {
  other.expectNoMore();
  m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
  m_blocks.insert(m_blocks.end(), other.m_blocks.begin(), other.m_blocks.end());
  m_reserved += other.m_reserved;
  m_absorbedUnused += other.m_reserved - other.bytesUsed();
  other.m_blocks.clear();
  other.m_reserved = other.m_chained = other.m_absorbedUnused = 0;
  other.m_ptr = other.m_end = other.m_ahead = nullptr;
  other.m_aheadSize = 0;
}

void RoseArena::expectNoMore() {
  m_prefaultWanted = false;
  if (m_prefault.joinable()) m_prefault.join();
}

void RoseArena::prepareAhead(size_t size) {
  if (m_prefault.joinable()) m_prefault.join();
  m_ahead = static_cast<char*>(newBlock(size));
  m_aheadSize = size;
  try {
    m_prefault = std::thread(prefault, m_ahead, size);
  } catch (const std::system_error&) {
    // No thread to spare: the block fills on demand like any other.
  }
}

void* RoseArena::allocateSlow(size_t bytes) {
  const size_t block = nextBlockSize();
  if (bytes > block / 4) return newBlock(bytes);  // large: own block, keep the current one
  if (m_ahead && m_aheadSize == block) {
    m_ptr = m_ahead;
    m_ahead = nullptr;
    m_aheadSize = 0;
  } else {
    m_ptr = static_cast<char*>(newBlock(block));
  }
  m_end = m_ptr + block;
  m_chained += block;
  char* p = m_ptr;
  m_ptr += bytes;
  if (m_prefaultWanted && block == kAheadBlock && !m_ahead && aheadNeeded()) prepareAhead(block);
  return p;
}

bool RoseArena::aheadNeeded() const {
  if (m_total == 0 || m_done == 0) return true;  // no progress told
  if (m_done >= m_total) return false;
  const double perByte = double(bytesUsed()) / double(m_done);
  return perByte * double(m_total - m_done) > double(m_end - m_ptr);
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

RoseArena::Released* RoseArena::releasedBlock(const void* p) {
  const char* c = static_cast<const char*>(p);
  // Releases come in runs from one block.
  if (m_releasedBlocksSeen == m_blocks.size() && m_lastReleased < m_released.size()) {
    Released& last = m_released[m_lastReleased];
    if (c >= last.begin && c < last.begin + last.size) return &last;
  }
  if (m_releasedBlocksSeen != m_blocks.size()) {
    for (size_t i = m_releasedBlocksSeen; i < m_blocks.size(); ++i)
      m_released.push_back({static_cast<char*>(m_blocks[i].memory), m_blocks[i].size, {}, {}});
    m_releasedBlocksSeen = m_blocks.size();
    std::sort(m_released.begin(), m_released.end(),
              [](const Released& a, const Released& b) { return a.begin < b.begin; });
  }
  auto it = std::upper_bound(m_released.begin(), m_released.end(), c,
                             [](const char* x, const Released& b) { return x < b.begin; });
  if (it == m_released.begin()) return nullptr;
  --it;
  if (c >= it->begin + it->size) return nullptr;
  m_lastReleased = size_t(it - m_released.begin());
  return &*it;
}

bool RoseArena::release(const void* p, size_t bytes, bool poison) {
  if (p == nullptr || bytes == 0) return true;
  Released* block = releasedBlock(p);
  if (block == nullptr) return false;
#ifdef ROSE_ARENA_ASAN
  if (poison) ASAN_POISON_MEMORY_REGION(p, (bytes + 7) & ~size_t(7));  // allocations are whole 8-byte units
#else
  (void)poison;
#endif
  // Allocations are whole 8-byte units from an 8-byte boundary.
  const size_t units = block->size / 8;
  const size_t from = size_t(static_cast<const char*>(p) - block->begin) / 8;
  const size_t to = std::min(units, from + (bytes + 7) / 8);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block->begin);
  const uintptr_t first_page = (begin + kPage - 1) & ~uintptr_t(kPage - 1);
  const uintptr_t end_page = (begin + block->size) & ~uintptr_t(kPage - 1);  // past the last whole page
  if (block->bits.empty()) {
    block->bits.assign((units + 63) / 64, 0);
    block->given.assign(end_page > first_page ? (end_page - first_page) / kPage : 0, 0);
  }
  // Unit by unit within a word and a page: each unit counts once towards its
  // page, which goes when all of it is given back.
  for (size_t g = from; g < to;) {
    const uintptr_t at = begin + g * 8;
    const size_t to_page_end = ((at | (kPage - 1)) + 1 - at) / 8;
    const size_t n = std::min({to - g, 64 - g % 64, to_page_end});
    const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << (g % 64);
    uint64_t& word = block->bits[g / 64];
    const uint64_t given = mask & word;  // mostly none: no count needed
    const unsigned fresh = given == 0 ? unsigned(n) : unsigned(n - size_t(__builtin_popcountll(given)));
    word |= mask;
    g += n;
    if (fresh == 0 || at < first_page || at >= end_page) continue;
    const size_t page = (at - first_page) / kPage;
    block->given[page] = uint16_t(block->given[page] + fresh);
    if (block->given[page] != kPage / 8) continue;
    const uintptr_t whole = first_page + page * kPage;
    if (m_holding && whole == m_heldEnd && m_heldEnd != 0 && m_heldEnd - m_heldBegin < kHeldMost) {
      m_heldEnd += kPage;
      continue;
    }
    if (m_holding) {
      returnHeld();
      m_holding = true;
      m_heldBegin = whole;
      m_heldEnd = whole + kPage;
      continue;
    }
    if (::madvise(reinterpret_cast<void*>(whole), kPage, MADV_DONTNEED) == 0) ++m_releasedPages;
  }
  return true;
}

void RoseArena::giveBackTail() {
  const uintptr_t from = (reinterpret_cast<uintptr_t>(m_ptr) + kPage - 1) & ~uintptr_t(kPage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(m_end) & ~uintptr_t(kPage - 1);
  if (m_ptr != nullptr && to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void RoseArena::returnHeld() {
  m_holding = false;
  if (m_heldEnd > m_heldBegin &&
      ::madvise(reinterpret_cast<void*>(m_heldBegin), m_heldEnd - m_heldBegin, MADV_DONTNEED) == 0)
    m_releasedPages += (m_heldEnd - m_heldBegin) / kPage;
  m_heldBegin = m_heldEnd = 0;
}

bool RoseArena::holds(const void* p) const {
  const char* c = static_cast<const char*>(p);
  for (const Block& b : m_blocks)
    if (c >= static_cast<const char*>(b.memory) && c < static_cast<const char*>(b.memory) + b.size) return true;
  return false;
}
