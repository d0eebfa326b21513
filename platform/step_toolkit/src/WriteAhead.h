// What a design wrote ahead of its save: the text of its first instances in
// a scratch file, where each one's text starts, and what changed since.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "step_toolkit/RoseP21.h"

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
  // By instance position: the length of its text (none: deleted).
  std::vector<uint32_t> lengths;
  std::vector<bool> changed;  // by instance position
  bool someListChanged = false;
  // Infinite or NaN reals written as unset: all, and by instance position.
  unsigned lost = 0;
  std::unordered_map<uint32_t, unsigned> lostAt;
  // The numbers it gave that no save has used: [firstNumber, lastNumber].
  uint32_t firstNumber = 0, lastNumber = 0;
};
