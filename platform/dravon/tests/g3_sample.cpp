/*
 * Builds a model that carries the second layer (a faceted part turned into a body, annotations
 * with graphics and reference planes, and cameras) and prints it as text, so tests can compare a
 * model before and after a file round trip. BuildSecondLayerSample needs BuildSampleModel to
 * succeed and to give at least two bodies, and it ends by converting the occurrence tree it
 * creates. DumpSecondLayer walks every body in turn: its polygon representations, then the
 * annotations found through the body's first occurrence, then the cameras of the owning component.
 * Helpers copy library-owned arrays into vectors and free them, and print doubles exactly.
 */
#include "g3_sample.hpp"

#include <cstdio>
#include <sstream>
#include <vector>

#include "../src/g3_model.hpp"
#include "dravon/dravon.h"
#include "sample_model.hpp"

namespace dravon_test {

namespace {

// Collects return codes: ok stays true only while every code seen is 0, and it stays false after
// the first failure. Each wrapped call still runs either way, so a build keeps going and reports
// failure once at the end.
struct Checked {
  bool ok = true;
  void operator()(int rc) { ok = ok && rc == 0; }
};

std::string Num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Copies count items out of a library-allocated array, or none if the array is null, then frees
// it. This lets callers reuse the same list pointer for the next query in a loop body, because the
// vector is built before the body runs.
template <class T>
std::vector<T> Take(T* array, int count) {
  std::vector<T> out(array, array + (array != nullptr ? count : 0));
  dv_free(&array);
  return out;
}

std::vector<dv_Handle> Bodies() {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &n, &list);
  return Take(list, n);
}

// A polygon set with a square holding a square hole, a triangle and two groups.
void FillSet(Checked& check, dv_Handle set, double z) {
  // Points 0 to 3 make a 10 by 10 square and points 4 to 7 make a 2 by 2 square inside it, all at
  // height z.
  const double points[8][3] = {{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z},
                               {4, 4, z}, {6, 4, z},  {6, 6, z},   {4, 6, z}};
  g3_Index v[8];
  for (int i = 0; i < 8; ++i) check(g3_AddDefaultPolygonSetVertex(set, points[i], &v[i]));
  g3_Index square = 0, triangle = 0, group = 0;
  // The hole lists the inner square in the opposite turning order from the outer loop (4, 7, 6, 5
  // against 0, 1, 2, 3).
  const g3_Index outer[4] = {v[0], v[1], v[2], v[3]}, hole[4] = {v[4], v[7], v[6], v[5]};
  check(g3_AddDefaultPolygonSetPolygon(set, 4, outer, nullptr, &square));
  check(g3_AddDefaultPolygonSetInnerLoopToLastPolygon(set, 4, hole, nullptr, nullptr));
  const g3_Index tri[3] = {v[0], v[1], v[5]};
  check(g3_AddDefaultPolygonSetPolygon(set, 3, tri, nullptr, &triangle));
  // The first group holds only the square; the second holds the triangle and the square, so a
  // polygon can belong to more than one group.
  check(g3_AddDefaultPolygonSetPolygonGroup(set, 1, &square, &group));
  const g3_Index both[2] = {triangle, square};
  check(g3_AddDefaultPolygonSetPolygonGroup(set, 2, both, &group));
}

void DumpSet(std::ostringstream& out, dv_Handle set) {
  int n = 0;
  g3_Index* list = nullptr;
  g3_GetPolygonSetAllVertexIndex(set, &n, &list);
  for (g3_Index v : Take(list, n)) {
    double xyz[3] = {0, 0, 0};
    g3_GetPolygonSetVertexCoord(set, v, xyz);
    out << "   v" << v << " " << Num(xyz[0]) << " " << Num(xyz[1]) << " " << Num(xyz[2]) << "\n";
  }
  g3_GetPolygonSetAllPolygonIndex(set, &n, &list);
  for (g3_Index p : Take(list, n)) {
    out << "   polygon " << p;
    g3_GetPolygonSetAllLoopIndexInPolygon(set, p, &n, &list);
    for (g3_Index l : Take(list, n)) {
      out << " [";
      g3_GetPolygonSetAllTVertexIndexInLoop(set, p, l, &n, &list);
      for (g3_Index t : Take(list, n)) {
        g3_Index v = 0;
        g3_GetPolygonSetTVertexVertexIndex(set, p, l, t, &v);
        out << " " << v;
      }
      out << " ]";
    }
    out << "\n";
  }
  // Groups are looked up by index from 1 upward, and the first index whose query fails ends the
  // dump. A gap in the numbering would hide every group after it.
  for (g3_Index g = 1;; ++g) {
    if (g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set, g, &n, &list) != 0) break;
    out << "   group " << g << ":";
    for (g3_Index p : Take(list, n)) out << " " << p;
    out << "\n";
  }
}

