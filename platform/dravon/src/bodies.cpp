// Bodies: creation, the ring, names, units, tolerances, counts.
#include <algorithm>
#include <cmath>

#include "dravon/model.h"
#include "model.hpp"

using namespace dravon;

namespace {
template <class T>
int CountLive(const std::vector<T*>& list) {
  int n = 0;
  for (const T* e : list) n += e->alive ? 1 : 0;
  return n;
}
// What dv_DeleteBody deletes: a body with no content and no instance.
bool IsEmpty(const Body* b) { return !b->HasContent() && b->instances.empty(); }
}  // namespace

// The new body takes the model's current org_cad_id and the next ring position, and it becomes the
// current body.
int dv_addbdy(int number, int flag1, int flag2, dv_Handle* body) {
  if (body == nullptr) return dv_ErrArgument;
  Model& m = TheModel();
  Body* b = m.Make<Body>();
  b->number = number;
  b->flag1 = flag1;
  b->flag2 = flag2;
  b->org_cad_id = m.org_cad_id;
  b->ring_position = m.bodies.size();
  m.bodies.push_back(b);
  m.current_body = b;
  *body = b;
  return dv_OK;
}

int dv_GetCurrentBody(dv_Handle* body) {
  if (body == nullptr) return dv_ErrArgument;
  Body* b = TheModel().current_body;
  *body = (b != nullptr && b->alive) ? b : nullptr;
  return *body != nullptr ? dv_OK : dv_ErrNotFound;
}

int dv_DeleteBody(dv_Handle* handle) {
  if (handle == nullptr) return dv_ErrArgument;
  Body* b = As<Body>(*handle);
  if (b == nullptr) return dv_ErrArgument;
  // Only a body with no content and no instance can be deleted; any other body gives
  // dv_ErrNotEmpty.
  if (!IsEmpty(b)) return dv_ErrNotEmpty;
  Model& m = TheModel();
  m.bodies.erase(std::remove(m.bodies.begin(), m.bodies.end(), b), m.bodies.end());
  // BodyRemoved receives the old position. Renumbering afterwards keeps each ring_position equal
  // to the body's index, which dv_GetBodyNext relies on.
  BodyRemoved(m, b->ring_position);
  for (std::size_t i = 0; i < m.bodies.size(); ++i) m.bodies[i]->ring_position = i;
  // The current body falls back to the last remaining body.
  if (m.current_body == b) m.current_body = m.bodies.empty() ? nullptr : m.bodies.back();
  // The body object is kept and only marked dead; the caller's handle is set to null.
  b->alive = false;
  *handle = nullptr;
  return dv_OK;
}

int dv_IsBodyEmpty(dv_Handle handle, int* empty) {
  const Body* b = As<Body>(handle);
  if (b == nullptr || empty == nullptr) return dv_ErrArgument;
  *empty = IsEmpty(b) ? 1 : 0;
  return dv_OK;
}

int dv_IsBodyContentEmpty(dv_Handle handle, int* empty) {
  const Body* b = As<Body>(handle);
  if (b == nullptr || empty == nullptr) return dv_ErrArgument;
  *empty = b->HasContent() ? 0 : 1;
  return dv_OK;
}

int dv_GetModelFirstBody(dv_Handle model, dv_Handle* body) {
  // The model handle must be the one dv_GetModel returns.
  if (model != dv_GetModel() || body == nullptr) return dv_ErrArgument;
  const auto& bodies = TheModel().bodies;
  *body = bodies.empty() ? nullptr : bodies.front();
  return bodies.empty() ? dv_ErrNotFound : dv_OK;
}

int dv_GetBodyNext(dv_Handle body, dv_Handle* next) {
  Body* b = As<Body>(body);
  if (b == nullptr || next == nullptr) return dv_ErrArgument;
  const auto& bodies = TheModel().bodies;
  // A body that is no longer at its recorded position, such as a deleted one, gives
  // dv_ErrNotFound.
  if (b->ring_position >= bodies.size() || bodies[b->ring_position] != b) return dv_ErrNotFound;
  *next = bodies[(b->ring_position + 1) % bodies.size()];
  return dv_OK;
}

int dv_GetModelAllBody(dv_Handle model, int* count, dv_Handle** bodies) {
  if (model != dv_GetModel()) return dv_ErrArgument;
  return HandOutLive(TheModel().bodies, count, bodies);
}

int dv_SetBodyName(dv_Handle body, const char* name) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  b->name = Text(name);
  return dv_OK;
}

int dv_GetBodyName(dv_Handle body, std::string* name) {
  Body* b = As<Body>(body);
  if (b == nullptr || name == nullptr) return dv_ErrArgument;
  *name = b->name;
  return dv_OK;
}

