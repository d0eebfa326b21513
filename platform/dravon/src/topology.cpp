// Topology: volumes, shells, face uses, faces, loops, edge uses, edges, vertices, trimmed
// surfaces, axes, id lookups and the free-element lists.
#include <algorithm>
#include <cmath>

#include "dravon/dravon.h"
#include "geometry.hpp"
#include "model.hpp"

using namespace dravon;

namespace {
// The current body counts only while it is alive. A dead current body makes id lookups fail with
// dv_ErrNotFound and makes element creation fail with dv_ErrState.
Body* Current() {
  Body* b = TheModel().current_body;
  return (b != nullptr && b->alive) ? b : nullptr;
}

// This searches the current body's id table, chosen through a pointer to a member, so one function
// serves vertices, edges, faces and shells. *out is cleared first, so it is null on every failure.
template <class T>
int Lookup(IdTable<T> Body::*table, int id, dv_Handle* out) {
  if (out == nullptr) return dv_ErrArgument;
  *out = nullptr;
  Body* b = Current();
  if (b == nullptr || id < 0) return dv_ErrNotFound;
  T* found = (b->*table).Find(id);
  // A table entry whose element has died still fails, even though the id remains mapped.
  if (found == nullptr || !found->alive) return dv_ErrNotFound;
  *out = found;
  return dv_OK;
}

template <class T>
void Register(IdTable<T>& table, int id, T* e) {
  // A negative id is never registered, so an element made with one cannot be found by id later.
  if (id >= 0) table.emplace(id, e);  // the first element made with an id keeps it
}

// A null pointer counts as not finite, so callers reject missing vectors and NaN or infinite ones
// in one test.
bool Finite3(const double* v) {
  return v != nullptr && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void ApplyColour(Display& d, const dv_ColorBlock* colour) {
  // Only a block that asks for RGB replaces the display colour. A null or non-RGB block leaves the
  // colour as it was, and a stored block always has HasRgb exactly 1.
  if (colour != nullptr && colour->HasRgb != 0) {
    d.colour = *colour;
    d.colour.HasRgb = 1;
  }
}

template <class T>
int Ring(const std::vector<T*>& list, T* current, dv_Handle* next) {
  if (next == nullptr) return dv_ErrArgument;
  *next = nullptr;
  // Walking a ring asks for the next element over and over: the hint makes each step constant
  // time; after the list changed, one pass renews every hint.
  size_t at = current->position_hint;
  if (at >= list.size() || list[at] != current) {
    for (size_t i = 0; i < list.size(); ++i) list[i]->position_hint = i;
    at = current->position_hint;
    if (at >= list.size() || list[at] != current) return dv_ErrNotFound;
  }
  // The search tries up to list.size() steps, wrapping around; the last step lands on current
  // itself. For example, in [a, b, c] with current b and c dead, it returns a. If current is the
  // only live element, current is returned.
  for (size_t step = 1; step <= list.size(); ++step) {
    T* candidate = list[(at + step) % list.size()];
    if (candidate->alive) {
      *next = candidate;
      return dv_OK;
    }
  }
  return dv_ErrNotFound;
}

template <class T>
int First(const std::vector<T*>& list, dv_Handle* out) {
  if (out == nullptr) return dv_ErrArgument;
  *out = nullptr;
  // This returns the first live element in list order, or dv_ErrNotFound when there is none, with
  // *out left null.
  for (T* e : list)
    if (e->alive) {
      *out = e;
      return dv_OK;
    }
  return dv_ErrNotFound;
}
}  // namespace

// These id lookups search only the current body.
int dv_ckvxid(int id, dv_Handle* v) { return Lookup(&Body::vertex_ids, id, v); }
int dv_ckegid(int id, dv_Handle* e) { return Lookup(&Body::edge_ids, id, e); }
int dv_ckfcid(int id, dv_Handle* f) { return Lookup(&Body::face_ids, id, f); }
int dv_ckshid(int id, dv_Handle* s) { return Lookup(&Body::shell_ids, id, s); }

int dv_mxvxid2(int* max_id) {
  if (max_id == nullptr) return dv_ErrArgument;
  *max_id = TheModel().max_vertex_id;
  return dv_OK;
}

int dv_mxegid2(int* max_id) {
  if (max_id == nullptr) return dv_ErrArgument;
  *max_id = TheModel().max_edge_id;
  return dv_OK;
}

namespace dravon {
// Edge ids raise the model-wide maximum that dv_mxegid2 reports.
void NoteEdgeId(int id) { TheModel().max_edge_id = std::max(TheModel().max_edge_id, id); }
}  // namespace dravon

// ---- Volumes and shells -----------------------------------------------------------------------
int dv_addvol3(dv_Handle body, int index, int layer, int visible, int, const dv_ColorBlock* colour, double, double,
               const char* name, dv_Handle* volume) {
  Body* b = As<Body>(body);
  if (b == nullptr || volume == nullptr || index < 0) return dv_ErrArgument;
  for (Volume* v : b->volumes)
    if (v->alive && v->index == index) return dv_ErrArgument;  // indices are unique in a body
  Volume* v = TheModel().Make<Volume>();
  v->body = b;
  v->index = index;
  v->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    ApplyColour(d, colour);
  });
  v->name = Text(name);
  b->volumes.push_back(v);
  // The maximum only grows; deleting the volume that held it does not lower it.
  b->max_volume_index = std::max(b->max_volume_index, index);
  *volume = v;
  return dv_OK;
}

