/*
 * Getters let a command ask for input. The command sets a prompt and options, and then a Get
 * method takes the next input from the host's queue and records a result. CRhinoGet holds the
 * state all getters share: the prompt, the option list, the chosen option index, the result and
 * the view. Each subclass adds what one kind of answer needs. The point getter keeps a base point,
 * a curve constraint and snap points, and the object getter filters by geometry type and count.
 * Set the prompt and options before calling Get, and read Result, Option, Point or Object only
 * after it returns.
 */
#pragma once
// Getters: the command's questions, answered from the host's input queue.

#include <vector>

#include "rhino_sdk/Display.h"

class CRhinoCommandOptionName {
 public:
  CRhinoCommandOptionName(const wchar_t* english, const wchar_t* local)
      : m_english_option_name(english), m_local_option_name(local) {}
  ON_wString m_english_option_name;
  ON_wString m_local_option_name;
};
// Uses the one string as both the English and the local name, so the two always match.
#define RHCMDOPTNAME(s) CRhinoCommandOptionName(s, s)

class CRhinoCommandOption {
 public:
  int m_option_index = 0;
  ON_wString m_english_option_name;
};

class CRhinoGet {
 public:
  enum result {
    no_result = 0,
    cancel = 1,
    nothing = 2,
    option = 3,
    number = 4,
    color = 5,
    undo = 6,
    point = 7,
    point2d = 8,
    line2d = 9,
    rect2d = 10,
    object = 11,
    string = 12,
    custom_message = 13,
    timeout = 14,
    circle = 15,
    plane = 16,
    cylinder = 17,
    sphere = 18,
    angle = 19,
    distance = 20,
    direction = 21,
    frame = 22,
    view = 23
  };
  virtual ~CRhinoGet() = default;
  void SetCommandPrompt(const wchar_t* prompt) { prompt_ = prompt; }
  const wchar_t* CommandPrompt() const { return prompt_.Array(); }
  int AddCommandOption(const CRhinoCommandOptionName& name);
  // chosen_option_ indexes options_; while it is -1, for example before any option input, this
  // answers null.
  const CRhinoCommandOption* Option() const { return chosen_option_ >= 0 ? &options_[chosen_option_] : nullptr; }
  result Result() const { return result_; }
  CRhinoCommand::result CommandResult() const;
  CRhinoView* View() const { return view_; }

 protected:
  // Logs the prompt and takes the next input; an option input of a known
  // name answers option.
  bool TakeOption(const void* item);
  ON_wString prompt_;
  std::vector<CRhinoCommandOption> options_;
  // -1 means no option has been chosen.
  int chosen_option_ = -1;
  result result_ = no_result;
  CRhinoView* view_ = nullptr;
  friend class GetAccess;
};

class CRhinoGetOption : public CRhinoGet {
 public:
  result GetOption();
};

class CRhinoGetView : public CRhinoGet {
 public:
  result GetView();
};

class CRhinoGetPoint : public CRhinoGet {
 public:
  // Only the constrain flag is kept; the second argument is discarded.
  void ConstrainToConstructionPlane(bool constrain = true, bool flag = false) { (void)flag, cplane_ = constrain; }
  // The show argument is discarded, and has_base_ records that a base point was set.
  void SetBasePoint(const ON_3dPoint& point, bool show = false) { (void)show, base_ = point, has_base_ = true; }
  void DrawLineFromPoint(const ON_3dPoint& point, bool show = true) { (void)show, line_from_ = point; }
  // The picked point becomes the closest point of the curve.
  bool Constrain(const ON_Curve& curve, bool allow_pick_points_off = false);
  result GetPoint(CRhinoView* view = nullptr, bool on_mouse_up = false);
  ON_3dPoint Point() const { return point_; }
  virtual void OnMouseMove(CRhinoViewport& viewport, UINT flags, const ON_3dPoint& point, const ON_2iPoint* pixel);
  virtual void DynamicDraw(HDC dc, CRhinoViewport& viewport, const ON_3dPoint& point);
  void ClearSnapPoints() { snap_points_.clear(); }
  void AddSnapPoint(const ON_3dPoint& point) { snap_points_.push_back(point); }
  const std::vector<ON_3dPoint>& SnapPoints() const { return snap_points_; }

 private:
  ON_3dPoint point_;
  ON_3dPoint base_;
  ON_3dPoint line_from_;
  bool has_base_ = false;
  // Defaults to true, so points are constrained to the construction plane unless the command turns
  // this off.
  bool cplane_ = true;
  // A raw pointer: the getter does not own the curve it names.
  const ON_Curve* constraint_ = nullptr;
  // Snap points persist across calls until ClearSnapPoints is called.
  std::vector<ON_3dPoint> snap_points_;
};

class CRhinoGetObject : public CRhinoGet {
 public:
  // These bit values match CRhinoObject::object_type (curve 4, mesh 32, polysrf 16 like brep), so
  // an object's type can be tested against the filter with a bitwise and.
  enum geometry_type_filter {
    point_object = 1,
    pointset_object = 2,
    curve_object = 4,
    surface_object = 8,
    polysrf_object = 16,
    mesh_object = 32
  };
  void SetGeometryFilter(unsigned int filter) { filter_ = filter; }
  void EnableAlreadySelectedObjectSelect(bool enable = true) { already_selected_ = enable; }
  virtual bool CustomGeometryFilter(const CRhinoObject* object, const ON_Geometry* geometry, int component) const;
  // max of 0 or less: no upper limit.
  result GetObjects(int min_count = 1, int max_count = 1);
  int ObjectCount() const { return static_cast<int>(objects_.size()); }
  // at() checks the range: Object(2) with two objects, or Object(-1) (converted to a huge size_t),
  // throws std::out_of_range rather than reading past the end.
  const CRhinoObjRef& Object(int i) const { return objects_.at(static_cast<std::size_t>(i)); }

 private:
  bool Accepts(const CRhinoObject* object) const;
  unsigned int filter_ = 0;
  bool already_selected_ = false;
  std::vector<CRhinoObjRef> objects_;
};
