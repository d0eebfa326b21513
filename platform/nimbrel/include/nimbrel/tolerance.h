// The library's process-wide tolerance record.
#pragma once

// record: three doubles (point, parameter, approximation tolerance); value:
// the approximation tolerance used for fitting. Initially 0.001, 1e-12,
// 0.0005 and 0.0005.
int nfGetTol(double record[3], double* value);
// Refused when a value is not finite or not positive.
int nfSetTol(const double record[3], double value);
