// Second layer: polygon volumes, polygon sets and polygon faces.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "dravon/dravon.h"
#include "g3_model.hpp"

using namespace dravon;

namespace {

// Both the default-set and the plain-set entry points resolve handles through this, so a default
// polygon set and its PolygonSet view are the same object; a handle of any other kind gives null.
PolygonSet* AsSet(dv_Handle h) { return As<PolygonSet>(h); }

// Lists of n indices handed out to the caller (dv_free releases them), filled by fill(array).
template <class Fill>
int HandOutIndices(std::uint64_t n, int* count, g3_Index** out, Fill fill) {
  // Both outputs are checked before either is written, so an argument error leaves the caller's
  // variables untouched.
  if (count == nullptr || out == nullptr) return dv_ErrArgument;
  // The count is handed back as int, so e.g. n = 2^31 fails here, before *count and *out are
  // reset.
  if (n > static_cast<std::uint64_t>(INT_MAX)) return dv_ErrState;  // counts are int
  *count = 0;
  *out = nullptr;
  // An empty list is a success with count 0 and a null pointer; nothing is allocated, so the
  // caller must not rely on getting an array.
  if (n == 0) return dv_OK;
  auto* array = static_cast<g3_Index*>(std::malloc(n * sizeof(g3_Index)));
  // Outputs are already 0 and null at this point, so an allocation failure leaves nothing for the
  // caller to free.
  if (array == nullptr) return dv_ErrState;
  // fill must write exactly n entries; count and out are published only after it has run.
  fill(array);
  *count = static_cast<int>(n);
  *out = array;
  return dv_OK;
}

// 1, 2, ..., n.
int HandOutCount(std::uint64_t n, int* count, g3_Index** out) {
  // Indices in this API are 1-based positions, so "all of them" is just the sequence: n = 3 gives
  // {1, 2, 3}.
  return HandOutIndices(n, count, out, [n](g3_Index* array) {
    for (std::uint64_t i = 0; i < n; ++i) array[i] = i + 1;
  });
}

// 0 is never a valid polygon; the upper bound is inclusive.
bool ValidPolygon(const PolygonSet& s, g3_Index polygon) { return polygon >= 1 && polygon <= s.polygon_count(); }

// Loop position inside the set's loop table, or false when the polygon or loop is out of range.
bool LoopOf(const PolygonSet& s, g3_Index polygon, g3_Index loop, std::uint64_t* position) {
  // The polygon is checked first because first_loop is then read at polygon - 1 and polygon, both
  // of which must exist.
  if (!ValidPolygon(s, polygon) || loop == 0) return false;
  // A polygon's loops occupy [first_loop(p-1), first_loop(p)) of the loop table; e.g. first = 3
  // and end = 5 give two loops, and loop 2 maps to position 4.
  const std::uint64_t first = s.first_loop(polygon - 1), end = s.first_loop(polygon);
  if (loop > end - first) return false;
  *position = first + loop - 1;
  return true;
}

bool ValidVertices(const PolygonSet& s, int count, const g3_Index* vertices) {
  // Every index must name a vertex already added, so vertices must precede the polygons that use
  // them; repeated indices are not rejected.
  if (count < 1 || vertices == nullptr) return false;
  for (int i = 0; i < count; ++i)
    if (vertices[i] == 0 || vertices[i] > s.vertex_count()) return false;
  return true;
}

// Callers fill one set at a time, so the set made before this one is complete: it gives back what
// growing left unused. Each set is trimmed once, when the next is made, which keeps filling linear.
PolygonSet* MakeSet() {
  Model& model = TheModel();
  // The previously made set is trimmed here, once, because it can no longer grow.
  if (auto* last = static_cast<PolygonSet*>(model.last_polygon_set)) last->Trim();
  PolygonSet* set = model.Make<PolygonSet>();
  // Remembered so that the next MakeSet trims this set.
  model.last_polygon_set = set;
  return set;
}

}  // namespace

int g3_CreatePolygonRepVolume(dv_Handle polygon_rep, dv_Handle* volume) {
  CompRep* r = As<CompRep>(polygon_rep);
  // Only a CompRep with its polygon flag set can own polygon volumes.
  if (r == nullptr || !r->polygon || volume == nullptr) return dv_ErrArgument;
  PolygonVolume* v = TheModel().Make<PolygonVolume>();
  v->rep = r;
  // The rep keeps the volume in its list, which g3_GetPolygonRepAllVolume reads back.
  r->volumes.push_back(v);
  *volume = v;
  return dv_OK;
}

int g3_InitializePolygonVolumeByDefaultPolygonSet(dv_Handle volume, int kind, dv_Handle* set) {
  PolygonVolume* v = As<PolygonVolume>(volume);
  if (v == nullptr || kind != g3_PolygonSetKindDefault || set == nullptr) return dv_ErrArgument;
  // A volume gets one set only; a second initialisation is a state error rather than a
  // replacement.
  if (v->set != nullptr) return dv_ErrState;
  v->set = MakeSet();
  *set = v->set;
  return dv_OK;
}

