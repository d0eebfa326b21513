#pragma once

#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// Items of mass and validation properties, shared by the writer's plain
// properties and the validation-property converters. Each adds one item to
// the representation's items and does nothing for a null representation or,
// for measures, an unset unit. A measure's unit is a new derived unit of one
// element: the named unit of `unit`, exponent 3 for volumes, 2 for areas.
// Values are in mm3, mm2 and mm.

void AddVolumeMeasure(stp_representation* representation, double value, const stp_unit& unit);
// Named by GetAreaMeasureName(element).
void AddAreaMeasure(dv_Handle element, stp_representation* representation, double value, const stp_unit& unit);
void AddSurfaceAreaMeasure(stp_representation* representation, double value, const stp_unit& unit);
void AddIndependentSurfaceAreaMeasure(stp_representation* representation, double value, const stp_unit& unit);
void AddCentrePoint(stp_representation* representation, const double point[3]);
void AddSurfaceCentrePoint(stp_representation* representation, const double point[3]);

// "wetted area measure" for a body (or the body of an assembly) first written
// by the CAD system of id 117, else "surface area measure".
const char* GetAreaMeasureName(dv_Handle element);

// Appends an item to a representation's items, giving it a set first when it has none.
void AddRepresentationItem(stp_representation* representation, stp_representation_item* item);
