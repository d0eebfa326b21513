// Second layer: annotations, reference planes and graphic data elements.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dravon/dravon.h"
#include "g3_model.hpp"

namespace dravon {

// Top-level types are the range from g3_AnnTypeNote to g3_AnnTypeLineWeld plus
// g3_AnnTypeGraphicPmi. Reference planes and graphic data lie outside it, and every check below
// that tells the three kinds apart goes through this test.
bool IsTopLevelAnnotationType(int type) {
  return (type >= g3_AnnTypeNote && type <= g3_AnnTypeLineWeld) || type == g3_AnnTypeGraphicPmi;
}

// Adds the annotation to the layer's list and raises the count for its body. Only top-level types
// get an attribute, which is kept in gav3 and appended to the attributes of the body's occurrence.
// The GAV reader relies on gav3 being null for planes and graphic data when it refuses them as
// camera-shown annotations. Both the API and the GAV reader create annotations here, so both paths
// do the same bookkeeping.
Annotation* MakeAnnotation(SecondLayer& layer, int type, Body* body) {
  Annotation* a = TheModel().Make<Annotation>();
  a->ann_type = type;
  a->body = body;
  layer.annotations.push_back(a);
  ++layer.annotations_in_body[body];
  if (IsTopLevelAnnotationType(type)) {
    Occurrence* o = BodyOccurrence(body);
    a->gav3 = MakeAttribute(g3_AttrTypeAnnotation, a, o);
    o->attributes.push_back(a->gav3);
  }
  return a;
}

}  // namespace dravon

using namespace dravon;