void DumpStyle(std::ostringstream& out, dv_Handle element) {
  // Absent values print as -1 next to their found flags. A missing style and a set one therefore
  // give different lines.
  double r = -1, g = -1, b = -1, a = -1;
  int type = -1, thickness = -1, found_colour = 0, found_type = 0, found_thickness = 0;
  g3_GetAnnColor(element, &r, &g, &b, &a, &found_colour);
  g3_GetAnnLineType(element, &type, &found_type);
  g3_GetAnnLineThicknessType(element, &thickness, &found_thickness);
  out << " colour " << found_colour << " " << Num(r) << " " << Num(g) << " " << Num(b) << " " << Num(a) << " line "
      << found_type << " " << type << " thickness " << found_thickness << " " << thickness << "\n";
}

// Prints as kind:id, such as the "9:0" and "6:201" that the round-trip test expects among related
// elements.
std::string ElementName(dv_Handle e) {
  int kind = -1, id = -1;
  dv_GetElementType(e, &kind);
  dv_getidx(e, &id);
  return std::to_string(kind) + ":" + std::to_string(id);
}

void DumpAnnotation(std::ostringstream& out, dv_Handle a, const std::vector<dv_Handle>& all) {
  // Gives the index of a handle in the body's annotation list, or "?" if it is not there, so
  // stacks compare by position and not by address.
  auto position = [&all](dv_Handle h) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == h) return std::to_string(i);
    return std::string("?");
  };
  // completed starts at -1, so an annotation the query does not answer stays distinguishable from
  // an incomplete one (0).
  int type = 0, found = 0, value = 0, completed = -1;
  g3_GetAnnType(a, &type, &found);
  g3_IsCompletedCompositeAnnotation(a, &completed);
  char* name = nullptr;
  g3_GetAnnFeatureName(a, &name, nullptr, &found);
  out << "  annotation " << type << " \"" << (found ? name : "-") << "\" completed " << completed;
  dv_free(&name);
  const auto* inside = static_cast<const dravon::Annotation*>(a);  // values without a getter
  out << " at " << Num(inside->xyz[0]) << " " << Num(inside->xyz[1]) << " " << Num(inside->xyz[2]) << " visible "
      << inside->visible;
  // Each kind-specific type prints as found/value. The note of type 198 shows 1/103 0/-1 0/-1, and
  // the type 105 dimension shows 0/-1 0/-1 1/21.
  for (auto getter : {+[](dv_Handle h, int*v, int*f) { return g3_GetGraphicDataPmiAnnType(h, v, f); },
                      +[](dv_Handle h, int*v, int*f) { return g3_GetGdtType(h, v, nullptr, f); },
                      +[](dv_Handle h, int*v, int*f) { return g3_GetDimensionType(h, v, f); }}) {
    value = -1;
    getter(a, &value, &found);
    out << " " << found << "/" << value;
  }
  DumpStyle(out, a);
  dv_Handle plane = nullptr;
  g3_GetAnnRefPlane(a, &plane, &found);
  // Prints origin, U and V as nine numbers, then the return code of the projection matrix query
  // rather than the matrix itself; the test expects "matrix 0".
  if (found) {
    double o[3], u[3], v[3], m[16];
    g3_GetRefPlaneOrigin(plane, o), g3_GetRefPlaneU(plane, u), g3_GetRefPlaneV(plane, v);
    out << "   plane";
    for (double x : {o[0], o[1], o[2], u[0], u[1], u[2], v[0], v[1], v[2]}) out << " " << Num(x);
    out << " matrix " << g3_GetProjectionMatrixOntoRefPlane(plane, m) << "\n";
  }
  int n = 0;
  dv_Handle* list = nullptr;
  g3_GetGraphicDataElem(a, &list, &n, &found);
  for (dv_Handle g : Take(list, n)) {
    out << "   graphic";
    DumpStyle(out, g);
    // 3D polylines print before 2D ones. Each polyline is fetched by index, and its values are
    // copied and freed by Take.
    for (bool three_d : {true, false}) {
      int count = 0;
      (three_d ? g3_GetAnnRaw3DPolylineNumData : g3_GetAnnRaw2DPolylineNumData)(g, &count, &found);
      for (int i = 0; i < count; ++i) {
        double* data = nullptr;
        int values = 0;
        (three_d ? g3_GetAnnRaw3DPolyline : g3_GetAnnRaw2DPolyline)(g, &data, &values, i, &found);
        out << "    polyline" << (three_d ? "3D" : "2D");
        for (double x : Take(data, values)) out << " " << Num(x);
        out << "\n";
      }
    }
    dv_Handle set = nullptr;
    g3_GetAnnRawPolygonSet(g, &set, &found);
    if (found) DumpSet(out, g3_CastDefaultPolygonSetToPolygonSet(set));
  }
  g3_GetAnnRelElem(a, &list, &n, &found);
  out << "   related";
  for (dv_Handle e : Take(list, n)) out << " " << ElementName(e);
  g3_GetAnnStack(a, &list, &n, &found);
  out << " stack";
  for (dv_Handle s : Take(list, n)) out << " " << position(s);
  out << "\n";
}

