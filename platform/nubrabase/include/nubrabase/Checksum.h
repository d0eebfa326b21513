#pragma once

#include <cstddef>
#include <cstdint>

namespace nbbase {

// Fletcher-style checksum of the engine's files over little-endian 32-bit
// words (the tail zero-padded): fast enough to check every block at disk
// speed, and any single changed byte changes it.
std::uint32_t Checksum32(const void* data, std::size_t size);

}  // namespace nbbase