int g3_GetPolygonRepAllVolume(dv_Handle polygon_rep, int* count, dv_Handle** volumes) {
  CompRep* r = As<CompRep>(polygon_rep);
  if (r == nullptr) return dv_ErrArgument;
  return HandOutLive(r->volumes, count, volumes);
}

int g3_GetPolygonVolumePolygonSet(dv_Handle volume, dv_Handle* set) {
  PolygonVolume* v = As<PolygonVolume>(volume);
  if (v == nullptr || set == nullptr) return dv_ErrArgument;
  // A volume not yet initialised reports NotFound, not an argument error.
  if (v->set == nullptr) return dv_ErrNotFound;
  *set = v->set;
  return dv_OK;
}

int g3_GetPolygonVolumeAllFace(dv_Handle volume, int* count, dv_Handle** faces) {
  PolygonVolume* v = As<PolygonVolume>(volume);
  if (v == nullptr) return dv_ErrArgument;
  return HandOutLive(v->faces, count, faces);
}

int g3_CreateDefaultPolygonSet(int kind, dv_Handle* set) {
  if (kind != g3_PolygonSetKindDefault || set == nullptr) return dv_ErrArgument;
  *set = MakeSet();
  return dv_OK;
}

dv_Handle g3_CastDefaultPolygonSetToPolygonSet(dv_Handle set) { return AsSet(set); }

int g3_AddDefaultPolygonSetVertex(dv_Handle set, const double xyz[3], g3_Index* vertex) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr || xyz == nullptr || vertex == nullptr) return dv_ErrArgument;
  // Non-finite coordinates are refused before anything is appended, so coords only ever holds
  // whole, finite triples.
  if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return dv_ErrArgument;
  s->coords.insert(s->coords.end(), xyz, xyz + 3);
  *vertex = s->vertex_count();
  return dv_OK;
}

int g3_AddDefaultPolygonSetPolygon(dv_Handle set, int count, const g3_Index* vertices, const void* reserved,
                                   g3_Index* polygon) {
  PolygonSet* s = AsSet(set);
  // reserved must be null; a bad vertex list leaves the set unchanged.
  if (s == nullptr || reserved != nullptr || !ValidVertices(*s, count, vertices)) return dv_ErrArgument;
  s->AddPolygon(vertices, static_cast<std::size_t>(count));
  // The polygon output is optional; the new polygon's index is the count after adding.
  if (polygon != nullptr) *polygon = s->polygon_count();
  return dv_OK;
}

int g3_AddDefaultPolygonSetInnerLoopToLastPolygon(dv_Handle set, int count, const g3_Index* vertices,
                                                  const void* reserved, g3_Index* loop) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr || reserved != nullptr || !ValidVertices(*s, count, vertices)) return dv_ErrArgument;
  // An inner loop always attaches to the most recently added polygon, so holes must be added right
  // after their polygon and before the next one.
  if (s->polygon_count() == 0) return dv_ErrState;
  s->AddHoleToLastPolygon(vertices, static_cast<std::size_t>(count));
  // The loop's 1-based number inside the last polygon is total loops minus where that polygon's
  // loops begin; e.g. 7 loops with the last polygon starting at 5 gives 2.
  if (loop != nullptr) *loop = s->loop_count() - s->first_loop(s->polygon_count() - 1);
  return dv_OK;
}

int g3_AddDefaultPolygonSetPolygonGroup(dv_Handle set, int count, const g3_Index* polygons, g3_Index* group) {
  PolygonSet* s = AsSet(set);
  // Unlike polygons and loops, the group output is required here.
  if (s == nullptr || count < 1 || polygons == nullptr || group == nullptr) return dv_ErrArgument;
  // Each member must be an existing polygon; duplicates within a group are not checked.
  for (int i = 0; i < count; ++i)
    if (!ValidPolygon(*s, polygons[i])) return dv_ErrArgument;
  s->AddGroup(polygons, static_cast<std::size_t>(count));
  *group = s->group_count();
  return dv_OK;
}

int g3_CreatePolygonVolumeFace(dv_Handle volume, g3_Index group, dv_Handle* face) {
  PolygonVolume* v = As<PolygonVolume>(volume);
  // The set and the group must exist when the face is made; the stored group number is not checked
  // again later.
  if (v == nullptr || face == nullptr || v->set == nullptr || group == 0 || group > v->set->group_count())
    return dv_ErrArgument;
  PolygonFace* f = TheModel().Make<PolygonFace>();
  f->volume = v;
  f->group = group;
  v->faces.push_back(f);
  *face = f;
  return dv_OK;
}

int g3_SetPolygonFaceLayer(dv_Handle face, int layer) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr) return dv_ErrArgument;
  // Any negative layer is stored as -1, meaning "no layer", which the getter reports as NotFound;
  // e.g. -5 becomes -1.
  f->layer = layer < 0 ? -1 : layer;
  return dv_OK;
}

int g3_SetPolygonFaceDisplay(dv_Handle face, int visible) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || (visible != 0 && visible != 1)) return dv_ErrArgument;
  f->visible = visible;
  return dv_OK;
}

