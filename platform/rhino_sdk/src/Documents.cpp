// Documents and their objects.
#include <algorithm>

#include "Registry.h"

using rhino_host::State;

namespace {
// The product applies the whole 4x4 transform, so a translation moves each point as well as
// rotating or scaling it.
ON_3dPoint Apply(const ON_Xform& x, const ON_3dPoint& p) { return x * p; }

// A transformed copy of the geometry kinds the host knows; null otherwise.
std::unique_ptr<ON_Geometry> Transformed(const ON_Geometry& g, const ON_Xform& x) {
  // Each branch copies the whole object first, so its other members carry over, and then moves
  // only the point data. Any kind not matched here, including every other curve class, falls
  // through to null, and callers treat null as a refusal.
  if (auto* line = dynamic_cast<const ON_LineCurve*>(&g)) {
    auto copy = std::make_unique<ON_LineCurve>(*line);
    copy->m_line.from = Apply(x, line->m_line.from);
    copy->m_line.to = Apply(x, line->m_line.to);
    return copy;
  }
  if (auto* poly = dynamic_cast<const ON_PolylineCurve*>(&g)) {
    auto copy = std::make_unique<ON_PolylineCurve>(*poly);
    for (auto& p : copy->m_pline) p = Apply(x, p);
    return copy;
  }
  if (auto* mesh = dynamic_cast<const ON_Mesh*>(&g)) {
    auto copy = std::make_unique<ON_Mesh>(*mesh);
    for (auto& p : copy->m_V) p = Apply(x, p);
    return copy;
  }
  if (auto* cloud = dynamic_cast<const ON_PointCloud*>(&g)) {
    auto copy = std::make_unique<ON_PointCloud>(*cloud);
    for (auto& p : copy->m_P) p = Apply(x, p);
    return copy;
  }
  if (auto* plane = dynamic_cast<const ON_PlaneSurface*>(&g)) {
    ON_3dPoint o = Apply(x, plane->m_plane.origin);
    // Each axis is taken as the image of origin plus axis, minus the new origin. A translation
    // therefore drops out and a scale shows up in the lengths: a uniform scale by 2 gives dx a
    // length of 2.
    ON_3dVector dx = Apply(x, plane->m_plane.origin + plane->m_plane.xaxis) - o;
    ON_3dVector dy = Apply(x, plane->m_plane.origin + plane->m_plane.yaxis) - o;
    auto copy = std::make_unique<ON_PlaneSurface>(*plane);
    // When CreateFromFrame cannot make a valid frame from the mapped axes, for example under a
    // zero scale, the copy is dropped.
    if (!copy->m_plane.CreateFromFrame(o, dx, dy)) return nullptr;
    // Extents scale with the axes' lengths.
    double sx = dx.Length(), sy = dy.Length();
    // CreateFromFrame leaves the frame's axes unit length, so the size is carried by the extents
    // instead. For example, u extents [0,5] under a scale of 2 (sx = 2) become [0,10].
    copy->m_extents[0] = ON_Interval(plane->m_extents[0].m_t[0] * sx, plane->m_extents[0].m_t[1] * sx);
    copy->m_extents[1] = ON_Interval(plane->m_extents[1].m_t[0] * sy, plane->m_extents[1].m_t[1] * sy);
    return copy;
  }
  return nullptr;
}

// The identity transform turns Transformed into a plain deep copy. The Add methods therefore
// accept the same five kinds and get null for any other.
std::unique_ptr<ON_Geometry> CopyOf(const ON_Geometry& g) { return Transformed(g, ON_Xform(1.0)); }
}  // namespace

// Every object starts with a fresh id. Replacements overwrite it afterwards so that they keep the
// original's id.
CRhinoObject::CRhinoObject(std::unique_ptr<ON_Geometry> geometry, object_type type)
    : id_(ON_CreateUuid()), type_(type), geometry_(std::move(geometry)) {}

// A deleted object cannot be selected. The result reports whether the object is now selected, so
// Select(false) also returns 0.
int CRhinoObject::Select(bool select, bool, bool, bool) const {
  if (deleted_) return 0;
  selected_ = select;
  return selected_ ? 1 : 0;
}