int dv_addvol2(dv_Handle body, int index, int layer, int visible, int, int, double, double, const char* name,
               dv_Handle* volume) {
  // This is dv_addvol3 without a colour, so the volume keeps its default display colour.
  return dv_addvol3(body, index, layer, visible, 1, nullptr, -1.0, -1.0, name, volume);
}

int dv_addshl(int volume_index, int id, int kind, dv_Handle* shell) {
  // A shell kind must be -1, 0 or 1; dv_GetShellOpenClose reads only 1 as closed.
  if (shell == nullptr || kind < -1 || kind > 1) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  Volume* vol = nullptr;
  // The volume is found by index among the current body's live volumes, not by handle.
  for (Volume* v : b->volumes)
    if (v->alive && v->index == volume_index) vol = v;
  if (vol == nullptr) return dv_ErrNotFound;
  Shell* s = TheModel().Make<Shell>();
  s->body = b;
  s->id = id;
  s->kind = kind;
  s->volume = vol;
  vol->shells.push_back(s);
  Register(b->shell_ids, id, s);
  b->max_shell_index = std::max(b->max_shell_index, id);
  *shell = s;
  return dv_OK;
}

int dv_GetBodyFirstVolume(dv_Handle body, dv_Handle* volume) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return First(b->volumes, volume);
}

int dv_GetVolNextInBody(dv_Handle volume, dv_Handle* next) {
  Volume* v = As<Volume>(volume);
  if (v == nullptr) return dv_ErrArgument;
  return Ring(v->body->volumes, v, next);
}

int dv_GetAllVolume(dv_Handle body, int* count, dv_Handle** volumes) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutLive(b->volumes, count, volumes);
}

int dv_GetVolName(dv_Handle volume, std::string* name) {
  Volume* v = As<Volume>(volume);
  if (v == nullptr || name == nullptr) return dv_ErrArgument;
  *name = v->name;
  return dv_OK;
}

int dv_GetVolFirstShell(dv_Handle volume, dv_Handle* shell) {
  Volume* v = As<Volume>(volume);
  if (v == nullptr) return dv_ErrArgument;
  return First(v->shells, shell);
}

int dv_GetShellNextInVolume(dv_Handle shell, dv_Handle* next) {
  Shell* s = As<Shell>(shell);
  if (s == nullptr) return dv_ErrArgument;
  return Ring(s->volume->shells, s, next);
}

int dv_GetVolAllShell(dv_Handle volume, int* count, dv_Handle** shells) {
  Volume* v = As<Volume>(volume);
  if (v == nullptr) return dv_ErrArgument;
  return HandOutLive(v->shells, count, shells);
}

int dv_GetShellOpenClose(dv_Handle shell, int* closed) {
  Shell* s = As<Shell>(shell);
  if (s == nullptr || closed == nullptr) return dv_ErrArgument;
  *closed = s->kind == 1 ? 1 : 0;
  return dv_OK;
}

int dv_IsClosedShell(dv_Handle shell, int* closed) { return dv_GetShellOpenClose(shell, closed); }

int dv_SetShellOpenClose(dv_Handle shell, int closed) {
  Shell* s = As<Shell>(shell);
  if (s == nullptr || (closed != 0 && closed != 1)) return dv_ErrArgument;
  s->kind = closed;
  return dv_OK;
}

