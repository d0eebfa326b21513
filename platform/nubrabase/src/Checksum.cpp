#include "nubrabase/Checksum.h"

#include <cstring>

namespace nbbase {

std::uint32_t Checksum32(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Two running sums modulo 2^32 - 1, folded every word (Fletcher-64 halves).
  std::uint64_t a = 1, b = 0;
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, bytes + i, 4);
    a += w;
    b += a;
    if ((i & 0xFFFC) == 0xFFFC) {  // keep both sums far from overflow
      a %= 0xFFFFFFFFull;
      b %= 0xFFFFFFFFull;
    }
  }
  if (i < size) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes + i, size - i);
    a += w;
    b += a;
  }
  a %= 0xFFFFFFFFull;
  b %= 0xFFFFFFFFull;
  return static_cast<std::uint32_t>(a ^ (b << 16) ^ (b >> 16)) ^ static_cast<std::uint32_t>(size);
}

}  // namespace nbbase
