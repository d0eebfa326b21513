#include "nubrabase/Checksum.h"

#include <algorithm>
#include <cstring>

namespace nbbase {

// Two running sums modulo 2^32 - 1 over the little-endian words (Fletcher-64
// halves): a adds each word, b adds a after each word. Computed by runs of
// words in four independent lanes, which gives the same sums without the
// word-by-word dependency.
void Checksum32Sum::Add(const void* data, std::size_t size) {
  constexpr std::uint64_t kModulus = 0xFFFFFFFFull;
  // A run's sums stay far below 2^64: its weighted sum is at most
  // run^2 / 2 times 2^32.
  constexpr std::size_t kRunWords = 4096;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint64_t a = a_, b = b_;
  std::size_t i = 0;
  while (i + 4 <= size) {
    const std::size_t words = std::min<std::size_t>((size - i) / 4, kRunWords);
    // Over a run of n words w_k: a gains their sum, b gains n times a plus
    // the sum of (n - k) w_k. Lane j holds the words 4m + j.
    std::uint64_t s[4] = {}, t[4] = {};
    std::size_t k = 0;
    const std::uint8_t* p = bytes + i;
    for (; k + 4 <= words; k += 4, p += 16) {
      std::uint32_t w[4];
      std::memcpy(w, p, 16);
      for (int j = 0; j < 4; ++j) s[j] += w[j], t[j] += s[j];
    }
    std::uint64_t sum = s[0] + s[1] + s[2] + s[3];
    std::uint64_t weighted = 4 * (t[0] + t[1] + t[2] + t[3]) - (s[1] + 2 * s[2] + 3 * s[3]);
    for (; k < words; ++k, p += 4) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      sum += w;
      weighted += sum;
    }
    b = (b + a * words + weighted) % kModulus;
    a = (a + sum) % kModulus;
    i += words * 4;
  }
  // The last bytes, zero-padded to a word.
  if (i < size) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes + i, size - i);
    a = (a + w) % kModulus;
    b = (b + a) % kModulus;
  }
  a_ = a, b_ = b;
  size_ += size;
}

std::uint32_t Checksum32Sum::Value() const {
  return static_cast<std::uint32_t>(a_ ^ (b_ << 16) ^ (b_ >> 16)) ^ static_cast<std::uint32_t>(size_);
}

std::uint32_t Checksum32(const void* data, std::size_t size) {
  Checksum32Sum sum;
  sum.Add(data, size);
  return sum.Value();
}

}  // namespace nbbase