// Each document takes the next value of the host state's serial counter, so no two documents made
// through it share a serial.
CRhinoDoc::CRhinoDoc(ON::LengthUnitSystem units) : serial_(State().next_serial++), units_(units) {}
CRhinoDoc::~CRhinoDoc() = default;

void CRhinoDoc::GetViewList(ON_SimpleArray<CRhinoView*>& views, bool standard_views, bool page_views) const {
  // The output is cleared first, so passing false for both flags yields an empty list.
  views.Empty();
  for (const auto& v : views_)
    if ((v->Kind() == CRhinoView::standard_view && standard_views) ||
        (v->Kind() == CRhinoView::page_view && page_views))
      views.Append(v.get());
}

const CRhinoObject* CRhinoDoc::LookupObject(const ON_UUID& id) const {
  // Deleted objects stay in objects_ and are skipped here. A replaced object's id therefore finds
  // only its live replacement.
  for (const auto& o : objects_)
    if (!o->deleted_ && o->id_ == id) return o.get();
  return nullptr;
}

// objects_ owns the object and nothing here erases from it, so the returned pointer stays valid
// while the document lives. A null geometry, such as an unsupported kind from CopyOf, adds
// nothing.
template <class T>
const T* CRhinoDoc::Add(std::unique_ptr<ON_Geometry> geometry, CRhinoObject::object_type type) {
  if (geometry == nullptr) return nullptr;
  auto object = std::make_unique<T>(std::move(geometry), type);
  const T* added = object.get();
  objects_.push_back(std::move(object));
  return added;
}

const CRhinoCurveObject* CRhinoDoc::AddCurveObject(const ON_Curve& curve) {
  return Add<CRhinoCurveObject>(CopyOf(curve), CRhinoObject::curve);
}
const CRhinoMeshObject* CRhinoDoc::AddMeshObject(const ON_Mesh& mesh) {
  return Add<CRhinoMeshObject>(CopyOf(mesh), CRhinoObject::mesh);
}
const CRhinoBrepObject* CRhinoDoc::AddSurfaceObject(const ON_PlaneSurface& surface) {
  return Add<CRhinoBrepObject>(CopyOf(surface), CRhinoObject::surface);
}
const CRhinoPointCloudObject* CRhinoDoc::AddPointCloudObject(int count, const ON_3dPoint* points, const void*,
                                                             const void*) {
  // A negative count, or a positive count with no points, is refused. A count of zero makes an
  // empty cloud.
  if (count < 0 || (count > 0 && points == nullptr)) return nullptr;
  auto cloud = std::make_unique<ON_PointCloud>();
  cloud->m_P.assign(points, points + count);
  return Add<CRhinoPointCloudObject>(std::move(cloud), CRhinoObject::point_set);
}

