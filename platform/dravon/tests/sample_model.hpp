// A model that uses every kind of element and attribute the kernel stores, built through the
// public calls, and a canonical text dump of a model read back through the public calls.
#pragma once

#include <string>

#include "dravon/dravon.h"

namespace dravon_test {

struct SampleOptions {
  double body_unit_mm = 1.0;  // unit the B-rep of the solid body is handed in
};

// Clears the model and builds the sample. Returns false when a call failed.
bool BuildSampleModel(const SampleOptions& options = {});
// Colours on instance paths of the sample: the block where Sub is placed in Top, Sub there, and a
// wire wherever it is placed. Returns false when a call failed.
bool AddInstanceColours();
// Every stored value, in model order, numbers printed exactly.
std::string DumpModel();

// A line from a to b and a bilinear patch (origin, u edge, v edge), as Nimbrel shapes.
NbcHandle Line(const double a[3], const double b[3]);
NbfHandle Patch(const double origin[3], const double u[3], const double v[3]);

}  // namespace dravon_test
