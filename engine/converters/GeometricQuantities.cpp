// Volume, area and centroid of bodies and assemblies from their volumes, for
// the geometric validation properties.
#include <cmath>

#include "converters/STGeometricVPConverter.h"

namespace {

// Deeper nesting is taken as a cycle in the assembly structure.
constexpr int kMaxAssemblyDepth = 64;

enum class Quantity { kVolume, kArea };

bool IsPositive(double value) { return std::isfinite(value) && value > 0.0; }

// The volumes of the body in the asked state, each handed to visit (which
// answers false for a quantity it could not read).
template <class Visit>
bool ForEachVolume(dv_Handle body, bool closed, bool* found, Visit visit) {
  int count = 0;
  dv_Handle* volumes = nullptr;
  if (dv_GetAllVolume(body, &count, &volumes) != 0) return false;
  bool ok = true;
  for (int i = 0; i < count && volumes != nullptr; ++i) {
    int state = -1;
    if (volumes[i] == nullptr || dv_GetVolOpenClose(volumes[i], &state) != 0) continue;
    if (state != (closed ? 1 : 0)) continue;
    *found = true;
    if (!visit(volumes[i])) ok = false;
  }
  dv_free(&volumes);
  return ok;
}

bool SumBodyQuantity(dv_Handle body, bool closed, Quantity quantity, bool* found, double* sum) {
  *found = false;
  *sum = 0.0;
  return ForEachVolume(body, closed, found, [&](dv_Handle volume) {
    double value = 0.0;
    const int rc =
        quantity == Quantity::kVolume ? dv_GetVolumeVolume(volume, &value) : dv_GetVolumeSurfaceArea(volume, &value);
    if (rc != 0 || !IsPositive(value)) return false;
    *sum += value;
    return true;
  });
}

// Each child of the assembly with its placement; false when a child cannot
// be read, is neither a body nor an assembly, or its visit failed.
template <class Visit>
bool ForEachChild(dv_Handle assembly, int depth, Visit visit) {
  if (depth > kMaxAssemblyDepth) return false;
  int count = 0;
  dv_Handle* instances = nullptr;
  if (dv_GetAssemblyChildInstance(assembly, &count, &instances) != 0) return false;
  bool ok = true;
  for (int i = 0; i < count && instances != nullptr; ++i) {
    dv_Handle element = nullptr;
    dv_Placement placement;
    int kind = -1;
    if (dv_GetInstanceData(instances[i], &element, 0, &placement) != 0 || element == nullptr ||
        dv_GetElementType(element, &kind) != 0 || (kind != dv_KindBody && kind != dv_KindAssembly)) {
      ok = false;
      continue;
    }
    if (!visit(element, kind == dv_KindAssembly, placement)) ok = false;
  }
  dv_free(&instances);
  return ok;
}

bool SumAssemblyQuantity(dv_Handle assembly, bool closed, Quantity quantity, int depth, bool* found, double* sum) {
  *found = false;
  *sum = 0.0;
  return ForEachChild(assembly, depth, [&](dv_Handle child, bool is_assembly, const dv_Placement&) {
    bool child_found = false;
    double child_sum = 0.0;
    const bool ok = is_assembly ? SumAssemblyQuantity(child, closed, quantity, depth + 1, &child_found, &child_sum)
                                : SumBodyQuantity(child, closed, quantity, &child_found, &child_sum);
    if (child_found) {
      *found = true;
      *sum += child_sum;
    }
    return ok;
  });
}

bool AssemblyCentroid(dv_Handle assembly, bool closed, int depth, bool* found, double centroid[3], double* weight) {
  *found = false;
  *weight = 0.0;
  double moment[3] = {0.0, 0.0, 0.0};
  const bool ok = ForEachChild(assembly, depth, [&](dv_Handle child, bool is_assembly, const dv_Placement& p) {
    bool child_found = false;
    double c[3] = {0.0, 0.0, 0.0};
    double w = 0.0;
    const bool child_ok = is_assembly ? AssemblyCentroid(child, closed, depth + 1, &child_found, c, &w)
                                      : ComputeBodyCentroid(child, closed, &child_found, c, &w);
    if (child_found && IsPositive(w)) {
      *found = true;
      for (int r = 0; r < 3; ++r) moment[r] += w * (p.m[r][0] * c[0] + p.m[r][1] * c[1] + p.m[r][2] * c[2] + p.t[r]);
      *weight += w;
    }
    return child_ok;
  });
  if (*found)
    for (int r = 0; r < 3; ++r) centroid[r] = moment[r] / *weight;
  return ok;
}

}  // namespace

bool SumBodyVolumes(dv_Handle body, bool closed, bool* found, double* sum) {
  return SumBodyQuantity(body, closed, Quantity::kVolume, found, sum);
}

bool SumBodyAreas(dv_Handle body, bool closed, bool* found, double* sum) {
  return SumBodyQuantity(body, closed, Quantity::kArea, found, sum);
}

bool ComputeBodyCentroid(dv_Handle body, bool closed, bool* found, double centroid[3], double* weight) {
  *found = false;
  *weight = 0.0;
  double moment[3] = {0.0, 0.0, 0.0};
  const bool ok = ForEachVolume(body, closed, found, [&](dv_Handle volume) {
    double w = 0.0;
    const int rc = closed ? dv_GetVolumeVolume(volume, &w) : dv_GetVolumeSurfaceArea2(volume, 1, &w);
    int is_set = 0;
    double point[3] = {0.0, 0.0, 0.0};
    if (rc != 0 || !IsPositive(w) || dv_GetVolumeGravityPoint(volume, &is_set, point) != 0 || is_set != 1) return false;
    for (int k = 0; k < 3; ++k) moment[k] += w * point[k];
    *weight += w;
    return true;
  });
  if (*weight > 0.0)
    for (int k = 0; k < 3; ++k) centroid[k] = moment[k] / *weight;
  else
    *found = false;
  return ok;
}

bool SumAssemblyVolumes(dv_Handle assembly, bool closed, bool* found, double* sum) {
  return SumAssemblyQuantity(assembly, closed, Quantity::kVolume, 0, found, sum);
}

bool SumAssemblyAreas(dv_Handle assembly, bool closed, bool* found, double* sum) {
  return SumAssemblyQuantity(assembly, closed, Quantity::kArea, 0, found, sum);
}

bool ComputeAssemblyCentroid(dv_Handle assembly, bool closed, bool* found, double centroid[3], double* weight) {
  return AssemblyCentroid(assembly, closed, 0, found, centroid, weight);
}
