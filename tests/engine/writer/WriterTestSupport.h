#pragma once

// Open CASCADE's reading of a STEP file, the oracle of the round trip.

#include <array>
#include <cstdlib>
#include <string>

namespace writer_test {

// The environment's folder, else the one configured (the test list is made
// by running the test program without the test's environment).
inline std::string SharedDir() {
  const char* dir = std::getenv("PELLAM_SHARED_DIR");
  return dir != nullptr && *dir != '\0' ? dir : PELLAM_SHARED_DIR_DEFAULT;
}

// What Open CASCADE reads from a file. read is false when it reads nothing.
struct OcctShape {
  bool read = false;
  std::array<int, 5> counts{};  // distinct solids, shells, faces, edges, vertices
  bool valid = false;           // BRepCheck_Analyzer
  bool bspline_faces = false;
  double volume = 0.0;  // mm3
  double area = 0.0;    // mm2
  std::array<double, 6> box{};
};
OcctShape ReadWithOpenCascade(const std::string& path);

}  // namespace writer_test
