#pragma once

#include <cstdint>
#include <map>
#include <string>

// The names the writer makes up for what has none: face-name bases per shell
// and the numbers of "Isolated Curve n", "Datum Plane n" and the like, which
// run over the whole write.
struct WriterNaming {
  // Face-name bases handed out, each with the next number to append.
  std::map<std::string, std::uint64_t> ShellNameCounters;
  std::uint64_t DatumPlaneCount = 0;
  std::uint64_t DefaultPlaneCount = 0;
  std::uint64_t DatumAxisCount = 0;
  std::uint64_t IsolatedPointCount = 0;
  std::uint64_t IsolatedCurveCount = 0;
  std::uint64_t IsolatedSurfaceCount = 0;
  std::uint64_t IsolatedFaceCount = 0;
  std::uint64_t PolygonCount = 0;

  // The face-name base of a shell of that volume: the volume's name for its
  // first shell (an unnamed volume's is "0"), then the name with the next
  // number no base holds yet.
  std::string ShellFaceBase(const std::string& volume_name);
};
