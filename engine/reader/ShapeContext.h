#pragma once

#include "core/DisplayAttributes.h"

// What the shape loaders share about the body being filled and the item
// being converted: the body's unit, and the styles each loader hands to the
// loaders below it.
struct ShapeContext {
  // mm per unit of the body being filled; geometry of a representation in
  // another unit is scaled into it (0 until the first representation sets it).
  double BodyLengthUnit = 0.0;
  double GeometryScale = 1.0;
  // The face being bounded lies on a surface whose parameters are the file's.
  bool FaceKeepsStepParameters = false;
  // Styles of the item being converted, one slot per DisplayItemKind.
  DisplayAttributes DisplaySlots[6];
};