int dv_SetBodyType(dv_Handle body, int type) {
  Body* b = As<Body>(body);
  // Only types 0 and 1 are accepted.
  if (b == nullptr || (type != 0 && type != 1)) return dv_ErrArgument;
  b->body_type = type;
  return dv_OK;
}

int dv_GetBodyType(dv_Handle body, int* type) {
  Body* b = As<Body>(body);
  if (b == nullptr || type == nullptr) return dv_ErrArgument;
  *type = b->body_type;
  return dv_OK;
}

int dv_SetBodyOrgUnit(dv_Handle body, double mm) {
  Body* b = As<Body>(body);
  if (b == nullptr || !std::isfinite(mm) || mm <= 0.0) return dv_ErrArgument;
  if (b->geometry_in_mm) return dv_ErrState;  // geometry already scaled: the unit is history now
  // GeometryChanged is called only when the unit actually changes, so repeating the same value has
  // no effect.
  if (b->org_unit_mm != mm) GeometryChanged(b);
  b->org_unit_mm = mm;
  return dv_OK;
}

int dv_GetBodyOrgUnit(dv_Handle body, double* mm) {
  Body* b = As<Body>(body);
  if (b == nullptr || mm == nullptr) return dv_ErrArgument;
  *mm = b->org_unit_mm;
  return dv_OK;
}

int dv_SetBodyTolLen(dv_Handle body, double t) {
  Body* b = As<Body>(body);
  // A zero tolerance is accepted; negative and non-finite values are rejected.
  if (b == nullptr || !std::isfinite(t) || t < 0.0) return dv_ErrArgument;
  b->tol_len_mm = t;
  return dv_OK;
}

int dv_GetBodyTolCoinc(dv_Handle body, double* t) {
  Body* b = As<Body>(body);
  if (b == nullptr || t == nullptr) return dv_ErrArgument;
  // The tolerance is dv_ErrNotFound until dv_SetBodyTolLen has set it.
  if (!b->tol_len_mm) return dv_ErrNotFound;
  *t = *b->tol_len_mm;
  return dv_OK;
}

int dv_SetBodyOrgCadId(dv_Handle body, int id) {
  Body* b = As<Body>(body);
  if (b == nullptr) return dv_ErrArgument;
  b->org_cad_id = id;
  return dv_OK;
}

int dv_GetBodyOrgCadId(dv_Handle body, int* id) {
  Body* b = As<Body>(body);
  if (b == nullptr || id == nullptr) return dv_ErrArgument;
  *id = b->org_cad_id;
  return dv_OK;
}

int dv_GetBodyMaxElementIndex(dv_Handle body, int kind, int* index) {
  Body* b = As<Body>(body);
  if (b == nullptr || index == nullptr) return dv_ErrArgument;
  // Only the volume and shell kinds have a recorded maximum index; any other kind gives
  // dv_ErrArgument.
  if (kind == dv_KindVolume)
    *index = b->max_volume_index;
  else if (kind == dv_KindShell)
    *index = b->max_shell_index;
  else
    return dv_ErrArgument;
  return dv_OK;
}

int dv_GetBodyInstances(dv_Handle body, int* count, dv_Handle** instances) {
  Body* b = As<Body>(body);
  if (b == nullptr || count == nullptr) return dv_ErrArgument;
  // A null list pointer makes this a count-only query of live instances.
  if (instances == nullptr) {
    *count = CountLive(b->instances);
    return dv_OK;
  }
  return HandOutLive(b->instances, count, instances);
}

int dv_GetBodyEdgeNum(dv_Handle body, int* count) {
  Body* b = As<Body>(body);
  if (b == nullptr || count == nullptr) return dv_ErrArgument;
  *count = CountLive(b->edges);
  return dv_OK;
}

int dv_GetBodyFaceNum(dv_Handle body, int* count) {
  Body* b = As<Body>(body);
  if (b == nullptr || count == nullptr) return dv_ErrArgument;
  *count = CountLive(b->faces);
  return dv_OK;
}

int dv_GetBodyVolumeNum(dv_Handle body, int* count) {
  Body* b = As<Body>(body);
  if (b == nullptr || count == nullptr) return dv_ErrArgument;
  *count = CountLive(b->volumes);
  return dv_OK;
}

int dv_GetTargetFileName(dv_Handle body, std::string* file_name) {
  Body* b = As<Body>(body);
  if (b == nullptr || file_name == nullptr) return dv_ErrArgument;
  const std::string& path = b->native.name;
  if (path.empty()) return dv_ErrNotFound;
  // Either separator counts. Example: "parts\\a.x" gives "a.x". A path that ends in a separator
  // leaves an empty name, which gives dv_ErrNotFound.
  size_t cut = path.find_last_of("/\\");
  *file_name = cut == std::string::npos ? path : path.substr(cut + 1);
  return file_name->empty() ? dv_ErrNotFound : dv_OK;
}
