// What a design wrote ahead of its save: the text of its first instances in
// a scratch file, where each one's text starts, and what changed since.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "step_toolkit/RoseP21.h"

class RoseAggregate;

struct RoseWriteAhead {
  RoseWriteAhead() = default;
  RoseWriteAhead(const RoseWriteAhead&) = delete;
  RoseWriteAhead& operator=(const RoseWriteAhead&) = delete;
  ~RoseWriteAhead() {
    out.reset();
    if (file) std::fclose(file);
  }

  std::FILE* file = nullptr;
  std::unique_ptr<RoseOutputStream> out;
  // By instance position: where its text starts; one more for the end. A
  // deleted instance has no text.
  std::vector<uint64_t> offsets{0};
  std::vector<bool> changed;  // by instance position
  std::unordered_set<const RoseAggregate*> changedLists;
  // Infinite or NaN reals written as unset: all, and by instance position.
  unsigned lost = 0;
  std::unordered_map<uint32_t, unsigned> lostAt;
  // The numbers given: (firstNumber - 1, lastNumber].
  uint32_t firstNumber = 0, lastNumber = 0;
};
