#pragma once
// The draw scale: document units per millimetre, the clouds' unit.

#include "rhino_sdk/rhinoSdk.h"

// Document units per millimetre of a unit system, and its unit text.
double DrawScaleOf(ON::LengthUnitSystem units);
const wchar_t* UnitTextOf(ON::LengthUnitSystem units);
// Of the active document: 1 and "mm" without one.
double ActiveDrawScale();
