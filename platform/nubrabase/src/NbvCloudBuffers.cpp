// A cloud's points in GL buffers, filled by several threads from the file.
#define GL_GLEXT_PROTOTYPES 1
#include "NbvCloudBuffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "nubrabase/NbmModel.h"
#include "nubrabase/NbvDrawMethodManager.h"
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

unsigned WorkerCount(std::size_t blocks) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({hardware, 8, std::max<std::size_t>(1, blocks / 4)}));
}

void Lerp(const std::uint8_t low[4], const std::uint8_t high[4], double t, std::uint8_t out[4]) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(low[k] + (high[k] - low[k]) * t + 0.5);
}

}  // namespace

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
    } else if (attributes & kPocRgba) {
      std::memcpy(out, rgba, 3);
    } else if (intensity != nullptr) {
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>(*intensity >> 8);
    }
  }
  out[3] = 255;
}

NbvCloudBuffers::~NbvCloudBuffers() { Clear(); }

void NbvCloudBuffers::Clear() {
  if (positions_ != 0) glDeleteBuffers(1, &positions_);
  for (auto& entry : colours_) glDeleteBuffers(1, &entry.second.buffer);
  positions_ = 0;
  colours_.clear();
  current_ = nullptr;
}

bool NbvCloudBuffers::Prepare(NbmPointCloud& cloud, std::size_t firstBlock, std::size_t lastBlock,
                              const NbvPointColouring& colouring) {
  const auto& blocks = cloud.Blocks();
  lastBlock = std::min(lastBlock, blocks.size());
  if (positions_ == 0 || firstBlock != firstBlock_ || lastBlock != lastBlock_) {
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
  if (positions_ != 0 && found != colours_.end()) {
    found->second.lastUse = ++uses_;
    current_ = &found->second;
    return true;
  }
  // A new colouring: drop the one used longest ago when the set is full.
  if (found == colours_.end() && colours_.size() >= kKeptColourings) {
    auto oldest = std::min_element(colours_.begin(), colours_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    glDeleteBuffers(1, &oldest->second.buffer);
    colours_.erase(oldest);
  }
  GLuint positions = positions_, colours = 0;
  if (positions == 0) glGenBuffers(1, &positions);
  glGenBuffers(1, &colours);
  if (positions == 0 || colours == 0) return false;
  const bool ok = Fill(cloud, positions_ == 0 ? positions : 0, colours, &colouring);
  positions_ = positions;
  Colours& entry = colours_[key];
  entry.buffer = colours;
  entry.lastUse = ++uses_;
  current_ = &entry;
  return ok;
}

void NbvCloudBuffers::Bind() const {
  glBindBuffer(GL_ARRAY_BUFFER, positions_);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, current_ != nullptr ? current_->buffer : 0);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Maps the buffers (positions only when given) and lets the workers read
// the blocks into them.
bool NbvCloudBuffers::Fill(NbmPointCloud& cloud, unsigned int positions, unsigned int colours,
                           const NbvPointColouring* colouring) {
  auto map = [](GLuint buffer, std::size_t bytes) -> std::uint8_t* {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes, 1)), nullptr, GL_STATIC_DRAW);
    if (bytes == 0) return nullptr;
    return static_cast<std::uint8_t*>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_WRITE_BIT));
  };
  std::uint8_t* positionBytes = positions != 0 ? map(positions, points_ * kPositionBytes) : nullptr;
  std::uint8_t* colourBytes = map(colours, points_ * kColourBytes);
  const bool mapped = points_ == 0 || (colourBytes != nullptr && (positions == 0 || positionBytes != nullptr));

  const auto& blocks = cloud.Blocks();
  const std::uint32_t attributes = cloud.GetAttributes();
  std::atomic<std::size_t> next{firstBlock_};
  std::mutex damageLock;
  auto work = [&] {
    PocReader reader;
    std::string error;
    const bool open = cloud.OpenReader(reader, &error);
    PocBlock block;
    for (std::size_t b = next++; b < lastBlock_; b = next++) {
      const std::size_t slot = b - firstBlock_;
      if (!open || !reader.ReadAt(blocks[b], block, &error)) {
        const std::lock_guard<std::mutex> lock(damageLock);
        damaged_[b] = open ? error : "cannot open the file again: " + error;
        counts_[slot] = 0;
        continue;
      }
      const std::size_t n = block.size();
      std::size_t at = static_cast<std::size_t>(firsts_[slot]);
      for (const std::size_t stratum : kStratumOrder)
        for (std::size_t i = stratum; i < n; i += kStrata, ++at) {
          const float* p = &block.positions[i * 3];
          if (positionBytes != nullptr) std::memcpy(positionBytes + at * kPositionBytes, p, kPositionBytes);
          ColourPoint(*colouring, attributes, p, (attributes & kPocValue) ? &block.values[i] : nullptr,
                      (attributes & kPocRgba) ? &block.rgba[i * 4] : nullptr,
                      (attributes & kPocIntensity) ? &block.intensities[i] : nullptr, colourBytes + at * kColourBytes);
        }
    }
  };
  if (mapped) {
    std::vector<std::thread> workers;
    const unsigned count = WorkerCount(lastBlock_ - firstBlock_);
    for (unsigned t = 1; t < count; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();
  }
  bool ok = mapped;
  for (GLuint buffer : {positions, colours}) {
    if (buffer == 0) continue;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (points_ > 0) ok = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE && ok;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!ok) std::fill(counts_.begin(), counts_.end(), 0u);
  return ok;
}

}  // namespace nbbase
