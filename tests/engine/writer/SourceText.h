#pragma once

// Measures of a STEP file computed from its own text with no STEP reader:
// what tells which of two readers misreads the file.

#include <string>
#include <vector>

#include "WriterTestSupport.h"

namespace writer_test {

// Every part each root places through its chains of next assembly usages, by
// the representation relationships with an item-defined transformation of
// their context dependent shape representations: its product's name and its
// placement in the root's coordinates (rows of the rotation, each followed by
// the translation, mm). The transformation carries its
// first item onto its second, so the representation holding the first item
// is the one placed, whichever the relationship names first. A usage without
// such a transformation places its part where it stands.
std::vector<PlacedPart> PlacedPartsFromText(const std::string& path);

// The area (mm2) of a face on a spherical surface: the solid angle its loops
// enclose on the face's side (on their left, seen against the face's normal)
// times the square of the radius. Edges on circles and b-spline curves are
// sampled densely; vertex loops enclose nothing. NaN for a face of another
// surface, or with an edge of another curve.
double SphericalFaceAreaFromText(const std::string& path, long face);

// The area (mm2) of a face on a conical surface, by Green's theorem over the
// face's loops in the cone's parameters, its edges sampled as above (lines
// and ellipses too). NaN for a face of another surface, or with an edge of
// another curve.
double ConicalFaceAreaFromText(const std::string& path, long face);

}  // namespace writer_test