namespace {

// Bit flags, so a caller can accept several kinds at once, as the colour and line calls do with
// kTop | kGraphic.
enum Kinds : unsigned { kTop = 1, kPlane = 2, kGraphic = 4 };

// The handle as an annotation whose type is one of the kinds asked for.
Annotation* Ann(dv_Handle h, unsigned kinds) {
  // Every annotation has exactly one kind. Top-level types are tested first, then the reference
  // plane, and anything else counts as graphic data. A null result covers both a handle that is no
  // annotation and an annotation of a kind not asked for, and callers report both as
  // dv_ErrArgument.
  Annotation* a = As<Annotation>(h);
  if (a == nullptr) return nullptr;
  const unsigned kind = IsTopLevelAnnotationType(a->ann_type)     ? kTop
                        : a->ann_type == g3_AnnTypeReferencePlane ? kPlane
                                                                  : kGraphic;
  return (kind & kinds) != 0 ? a : nullptr;
}

// A null array counts as not finite, so setters that pass a caller's array through here refuse a
// missing array with the same dv_ErrArgument as NaN or infinity.
bool Finite(const double* v, int n) {
  if (v == nullptr) return false;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Always returns dv_OK, so getters can set the flag and return in one statement. When given is
// false, the caller's output value is left as it was.
int Found(int* found, bool given) {
  *found = given ? 1 : 0;
  return dv_OK;
}

// Appends the elements not listed yet; all are checked before any is added.
template <class T, class Check>
int Append(std::vector<T*>& list, const dv_Handle* elements, int count, Check check) {
  // A zero count with a null array is accepted and changes nothing. Every handle is checked into
  // accepted first, so one bad handle leaves list unchanged. Entries already in list, or repeated
  // in the input, are added once; for example, list {A} with input {B, A, B} becomes {A, B}.
  if (count < 0 || (count > 0 && elements == nullptr)) return dv_ErrArgument;
  std::vector<T*> accepted;
  for (int i = 0; i < count; ++i) {
    T* e = check(elements[i]);
    if (e == nullptr) return dv_ErrArgument;
    accepted.push_back(e);
  }
  for (T* e : accepted)
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  return dv_OK;
}

// found is set only when HandOutLive succeeds, and it is 1 exactly when at least one element was
// handed out; on a failure the outputs stay as HandOutLive left them.
template <class T>
int HandOutList(const std::vector<T*>& list, dv_Handle** elements, int* count, int* found) {
  if (elements == nullptr || count == nullptr || found == nullptr) return dv_ErrArgument;
  int rc = HandOutLive(list, count, elements);
  if (rc == dv_OK) *found = *count > 0 ? 1 : 0;
  return rc;
}

// First-layer elements a GAV file can name.
bool Relatable(const dv_Element* e) {
  // Only these first-layer types may be related to an annotation; g3_SetAnnRelElem refuses the
  // whole call when any handle has another type.
  switch (e->type) {
    case Type::Vertex:
    case Type::Edge:
    case Type::Face:
    case Type::Volume:
    case Type::Body:
    case Type::Curve:
    case Type::Surface:
    case Type::TSur:
    case Type::Axis:
    case Type::Shell:
    case Type::Loop:
    case Type::Assembly: return true;
    default: return false;
  }
}

// Only graphic data elements take polylines, and count must be a positive whole number of points:
// 6 values with per_point 3 make two points, while 7 values are refused. The values go to the end
// of the flat array, and the new end offset is appended to begin, so begin[k] and begin[k+1] bound
// polyline k. 2D and 3D polylines are kept in separate lists.
int AddPolyline(dv_Handle element, const double* values, int count, int per_point, bool three_d) {
  Annotation* a = Ann(element, kGraphic);
  if (a == nullptr || count < per_point || count % per_point != 0 || !Finite(values, count)) return dv_ErrArgument;
  auto& data = three_d ? a->values3d : a->values2d;
  auto& begin = three_d ? a->begin3d : a->begin2d;
  data.insert(data.end(), values, values + count);
  begin.push_back(data.size());
  return dv_OK;
}

// The count is one less than the number of offsets in begin, because each polyline adds one end
// offset. found is 1 on every success, also for a count of zero, and the INT_MAX test keeps the
// count from wrapping when it is narrowed to int.
int PolylineCount(dv_Handle element, int* count, int* found, bool three_d) {
  Annotation* a = Ann(element, kGraphic);
  if (a == nullptr || count == nullptr || found == nullptr) return dv_ErrArgument;
  const std::size_t n = (three_d ? a->begin3d : a->begin2d).size() - 1;
  if (n > static_cast<std::size_t>(INT_MAX)) return dv_ErrState;
  *count = static_cast<int>(n);
  return Found(found, true);
}

// i is zero-based and must be below the polyline count. With begin {0, 6, 15}, i = 1 gives n = 9
// values starting at offset 6. The caller gets a malloc copy and must release it with free; a
// failed allocation is reported as dv_ErrState.
int Polyline(dv_Handle element, double** values, int* count, int i, int* found, bool three_d) {
  Annotation* a = Ann(element, kGraphic);
  if (a == nullptr || values == nullptr || count == nullptr || found == nullptr) return dv_ErrArgument;
  const auto& data = three_d ? a->values3d : a->values2d;
  const auto& begin = three_d ? a->begin3d : a->begin2d;
  if (i < 0 || static_cast<std::size_t>(i) >= begin.size() - 1) return dv_ErrArgument;
  const std::size_t n = begin[i + 1] - begin[i];
  if (n > static_cast<std::size_t>(INT_MAX)) return dv_ErrState;
  auto* copy = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (copy == nullptr) return dv_ErrState;
  std::memcpy(copy, data.data() + begin[i], n * sizeof(double));
  *values = copy;
  *count = static_cast<int>(n);
  return Found(found, true);
}

// pick selects which of origin, u or v is read, and only reference planes are accepted. There is
// no found flag, so a vector that was never set comes back as whatever the plane holds.
int GetVector(dv_Handle plane, double out[3], const double* (*pick)(const Annotation&)) {
  Annotation* a = Ann(plane, kPlane);
  if (a == nullptr || out == nullptr) return dv_ErrArgument;
  const double* v = pick(*a);
  for (int k = 0; k < 3; ++k) out[k] = v[k];
  return dv_OK;
}

// All three components are checked before any is written, so a refused call leaves the vector
// unchanged.
int SetVector(dv_Handle plane, const double value[3], double* (*pick)(Annotation&)) {
  Annotation* a = Ann(plane, kPlane);
  if (a == nullptr || !Finite(value, 3)) return dv_ErrArgument;
  double* v = pick(*a);
  for (int k = 0; k < 3; ++k) v[k] = value[k];
  return dv_OK;
}

}  // namespace

// The types accepted here are the ones GetAnnotation accepts in GAV files: top-level types, the
// reference plane and graphic data.
int g3_CreateAnnotation(int type, dv_Handle body, dv_Handle* annotation) {
  Body* b = As<Body>(body);
  if (b == nullptr || annotation == nullptr) return dv_ErrArgument;
  if (!IsTopLevelAnnotationType(type) && type != g3_AnnTypeReferencePlane && type != g3_AnnTypeGraphicData)
    return dv_ErrArgument;
  *annotation = MakeAnnotation(Layer(), type, b);
  return dv_OK;
}

int g3_GetAnnType(dv_Handle annotation, int* type, int* found) {
  Annotation* a = As<Annotation>(annotation);
  if (a == nullptr || type == nullptr || found == nullptr) return dv_ErrArgument;
  *type = a->ann_type;
  return Found(found, true);
}

// An annotation counts as completed only when it is top-level and its reference plane is still
// alive, so a plane that stops being alive after g3_SetAnnRefPlane makes it incomplete again.
// Planes and graphic data give 0, not an error.
int g3_IsCompletedCompositeAnnotation(dv_Handle annotation, int* completed) {
  Annotation* a = As<Annotation>(annotation);
  if (a == nullptr || completed == nullptr) return dv_ErrArgument;
  *completed = IsTopLevelAnnotationType(a->ann_type) && a->ref_plane != nullptr && a->ref_plane->alive ? 1 : 0;
  return dv_OK;
}

int g3_SetAnnXYZ(dv_Handle annotation, double x, double y, double z) {
  Annotation* a = Ann(annotation, kTop);
  const double xyz[3] = {x, y, z};
  // All three coordinates are checked before xyz changes.
  if (a == nullptr || !Finite(xyz, 3)) return dv_ErrArgument;
  std::copy(xyz, xyz + 3, a->xyz);
  return dv_OK;
}

int g3_SetAnnFeatureName(dv_Handle annotation, const char* name) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || name == nullptr) return dv_ErrArgument;
  // has_feature_name tells an empty name that was set apart from no name at all.
  a->has_feature_name = true;
  a->feature_name = name;
  return dv_OK;
}

