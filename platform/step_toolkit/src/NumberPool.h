// Small numbers handed out in place of pointers, and taken back for reuse.
#pragma once
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

class RoseNumberPool {
 public:
  // The lock-holding pool of one kind of number. Never destroyed: objects held
  // by statics give their numbers back during exit.
  static RoseNumberPool& make() { return *new RoseNumberPool; }

  // A number from 1 to `last`, passed to `place` (which may throw: the number
  // is then given back) under the pool's lock.
  template <class Place>
  uint32_t take(uint32_t last, const char* what, Place&& place) {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t n;
    if (!m_free.empty()) {
      n = m_free.back();
      m_free.pop_back();
    } else if (m_next <= last) {
      // Room for every number out to come back: giving one back (from a
      // destructor, also while an exception unwinds) never allocates.
      if (m_free.capacity() < m_next) m_free.reserve(m_next < 16 ? 16 : 2 * m_next);
      n = uint32_t(m_next++);
    } else {
      throw std::length_error(what);
    }
    try {
      place(n);
    } catch (...) {
      m_free.push_back(n);
      throw;
    }
    return n;
  }

  template <class Clear>
  void give(uint32_t n, Clear&& clear) noexcept {
    std::lock_guard<std::mutex> lock(m_lock);
    clear(n);
    m_free.push_back(n);
  }

 private:
  RoseNumberPool() = default;
  std::mutex m_lock;
  std::vector<uint32_t> m_free;
  uint64_t m_next = 1;
};
