// A cloud's points in memory, filled by several threads from the file.
#include "NbvCloudBuffers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "nubrabase/NbmModel.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "NbvPointMemory.h"
#include "nubrabase/PocFile.h"

namespace nbbase {
namespace {

constexpr std::size_t kPositionBytes = 12, kColourBytes = 4;

// The order points are stored in within a block: i = r, r + 16, r + 32, ...
// for r in bit-reversed order. Any prefix is an even sample of the block, and
// neighbours in the order stay near in the file (for a scan, near in space),
// which the rasteriser's caches need.
constexpr std::size_t kStrata = 16;
constexpr std::size_t kStratumOrder[kStrata] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

void Lerp(const std::uint8_t low[4], const std::uint8_t high[4], double t, std::uint8_t out[4]) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(low[k] + (high[k] - low[k]) * t + 0.5);
}

template <class T>
NbvPointArray<T> Allocate(std::size_t count) {
  return NbvPointArray<T>(static_cast<T*>(AllocatePointMemory(count * sizeof(T))));
}

}  // namespace

unsigned NbvReaderCount(std::size_t blocks) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({hardware, 8, std::max<std::size_t>(1, blocks / 4)}));
}

std::string NbvPointColouring::Key() const {
  std::string key;
  method->AppendKey(key);
  key.push_back(layerVisible != nullptr ? 1 : 0);
  if (layerVisible != nullptr) key.append(reinterpret_cast<const char*>(layerVisible), NbmFiles::kLayerCount);
  key.append(reinterpret_cast<const char*>(layerH), NbmFiles::kLayerCount * 4);
  key.append(reinterpret_cast<const char*>(layerL), NbmFiles::kLayerCount * 4);
  if (method->NeedsPosition()) key.append(reinterpret_cast<const char*>(total.Data()), 16 * sizeof(double));
  return key;
}

void ColourPoint(const NbvPointColouring& c, std::uint32_t attributes, const float position[3],
                 const std::uint8_t* value, const std::uint8_t* rgba, const std::uint16_t* intensity,
                 std::uint8_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 255;
  if (value != nullptr && c.layerVisible != nullptr && c.layerVisible[*value] == 0) {
    out[3] = 0;
    return;
  }
  bool coloured = false;
  if (c.method->NeedsPosition() || c.method->IsUseColorOne() || !c.method->IsUseColorByOriginal()) {
    double mm[3];
    c.total.TransformPoint(position, mm);
    coloured = c.method->Colour(mm, intensity, out);
  }
  if (!coloured) {
    const std::uint8_t* high = value != nullptr ? &c.layerH[*value * 4] : nullptr;
    if (high != nullptr && high[3] != 0) {
      // A layer with both colours runs from L (intensity 0) to H (full
      // intensity); with one, or without intensities, it takes H.
      const std::uint8_t* low = &c.layerL[*value * 4];
      if (low[3] != 0 && intensity != nullptr)
        Lerp(low, high, *intensity / 65535.0, out);
      else
        std::memcpy(out, high, 3);
    } else if (c.method->IsUseColorByNone()) {
      // White.
    } else if (attributes & kPocRgba) {
      std::memcpy(out, rgba, 3);
    } else if (intensity != nullptr) {
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>(*intensity >> 8);
    }
  }
  out[3] = 255;
}

NbvCloudBuffers::~NbvCloudBuffers() = default;

void NbvCloudBuffers::Clear() {
  positions_.reset();
  held_ = false;
  colours_.clear();
  current_ = nullptr;
}