// length is optional. The name is copied with CopyText, and a failed copy gives dv_ErrState with
// name left untouched.
int g3_GetAnnFeatureName(dv_Handle annotation, char** name, int* length, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || name == nullptr || found == nullptr) return dv_ErrArgument;
  if (!a->has_feature_name) return Found(found, false);
  if (a->feature_name.size() > static_cast<std::size_t>(INT_MAX)) return dv_ErrState;
  char* copy = CopyText(a->feature_name);
  if (copy == nullptr) return dv_ErrState;
  *name = copy;
  if (length != nullptr) *length = static_cast<int>(a->feature_name.size());
  return Found(found, true);
}

int g3_SetAnnVisibleFlag(dv_Handle annotation, int visible) {
  Annotation* a = Ann(annotation, kTop);
  // Only 0 and 1 are stored, the same range GetAnnotation enforces when reading.
  if (a == nullptr || (visible != 0 && visible != 1)) return dv_ErrArgument;
  a->visible = visible;
  return dv_OK;
}

int g3_SetGraphicDataPmiAnnType(dv_Handle annotation, int type) {
  Annotation* a = Ann(annotation, kTop);
  // Only top-level annotations take a graphic PMI type, and the value must itself be a top-level
  // type.
  if (a == nullptr || !IsTopLevelAnnotationType(type)) return dv_ErrArgument;
  a->has_pmi_type = true;
  a->pmi_type = type;
  return dv_OK;
}

