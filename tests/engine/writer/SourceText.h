#pragma once

// Measures of a STEP file computed from its own text with no STEP reader:
// what tells which of two readers misreads the file.

#include <map>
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

// The area (mm2) of a band on a surface of linear extrusion between two
// bounds of one closed edge each, on a circle, an ellipse or a b-spline: the
// first edge's length across the extrusion times the bounds' distance along
// it. NaN for any other face.
double ExtrudedBandAreaFromText(const std::string& path, long face);

// The area (mm2) of a face on a conical surface, by Green's theorem over the
// face's loops in the cone's parameters, its edges sampled as above (lines
// and ellipses too). NaN for a face of another surface, or with an edge of
// another curve.
double ConicalFaceAreaFromText(const std::string& path, long face);

// The area (mm2) a face's loops enclose as flat polygons: the length of
// their vector area, edges sampled as above and each loop closed from its
// last point to its first (a loop of one open edge closes along its chord).
// Exact for a flat face. NaN where a curve is not of the kinds sampled.
double LoopAreaFromText(const std::string& path, long face);

// Edges from a vertex back to it whose curve's ends lie further apart than
// the tolerance: how many, and the least and largest such gap (mm).
struct OpenCurveEdges {
  int edges = 0;
  double least_gap_mm = 0.0;
  double largest_gap_mm = 0.0;
};
OpenCurveEdges EdgesOnOpenCurvesFromText(const std::string& path, double tolerance_mm);

// What a file shows its user, counted from its text: its products, the names
// of its bodies, curves, axes and placements, its layers and its colours.
struct Presentation {
  // "id 'name'" of each product, with how many products have both; an empty
  // id or name (or a single blank, or "NONE") reads as the other.
  std::map<std::string, int> products;
  // "kind 'name'" of each named item (a name read as a product's is) of a
  // shape or constructive geometry representation, or of a geometric set
  // there: kinds body, curve, axis (a curve constructive geometry holds
  // itself) and placement, with how many there are. Placements that frame a
  // shape representation or place an assembly's parts are no named items.
  std::map<std::string, int> names;
  // Each layer's name with the number of items it holds: assignments of one
  // name are one layer to the user, a geometric set is its elements, and a
  // surface model and its shell on one layer are one item.
  std::map<std::string, int> layers;
  // "kind r g b" (each 0..1 to three decimals) of each item a style colours,
  // kinds body, shell, face, curve, surface, placement or another item's
  // entity, with " in an occurrence" when it is styled only where an
  // assembly places it. A curve (or an edge) shows its curve colour, anything
  // else its fill or, without one, its curves' (a body styled by a curve
  // style alone is "body edges"); a geometric set's colour is its elements';
  // an over-riding style's colour replaces the item's own.
  std::map<std::string, int> colours;
  // Styled items with a colour and without one (hidden items, line styles).
  int coloured_styles = 0;
  int colourless_styles = 0;
  // Of those with a colour, the ones of a datum (a placement or a plane of
  // constructive geometry), and the layers that hold datums alone.
  int datum_styles = 0;
  int datum_layers = 0;
};
Presentation PresentationFromText(const std::string& path);

}  // namespace writer_test