int dv_GetVolOpenClose(dv_Handle volume, int* closed) {
  dv_Handle first = nullptr;
  // Any failure to find a first shell becomes dv_ErrNotFound, including a handle that is not a
  // volume.
  if (dv_GetVolFirstShell(volume, &first) != dv_OK) return dv_ErrNotFound;
  return dv_GetShellOpenClose(first, closed);
}

int dv_GetShellAllTFace(dv_Handle shell, int* count, dv_Handle** face_uses) {
  Shell* s = As<Shell>(shell);
  if (s == nullptr) return dv_ErrArgument;
  return HandOutLive(s->uses, count, face_uses);
}

// ---- Faces ------------------------------------------------------------------------------------
namespace dravon {
// The use is linked into both the face's list and the shell's list. A negative direction becomes
// -1, and anything else, including 0, becomes 1.
FaceUse* AddFaceUse(Face* f, Shell* s, int direction) {
  FaceUse* u = TheModel().Make<FaceUse>();
  u->body = f->body;
  u->face = f;
  u->shell = s;
  u->direction = direction < 0 ? -1 : 1;
  f->uses.push_back(u);
  s->uses.push_back(u);
  return u;
}
}  // namespace dravon

int dv_addfac3(dv_Handle shell, dv_Handle tsur, int id, int direction, int layer, int visible, int, int line_type,
               const dv_ColorBlock* colour, dv_Handle* face) {
  TSur* t = As<TSur>(tsur);
  Shell* s = As<Shell>(shell);
  // A null shell is allowed and makes a face with no use, which dv_GetAllIsoFace lists until
  // dv_addtfc places it.
  if (face == nullptr || t == nullptr || (shell != nullptr && s == nullptr)) return dv_ErrArgument;
  Body* b = s != nullptr ? s->body : t->body;
  // The body comes from the shell when one is given, otherwise from the trimmed surface, and the
  // trimmed surface must belong to that same body.
  if (b == nullptr || t->body != b) return dv_ErrArgument;
  Face* f = TheModel().Make<Face>();
  f->body = b;
  f->id = id;
  f->tsur = t;
  f->direction = direction < 0 ? -1 : 1;
  f->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    d.line_type = line_type;
    ApplyColour(d, colour);
  });
  // This count keeps dv_delsrf from deleting the surface under the face. It also keeps the trimmed
  // surface out of dv_GetAllIsoTSur.
  ++t->face_refs;
  b->faces.push_back(f);
  Register(b->face_ids, id, f);
  if (s != nullptr) AddFaceUse(f, s, f->direction);
  *face = f;
  return dv_OK;
}

// This adds another use of an existing face, in a shell of the same body, with its own direction.
int dv_addtfc(dv_Handle face, dv_Handle shell, int direction, dv_Handle* face_use) {
  Face* f = As<Face>(face);
  Shell* s = As<Shell>(shell);
  if (f == nullptr || s == nullptr || face_use == nullptr || f->body != s->body) return dv_ErrArgument;
  *face_use = AddFaceUse(f, s, direction);
  return dv_OK;
}

int dv_delfac(int, dv_Handle face) {
  Face* f = As<Face>(face);
  if (f == nullptr) return dv_ErrArgument;
  const std::vector<Loop*> loops = f->loops;  // dv_dellop edits the face's list
  for (Loop* l : loops) dv_dellop(0, l);
  // Each use is retired and taken out of its shell's list, so dv_delvol no longer counts it. The
  // face's own list of uses is kept.
  for (FaceUse* u : f->uses) {
    u->alive = false;
    auto& list = u->shell->uses;
    list.erase(std::remove(list.begin(), list.end(), u), list.end());
  }
  // This releases the trimmed surface so that dv_delsrf may remove it once no other face stands on
  // it.
  --f->tsur->face_refs;
  f->body->face_ids.Erase(f->id, f);
  f->alive = false;
  return dv_OK;
}

int dv_delvol(int, dv_Handle volume) {
  Volume* v = As<Volume>(volume);
  if (v == nullptr) return dv_ErrArgument;
  // Deletion is refused while any live shell still holds a live face use, so faces must be deleted
  // first, with dv_delfac.
  for (const Shell* s : v->shells)
    for (const FaceUse* u : s->uses)
      if (s->alive && u->alive) return dv_ErrState;
  // Each live shell's id is released, so a later shell may register the same id.
  for (Shell* s : v->shells) {
    if (!s->alive) continue;
    v->body->shell_ids.Erase(s->id, s);
    s->alive = false;
  }
  v->alive = false;
  return dv_OK;
}

