#pragma once
// A cloud's points in memory, as the rasteriser takes them: positions once
// per opened file, colours once per colouring. Blocks are read in parallel,
// each straight into its place. The points of each block are stored in strata (every
// 16th point, the strata in bit-reversed order), so that the first k of them
// are an even sample of the block: a density below one draws a prefix of
// every block.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NbvPointMemory.h"
#include "nubrabase/NbbTypes.h"

namespace nbbase {

class NbmPointCloud;
class NbvPointColorOverrideMethod;

// How the points of one cloud are coloured in one view.
struct NbvPointColouring {
  const NbvPointColorOverrideMethod* method = nullptr;
  const std::uint8_t* layerVisible = nullptr;  // null: every layer visible
  const std::uint8_t* layerH = nullptr;        // RGBA per layer, alpha 0: none
  const std::uint8_t* layerL = nullptr;
  NbbMatrix4 total;  // the cloud's total matrix (positions for height and select boxes)
  // The method's key, the layer tables and (when the method needs positions)
  // the matrix: equal keys colour alike.
  std::string Key() const;
};

// The point's colour: alpha 0 for a point of a hidden layer (the renderer
// drops it with the alpha test), 255 otherwise.
void ColourPoint(const NbvPointColouring& colouring, std::uint32_t attributes, const float position[3],
                 const std::uint8_t* value, const std::uint8_t* rgba, const std::uint16_t* intensity,
                 std::uint8_t out[4]);

// The threads that read blocks into the buffers, each into memory of its own
// of one block's size.
unsigned NbvReaderCount(std::size_t blocks);

class NbvCloudBuffers {
 public:
  NbvCloudBuffers() = default;
  ~NbvCloudBuffers();
  NbvCloudBuffers(const NbvCloudBuffers&) = delete;
  NbvCloudBuffers& operator=(const NbvCloudBuffers&) = delete;

  // Makes the buffers of blocks [first, last) ready for the colouring, reading
  // the blocks when the positions or that colouring are not held yet. The
  // colourings last used stay (at most kKeptColourings). False when memory
  // runs out.
  bool Prepare(NbmPointCloud& cloud, std::size_t firstBlock, std::size_t lastBlock, const NbvPointColouring& colouring);
  // The points of the last Prepare: three floats and four RGBA bytes each.
  const float* Positions() const { return positions_.get(); }
  const std::uint8_t* Colours() const { return current_ != nullptr ? current_->rgba.get() : nullptr; }
  // Points of block b (an index of the last Prepare's range) and their offset
  // in the buffers; a damaged block holds 0 points.
  std::uint32_t Count(std::size_t b) const { return counts_[b]; }
  std::int32_t First(std::size_t b) const { return firsts_[b]; }
  // The damaged blocks found by the reads so far: block index and reason.
  const std::map<std::size_t, std::string>& Damaged() const { return damaged_; }
  std::uint64_t PointCount() const { return points_; }

  static constexpr std::size_t kKeptColourings = 3;

 private:
  struct HeldColours {
    NbvPointArray<std::uint8_t> rgba;
    std::uint64_t lastUse = 0;
  };
  bool Fill(NbmPointCloud& cloud, float* positions, std::uint8_t* colours, const NbvPointColouring& colouring);
  void Clear();

  std::size_t firstBlock_ = 0, lastBlock_ = 0;
  std::uint64_t points_ = 0;
  NbvPointArray<float> positions_;
  bool held_ = false;  // positions_ read for the range
  std::map<std::string, HeldColours> colours_;
  const HeldColours* current_ = nullptr;
  std::uint64_t uses_ = 0;
  std::vector<std::int32_t> firsts_;
  std::vector<std::uint32_t> counts_;
  std::map<std::size_t, std::string> damaged_;
};

}  // namespace nbbase
