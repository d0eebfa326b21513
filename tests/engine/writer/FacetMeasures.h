#pragma once

// Tessellated and faceted shapes measured without Open CASCADE: from a STEP
// file's own text, and from the polygon sets of the GAV model loaded in the
// kernel. Coordinates are taken as written: the files measured are in mm.

#include <map>
#include <string>

namespace writer_test {

struct FacetMeasures {
  int facets = 0;              // triangles of tessellated items, faces of faceted breps, polygons of the kernel
  double area = 0.0;           // mm2
  double volume = 0.0;         // mm3, the divergence integral over every facet about the origin
  int closed_items = 0;        // tessellated solids and faceted breps
  int closed_facets = 0;       // their facets
  double closed_volume = 0.0;  // mm3, what they enclose
};

// A file's tessellated and faceted items, each distinct one once.
struct TextFacets {
  FacetMeasures shape;         // items of shape representations
  FacetMeasures supplemental;  // items of constructive geometry representations
  // Faces of faceted breps with a loop point farther than 1e-6 mm from their plane.
  int faces_off_their_plane = 0;
};
TextFacets MeasureFacetsInText(const std::string& path);

// The file with each faceted face whose loop lies off its plane put on a new
// plane through its outer loop.
std::string WithFacesOnTheirLoopPlanes(const std::string& path);

// Simple instances per entity type (upper case, as written).
std::map<std::string, int> EntityCounts(const std::string& path);

// The polygons of every polygon representation of the kernel model's bodies.
FacetMeasures MeasureKernelPolygons();

}  // namespace writer_test