int dv_GetFaceTSur(dv_Handle face, dv_Handle* tsur) {
  Face* f = As<Face>(face);
  if (f == nullptr || tsur == nullptr) return dv_ErrArgument;
  *tsur = f->tsur;
  return dv_OK;
}

int dv_GetFaceFirstTFace(dv_Handle face, dv_Handle* face_use) {
  Face* f = As<Face>(face);
  if (f == nullptr) return dv_ErrArgument;
  return First(f->uses, face_use);
}

int dv_GetTFaceDirection(dv_Handle face_use, int* direction) {
  FaceUse* u = As<FaceUse>(face_use);
  if (u == nullptr || direction == nullptr) return dv_ErrArgument;
  *direction = u->direction;
  return dv_OK;
}

int dv_GetTFaceFace(dv_Handle face_use, dv_Handle* face) {
  FaceUse* u = As<FaceUse>(face_use);
  if (u == nullptr || face == nullptr) return dv_ErrArgument;
  *face = u->face;
  return dv_OK;
}

int dv_GetFaceAllLoop(dv_Handle face, int* count, dv_Handle** loops) {
  Face* f = As<Face>(face);
  if (f == nullptr) return dv_ErrArgument;
  return HandOutLive(f->loops, count, loops);
}

// ---- Loops ------------------------------------------------------------------------------------
int dv_addlop2(dv_Handle face, int id, dv_Handle* loop) {
  Face* f = As<Face>(face);
  if (f == nullptr || loop == nullptr) return dv_ErrArgument;
  Loop* l = TheModel().Make<Loop>();
  l->body = f->body;
  l->id = id;
  l->face = f;
  f->loops.push_back(l);
  *loop = l;
  return dv_OK;
}

int dv_SetLoopType(dv_Handle loop, int type) {
  Loop* l = As<Loop>(loop);
  if (l == nullptr || type < -1 || type > 1) return dv_ErrArgument;
  l->loop_type = type;
  return dv_OK;
}

int dv_GetLoopType(dv_Handle loop, int* type) {
  Loop* l = As<Loop>(loop);
  if (l == nullptr || type == nullptr) return dv_ErrArgument;
  *type = l->loop_type;
  return dv_OK;
}

int dv_GetLoopNextInFace(dv_Handle loop, dv_Handle* next) {
  Loop* l = As<Loop>(loop);
  if (l == nullptr || l->face == nullptr) return dv_ErrArgument;
  return Ring(l->face->loops, l, next);
}

int dv_dellop(int, dv_Handle loop) {
  Loop* l = As<Loop>(loop);
  if (l == nullptr) return dv_ErrArgument;
  // Each edge use dies, and its edge's use count drops. An edge left with no uses shows up in
  // dv_GetAllIsoEdge and can become a datum axis in dv_ConvertLineToReferenceAxisInBody.
  for (EdgeUse* u : l->uses) {
    u->alive = false;
    if (u->edge != nullptr) --u->edge->use_refs;
  }
  if (l->face != nullptr) {
    auto& list = l->face->loops;
    list.erase(std::remove(list.begin(), list.end(), l), list.end());
  }
  l->alive = false;
  return dv_OK;
}

// Only list kind 4, a face's loops, is supported. The loop is detached but stays alive, and
// *position gives its index before removal. dv_PushFront can later put it back at the front of a
// face.
int dv_RemoveFromList(dv_Handle element, int list_kind, int* position) {
  Loop* l = As<Loop>(element);
  if (l == nullptr || list_kind != 4 || l->face == nullptr) return dv_ErrArgument;
  auto& list = l->face->loops;
  auto it = std::find(list.begin(), list.end(), l);
  if (it == list.end()) return dv_ErrNotFound;
  if (position != nullptr) *position = static_cast<int>(it - list.begin());
  list.erase(it);
  l->face = nullptr;
  return dv_OK;
}

int dv_PushFront(dv_Handle element, dv_Handle owner, int list_kind) {
  Loop* l = As<Loop>(element);
  Face* f = As<Face>(owner);
  // The loop must already be detached, with a null face, as dv_RemoveFromList leaves it. It must
  // also belong to the same body as the face.
  if (l == nullptr || f == nullptr || list_kind != 4 || l->face != nullptr || f->body != l->body) return dv_ErrArgument;
  f->loops.insert(f->loops.begin(), l);
  l->face = f;
  return dv_OK;
}