int g3_SetPolygonFaceColor(dv_Handle face, const dv_ColorBlock* colour) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || colour == nullptr) return dv_ErrArgument;
  // HasRgb 0 clears the whole colour block, so g3_GetPolygonFaceColor then reports NotFound.
  if (colour->HasRgb == 0) {
    f->colour = dv_ColorBlock{};
    return dv_OK;
  }
  for (double c : {colour->Red, colour->Green, colour->Blue})
    if (!(c >= 0.0 && c <= 1.0)) return dv_ErrArgument;
  f->colour = *colour;
  // Any nonzero HasRgb is stored as exactly 1.
  f->colour.HasRgb = 1;
  return dv_OK;
}

int g3_GetPolygonFaceLayer(dv_Handle face, int* layer) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || layer == nullptr) return dv_ErrArgument;
  // -1 is the "unset" value written by g3_SetPolygonFaceLayer.
  if (f->layer < 0) return dv_ErrNotFound;
  *layer = f->layer;
  return dv_OK;
}

int g3_GetPolygonFaceDisplay(dv_Handle face, int* visible) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || visible == nullptr) return dv_ErrArgument;
  *visible = f->visible;
  return dv_OK;
}

int g3_GetPolygonFaceColor(dv_Handle face, dv_ColorRecord* record) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || record == nullptr) return dv_ErrArgument;
  if (f->colour.HasRgb == 0) return dv_ErrNotFound;
  record->kind = 1;
  record->r = f->colour.Red;
  record->g = f->colour.Green;
  record->b = f->colour.Blue;
  return dv_OK;
}

int g3_GetPolygonFacePolygonGroupIndex(dv_Handle face, g3_Index* group) {
  PolygonFace* f = As<PolygonFace>(face);
  if (f == nullptr || group == nullptr) return dv_ErrArgument;
  *group = f->group;
  return dv_OK;
}

int g3_GetPolygonSetAllVertexIndex(dv_Handle set, int* count, g3_Index** vertices) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr) return dv_ErrArgument;
  return HandOutCount(s->vertex_count(), count, vertices);
}

int g3_GetPolygonSetAllPolygonIndex(dv_Handle set, int* count, g3_Index** polygons) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr) return dv_ErrArgument;
  return HandOutCount(s->polygon_count(), count, polygons);
}

int g3_GetPolygonSetAllPolygonIndexInPolygonGroup(dv_Handle set, g3_Index group, int* count, g3_Index** polygons) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr || group == 0 || group > s->group_count()) return dv_ErrArgument;
  // Group g's members occupy [first_member(g-1), first_member(g)) of the member table, so their
  // count is end - first.
  const std::uint64_t first = s->first_member(group - 1), end = s->first_member(group);
  return HandOutIndices(end - first, count, polygons,
                        [&](g3_Index* array) { s->CopyMembers(first, end - first, array); });
}

int g3_GetPolygonSetAllLoopIndexInPolygon(dv_Handle set, g3_Index polygon, int* count, g3_Index** loops) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr || !ValidPolygon(*s, polygon)) return dv_ErrArgument;
  // The loop count of the polygon, handed out as 1..n.
  return HandOutCount(s->first_loop(polygon) - s->first_loop(polygon - 1), count, loops);
}

int g3_GetPolygonSetAllTVertexIndexInLoop(dv_Handle set, g3_Index polygon, g3_Index loop, int* count,
                                          g3_Index** vertex_uses) {
  PolygonSet* s = AsSet(set);
  std::uint64_t k = 0;
  if (s == nullptr || !LoopOf(*s, polygon, loop, &k)) return dv_ErrArgument;
  // Loop k's vertex uses occupy [first_use(k), first_use(k+1)) of the use table.
  return HandOutCount(s->first_use(k + 1) - s->first_use(k), count, vertex_uses);
}

int g3_GetPolygonSetTVertexVertexIndex(dv_Handle set, g3_Index polygon, g3_Index loop, g3_Index vertex_use,
                                       g3_Index* vertex) {
  PolygonSet* s = AsSet(set);
  std::uint64_t k = 0;
  if (s == nullptr || vertex == nullptr || !LoopOf(*s, polygon, loop, &k)) return dv_ErrArgument;
  // vertex_use is 1-based within the loop and bounded by the loop's use count.
  if (vertex_use == 0 || vertex_use > s->first_use(k + 1) - s->first_use(k)) return dv_ErrArgument;
  *vertex = s->use_vertex(s->first_use(k) + vertex_use - 1);
  return dv_OK;
}

int g3_GetPolygonSetVertexCoord(dv_Handle set, g3_Index vertex, double xyz[3]) {
  PolygonSet* s = AsSet(set);
  if (s == nullptr || xyz == nullptr || vertex == 0 || vertex > s->vertex_count()) return dv_ErrArgument;
  // Coordinates are stored as flat triples, so vertex 2 is coords[3..5].
  for (int k = 0; k < 3; ++k) xyz[k] = s->coords[3 * (vertex - 1) + k];
  return dv_OK;
}