bool NbvCloudBuffers::Prepare(NbmPointCloud& cloud, std::size_t firstBlock, std::size_t lastBlock,
                              const NbvPointColouring& colouring) {
  const auto& blocks = cloud.Blocks();
  lastBlock = std::min(lastBlock, blocks.size());
  if (!held_ || firstBlock != firstBlock_ || lastBlock != lastBlock_) {
    Clear();
    firstBlock_ = firstBlock, lastBlock_ = lastBlock;
    firsts_.clear(), counts_.clear();
    points_ = 0;
    for (std::size_t b = firstBlock; b < lastBlock; ++b) {
      firsts_.push_back(static_cast<std::int32_t>(points_));
      counts_.push_back(blocks[b].count);
      points_ += blocks[b].count;
    }
  }
  const std::string key = colouring.Key();
  auto found = colours_.find(key);
  if (held_ && found != colours_.end()) {
    found->second.lastUse = ++uses_;
    current_ = &found->second;
    return true;
  }
  // A new colouring: drop the one used longest ago when the set is full.
  current_ = nullptr;
  if (found == colours_.end() && colours_.size() >= kKeptColourings) {
    auto oldest = std::min_element(colours_.begin(), colours_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    colours_.erase(oldest);
  }
  // Left uninitialised: every byte is written by the readers, in parallel.
  const std::size_t points = std::max<std::size_t>(points_, 1);
  NbvPointArray<float> positions;
  if (!held_) positions = Allocate<float>(points * 3);
  NbvPointArray<std::uint8_t> rgba = Allocate<std::uint8_t>(points * kColourBytes);
  if ((!held_ && positions == nullptr) || rgba == nullptr || !Fill(cloud, positions.get(), rgba.get(), colouring)) {
    Clear();
    return false;
  }
  if (!held_) positions_ = std::move(positions), held_ = true;
  HeldColours& entry = colours_[key];
  entry.rgba = std::move(rgba);
  entry.lastUse = ++uses_;
  current_ = &entry;
  return true;
}

// The workers read the blocks into the arrays (positions only when given);
// false when memory runs out.
bool NbvCloudBuffers::Fill(NbmPointCloud& cloud, float* positions, std::uint8_t* colours,
                           const NbvPointColouring& colouring) {
  const auto& blocks = cloud.Blocks();
  const std::uint32_t attributes = cloud.GetAttributes();
  // Points take their own colour (as ColourPoint gives it) without layers or
  // a colouring that overrides it.
  const NbvPointColorOverrideMethod& method = *colouring.method;
  const bool ownColours = (attributes & kPocValue) == 0 && !method.NeedsPosition() && !method.IsUseColorOne() &&
                          method.IsUseColorByOriginal();
  std::atomic<std::size_t> next{firstBlock_};
  std::mutex damageLock;
  // Each worker reads a block into memory of its own from the point arrays'
  // pool: where the blocks of the last cloud were read, not fresh pages.
  const unsigned count = NbvReaderCount(lastBlock_ - firstBlock_);
  std::size_t largest = 1;
  for (std::size_t b = firstBlock_; b < lastBlock_; ++b) largest = std::max<std::size_t>(largest, blocks[b].count);
  std::vector<NbvPointArray<std::uint8_t>> memory;
  for (unsigned t = 0; t < count; ++t) {
    memory.push_back(Allocate<std::uint8_t>(largest * PocPointBytes(attributes)));
    if (memory.back() == nullptr) return false;
  }
  auto work = [&](std::uint8_t* own) {
    PocReader reader;
    std::string error;
    const bool open = cloud.OpenReader(reader, &error);
    PocBlockView block;
    for (std::size_t b = next++; b < lastBlock_; b = next++) {
      const std::size_t slot = b - firstBlock_;
      if (!open || !reader.ReadAt(blocks[b], own, block, &error)) {
        const std::lock_guard<std::mutex> lock(damageLock);
        damaged_[b] = open ? error : "cannot read the file again: " + error;
        counts_[slot] = 0;
        continue;
      }
      const std::size_t n = block.count;
      // Where each stratum starts: point i goes to its stratum's i / 16th
      // place, so the block is read in order.
      std::size_t start[kStrata];
      std::size_t at = static_cast<std::size_t>(firsts_[slot]);
      for (const std::size_t stratum : kStratumOrder) {
        start[stratum] = at;
        at += n > stratum ? (n - stratum + kStrata - 1) / kStrata : 0;
      }
      const float* p = block.positions;
      // Stratum after stratum, so that the arrays are written in order: one
      // stream each, where a point at a time would write sixteen.
      for (const std::size_t stratum : kStratumOrder) {
        std::size_t to = start[stratum];
        for (std::size_t i = stratum; i < n; i += kStrata, ++to) {
          if (positions != nullptr) std::memcpy(positions + to * 3, p + i * 3, kPositionBytes);
          std::uint8_t* out = colours + to * kColourBytes;
          if (!ownColours) {
            const std::uint16_t intensity = block.intensities != nullptr ? block.Intensity(i) : 0;
            ColourPoint(colouring, attributes, p + i * 3, block.values != nullptr ? &block.values[i] : nullptr,
                        block.rgba != nullptr ? &block.rgba[i * 4] : nullptr,
                        block.intensities != nullptr ? &intensity : nullptr, out);
          } else if (block.rgba != nullptr) {
            std::memcpy(out, &block.rgba[i * 4], 3);
            out[3] = 255;
          } else if (block.intensities != nullptr) {
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(block.Intensity(i) >> 8), out[3] = 255;
          } else {
            std::memset(out, 255, 4);
          }
        }
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < count; ++t) workers.emplace_back(work, memory[t].get());
  work(memory[0].get());
  for (std::thread& w : workers) w.join();
  return true;
}

}  // namespace nbbase