// ---- Edge uses --------------------------------------------------------------------------------
int dv_adduv2(dv_Handle tsur, dv_Handle edge, int, int sense, int, int uv_kind, int order, int count,
              const double* knots, const double* points, dv_Handle* edge_use) {
  TSur* t = As<TSur>(tsur);
  Edge* e = As<Edge>(edge);
  if (t == nullptr || e == nullptr || edge_use == nullptr || t->body != e->body) return dv_ErrArgument;
  // Only uv kinds 0 and 4 are accepted; kind 4 takes the given parameter curve.
  if (uv_kind != 0 && uv_kind != 4) return dv_ErrArgument;
  NbcHandle uv = nullptr;
  if (uv_kind == 4 && order > 0 && count > 0) {
    if (knots == nullptr || points == nullptr) return dv_ErrArgument;
    // The curve is built from the caller's control points and knots before they are checked. Any
    // later rejection frees it again, so nothing leaks.
    if (nwStNURB(order, count, points, knots, &uv) != 0) return dv_ErrArgument;
    for (int i = 0; i < count; ++i) {
      // Parameter space is a plane: z must be 0.
      double wxyz[3], w;
      ac_GetNbcCptHom(uv, i, wxyz, &w);
      if (wxyz[2] != 0.0) {
        nwFreNbs(&uv);
        return dv_ErrArgument;
      }
    }
  } else {
    uv_kind = 0;  // kind 4 without data is computed like kind 0
    uv = ComputeUvCurve(*t, *e);
  }
  // The edge use is not in any loop yet: dv_atlpuv2 attaches it. The edge's use count rises here,
  // on creation, not on attachment.
  EdgeUse* u = TheModel().Make<EdgeUse>();
  u->body = e->body;
  u->tsur = t;
  u->edge = e;
  u->sense = sense < 0 ? -1 : 1;
  u->uv_kind = uv_kind;
  u->uv = uv;
  ++e->use_refs;
  *edge_use = u;
  return dv_OK;
}

int dv_atlpuv2(dv_Handle loop, dv_Handle edge_use) {
  Loop* l = As<Loop>(loop);
  EdgeUse* u = As<EdgeUse>(edge_use);
  // An edge use can join only one loop, and only a loop of its own body.
  if (l == nullptr || u == nullptr || u->loop != nullptr || u->body != l->body) return dv_ErrArgument;
  u->loop = l;
  l->uses.push_back(u);
  return dv_OK;
}

int dv_GetLoopFirstUvc(dv_Handle loop, dv_Handle* edge_use) {
  Loop* l = As<Loop>(loop);
  if (l == nullptr) return dv_ErrArgument;
  return First(l->uses, edge_use);
}

int dv_GetUvcNextInLoop(dv_Handle edge_use, dv_Handle* next) {
  EdgeUse* u = As<EdgeUse>(edge_use);
  if (u == nullptr || u->loop == nullptr) return dv_ErrArgument;
  return Ring(u->loop->uses, u, next);
}

int dv_GetUvcDirectionFlag(dv_Handle edge_use, int* sense) {
  EdgeUse* u = As<EdgeUse>(edge_use);
  if (u == nullptr || sense == nullptr) return dv_ErrArgument;
  *sense = u->sense;
  return dv_OK;
}

int dv_GetUvcEdge(dv_Handle edge_use, dv_Handle* edge) {
  EdgeUse* u = As<EdgeUse>(edge_use);
  if (u == nullptr || edge == nullptr) return dv_ErrArgument;
  *edge = u->edge;
  return dv_OK;
}

// ---- Vertices and edges -----------------------------------------------------------------------
namespace dravon {
// The vertex is appended before GeometryAdded, so the body's pending rough box will count it.
Vertex* MakeVertex(Body* b, int id, const double xyz[3], bool with_point) {
  Model& m = TheModel();
  Vertex* v = m.Make<Vertex>();
  v->body = b;
  v->id = id;
  for (int k = 0; k < 3; ++k) v->xyz[k] = xyz[k];
  if (with_point) PointOf(v);
  m.max_vertex_id = std::max(m.max_vertex_id, id);
  b->vertices.push_back(v);
  GeometryAdded(b);
  Register(b->vertex_ids, id, v);
  return v;
}
// The point is created on first request and shares the vertex's body and id. Later calls return
// the same point.
Point* PointOf(Vertex* v) {
  if (v->point == nullptr) {
    v->point = TheModel().Make<Point>();
    v->point->body = v->body;
    v->point->id = v->id;
  }
  return v->point;
}
}  // namespace dravon

