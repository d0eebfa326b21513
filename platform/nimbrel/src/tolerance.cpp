// Process-wide tolerances: the single conversion thread sets them around
// each conversion, so plain statics suffice.
#include <cmath>

#include "nimbrel/tolerance.h"
#include "shapes.h"

namespace {
double g_record[3] = {0.001, 1e-12, 0.0005};
double g_value = 0.0005;
}  // namespace

namespace nimbrel {
const double* tolerances(const double* given) { return given ? given : g_record; }
}  // namespace nimbrel

int nfGetTol(double record[3], double* value) {
  if (!record || !value) return 1;
  for (int i = 0; i < 3; ++i) record[i] = g_record[i];
  *value = g_value;
  return 0;
}

int nfSetTol(const double record[3], double value) {
  if (!record) return 1;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(record[i]) || !(record[i] > 0)) return 2;
  if (!std::isfinite(value) || !(value > 0)) return 2;
  for (int i = 0; i < 3; ++i) g_record[i] = record[i];
  g_value = value;
  return 0;
}
