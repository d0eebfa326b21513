// Names the writer makes up.
#include "writer/WriterNaming.h"

// Example: for "Vol" the first call returns "Vol", later calls "Vol1" and then "Vol2", passing
// over any candidate already handed out as a base.
std::string WriterNaming::ShellFaceBase(const std::string& volume_name) {
  const bool fresh = ShellNameCounters.emplace(volume_name, 1).second;
  if (fresh && !volume_name.empty()) return volume_name;
  if (fresh && ShellNameCounters.emplace("0", 1).second) return "0";
  for (;;) {
    std::uint64_t& counter = ShellNameCounters[volume_name];
    std::string candidate = volume_name + std::to_string(counter);
    ++counter;
    if (ShellNameCounters.emplace(candidate, 1).second) return candidate;
  }
}