int dv_addvtx(int id, int layer, int visible, int, int, int colour_id, const double xyz[3], dv_Handle* vertex) {
  if (vertex == nullptr || !Finite3(xyz)) return dv_ErrArgument;
  Body* b = Current();
  if (b == nullptr) return dv_ErrState;
  Vertex* v = MakeVertex(b, id, xyz);
  v->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    d.colour_id = colour_id;
  });
  // This runs after the vertex's own display edit, because it copies the visibility just set
  // there. When the colour id decodes as an RGB id, the point also gets that colour; for example,
  // 2025150 gives (1.0, 0.5, 0.0).
  v->point->display.Edit([&](Display& d) {
    d.visible = v->display->visible;
    d.colour_id = colour_id;
    dv_ColorRecord rgb;
    if (dv_ConvertGav2ColorIdToMaterialColorRgb(colour_id, &rgb) == dv_OK)
      d.colour = dv_ColorBlock{1, rgb.r, rgb.g, rgb.b};
  });
  *vertex = v;
  return dv_OK;
}

int dv_GetVertexGeometry(dv_Handle vertex, double xyz[3]) {
  Vertex* v = As<Vertex>(vertex);
  if (v == nullptr || xyz == nullptr) return dv_ErrArgument;
  for (int k = 0; k < 3; ++k) xyz[k] = v->xyz[k];
  return dv_OK;
}

int dv_GetVertexPoint(dv_Handle vertex, dv_Handle* point) {
  Vertex* v = As<Vertex>(vertex);
  if (v == nullptr || point == nullptr) return dv_ErrArgument;
  *point = PointOf(v);
  return dv_OK;
}

int dv_creedg(int id, dv_Handle curve, dv_Handle* edge) {
  Curve* c = As<Curve>(curve);
  if (c == nullptr || edge == nullptr) return dv_ErrArgument;
  Body* b = c->body;
  Edge* e = TheModel().Make<Edge>();
  e->body = b;
  e->id = id;
  e->curve = c;
  b->edges.push_back(e);
  Register(b->edge_ids, id, e);
  // The id raises the model-wide edge maximum even when it was already registered in this body.
  NoteEdgeId(id);
  *edge = e;
  return dv_OK;
}

int dv_AttachVertexToEdge(dv_Handle edge, dv_Handle start, dv_Handle end) {
  Edge* e = As<Edge>(edge);
  Vertex* s = As<Vertex>(start);
  Vertex* t = As<Vertex>(end);
  // A null start or end leaves that end of the edge unchanged; only a handle of the wrong kind is
  // rejected.
  if (e == nullptr || (start != nullptr && s == nullptr) || (end != nullptr && t == nullptr)) return dv_ErrArgument;
  if ((s && s->body != e->body) || (t && t->body != e->body)) return dv_ErrArgument;
  if (s) {
    // The old vertex gives up its reference before the new one gains it. Reattaching the same
    // vertex therefore leaves its count unchanged.
    if (e->start) --e->start->edge_refs;
    e->start = s;
    ++s->edge_refs;
  }
  if (t) {
    if (e->end) --e->end->edge_refs;
    e->end = t;
    ++t->edge_refs;
  }
  return dv_OK;
}

int dv_CreateVertexForEdge(const dv_Tolerance*, dv_Handle edge) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || e->curve == nullptr) return dv_ErrArgument;
  double a[3], z[3];
  if (!CurveEnds(e->curve->shape, a, z)) return dv_ErrArgument;
  // New vertices are numbered after the model-wide maximum; for example, with a maximum of 40,
  // start becomes 41 and end 42. Only missing ends are made, without points, and MakeVertex raises
  // the maximum, so a later call continues from there.
  int next = 0;
  dv_mxvxid2(&next);
  Vertex* s = e->start ? nullptr : MakeVertex(e->body, ++next, a, false);
  Vertex* t = e->end ? nullptr : MakeVertex(e->body, ++next, z, false);
  return dv_AttachVertexToEdge(e, s, t);
}

