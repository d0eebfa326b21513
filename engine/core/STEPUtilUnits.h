#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// Units of a STEP file as factors: how many millimetres, radians or grams one
// unit of the file is. Lengths in the neutral model are millimetres, angles
// radians, masses grams.

// Units of the file being read, as the reader sets them from its contexts;
// one per read, handed to the conversions that scale what they read.
struct FileUnits {
  double LengthUnitFactor = 1.0;             // mm per length unit of the file
  double AngleUnitFactor = 1.0;              // rad per plane-angle unit of the file
  double UnitPointTolerance = 0.001;         // length uncertainty in the file's length unit
  double UnitApproximateTolerance = 0.0005;  // approximation tolerance / LengthUnitFactor

  double UncertaintyMm() const { return LengthUnitFactor * UnitPointTolerance; }
};

namespace STEPUtil {

// Kind of a unit, as the factor functions report it.
enum UnitKind : int { kOtherUnit = -1, kLengthUnit = 0, kPlaneAngleUnit = 1, kMassUnit = 2 };

// Factor of an SI unit: metre gives mm (prefix x 1000), gram g, radian rad;
// any other unit 1 with kind -1. Null unit or kind: 1, kind untouched.
double GetSiUnitFactor(const stp_si_unit* unit, int* kind);
// Factor of an si_unit or a conversion_based_unit (its conversion factor times
// the factor of its SI unit); 1 for anything else. The caller sets kind to -1 first.
double GetUnitFactor(const RoseObject* unit, int* kind);
// Factor of the named unit a unit select holds; 1 (kind -1) for anything else.
double GetNamedUnitFactor(const stp_unit& unit, int* kind);
// Length (default 1) and plane-angle (default pi/180) factors of a context's
// units; the last unit of a kind wins.
void GetContextUnitFactors(const SetOfstp_unit* units, double* length, double* angle);
// Factor of the element's unit when it is a length (mass) unit, else 1; the exponent is not used.
double GetLengthUnitFactor(const stp_derived_unit_element* element);
double GetMassUnitFactor(const stp_derived_unit_element* element);
// Length factor of a derived unit of exactly one element; 1 otherwise.
double GetDerivedUnitFactor(const stp_unit& unit);
// The tolerance record of the NURBS library: UnitPointTolerance, 1e-12, UnitApproximateTolerance.
void GetDefaultTolerances(const FileUnits& units, double* record);

}  // namespace STEPUtil

namespace STEPUtil {

// Millimetres per unit in which the kernel holds the lengths (centroids
// included) of a body, an assembly or a volume until it scales them at
// writing: the source unit recorded on the body or assembly; 1 when none.
double GetElementLengthUnit(dv_Handle element);
// Length factor of a measure's unit: a named length unit's own factor, else
// GetDerivedUnitFactor (a one-element derived unit's length factor, or 1).
double GetMeasureUnitFactor(const stp_unit& unit);

}  // namespace STEPUtil