int g3_GetGraphicDataPmiAnnType(dv_Handle annotation, int* type, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || type == nullptr || found == nullptr) return dv_ErrArgument;
  if (a->has_pmi_type) *type = a->pmi_type;
  return Found(found, a->has_pmi_type);
}

int g3_SetGdtType(dv_Handle annotation, int type) {
  Annotation* a = Ann(annotation, kTop);
  // Only annotations of type 104 take this value, and GetAnnotation refuses it on any other type
  // when reading.
  if (a == nullptr || a->ann_type != 104) return dv_ErrArgument;
  a->has_gdt_type = true;
  a->gdt_type = type;
  return dv_OK;
}

int g3_GetGdtType(dv_Handle annotation, int* type, int* reserved, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || type == nullptr || found == nullptr) return dv_ErrArgument;
  // reserved is optional and is zeroed whenever it is given; type is written only when found is 1.
  if (reserved != nullptr) *reserved = 0;
  if (a->has_gdt_type) *type = a->gdt_type;
  return Found(found, a->has_gdt_type);
}

int g3_SetDimensionType(dv_Handle annotation, int type) {
  Annotation* a = Ann(annotation, kTop);
  // Only annotations of type 105 take this value; the reader enforces the same limit.
  if (a == nullptr || a->ann_type != 105) return dv_ErrArgument;
  a->has_dimension_type = true;
  a->dimension_type = type;
  return dv_OK;
}

int g3_GetDimensionType(dv_Handle annotation, int* type, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || type == nullptr || found == nullptr) return dv_ErrArgument;
  if (a->has_dimension_type) *type = a->dimension_type;
  return Found(found, a->has_dimension_type);
}

int g3_SetAnnRefPlane(dv_Handle annotation, dv_Handle plane) {
  Annotation* a = Ann(annotation, kTop);
  Annotation* p = Ann(plane, kPlane);
  if (a == nullptr || p == nullptr) return dv_ErrArgument;
  // The link is a plain pointer. g3_GetAnnRefPlane and g3_IsCompletedCompositeAnnotation check
  // alive before using it, and the GAV writer writes 0 for a plane that was not written.
  a->ref_plane = p;
  return dv_OK;
}

int g3_GetAnnRefPlane(dv_Handle annotation, dv_Handle* plane, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr || plane == nullptr || found == nullptr) return dv_ErrArgument;
  const bool given = a->ref_plane != nullptr && a->ref_plane->alive;
  if (given) *plane = a->ref_plane;
  return Found(found, given);
}

int g3_SetGraphicDataElem(dv_Handle annotation, const dv_Handle* elements, int count) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  // Only graphic data elements may be appended; the list grows across calls and is never replaced.
  return Append(a->graphics, elements, count, [](dv_Handle h) { return Ann(h, kGraphic); });
}

int g3_GetGraphicDataElem(dv_Handle annotation, dv_Handle** elements, int* count, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  return HandOutList(a->graphics, elements, count, found);
}

int g3_SetAnnRelElem(dv_Handle annotation, const dv_Handle* elements, int count) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  // Each handle must be a live element of a Relatable type; as with the other list setters, one
  // unacceptable handle refuses the whole call.
  return Append(a->related, elements, count,
                [](dv_Handle h) -> dv_Element* { return h != nullptr && h->alive && Relatable(h) ? h : nullptr; });
}

int g3_GetAnnRelElem(dv_Handle annotation, dv_Handle** elements, int* count, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  return HandOutList(a->related, elements, count, found);
}

int g3_SetAnnStack(dv_Handle annotation, const dv_Handle* annotations, int count) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  // The lambda turns a itself into null, so stacking an annotation on itself makes Append refuse
  // the call.
  return Append(a->stack, annotations, count, [a](dv_Handle h) -> Annotation* {
    Annotation* s = Ann(h, kTop);
    return s != a ? s : nullptr;
  });
}

int g3_GetAnnStack(dv_Handle annotation, dv_Handle** annotations, int* count, int* found) {
  Annotation* a = Ann(annotation, kTop);
  if (a == nullptr) return dv_ErrArgument;
  return HandOutList(a->stack, annotations, count, found);
}