int dv_GetEdgeStartVertex(dv_Handle edge, dv_Handle* vertex) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || vertex == nullptr) return dv_ErrArgument;
  *vertex = e->start;
  // A missing end gives a null handle together with dv_ErrNotFound.
  return e->start ? dv_OK : dv_ErrNotFound;
}

int dv_GetEdgeEndVertex(dv_Handle edge, dv_Handle* vertex) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || vertex == nullptr) return dv_ErrArgument;
  *vertex = e->end;
  return e->end ? dv_OK : dv_ErrNotFound;
}

int dv_GetEdgeCurve(dv_Handle edge, dv_Handle* curve) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || curve == nullptr) return dv_ErrArgument;
  *curve = e->curve;
  return dv_OK;
}

int dv_SetEdgeReferenceStatus(dv_Handle edge, int status) {
  Edge* e = As<Edge>(edge);
  // Reference status must lie in 0..2.
  if (e == nullptr || status < 0 || status > 2) return dv_ErrArgument;
  e->reference_status = status;
  return dv_OK;
}

int dv_GetEdgeReferenceStatus(dv_Handle edge, int* status) {
  Edge* e = As<Edge>(edge);
  if (e == nullptr || status == nullptr) return dv_ErrArgument;
  *status = e->reference_status;
  return dv_OK;
}

int dv_ConvertLineToReferenceAxisInBody(dv_Handle body) {
  // Isolated straight edges are the body's datum axes.
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  for (Edge* e : b->edges)
    if (e->alive && e->use_refs == 0 && e->curve != nullptr) {
      int tag = -1;
      if (ac_GetNbcType(e->curve->shape, &tag) == 0 && tag == 1) e->reference_status = 1;
    }
  return dv_OK;
}

// ---- Trimmed surfaces and axes ----------------------------------------------------------------
int dv_cretsr(int id, dv_Handle surface, dv_Handle* tsur) {
  Surface* s = As<Surface>(surface);
  if (s == nullptr || tsur == nullptr) return dv_ErrArgument;
  TSur* t = TheModel().Make<TSur>();
  t->body = s->body;
  t->id = id;
  t->surface = s;
  // The newest trimmed surface replaces the latest one, which is the only one dv_GetSurfTSur
  // returns.
  s->latest_tsur = t;
  s->tsurs.push_back(t);
  s->body->tsurs.push_back(t);
  *tsur = t;
  return dv_OK;
}

int dv_delsrf(int, dv_Handle surface) {
  Surface* s = As<Surface>(surface);
  if (s == nullptr) return dv_ErrArgument;
  // A face still standing on the surface keeps it.
  for (const TSur* t : s->tsurs)
    if (t->alive && t->face_refs > 0) return dv_ErrState;
  // This is reached only after the check above, so each trimmed surface it retires has no faces
  // left. GeometryChanged then makes the rough box drop this surface's control points.
  for (TSur* t : s->tsurs) t->alive = false;
  s->alive = false;
  GeometryChanged(s->body);
  return dv_OK;
}

int dv_GetSurfTSur(dv_Handle surface, dv_Handle* tsur) {
  Surface* s = As<Surface>(surface);
  if (s == nullptr || tsur == nullptr) return dv_ErrArgument;
  *tsur = (s->latest_tsur && s->latest_tsur->alive) ? s->latest_tsur : nullptr;
  return *tsur ? dv_OK : dv_ErrNotFound;
}

int dv_GetTSurSurface(dv_Handle tsur, dv_Handle* surface) {
  TSur* t = As<TSur>(tsur);
  if (t == nullptr || surface == nullptr) return dv_ErrArgument;
  *surface = t->surface;
  return dv_OK;
}

int dv_stdsrf(const dv_Tolerance*, dv_Handle tsur) {
  // Trimmed surfaces need no preparation here: faces read their surface directly.
  return As<TSur>(tsur) != nullptr ? dv_OK : dv_ErrArgument;
}

int dv_SetTSurReferenceStatus(dv_Handle tsur, int status) {
  TSur* t = As<TSur>(tsur);
  if (t == nullptr || status < 0 || status > 2) return dv_ErrArgument;
  t->reference_status = status;
  return dv_OK;
}

int dv_GetTSurReferenceStatus(dv_Handle tsur, int* status) {
  TSur* t = As<TSur>(tsur);
  if (t == nullptr || status == nullptr) return dv_ErrArgument;
  *status = t->reference_status;
  return dv_OK;
}

