#pragma once

// Open CASCADE's reading of a STEP file, the oracle of the round trip.

#include "SharedDir.h"
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace writer_test {

inline std::string SharedDir() { return pellam_test::SharedDir().string(); }

// What Open CASCADE reads from a file. read is false when it reads nothing.
// A file whose parts lie in files it names is read with those files, by the
// document reader, which follows the names; an empty shape is read when none
// of them is there.
struct OcctShape {
  bool read = false;
  std::array<int, 5> counts{};  // distinct solids, shells, faces, edges, vertices
  int faces_without_shell = 0;  // distinct faces that no shell holds
  int loose_edges = 0;          // distinct edges that no face holds
  int loose_vertices = 0;       // distinct vertices that no face holds
  // Pairs of distinct loose vertices less than 1e-6 mm apart: where two
  // curves meet with a small gap, Open CASCADE keeps a vertex on each side.
  int coincident_loose_vertices = 0;
  bool valid = false;  // BRepCheck_Analyzer
  bool bspline_faces = false;
  double volume = 0.0;  // mm3
  double area = 0.0;    // mm2
  // The volume of the faces alone: the reference point Open CASCADE takes for
  // open shells is the mean of all vertices, loose ones included.
  double face_volume = 0.0;  // mm3
  std::array<double, 6> box{};
  // Per distinct degenerated edge (one with no curve of its own), the
  // farthest its curve on the face runs from its vertex (mm): 0 at a true
  // pole or apex.
  std::vector<double> degenerated_edge_spans;
  int infinite_edges = 0;  // distinct edges whose curve runs without end
};
OcctShape ReadWithOpenCascade(const std::string& path);

// Each face Open CASCADE reads, in the order it meets them, measured two
// ways: integrated, and by its own mesh of it (chordal deflection in mm), a
// measure independent of that integration; volumes about the origin, by the
// divergence theorem. And whether it lies on a surface of linear extrusion.
struct FaceMeasuredTwoWays {
  double area = 0.0, volume = 0.0;                // integrated, mm2 and mm3
  double meshed_area = 0.0, meshed_volume = 0.0;  // over the oriented triangles
  bool on_extrusion = false;
};
// With bsplines_too, faces on b-spline surfaces count as on extrusions:
// Open CASCADE misintegrates some of those too.
std::vector<FaceMeasuredTwoWays> MeasureFacesTwoWays(const std::string& path, double deflection_mm,
                                                     bool bsplines_too = false);

// Each distinct face Open CASCADE reads, in the order it meets them: its area
// and its share of the enclosed volume (the divergence integral over it).
struct FaceMeasures {
  double area = 0.0;    // mm2
  double volume = 0.0;  // mm3
};
std::vector<FaceMeasures> MeasureFaces(const std::string& path);

// Open CASCADE's joins of what a file holds apart: pairs of distinct vertices
// of one face less than 1e-6 mm apart, and edges that two faces share.
struct Joins {
  int coincident_face_vertices = 0;
  int shared_edges = 0;
};
Joins MeasureJoins(const std::string& path);

// The solids Open CASCADE places (one per occurrence) and the volume of the
// distinct solids among them, each counted once whatever its placements.
struct PlacedSolids {
  int placed = 0;
  double distinct_volume = 0.0;  // mm3
};
PlacedSolids MeasurePlacedSolids(const std::string& path);

// Each solid Open CASCADE places, one per occurrence: its volume and the
// centre of that volume where the assemblies place it.
struct PlacedSolid {
  double volume = 0.0;             // mm3
  std::array<double, 3> centre{};  // mm
};
std::vector<PlacedSolid> EachPlacedSolid(const std::string& path);

// The length (mm) of each distinct edge Open CASCADE reads, in the order it
// meets them.
std::vector<double> EdgeLengths(const std::string& path);

// Each distinct face on a cone whose loop runs through the cone's apex, in the
// order Open CASCADE meets them: the degenerated edges of its wire (the apex
// as an edge, which closes the loop in the cone's parameters), its integrated
// area and the area of its own mesh (chordal deflection in mm).
struct ApexFace {
  int degenerated_edges = 0;
  double area = 0.0;         // mm2
  double meshed_area = 0.0;  // mm2
};
std::vector<ApexFace> MeasureApexFaces(const std::string& path, double deflection_mm);

// The volume between the faces and a fixed point (mm3), each face as often as
// the shape holds it. Open CASCADE's own volume of open shells is measured
// from the mean of the vertices it meets, which an added edge moves.
double VolumeAbout(const std::string& path, const std::array<double, 3>& point_mm);

// A part that Open CASCADE's document reader places in a file's assemblies:
// its product's name and its placement in the root's coordinates, each row of
// the rotation followed by the translation (mm).
struct PlacedPart {
  std::string name;
  std::array<double, 12> placement{};
};
std::vector<PlacedPart> PlacedParts(const std::string& path);

// Boxes of a file (minimum x, y, z, maximum x, y, z; mm) independent of how
// Open CASCADE bounds a face, by its surface over the face's parameter range
// or by its edges alone: each face's surface sampled where its boundary
// encloses it, refined towards each side, together with the edges' curves.
struct TrimmedBoxes {
  std::array<double, 6> faces{};  // faces over their trimmed domains, edges included
  std::array<double, 6> edges{};  // edge curves alone
};
TrimmedBoxes MeasureTrimmedBoxes(const std::string& path);

}  // namespace writer_test
