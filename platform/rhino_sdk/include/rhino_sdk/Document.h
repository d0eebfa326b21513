#pragma once
// Documents and their objects.

#include <memory>
#include <vector>

#include "rhino_sdk/PlugIn.h"

class CRhinoView;
class CRhinoGetPoint;

// A document object: an id, its geometry (owned) and its selection.
class CRhinoObject {
 public:
  enum object_type { unknown = 0, point = 1, point_set = 2, curve = 4, surface = 8, brep = 16, mesh = 32 };
  CRhinoObject(std::unique_ptr<ON_Geometry> geometry, object_type type);
  virtual ~CRhinoObject() = default;
  const ON_UUID& Id() const { return id_; }
  ON_UUID ModelObjectId() const { return id_; }
  object_type ObjectType() const { return type_; }
  const ON_Geometry* Geometry() const { return geometry_.get(); }
  // Selection: answers 1 when selected, 0 when not (ignore_grips is taken as
  // given: objects here have no grips).
  int Select(bool select = true, bool sync_highlight = true, bool persistent = true, bool ignore_grips = false) const;
  bool IsSelected() const { return selected_; }
  bool IsDeleted() const { return deleted_; }

 private:
  friend class CRhinoDoc;
  ON_UUID id_;
  object_type type_;
  std::unique_ptr<ON_Geometry> geometry_;
  mutable bool selected_ = false;
  bool deleted_ = false;
};

class CRhinoCurveObject : public CRhinoObject {
 public:
  using CRhinoObject::CRhinoObject;
  const ON_Curve* Curve() const { return dynamic_cast<const ON_Curve*>(Geometry()); }
};
class CRhinoMeshObject : public CRhinoObject {
 public:
  using CRhinoObject::CRhinoObject;
  const ON_Mesh* Mesh() const { return dynamic_cast<const ON_Mesh*>(Geometry()); }
};
class CRhinoBrepObject : public CRhinoObject {
 public:
  using CRhinoObject::CRhinoObject;
  const ON_Surface* Surface() const { return dynamic_cast<const ON_Surface*>(Geometry()); }
};
class CRhinoPointCloudObject : public CRhinoObject {
 public:
  using CRhinoObject::CRhinoObject;
  const ON_PointCloud* PointCloud() const { return dynamic_cast<const ON_PointCloud*>(Geometry()); }
};

class CRhinoObjRef {
 public:
  CRhinoObjRef() = default;
  explicit CRhinoObjRef(const CRhinoObject* object) : object_(object) {}
  const CRhinoObject* Object() const { return object_; }
  ON_UUID ObjectUuid() const { return object_ != nullptr ? object_->Id() : ON_UUID(); }
  const ON_Curve* Curve() const { return object_ ? dynamic_cast<const ON_Curve*>(object_->Geometry()) : nullptr; }
  const ON_Mesh* Mesh() const { return object_ ? dynamic_cast<const ON_Mesh*>(object_->Geometry()) : nullptr; }
  const ON_Surface* Surface() const { return object_ ? dynamic_cast<const ON_Surface*>(object_->Geometry()) : nullptr; }

 private:
  const CRhinoObject* object_ = nullptr;
};

// A document: unit system, objects, views (standard and page), redraw hint.
class CRhinoDoc {
 public:
  explicit CRhinoDoc(ON::LengthUnitSystem units);
  ~CRhinoDoc();
  CRhinoDoc(const CRhinoDoc&) = delete;
  CRhinoDoc& operator=(const CRhinoDoc&) = delete;

  unsigned int RuntimeSerialNumber() const { return serial_; }
  ON::LengthUnitSystem UnitSystem() const { return units_; }
  void SetUnitSystem(ON::LengthUnitSystem units) { units_ = units; }
  const wchar_t* Path() const { return path_.Array(); }

  // Views of this document in creation order; standard views, page views or both.
  void GetViewList(ON_SimpleArray<CRhinoView*>& views, bool standard_views = true, bool page_views = false) const;

  const CRhinoObject* LookupObject(const ON_UUID& id) const;
  // Objects by kind. Each add answers the new object, not selected.
  const CRhinoCurveObject* AddCurveObject(const ON_Curve& curve);
  const CRhinoMeshObject* AddMeshObject(const ON_Mesh& mesh);
  const CRhinoBrepObject* AddSurfaceObject(const ON_PlaneSurface& surface);
  const CRhinoPointCloudObject* AddPointCloudObject(int count, const ON_3dPoint* points,
                                                    const void* attributes = nullptr, const void* history = nullptr);
  // Transforms the object's geometry. With delete_original the result
  // replaces it (the replace event fires, the object keeps its id);
  // otherwise a transformed copy is added. Null for unknown geometry.
  CRhinoObject* TransformObject(const CRhinoObjRef& object, const ON_Xform& xform, bool delete_original = true,
                                bool ignore_modes = false, bool add_history = false);
  bool DeleteObject(const CRhinoObjRef& object);
  // Replaces the object's geometry with a curve, keeping its id.
  bool ReplaceObject(const CRhinoObjRef& object, const ON_Curve& curve);
  std::vector<const CRhinoObject*> Objects() const;  // live objects in creation order
  std::vector<const CRhinoObject*> SelectedObjects() const;
  void UnselectAll();

  void SetRedrawDisplayHint(unsigned int hint, bool all_views = false);
  unsigned int RedrawDisplayHint() const { return redraw_hint_; }
  // Invalidates every view.
  void Redraw();
  int redraw_count() const { return redraw_count_; }

  // The running point request, while a CRhinoGetPoint waits.
  bool InGetPoint() const { return current_get_point_ != nullptr; }
  CRhinoGetPoint* InGetPointRequest() const { return current_get_point_; }

 private:
  friend class HostAccess;
  template <class T>
  const T* Add(std::unique_ptr<ON_Geometry> geometry, CRhinoObject::object_type type);
  unsigned int serial_;
  ON::LengthUnitSystem units_;
  ON_wString path_;
  std::vector<std::unique_ptr<CRhinoObject>> objects_;
  std::vector<std::unique_ptr<CRhinoView>> views_;
  unsigned int redraw_hint_ = 0;
  int redraw_count_ = 0;
  CRhinoGetPoint* current_get_point_ = nullptr;
};