// The chain a STEP writer walks from a camera's shown element to its annotation.
dv_Handle ShownAnnotation(dv_Handle element) {
  dv_Handle alias = g3_GetElementReferenceAlias(g3_CastElementToElementReference(element));
  int n = 0;
  dv_Handle* resolved = nullptr;
  if (alias == nullptr || g3_ResolveElementAlias(alias, &n, &resolved) != 0 || n == 0) return nullptr;
  dv_Handle attribute = g3_CastElementToAttribute(resolved[0]);
  dv_free(&resolved);
  dv_Handle annotation = nullptr;
  if (attribute == nullptr || g3_GetAttributeGav2Attribute(attribute, &annotation) != 0) return nullptr;
  return annotation;
}

}  // namespace

bool BuildSecondLayerSample() {
  if (!BuildSampleModel()) return false;
  Checked check;
  const std::vector<dv_Handle> bodies = Bodies();
  // The second body serves only as a related element from another body; annotations and cameras
  // hang on the first.
  if (bodies.size() < 2) return false;
  dv_Handle body = bodies[0];

  // A faceted part as the STEP reader makes it: a component with a polygon representation and an
  // occurrence tree, one volume per item, then the conversion to a body.
  dv_Handle model3 = nullptr, component = nullptr, rep = nullptr, tree = nullptr;
  check(g3_GetModel(dv_GetModel(), &model3));
  check(g3_CreateComponent(model3, 3, &component));
  check(g3_SetComponentName(component, "faceted part"));
  check(g3_CreatePolygonRep(component, &rep));
  check(g3_CreateComponentOccTree(component, rep, &tree));
  check(g3_AttachModelOccTree(model3, tree));
  // Two items each get a volume with a polygon set. Only the first is filled and given faces: face
  // 1 on layer 7 in red, and face 2 hidden.
  for (int item = 0; item < 2; ++item) {
    dv_Handle volume = nullptr, set = nullptr, face = nullptr;
    check(g3_CreatePolygonRepVolume(rep, &volume));
    check(g3_InitializePolygonVolumeByDefaultPolygonSet(volume, 2, &set));
    if (item == 1) continue;  // an item that is not a solid keeps an empty volume
    FillSet(check, set, 1.5);
    check(g3_CreatePolygonVolumeFace(volume, 1, &face));
    check(g3_SetPolygonFaceLayer(face, 7));
    dv_ColorBlock red{1, 1.0, 0.0, 0.25};
    check(g3_SetPolygonFaceColor(face, &red));
    check(g3_CreatePolygonVolumeFace(volume, 2, &face));
    check(g3_SetPolygonFaceDisplay(face, 0));
  }
  // Turns the occurrence tree into a body, which is how the faceted part joins the body list that
  // DumpSecondLayer walks.
  check(g3_CnvOccTreeToV2AssemblyAll(0));

  // Annotations as the PMI reader makes them.
  int n = 0;
  dv_Handle* list = nullptr;
  check(dv_GetAllVolume(body, &n, &list));
  std::vector<dv_Handle> related = Take(list, n);
  if (related.empty()) return false;
  // Related elements are the body's volumes, then faces of the first shell added only while fewer
  // than three are collected, then the other body. Their order sets the "related" line in the
  // dump.
  check(dv_GetVolAllShell(related[0], &n, &list));
  std::vector<dv_Handle> shells = Take(list, n);
  if (shells.empty()) return false;
  check(dv_GetShellAllTFace(shells[0], &n, &list));
  for (dv_Handle use : Take(list, n)) {
    dv_Handle face = nullptr;
    check(dv_GetTFaceFace(use, &face));
    if (related.size() < 3) related.push_back(face);
  }
  related.push_back(bodies[1]);  // an element of another body

  std::vector<dv_Handle> annotations;
  // Makes a note (198), a tolerance (104) and a dimension (105). The note's name holds a two-byte
  // UTF-8 character to test text round trips.
  for (int type : {198, 104, 105}) {
    dv_Handle a = nullptr, plane = nullptr, graphic = nullptr, set = nullptr;
    check(g3_CreateAnnotation(type, body, &a));
    annotations.push_back(a);
    check(g3_SetAnnXYZ(a, 0, 0, 0));
    check(g3_SetAnnFeatureName(a, type == 198 ? "Note \xC3\xA9 1" : "tolerance"));
    check(g3_SetAnnVisibleFlag(a, 1));
    if (type == 198) check(g3_SetGraphicDataPmiAnnType(a, 103));
    if (type == 104) check(g3_SetGdtType(a, 6));
    if (type == 105) check(g3_SetDimensionType(a, 21));
    // Skipping the plane leaves the dimension incomplete, which the dump shows as "completed 0".
    if (type == 105) continue;  // an annotation without its reference plane is incomplete
    // The reference plane is itself an annotation of type 1. Its origin (1,2,3), U (0,2,0) and V
    // (1,0,1) reappear as the dump's "plane 1 2 3 0 2 0 1 0 1".
    check(g3_CreateAnnotation(1, body, &plane));
    const double o[3] = {1, 2, 3}, u[3] = {0, 2, 0}, v[3] = {1, 0, 1};
    check(g3_SetRefPlaneOrigin(plane, o));
    check(g3_SetRefPlaneU(plane, u));
    check(g3_SetRefPlaneV(plane, v));
    check(g3_SetAnnRefPlane(a, plane));
    check(g3_SetAnnColor(a, 0.5, 0.25, 0.125, 1.0));
    check(g3_SetAnnLineType(a, 2));
    check(g3_SetAnnLineThicknessType(a, 4));
    // Two graphics per annotation. Both get the same 3D polylines, one passed with all 6 values
    // and one with only the first 3. Only the second graphic also gets a 2D polyline and a polygon
    // set at height -4.
    for (int k = 0; k < 2; ++k) {
      check(g3_CreateAnnotation(12, body, &graphic));
      check(g3_SetAnnColor(graphic, 0.0, 1.0, 0.0, 1.0));
      check(g3_SetAnnLineType(graphic, 7));
      check(g3_SetAnnLineThicknessType(graphic, 16));
      // 1e-300 checks that a value near the bottom of the double range survives writing and
      // reading.
      const double line[6] = {0, 0, 0, 1.25, -2.5, 1e-300};
      check(g3_AddAnnRaw3DPolyline(graphic, line, 6));
      check(g3_AddAnnRaw3DPolyline(graphic, line, 3));
      const double flat[4] = {0.5, 0.5, 2, 3};
      if (k == 1) check(g3_AddAnnRaw2DPolyline(graphic, flat, 4));
      if (k == 1) {
        check(g3_CreateDefaultPolygonSet(2, &set));
        FillSet(check, set, -4);
        check(g3_SetAnnRawPolygonSet(graphic, set));
      }
      check(g3_SetGraphicDataElem(a, &graphic, 1));
    }
    for (dv_Handle e : related) check(g3_SetAnnRelElem(a, &e, 1));
  }
  // The note stacks the tolerance and the dimension, and the dimension stacks the note back, so
  // stacks form a cycle; the note's dump line reads "stack 1 2".
  check(g3_SetAnnStack(annotations[0], &annotations[1], 1));
  check(g3_SetAnnStack(annotations[0], &annotations[2], 1));
  check(g3_SetAnnStack(annotations[2], &annotations[0], 1));

  // A saved view as the view reader makes it, showing two annotations and a first-layer element.
  dv_Handle rep3 = nullptr, owner = nullptr, camera = nullptr;
  check(g3_GetBodyGav3CompRep(body, &rep3));
  check(g3_GetCompRepOwnerComponent(rep3, &owner));
  const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, eye[3] = {0, 0, 100}, target[3] = {0, 0, 1};
  // The first camera gets a name, target, zoom and default PMI visibility 2. It shows the note,
  // the dimension and the first related element, which the dump prints as "annotation 0 annotation
  // 2 9:0".
  check(g3_CreateCamera(26, owner, 0, 0, axes, eye, &camera));
  check(dv_AddCameraName(camera, "Front"));
  check(dv_AddCameraTarget(camera, target));
  check(dv_AddCameraZoom2Dir(camera, 50, 40));
  check(dv_SetCameraDefaultPmiVisibility(camera, 2));
  for (dv_Handle a : {annotations[0], annotations[2]})
    check(dv_SetCameraPmiVisibility(camera, g3_CastAttributeToElement(g3_GetAttributeGav3Attribute(a)), 1));
  check(dv_SetCameraPmiVisibility(camera, related[0], 1));
  const double side[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  // A second camera with other axes and none of the optional values checks that absent values also
  // read back absent.
  check(g3_CreateCamera(26, owner, 1, 0, side, eye, &camera));
  return check.ok;
}

std::string DumpSecondLayer() {
  std::ostringstream out;
  for (dv_Handle body : Bodies()) {
    std::string name;
    dv_GetBodyName(body, &name);
    out << "body \"" << name << "\"\n";
    int n = 0;
    dv_Handle* list = nullptr;
    // Only polygon representations print. Each volume prints the return code of its polygon set
    // query, and its set is dumped only if one came back.
    g3_GetBodyAllCompRep(body, &n, &list);
    for (dv_Handle rep : Take(list, n)) {
      if (g3_CastCompRepToPolygonRep(rep) == nullptr) continue;
      out << " polygon representation\n";
      g3_GetPolygonRepAllVolume(rep, &n, &list);
      for (dv_Handle volume : Take(list, n)) {
        dv_Handle set = nullptr;
        out << "  volume " << g3_GetPolygonVolumePolygonSet(volume, &set) << "\n";
        if (set != nullptr) DumpSet(out, set);
        g3_GetPolygonVolumeAllFace(volume, &n, &list);
        for (dv_Handle face : Take(list, n)) {
          g3_Index group = 0;
          int layer = -1, visible = -1;
          dv_ColorRecord colour;
          g3_GetPolygonFacePolygonGroupIndex(face, &group);
          const int has_layer = g3_GetPolygonFaceLayer(face, &layer);
          g3_GetPolygonFaceDisplay(face, &visible);
          const int has_colour = g3_GetPolygonFaceColor(face, &colour);
          out << "   face group " << group << " layer " << has_layer << " " << layer << " visible " << visible
              << " colour " << has_colour << " " << colour.kind << " " << Num(colour.r) << " " << Num(colour.g) << " "
              << Num(colour.b) << "\n";
        }
      }
    }
    dv_Handle rep3 = nullptr, component = nullptr;
    g3_GetBodyGav3CompRep(body, &rep3);
    // Annotations are found as attributes of type 30001 on the first occurrence using the body's
    // representation. A body with no occurrence prints no annotations.
    g3_GetCompRepAllUsingOccurrence(rep3, &n, &list);
    std::vector<dv_Handle> occurrences = Take(list, n);
    std::vector<dv_Handle> annotations;
    if (!occurrences.empty()) {
      g3_GetOccurrenceAllAttributeOfType(occurrences[0], 30001, &n, &list);
      for (dv_Handle attribute : Take(list, n)) {
        dv_Handle a = nullptr;
        g3_GetAttributeGav2Attribute(attribute, &a);
        annotations.push_back(a);
      }
    }
    for (dv_Handle a : annotations) DumpAnnotation(out, a, annotations);
    g3_GetCompRepOwnerComponent(rep3, &component);
    // Cameras are found as attributes of type 26 related to the component owning the body's
    // representation, matching how BuildSecondLayerSample created them.
    g3_GetElementAllRelatedAttributeOfType(g3_CastComponentToElement(component), 26, &n, &list);
    for (dv_Handle attribute : Take(list, n)) {
      dv_Handle camera = nullptr;
      g3_GetGav2Attribute(attribute, &camera);
      int kind = -1, found = 0, has_target = 0, visibility = -1;
      double x[3], y[3], z[3], eye[3], target[3], w = 0, h = 0;
      std::string camera_name;
      dv_GetCameraData(camera, &kind, x, y, z, eye, nullptr);
      dv_GetCameraName(camera, &found, &camera_name);
      dv_GetCameraTarget(camera, target, &has_target);
      const int zoom = dv_GetCameraZoom(camera, &w, &h);
      dv_GetCameraDefaultPmiVisibility(camera, &visibility);
      out << "  camera \"" << camera_name << "\" " << kind;
      for (const double* v : {x, y, z, eye}) out << " " << Num(v[0]) << " " << Num(v[1]) << " " << Num(v[2]);
      out << " target " << has_target << " " << Num(target[0]) << " " << Num(target[1]) << " " << Num(target[2])
          << " zoom " << zoom << " " << Num(w) << " " << Num(h) << " default " << visibility << " shows";
      // Each element the camera shows prints as its index among the body's annotations if it leads
      // to one, and otherwise by kind and id.
      dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &n, &list);
      for (dv_Handle e : Take(list, n)) {
        dv_Handle a = ShownAnnotation(e);
        std::size_t i = 0;
        while (i < annotations.size() && annotations[i] != a) ++i;
        out << " " << (a != nullptr ? "annotation " + std::to_string(i) : ElementName(e));
      }
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace dravon_test
