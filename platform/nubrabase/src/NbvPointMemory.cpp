#include "NbvPointMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace nbbase {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller arrays come from malloc as they are: few pages, and malloc reuses
// them. From half a huge page (a view's depths or colours, a call's
// fragments) an array is rounded up to huge pages: one fault where small
// pages take hundreds.
constexpr std::size_t kPooledFrom = kHugePage / 2;
// What is kept beyond the arrays in use: the arrays of a cloud of up to 33 M
// points, or a few colourings, not every cloud ever closed.
constexpr std::size_t kKeptLimit = std::size_t{512} << 20;
constexpr std::size_t kPositionBytes = 12, kColourBytes = 4;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Touches one byte of every page so that the kernel backs (and zeroes) them
// now, several threads at a time.
void FaultIn(char* memory, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const std::size_t share = Rounded((bytes + threads - 1) / threads);
  auto touch = [&](std::size_t from) {
    const std::size_t to = std::min(bytes, from + share);
    for (std::size_t at = from; at < to; at += kPage) memory[at] = 0;
  };
  std::vector<std::thread> workers;
  for (std::size_t from = share; from < bytes; from += share) workers.emplace_back(touch, from);
  touch(0);
  for (std::thread& worker : workers) worker.join();
}

// The pooled arrays: those handed out (by address, with their size) and those
// kept for the next of their size, oldest first. The renderer's arrays are
// made and dropped on the drawing thread, clouds opened on others: a lock.
class Pool {
 public:
  void* Take(std::size_t bytes) {
    const std::size_t rounded = Rounded(bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const auto& entry) { return entry.second == rounded; });
    if (found == kept_.end()) return nullptr;
    void* memory = found->first;
    keptBytes_ -= rounded;
    kept_.erase(found);
    issued_[memory] = rounded;
    return memory;
  }
  void* Make(std::size_t bytes, bool faultIn) {
    const std::size_t rounded = Rounded(bytes);
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) return nullptr;
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    if (faultIn) FaultIn(static_cast<char*>(memory), rounded);
    return memory;
  }
  void Issue(void* memory, std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    issued_[memory] = Rounded(bytes);
  }
  // False for memory the pool did not hand out.
  bool Release(void* memory) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = issued_.find(memory);
    if (found == issued_.end()) return false;
    Keep(memory, found->second);
    issued_.erase(found);
    return true;
  }
  void Add(void* memory, std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Keep(memory, Rounded(bytes));
  }
  // Kept arrays of that size.
  std::size_t Holds(std::size_t bytes) {
    const std::size_t rounded = Rounded(bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(kept_.begin(), kept_.end(), [&](const auto& entry) { return entry.second == rounded; }));
  }
  std::size_t KeptBytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return keptBytes_;
  }

 private:
  // The oldest kept arrays go back to the system beyond the limit.
  void Keep(void* memory, std::size_t rounded) {
    kept_.emplace_back(memory, rounded);
    keptBytes_ += rounded;
    while (keptBytes_ > kKeptLimit && !kept_.empty()) {
      std::free(kept_.front().first);
      keptBytes_ -= kept_.front().second;
      kept_.pop_front();
    }
  }
  std::mutex mutex_;
  std::map<void*, std::size_t> issued_;
  std::deque<std::pair<void*, std::size_t>> kept_;
  std::size_t keptBytes_ = 0;
};

// Never destroyed: arrays are let go by objects that outlive any static of
// this library (a plug-in's drawer, torn down at exit after it).
Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

void* AllocatePointMemory(std::size_t bytes) {
  if (bytes < kPooledFrom) return std::malloc(std::max<std::size_t>(bytes, 1));
  Pool& pool = ThePool();
  if (void* kept = pool.Take(bytes)) return kept;
  void* memory = pool.Make(bytes, false);
  if (memory != nullptr) pool.Issue(memory, bytes);
  return memory;
}

void ReleasePointMemory(void* memory) {
  if (memory == nullptr) return;
  if (!ThePool().Release(memory)) std::free(memory);
}

void ReservePointMemory(std::uint64_t points, std::size_t blockBytes, unsigned readers) {
  // The pooled arrays wanted, by rounded size, largest first.
  std::map<std::size_t, std::size_t, std::greater<>> wanted;
  auto want = [&](std::size_t bytes, std::size_t count) {
    if (bytes >= kPooledFrom) wanted[Rounded(bytes)] += count;
  };
  const std::size_t cloud[] = {points * kPositionBytes, points * kColourBytes};
  if (Rounded(cloud[0]) + Rounded(cloud[1]) <= kKeptLimit)
    for (const std::size_t bytes : cloud) want(bytes, 1);
  want(blockBytes, readers);
  Pool& pool = ThePool();
  for (const auto& [bytes, count] : wanted) {
    for (std::size_t held = pool.Holds(bytes); held < count; ++held)
      if (void* memory = pool.Make(bytes, true)) pool.Add(memory, bytes);
  }
}

std::size_t KeptPointMemory() { return ThePool().KeptBytes(); }

}  // namespace nbbase
