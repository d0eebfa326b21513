#pragma once

// Reading a design's shape representations into the kernel, and measuring
// what the kernel then holds: topology counts, box, volume and area.

#include "SharedDir.h"
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ConversionFlags.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "reader/STEP2VOD.h"
#include "step_toolkit/step_toolkit.h"

namespace brep_test {

inline std::string SharedDir() { return pellam_test::SharedDir().string(); }

// The design of a file (or snippet) read into the toolkit, current while it lives.
class LoadedDesign {
 public:
  explicit LoadedDesign(const std::string& path);
  static std::unique_ptr<LoadedDesign> FromText(const std::string& data_lines);
  ~LoadedDesign();
  LoadedDesign(const LoadedDesign&) = delete;
  LoadedDesign& operator=(const LoadedDesign&) = delete;
  RoseDesign* design() const { return design_; }
  RoseObject* operator[](std::uint32_t id) const { return design_ ? design_->findById(id) : nullptr; }

 private:
  LoadedDesign() = default;
  void Adopt(RoseDesign* design);
  RoseDesign* design_ = nullptr;
  RoseDesign* previous_ = nullptr;
};

// Clears the kernel model, sets its default tolerances and gives it one empty
// body, numbered 1.
dv_Handle EmptyModelWithBody();

// Clears the kernel model, makes one body and loads every shape
// representation of the current design into it in one call, as the product
// loader does for one part. Gives the body.
// The reader's units in force as a body's start gives them, for tests that
// load shapes into a body of their own.
ContextUnits UnitsInForce(const STEP2VOD& reader);
dv_Handle LoadAllShapeRepresentations(STEP2VOD* reader);
// The same, one representation per call and body (a file of several parts).
std::vector<dv_Handle> LoadEachShapeRepresentation(STEP2VOD* reader);

struct TopologyCounts {
  int solids = 0;  // volumes holding a closed shell
  int volumes = 0;
  int shells = 0;
  int faces = 0;
  int edges = 0;
  int vertices = 0;
};
TopologyCounts CountTopology(const std::vector<dv_Handle>& bodies);

struct Measures {
  double volume = 0.0;                                                     // mm3, signed: positive for outward faces
  double area = 0.0;                                                       // mm2
  std::array<double, 6> box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};  // mm
};
// Integrates every face of the bodies (divergence theorem for the volume),
// lengths scaled by each body's unit.
Measures Measure(const std::vector<dv_Handle>& bodies);

// Largest distance of a vertex from the curves of its edges and the surfaces
// of its faces, and the largest gap between consecutive edge uses of a loop.
struct Consistency {
  double vertex_off_curve = 0.0;
  double vertex_off_surface = 0.0;
  double loop_gap = 0.0;
  int loops = 0;
};
Consistency CheckConsistency(const std::vector<dv_Handle>& bodies);

// Layers read for a scope, as the facade sets them for a run.
class ScopedLayerConversion {
 public:
  explicit ScopedLayerConversion(long default_layer);
  ~ScopedLayerConversion();
  ScopedLayerConversion(const ScopedLayerConversion&) = delete;
  ScopedLayerConversion& operator=(const ScopedLayerConversion&) = delete;

 private:
  ConversionFlags saved_;
};

}  // namespace brep_test
