#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "core/DisplayAttributes.h"

class RoseObject;

// What the shape loaders share about the body being filled and the item
// being converted: the body's unit, the styles each loader hands to the
// loaders below it, and whether converted instances are given back.
struct ShapeContext {
  // mm per unit of the body being filled; geometry of a representation in
  // another unit is scaled into it (0 until the first representation sets it).
  double BodyLengthUnit = 0.0;
  double GeometryScale = 1.0;
  // The face being bounded lies on a surface whose parameters are the file's.
  bool FaceKeepsStepParameters = false;
  // Styles of the item being converted, one slot per DisplayItemKind.
  DisplayAttributes DisplaySlots[6];
  // Whether a solid's (or a surface model's) instances are given back once it
  // is converted: on for the products' walk, off where one shape may be read
  // again (-e).
  bool ReleaseConverted = false;
  // Whether LoadCurves gives back each curve's instances once it is converted:
  // only where no curve is pending twice or read again (a design without
  // representations).
  bool ReleaseConvertedCurves = false;
  // The styles of each surface itself, by surface and layer, while a shell's
  // faces are read (null elsewhere): thousands of faces on one plane look
  // through the plane's users once, not once each.
  std::map<std::pair<const RoseObject*, int>, DisplayAttributes>* SurfaceStyles = nullptr;
  // Faces' surface styles looked up, and users of each surface looked through
  // for them, over the whole read: the cost that grows with the faces, not
  // with their square, however many faces share one surface.
  std::size_t SurfaceStyleWork = 0;
};
