// The elements of one long list of references, integers or reals while a
// reader reads it: 4 bytes an element (instance numbers, 32-bit integers) or
// 8 (reals) instead of a 16-byte value each, in chunks that never move, so
// growing copies nothing and leaves no slack behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

class CompactListBuffer {
 public:
  enum class Kind : uint8_t { References, Integers, Reals };

  CompactListBuffer() = default;
  CompactListBuffer(const CompactListBuffer&) = delete;
  CompactListBuffer& operator=(const CompactListBuffer&) = delete;
  ~CompactListBuffer();

  // Empties the buffer for a list of `kind`.
  void start(Kind kind);
  Kind kind() const { return m_kind; }
  size_t size() const { return m_size; }

  // An instance number or an integer (References, Integers).
  void append(uint32_t word) {
    if (m_end - m_pos < 4) [[unlikely]]
      nextChunk();
    std::memcpy(m_pos, &word, 4);
    m_pos += 4;
    ++m_size;
  }
  // The bits of a real (Reals).
  void appendReal(double x) {
    if (m_end - m_pos < 8) [[unlikely]]
      nextChunk();
    std::memcpy(m_pos, &x, 8);
    m_pos += 8;
    ++m_size;
  }

  // Hands the elements to `out(word)` in order (a real as its bits, an
  // integer sign-extended) and empties the buffer. Each chunk goes back to
  // the system once read, so the list is not held twice while it is copied.
  template <class Out>
  void drain(Out&& out) {
    const size_t width = m_kind == Kind::Reals ? 8 : 4;
    size_t left = m_size;
    for (size_t c = 0; c < m_chunks.size() && left; ++c) {
      const char* q = m_chunks[c];
      const size_t n = std::min(left, kChunkBytes / width);
      for (size_t i = 0; i < n; ++i, q += width) out(word(q));
      left -= n;
      if (c > 0) giveBack(c);
    }
    clear();
  }

 private:
  static constexpr size_t kChunkBytes = size_t(1) << 18;

  uint64_t word(const char* q) const {
    if (m_kind == Kind::Reals) {
      uint64_t w;
      std::memcpy(&w, q, 8);
      return w;
    }
    uint32_t w;
    std::memcpy(&w, q, 4);
    return m_kind == Kind::Integers ? uint64_t(int64_t(int32_t(w))) : uint64_t(w);
  }
  void nextChunk();
  void giveBack(size_t chunk);
  // Keeps the first chunk for the next list (a file has many lists just past
  // the threshold); the others go back to the system.
  void clear();

  std::vector<char*> m_chunks;  // each kChunkBytes, mapped apart; null once given back
  size_t m_used = 0;            // chunks holding elements of this list
  char* m_pos = nullptr;
  char* m_end = nullptr;
  size_t m_size = 0;
  Kind m_kind = Kind::References;
};
