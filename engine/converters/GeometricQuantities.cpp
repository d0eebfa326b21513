// Volume, area and centroid of bodies and assemblies from their volumes, for
// the geometric validation properties.
#include <cmath>
#include <map>
#include <utility>

#include "converters/STGeometricVPConverter.h"
#include "dravon/limits.h"

namespace {

// Nesting deeper than the kernel keeps is taken as a cycle in the assembly structure.
constexpr int kMaxAssemblyDepth = dv_MaxAssemblyDepth;

enum class Quantity { kVolume, kArea };

// A quantity of one volume: read, not known to the kernel, or read wrong.
enum class Reading { kRead, kMissing, kFailed };

bool IsPositive(double value) { return std::isfinite(value) && value > 0.0; }

Reading ReadingOf(int rc, double value) {
  if (rc == dv_ErrNotFound) return Reading::kMissing;
  return rc == 0 && IsPositive(value) ? Reading::kRead : Reading::kFailed;
}

// The volumes of the body in the asked state, each handed to visit; false
// when a quantity was read wrong, missing set when one is not known.
template <class Visit>
bool ForEachVolume(dv_Handle body, bool closed, bool* found, bool* missing, Visit visit) {
  int count = 0;
  dv_Handle* volumes = nullptr;
  if (dv_GetAllVolume(body, &count, &volumes) != 0) return false;
  bool ok = true;
  for (int i = 0; i < count && volumes != nullptr; ++i) {
    int state = -1;
    if (volumes[i] == nullptr || dv_GetVolOpenClose(volumes[i], &state) != 0) continue;
    if (state != (closed ? 1 : 0)) continue;
    *found = true;
    const Reading reading = visit(volumes[i]);
    if (reading == Reading::kFailed) ok = false;
    if (reading == Reading::kMissing) *missing = true;
  }
  dv_free(&volumes);
  return ok;
}

// A body of one volume: what the kernel keeps for the body is that volume's.
bool HasOneVolume(dv_Handle body) {
  int count = 0;
  return dv_GetBodyVolumeNum(body, &count) == 0 && count == 1;
}

// The body's own value stands in for its one volume's missing one.
bool BodyValueInstead(dv_Handle body, Quantity quantity, bool* missing, double* value) {
  if (!*missing || !HasOneVolume(body)) return true;
  double own = 0.0;
  const int rc = quantity == Quantity::kVolume ? dv_GetBodyVolume(body, &own) : dv_GetBodySurfaceArea(body, &own);
  const Reading reading = ReadingOf(rc, own);
  if (reading == Reading::kMissing) return true;
  *missing = false;
  if (reading == Reading::kFailed) return false;
  *value = own;
  return true;
}

bool SumBodyQuantity(dv_Handle body, bool closed, Quantity quantity, bool* found, bool* missing, double* sum) {
  *found = false;
  *missing = false;
  *sum = 0.0;
  const bool ok = ForEachVolume(body, closed, found, missing, [&](dv_Handle volume) {
    double value = 0.0;
    const int rc =
        quantity == Quantity::kVolume ? dv_GetVolumeVolume(volume, &value) : dv_GetVolumeSurfaceArea(volume, &value);
    const Reading reading = ReadingOf(rc, value);
    if (reading == Reading::kRead) *sum += value;
    return reading;
  });
  return BodyValueInstead(body, quantity, missing, sum) && ok;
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

// What an assembly gave at one depth: a subassembly used many times is
// summed once (the depth bounds cycles, so it is part of the key).
template <class Result>
using Memo = std::map<std::pair<dv_Handle, int>, Result>;

struct SumResult {
  bool ok = false, found = false, missing = false;
  double sum = 0.0;
};

bool SumAssemblyQuantity(dv_Handle assembly, bool closed, Quantity quantity, int depth, bool* found, bool* missing,
                         double* sum, Memo<SumResult>* memo) {
  if (const auto known = memo->find({assembly, depth}); known != memo->end()) {
    *found = known->second.found;
    *missing = known->second.missing;
    *sum = known->second.sum;
    return known->second.ok;
  }
  *found = false;
  *missing = false;
  *sum = 0.0;
  const bool ok = ForEachChild(assembly, depth, [&](dv_Handle child, bool is_assembly, const dv_Placement&) {
    bool child_found = false, child_missing = false;
    double child_sum = 0.0;
    const bool child_ok =
        is_assembly
            ? SumAssemblyQuantity(child, closed, quantity, depth + 1, &child_found, &child_missing, &child_sum, memo)
            : SumBodyQuantity(child, closed, quantity, &child_found, &child_missing, &child_sum);
    if (child_found) {
      *found = true;
      *missing = *missing || child_missing;
      *sum += child_sum;
    }
    return child_ok;
  });
  (*memo)[{assembly, depth}] = {ok, *found, *missing, *sum};
  return ok;
}

struct CentroidResult {
  bool ok = false, found = false, missing = false;
  double centroid[3] = {0.0, 0.0, 0.0};
  double weight = 0.0;
};

bool AssemblyCentroid(dv_Handle assembly, bool closed, int depth, bool* found, bool* missing, double centroid[3],
                      double* weight, Memo<CentroidResult>* memo) {
  if (const auto known = memo->find({assembly, depth}); known != memo->end()) {
    const CentroidResult& r = known->second;
    *found = r.found;
    *missing = r.missing;
    *weight = r.weight;
    if (r.found)
      for (int k = 0; k < 3; ++k) centroid[k] = r.centroid[k];
    return r.ok;
  }
  *found = false;
  *missing = false;
  *weight = 0.0;
  double moment[3] = {0.0, 0.0, 0.0};
  const bool ok = ForEachChild(assembly, depth, [&](dv_Handle child, bool is_assembly, const dv_Placement& p) {
    bool child_found = false, child_missing = false;
    double c[3] = {0.0, 0.0, 0.0};
    double w = 0.0;
    const bool child_ok = is_assembly
                              ? AssemblyCentroid(child, closed, depth + 1, &child_found, &child_missing, c, &w, memo)
                              : ComputeBodyCentroid(child, closed, &child_found, &child_missing, c, &w);
    *missing = *missing || child_missing;
    if (child_found && IsPositive(w)) {
      *found = true;
      for (int r = 0; r < 3; ++r) moment[r] += w * (p.m[r][0] * c[0] + p.m[r][1] * c[1] + p.m[r][2] * c[2] + p.t[r]);
      *weight += w;
    }
    return child_ok;
  });
  if (*found)
    for (int r = 0; r < 3; ++r) centroid[r] = moment[r] / *weight;
  CentroidResult& r = (*memo)[{assembly, depth}];
  r = {ok, *found, *missing, {0.0, 0.0, 0.0}, *weight};
  if (*found)
    for (int k = 0; k < 3; ++k) r.centroid[k] = centroid[k];
  return ok;
}

}  // namespace

bool SumBodyVolumes(dv_Handle body, bool closed, bool* found, bool* missing, double* sum) {
  return SumBodyQuantity(body, closed, Quantity::kVolume, found, missing, sum);
}

bool SumBodyAreas(dv_Handle body, bool closed, bool* found, bool* missing, double* sum) {
  return SumBodyQuantity(body, closed, Quantity::kArea, found, missing, sum);
}

bool ComputeBodyCentroid(dv_Handle body, bool closed, bool* found, bool* missing, double centroid[3], double* weight) {
  *found = false;
  *missing = false;
  *weight = 0.0;
  double moment[3] = {0.0, 0.0, 0.0};
  bool ok = ForEachVolume(body, closed, found, missing, [&](dv_Handle volume) {
    double w = 0.0;
    const int rc = closed ? dv_GetVolumeVolume(volume, &w) : dv_GetVolumeSurfaceArea2(volume, 1, &w);
    const Reading reading = ReadingOf(rc, w);
    if (reading != Reading::kRead) return reading;
    int is_set = 0;
    double point[3] = {0.0, 0.0, 0.0};
    if (dv_GetVolumeGravityPoint(volume, &is_set, point) != 0) return Reading::kFailed;
    if (is_set != 1) return Reading::kMissing;
    for (int k = 0; k < 3; ++k) moment[k] += w * point[k];
    *weight += w;
    return Reading::kRead;
  });
  if (*missing && HasOneVolume(body)) {
    // The body's centroid is its one volume's; weighed by the body's value
    // of the same kind when it has one.
    int is_set = 0;
    double point[3] = {0.0, 0.0, 0.0};
    if (dv_GetBodyGravityPoint(body, &is_set, point) == 0 && is_set == 1) {
      double w = 0.0;
      bool weight_missing = true;
      ok = BodyValueInstead(body, closed ? Quantity::kVolume : Quantity::kArea, &weight_missing, &w) && ok;
      if (!IsPositive(w)) w = 1.0;
      for (int k = 0; k < 3; ++k) moment[k] = w * point[k];
      *weight = w;
      *missing = false;
    }
  }
  if (*weight > 0.0)
    for (int k = 0; k < 3; ++k) centroid[k] = moment[k] / *weight;
  else if (!*missing)
    *found = false;
  return ok;
}

bool SumAssemblyVolumes(dv_Handle assembly, bool closed, bool* found, bool* missing, double* sum) {
  Memo<SumResult> memo;
  return SumAssemblyQuantity(assembly, closed, Quantity::kVolume, 0, found, missing, sum, &memo);
}

bool SumAssemblyAreas(dv_Handle assembly, bool closed, bool* found, bool* missing, double* sum) {
  Memo<SumResult> memo;
  return SumAssemblyQuantity(assembly, closed, Quantity::kArea, 0, found, missing, sum, &memo);
}

bool ComputeAssemblyCentroid(dv_Handle assembly, bool closed, bool* found, bool* missing, double centroid[3],
                             double* weight) {
  Memo<CentroidResult> memo;
  return AssemblyCentroid(assembly, closed, 0, found, missing, centroid, weight, &memo);
}
