#pragma once

#include <cstdint>

// Progress of the current pass of a write, and the elements written so far
// that the translation's pass counts. Counts are 64-bit: a large model passes
// 2^32 / 100 instances.
struct WriteProgress {
  std::int64_t WorkTotal = 0;
  int LastPercent = -1;
  int MainMeterOverride = -1;
  bool Finished = false;
  int TickCount = 0;
  // Elements written so far in the run.
  std::int64_t VolumeCount = 0;
  std::int64_t FaceCount = 0;
  std::int64_t EdgeCount = 0;
  std::int64_t OtherCount = 0;
};

// The percentage of count in total: 100 when total is 0, never negative.
int WorkPercent(std::int64_t count, std::int64_t total);