CRhinoObject* CRhinoDoc::TransformObject(const CRhinoObjRef& ref, const ON_Xform& xform, bool delete_original, bool,
                                         bool) {
  const CRhinoObject* source = ref.Object();
  // The object must be the live one in this document. A deleted object, or one belonging to
  // another document, fails the LookupObject identity check.
  if (source == nullptr || source->deleted_ || LookupObject(source->id_) != source) return nullptr;
  std::unique_ptr<ON_Geometry> geometry = Transformed(*source->Geometry(), xform);
  // Kinds that Transformed does not know fail here, before anything in the document changes.
  if (geometry == nullptr) return nullptr;
  auto& original = const_cast<CRhinoObject&>(*source);
  // Keeping the original makes an independent copy with a new id and no selection, and no watcher
  // is told.
  if (!delete_original) {
    auto copy = std::make_unique<CRhinoObject>(std::move(geometry), original.type_);
    CRhinoObject* added = copy.get();
    objects_.push_back(std::move(copy));
    return added;
  }
  // The replacement keeps the id and the selection; the old object is kept,
  // deleted, for the event.
  std::unique_ptr<CRhinoObject> replacement;
  // The replacement gets the subclass that matches the stored type, the same class the Add methods
  // use for that kind; surfaces become CRhinoBrepObject as in AddSurfaceObject.
  switch (original.type_) {
    case CRhinoObject::curve:
      replacement = std::make_unique<CRhinoCurveObject>(std::move(geometry), original.type_);
      break;
    case CRhinoObject::mesh:
      replacement = std::make_unique<CRhinoMeshObject>(std::move(geometry), original.type_);
      break;
    case CRhinoObject::surface:
      replacement = std::make_unique<CRhinoBrepObject>(std::move(geometry), original.type_);
      break;
    case CRhinoObject::point_set:
      replacement = std::make_unique<CRhinoPointCloudObject>(std::move(geometry), original.type_);
      break;
    default: replacement = std::make_unique<CRhinoObject>(std::move(geometry), original.type_); break;
  }
  replacement->id_ = original.id_;
  replacement->selected_ = original.selected_;
  // The selection is copied before the original is cleared. The original stays in objects_, so the
  // event below can hand watchers both the old and the new object.
  original.deleted_ = true;
  original.selected_ = false;
  CRhinoObject* added = replacement.get();
  objects_.push_back(std::move(replacement));
  // Watchers run synchronously after the replacement is in the list, so a watcher that looks up
  // the id already finds the new object.
  State().Broadcast([&](CRhinoEventWatcher& w) { w.OnReplaceObject(*this, original, *added); });
  return added;
}

bool CRhinoDoc::DeleteObject(const CRhinoObjRef& ref) {
  const CRhinoObject* object = ref.Object();
  // Deleting twice fails, because a deleted object no longer passes LookupObject.
  if (object == nullptr || LookupObject(object->id_) != object) return false;
  auto& o = const_cast<CRhinoObject&>(*object);
  o.deleted_ = true;
  o.selected_ = false;
  State().Broadcast([&](CRhinoEventWatcher& w) { w.OnDeleteObject(*this, o); });
  return true;
}

bool CRhinoDoc::ReplaceObject(const CRhinoObjRef& ref, const ON_Curve& curve) {
  const CRhinoObject* object = ref.Object();
  if (object == nullptr || LookupObject(object->id_) != object) return false;
  // Any live object can be replaced by a curve whatever its type; the replacement keeps the id but
  // starts unselected.
  std::unique_ptr<ON_Geometry> geometry = CopyOf(curve);
  if (geometry == nullptr) return false;
  auto& old_object = const_cast<CRhinoObject&>(*object);
  auto replacement = std::make_unique<CRhinoCurveObject>(std::move(geometry), CRhinoObject::curve);
  replacement->id_ = old_object.id_;
  old_object.deleted_ = true;
  old_object.selected_ = false;
  CRhinoObject* added = replacement.get();
  objects_.push_back(std::move(replacement));
  State().Broadcast([&](CRhinoEventWatcher& w) { w.OnReplaceObject(*this, old_object, *added); });
  return true;
}

// Objects come in list order, so replacements appear after objects that were added before them.
std::vector<const CRhinoObject*> CRhinoDoc::Objects() const {
  std::vector<const CRhinoObject*> live;
  for (const auto& o : objects_)
    if (!o->deleted_) live.push_back(o.get());
  return live;
}
std::vector<const CRhinoObject*> CRhinoDoc::SelectedObjects() const {
  std::vector<const CRhinoObject*> selected;
  for (const auto& o : objects_)
    if (!o->deleted_ && o->selected_) selected.push_back(o.get());
  return selected;
}
void CRhinoDoc::UnselectAll() {
  for (auto& o : objects_) o->selected_ = false;
}

// Hints accumulate by bitwise OR, and nothing in this file clears them.
void CRhinoDoc::SetRedrawDisplayHint(unsigned int hint, bool) { redraw_hint_ |= hint; }
void CRhinoDoc::Redraw() {
  // Redraw only counts and invalidates every view; the drawing itself is done by Host::DrawView.
  ++redraw_count_;
  for (auto& v : views_) v->Invalidate(true);
}