int dv_CreateAxis2(int id, dv_Handle body, int, int layer, int visible, int, int line_type, int colour_id,
                   int line_width, const char* name, const double origin[3], const double x[3], const double y[3],
                   const double z[3], dv_Handle* axis) {
  Body* b = As<Body>(body);
  // A null or non-body handle falls back to the current body.
  if (b == nullptr) b = Current();
  if (b == nullptr || axis == nullptr || !Finite3(origin) || !Finite3(x) || !Finite3(y) || !Finite3(z))
    return dv_ErrArgument;
  Axis* a = TheModel().Make<Axis>();
  a->body = b;
  a->id = id;
  a->display.Edit([&](Display& d) {
    d.layer = layer;
    d.visible = visible != 0 ? 1 : 0;
    d.line_type = line_type;
    d.line_width = line_width;
    d.colour_id = colour_id;
  });
  a->name = Text(name);
  // The three axis vectors are stored as given, without normalising them or checking that they are
  // perpendicular.
  for (int k = 0; k < 3; ++k) {
    a->origin[k] = origin[k];
    a->axes[0][k] = x[k];
    a->axes[1][k] = y[k];
    a->axes[2][k] = z[k];
  }
  b->axes.push_back(a);
  *axis = a;
  return dv_OK;
}

int dv_GetAllAxisInBody(dv_Handle body, int* count, dv_Handle** axes) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutLive(b->axes, count, axes);
}

int dv_GetAxisOrigin(dv_Handle axis, double origin[3]) {
  Axis* a = As<Axis>(axis);
  if (a == nullptr || origin == nullptr) return dv_ErrArgument;
  for (int k = 0; k < 3; ++k) origin[k] = a->origin[k];
  return dv_OK;
}

int dv_GetAxisVector(dv_Handle axis, int index, double vector[3]) {
  Axis* a = As<Axis>(axis);
  // Index 0, 1 or 2 selects the x, y or z vector as given to dv_CreateAxis2.
  if (a == nullptr || vector == nullptr || index < 0 || index > 2) return dv_ErrArgument;
  for (int k = 0; k < 3; ++k) vector[k] = a->axes[index][k];
  return dv_OK;
}

int dv_GetAxisName(dv_Handle axis, std::string* name) {
  Axis* a = As<Axis>(axis);
  if (a == nullptr || name == nullptr) return dv_ErrArgument;
  *name = a->name;
  return dv_OK;
}

int dv_GetAxisAttribute(dv_Handle axis, int attribute, int* value) {
  Axis* a = As<Axis>(axis);
  // Only attribute 2 is answered, and it gives the axis's visibility.
  if (a == nullptr || attribute != 2 || value == nullptr) return dv_ErrArgument;
  *value = a->display->visible;
  return dv_OK;
}

// ---- Free elements ----------------------------------------------------------------------------
namespace {
template <class T, class Pred>
int HandOutIf(const std::vector<T*>& list, Pred isolated, int* count, dv_Handle** out) {
  // Dead elements are skipped before the predicate is applied, so each list below holds only live
  // isolated elements.
  std::vector<dv_Element*> picked;
  for (T* e : list)
    if (e->alive && isolated(e)) picked.push_back(e);
  return HandOut(picked, count, out);
}
}  // namespace

int dv_GetAllIsoFace(dv_Handle body, int* count, dv_Handle** faces) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutIf(
      b->faces,
      [](Face* f) {
        // A face is isolated when no live use places it in a shell. Its list of uses can still
        // hold dead ones, because dv_delfac does not clear it.
        for (FaceUse* u : f->uses)
          if (u->alive) return false;
        return true;
      },
      count, faces);
}

int dv_GetAllIsoTSur(dv_Handle body, int* count, dv_Handle** tsurs) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutIf(
      b->tsurs, [](TSur* t) { return t->face_refs == 0; }, count, tsurs);
}

int dv_GetAllIsoEdge(dv_Handle body, int* count, dv_Handle** edges) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutIf(
      b->edges, [](Edge* e) { return e->use_refs == 0; }, count, edges);
}

int dv_GetAllIsoVertex(dv_Handle body, int* count, dv_Handle** vertices) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  return HandOutIf(
      b->vertices, [](Vertex* v) { return v->edge_refs == 0; }, count, vertices);
}
