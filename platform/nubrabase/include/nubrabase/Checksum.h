#pragma once

#include <cstddef>
#include <cstdint>

namespace nbbase {

// Fletcher-style checksum of the engine's files over little-endian 32-bit
// words (the tail zero-padded): fast enough to check every block at disk
// speed, and any single changed byte changes it.
std::uint32_t Checksum32(const void* data, std::size_t size);

// The same checksum over data given in pieces, each but the last a whole
// number of words: a block read straight into its arrays.
class Checksum32Sum {
 public:
  void Add(const void* data, std::size_t size);
  std::uint32_t Value() const;

 private:
  std::uint64_t a_ = 1, b_ = 0;
  std::size_t size_ = 0;
};

}  // namespace nbbase
