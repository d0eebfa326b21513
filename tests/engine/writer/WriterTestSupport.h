#pragma once

// Writing the kernel model as a STEP file in-process (each body as a product
// with the geometry writers' shape), and Open CASCADE's reading of a file.

#include <array>
#include <cstdlib>
#include <string>

#include "core/GavToStepOptions.h"

namespace writer_test {

inline std::string SharedDir() {
  const char* dir = std::getenv("PELLAM_SHARED_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "../shared";
}

// Every body of the kernel model into one design saved at path (a ".stp"
// name); false when the design cannot be saved.
bool WriteModelAsStep(const std::string& path, const ko_QnGavToStepOpt& options);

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