int g3_SetAnnColor(dv_Handle element, double red, double green, double blue, double alpha) {
  Annotation* a = Ann(element, kTop | kGraphic);
  if (a == nullptr) return dv_ErrArgument;
  const double rgba[4] = {red, green, blue, alpha};
  // The negated test also refuses NaN, which fails every comparison. All four components are
  // checked before rgba changes.
  for (double c : rgba)
    if (!(c >= 0.0 && c <= 1.0)) return dv_ErrArgument;
  a->has_colour = true;
  std::copy(rgba, rgba + 4, a->rgba);
  return dv_OK;
}

int g3_GetAnnColor(dv_Handle element, double* red, double* green, double* blue, double* alpha, int* found) {
  Annotation* a = Ann(element, kTop | kGraphic);
  if (a == nullptr || !red || !green || !blue || !alpha || found == nullptr) return dv_ErrArgument;
  if (a->has_colour) *red = a->rgba[0], *green = a->rgba[1], *blue = a->rgba[2], *alpha = a->rgba[3];
  return Found(found, a->has_colour);
}

int g3_SetAnnLineType(dv_Handle element, int line_type) {
  Annotation* a = Ann(element, kTop | kGraphic);
  if (a == nullptr) return dv_ErrArgument;
  a->has_line_type = true;
  a->line_type = line_type;
  return dv_OK;
}

int g3_GetAnnLineType(dv_Handle element, int* line_type, int* found) {
  Annotation* a = Ann(element, kTop | kGraphic);
  if (a == nullptr || line_type == nullptr || found == nullptr) return dv_ErrArgument;
  if (a->has_line_type) *line_type = a->line_type;
  return Found(found, a->has_line_type);
}

int g3_SetAnnLineThicknessType(dv_Handle element, int thickness_class) {
  Annotation* a = Ann(element, kTop | kGraphic);
  // Classes run from 1 to 16, the same range GetAnnotation enforces.
  if (a == nullptr || thickness_class < 1 || thickness_class > 16) return dv_ErrArgument;
  a->has_thickness = true;
  a->thickness_class = thickness_class;
  return dv_OK;
}

int g3_GetAnnLineThicknessType(dv_Handle element, int* thickness_class, int* found) {
  Annotation* a = Ann(element, kTop | kGraphic);
  if (a == nullptr || thickness_class == nullptr || found == nullptr) return dv_ErrArgument;
  if (a->has_thickness) *thickness_class = a->thickness_class;
  return Found(found, a->has_thickness);
}

int g3_GetAnnPolylineType(dv_Handle element, int* line_type, int* found) {
  // Reads the same data as g3_GetAnnLineType but accepts only graphic data elements.
  if (Ann(element, kGraphic) == nullptr) return dv_ErrArgument;
  return g3_GetAnnLineType(element, line_type, found);
}

int g3_GetAnnPolylineThicknessType(dv_Handle element, int* thickness_class, int* found) {
  if (Ann(element, kGraphic) == nullptr) return dv_ErrArgument;
  return g3_GetAnnLineThicknessType(element, thickness_class, found);
}

int g3_SetRefPlaneOrigin(dv_Handle plane, const double v[3]) {
  return SetVector(plane, v, [](Annotation& a) -> double* { return a.origin; });
}
int g3_SetRefPlaneU(dv_Handle plane, const double v[3]) {
  return SetVector(plane, v, [](Annotation& a) -> double* { return a.u; });
}
int g3_SetRefPlaneV(dv_Handle plane, const double v[3]) {
  return SetVector(plane, v, [](Annotation& a) -> double* { return a.v; });
}
int g3_GetRefPlaneOrigin(dv_Handle plane, double v[3]) {
  return GetVector(plane, v, [](const Annotation& a) -> const double* { return a.origin; });
}
int g3_GetRefPlaneU(dv_Handle plane, double v[3]) {
  return GetVector(plane, v, [](const Annotation& a) -> const double* { return a.u; });
}
int g3_GetRefPlaneV(dv_Handle plane, double v[3]) {
  return GetVector(plane, v, [](const Annotation& a) -> const double* { return a.v; });
}

