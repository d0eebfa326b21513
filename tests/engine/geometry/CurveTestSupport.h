/*
 * Helpers shared by the curve tests that measure a loaded curve by evaluating it at parameters
 * between its start and end parameters. At evaluates each point with a default FileUnits.
 * WorstDeviation and WorstDistance each take 17 evenly spaced samples, both ends included, and
 * keep the largest value they see.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "geometry/GeometryReading.h"
#include "geometry/STEPCurve.h"

using Point3 = std::array<double, 3>;

inline double Gap(const Point3& a, const Point3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

inline Point3 At(NbcHandle curve, double t) {
  Point3 p{};
  STEPCurve::EvaluatePoint(FileUnits{}, curve, t, p.data());
  return p;
}

inline double StartOf(NbcHandle curve) {
  double t = 0;
  ac_GetNbcStartParam(curve, &t);
  return t;
}

inline double EndOf(NbcHandle curve) {
  double t = 0;
  ac_GetNbcEndParam(curve, &t);
  return t;
}

// Largest deviation from the shape (0 on it) over samples of the whole curve.
inline double WorstDeviation(NbcHandle curve, const std::function<double(const Point3&)>& deviation) {
  const double s = StartOf(curve);
  const double e = EndOf(curve);
  double worst = 0.0;
  // i runs from 0 to 16 so both ends are sampled; with s = 0 and e = 2 the parameters step by
  // 0.125, from 0 to 2.
  for (int i = 0; i <= 16; ++i) worst = std::max(worst, deviation(At(curve, s + (e - s) * i / 16.0)));
  return worst;
}

// Largest distance from samples of `a` to the curve `b`.
inline double WorstDistance(NbcHandle a, NbcHandle b) {
  const double s = StartOf(a);
  const double e = EndOf(a);
  double worst = 0.0;
  for (int i = 0; i <= 16; ++i) {
    const Point3 p = At(a, s + (e - s) * i / 16.0);
    double t = 0;
    double foot[3];
    // The distance starts huge, so a sample whose projection leaves it untouched counts as far off
    // rather than as lying on the curve.
    double distance = 1e300;
    nwPrjPnt(nullptr, 1e-6, b, p.data(), &t, foot, &distance);
    worst = std::max(worst, distance);
  }
  return worst;
}

inline double CurveLength(NbcHandle curve) { return nwLenNbs(nullptr, curve, StartOf(curve), EndOf(curve)); }
