/*
 * Reads annotation data back out of the kernel so tests can check what a converter produced.
 * AllAnnotations runs AnnotationsOf over every body in the model. List wraps the kernel getters
 * that return an allocated handle array, a count and a found flag. Polylines3D turns a graphic
 * element's raw coordinates into point triples, and OffPlane projects those points through the
 * annotation plane's projection matrix. The kernel arrays are released with dv_free once they have
 * been copied, and a failing kernel call gives an empty result instead of an error.
 */
#pragma once
// Walks the kernel's annotations for the PMI tests.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dravon/dravon.h"

namespace pmi_test {

// The annotations (types 100-108, 198) of a body, in the kernel's order.
inline std::vector<dv_Handle> AnnotationsOf(dv_Handle body) {
  std::vector<dv_Handle> annotations;
  dv_Handle representation = nullptr;
  // Annotations hang off the body's composite representation. A body without one gives an empty
  // list.
  if (g3_GetBodyGav3CompRep(body, &representation) != 0) return annotations;
  int count = 0;
  dv_Handle* occurrences = nullptr;
  // Each occurrence that uses the representation may carry its own annotation attributes. They are
  // appended occurrence by occurrence, which gives the kernel's order.
  if (g3_GetCompRepAllUsingOccurrence(representation, &count, &occurrences) != 0) return annotations;
  for (int o = 0; o < count; ++o) {
    int attribute_count = 0;
    dv_Handle* attributes = nullptr;
    // If this query fails for one occurrence, only that occurrence is skipped and the others are
    // still read.
    if (g3_GetOccurrenceAllAttributeOfType(occurrences[o], g3_AttrTypeAnnotation, &attribute_count, &attributes) != 0)
      continue;
    for (int a = 0; a < attribute_count; ++a) {
      dv_Handle annotation = nullptr;
      // An attribute whose annotation cannot be fetched is dropped without any message, so the
      // result can be shorter than the attribute count.
      if (g3_GetAttributeGav2Attribute(attributes[a], &annotation) == 0) annotations.push_back(annotation);
    }
    // Each occurrence's query allocates a fresh array, so it is released inside the loop.
    dv_free(&attributes);
  }
  dv_free(&occurrences);
  return annotations;
}

inline std::vector<dv_Handle> AllAnnotations() {
  std::vector<dv_Handle> all;
  int count = 0;
  dv_Handle* bodies = nullptr;
  // If the model's bodies cannot be listed, the result is empty and not an error.
  if (dv_GetModelAllBody(dv_GetModel(), &count, &bodies) != 0) return all;
  for (int b = 0; b < count; ++b)
    for (dv_Handle annotation : AnnotationsOf(bodies[b])) all.push_back(annotation);
  dv_free(&bodies);
  return all;
}

// The getter fills the array, its count and a found flag. Items are copied only when the call
// returns 0 and found is nonzero, and the array is released in either case.
template <class Getter>
std::vector<dv_Handle> List(Getter getter) {
  dv_Handle* items = nullptr;
  int count = 0;
  int found = 0;
  std::vector<dv_Handle> out;
  if (getter(&items, &count, &found) == 0 && found != 0)
    for (int i = 0; i < count; ++i) out.push_back(items[i]);
  dv_free(&items);
  return out;
}

inline std::vector<dv_Handle> GraphicElements(dv_Handle annotation) {
  return List([&](dv_Handle** e, int* c, int* f) { return g3_GetGraphicDataElem(annotation, e, c, f); });
}
inline std::vector<dv_Handle> RelatedElements(dv_Handle annotation) {
  return List([&](dv_Handle** e, int* c, int* f) { return g3_GetAnnRelElem(annotation, e, c, f); });
}
inline std::vector<dv_Handle> Stack(dv_Handle annotation) {
  return List([&](dv_Handle** e, int* c, int* f) { return g3_GetAnnStack(annotation, e, c, f); });
}

// The 3D polylines of a graphic data element.
inline std::vector<std::vector<std::array<double, 3>>> Polylines3D(dv_Handle element) {
  std::vector<std::vector<std::array<double, 3>>> lines;
  int count = 0;
  int found = 0;
  // A missing polyline count, or found left at zero, means the element has no 3D polylines.
  if (g3_GetAnnRaw3DPolylineNumData(element, &count, &found) != 0 || found == 0) return lines;
  for (int i = 0; i < count; ++i) {
    double* values = nullptr;
    int n = 0;
    // A polyline whose fetch fails is skipped, so a position in the result need not match the
    // kernel's polyline index.
    if (g3_GetAnnRaw3DPolyline(element, &values, &n, i, &found) == 0 && found != 0) {
      std::vector<std::array<double, 3>> line;
      // k + 2 < n keeps only complete triples. For example, n = 7 gives two points and drops the
      // seventh value.
      for (int k = 0; k + 2 < n; k += 3) line.push_back({values[k], values[k + 1], values[k + 2]});
      lines.push_back(line);
    }
    dv_free(&values);
  }
  return lines;
}

// Distances of the polyline points from the annotation's plane (mm): the
// nearest and the farthest, signed along its normal.
struct PlaneOffsets {
  // The bounds start reversed, so any() stays false until at least one point has been seen.
  double low = 1e300;
  double high = -1e300;
  bool any() const { return low <= high; }
};
inline PlaneOffsets OffPlane(dv_Handle annotation) {
  dv_Handle plane = nullptr;
  int found = 0;
  double matrix[16];
  PlaneOffsets offsets;
  if (g3_GetAnnRefPlane(annotation, &plane, &found) != 0 || found == 0) return offsets;
  // A missing plane or a failed matrix leaves the offsets empty (any() false).
  if (g3_GetProjectionMatrixOntoRefPlane(plane, matrix) != 0) return offsets;
  for (dv_Handle element : GraphicElements(annotation))
    for (const auto& line : Polylines3D(element))
      for (const auto& p : line) {
        // The third row of the matrix, applied to (x, y, z, 1), gives the signed offset. If that
        // row were (0, 0, 1, -5), a point at z = 7 would give w = 2.
        const double w = matrix[8] * p[0] + matrix[9] * p[1] + matrix[10] * p[2] + matrix[11];
        offsets.low = std::min(offsets.low, w);
        offsets.high = std::max(offsets.high, w);
      }
  return offsets;
}

// The return code is ignored and the found flag decides the result: 0 when the kind is absent.
inline int PmiKind(dv_Handle annotation) {
  int type = 0;
  int found = 0;
  g3_GetGraphicDataPmiAnnType(annotation, &type, &found);
  return found != 0 ? type : 0;
}

inline std::string FeatureName(dv_Handle annotation) {
  char* text = nullptr;
  int found = 0;
  std::string name;
  // The name is copied only when the call succeeds, found is set and the text is non-null. The
  // length argument is not requested.
  if (g3_GetAnnFeatureName(annotation, &text, nullptr, &found) == 0 && found != 0 && text != nullptr) name = text;
  dv_free(&text);
  return name;
}

}  // namespace pmi_test