// Builds a 4x4 row-major matrix that maps a model point to coordinates (a, b, c) in the basis U,
// V, N, where N = U x V, with the plane origin at zero; a point on the plane gets c = 0. For
// example, U = (1,0,0) and V = (0,1,0) give N = (0,0,1), det 1, an identity block and a last
// column equal to minus the origin.
int g3_GetProjectionMatrixOntoRefPlane(dv_Handle plane, double matrix[16]) {
  Annotation* a = Ann(plane, kPlane);
  if (a == nullptr || matrix == nullptr) return dv_ErrArgument;
  const double* u = a->u;
  const double* v = a->v;
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // B = [U V N] as columns; det B = |N|^2, so parallel or zero directions have no inverse.
  const double det = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double scale = (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // det equals |U|^2|V|^2 times the squared sine of the angle between U and V. Comparing it
  // against 1e-24 times that product makes the test independent of the vectors' lengths, and it
  // refuses any sine at or below 1e-12. The negated form and the isfinite test also refuse NaN and
  // overflow.
  if (!(det > 1e-24 * scale) || !std::isfinite(det)) return dv_ErrState;
  // Rows of B^-1 are (V x N, N x U, U x V) / det B.
  const double* cols[3] = {u, v, n};
  double inv[3][3];
  for (int r = 0; r < 3; ++r) {
    // Row r of the inverse is the cross product of the other two columns, taken in cyclic order,
    // divided by det.
    const double* p = cols[(r + 1) % 3];
    const double* q = cols[(r + 2) % 3];
    inv[r][0] = (p[1] * q[2] - p[2] * q[1]) / det;
    inv[r][1] = (p[2] * q[0] - p[0] * q[2]) / det;
    inv[r][2] = (p[0] * q[1] - p[1] * q[0]) / det;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) matrix[4 * r + c] = inv[r][c];
    // The last column is minus B^-1 times the origin, so the origin maps to (0,0,0).
    matrix[4 * r + 3] = -(inv[r][0] * a->origin[0] + inv[r][1] * a->origin[1] + inv[r][2] * a->origin[2]);
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
  return dv_OK;
}

int g3_AddAnnRaw3DPolyline(dv_Handle element, const double* values, int count) {
  return AddPolyline(element, values, count, 3, true);
}
int g3_AddAnnRaw2DPolyline(dv_Handle element, const double* values, int count) {
  return AddPolyline(element, values, count, 2, false);
}
int g3_GetAnnRaw3DPolylineNumData(dv_Handle element, int* count, int* found) {
  return PolylineCount(element, count, found, true);
}
int g3_GetAnnRaw2DPolylineNumData(dv_Handle element, int* count, int* found) {
  return PolylineCount(element, count, found, false);
}
int g3_GetAnnRaw3DPolyline(dv_Handle element, double** values, int* count, int i, int* found) {
  return Polyline(element, values, count, i, found, true);
}
int g3_GetAnnRaw2DPolyline(dv_Handle element, double** values, int* count, int i, int* found) {
  return Polyline(element, values, count, i, found, false);
}

int g3_SetAnnRawPolygonSet(dv_Handle element, dv_Handle set) {
  Annotation* a = Ann(element, kGraphic);
  PolygonSet* s = As<PolygonSet>(set);
  if (a == nullptr || s == nullptr) return dv_ErrArgument;
  // A later call replaces the set. The GAV writer writes each set once, even when several
  // annotations or volumes point at it.
  a->polygon_set = s;
  return dv_OK;
}

int g3_GetAnnRawPolygonSet(dv_Handle element, dv_Handle* set, int* found) {
  Annotation* a = Ann(element, kGraphic);
  if (a == nullptr || set == nullptr || found == nullptr) return dv_ErrArgument;
  // set is written only when found is 1.
  if (a->polygon_set != nullptr) *set = a->polygon_set;
  return Found(found, a->polygon_set != nullptr);
}
