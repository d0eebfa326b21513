#pragma once
// Views, their viewports and display pipelines.

#include <vector>

#include "rhino_sdk/Document.h"

class CRhinoView;

class ON_3dmConstructionPlane {
 public:
  ON_Plane m_plane;
  double m_grid_spacing = 1.0;
  ON_wString m_name;
};

// The drawing a conduit or getter does through a viewport is recorded in
// the viewport's model space, in the current draw colour.
struct DrawnLine {
  ON_Line line;
  COLORREF colour;
};

class CRhinoViewport {
 public:
  CRhinoViewport();
  const ON_Viewport& VP() const { return vp_; }
  bool SetVP(const ON_Viewport& vp, bool set_target = false, bool update_construction_plane = true);
  const ON_3dmConstructionPlane& ConstructionPlane() const { return cplane_; }
  void SetConstructionPlane(const ON_3dmConstructionPlane& plane) { cplane_ = plane; }
  // A parallel view looking down -z of the plane (origin, x, y).
  bool SetToPlanView(const ON_3dPoint& origin, const ON_3dVector& x_axis, const ON_3dVector& y_axis,
                     bool set_construction_plane = true);
  void SetClippingPlanes(const ON_BoundingBox& box);
  const ON_BoundingBox& ClippingBox() const { return clipping_box_; }
  const wchar_t* Name() const { return name_.Array(); }
  void SetName(const wchar_t* name) { name_ = name; }
  bool IsParallelProjection() const { return vp_.IsParallelProjection(); }
  bool IsPerspectiveProjection() const { return vp_.IsPerspectiveProjection(); }
  COLORREF SetDrawColor(COLORREF colour);
  COLORREF DrawColor() const { return colour_; }
  // Draws with GL when a context is current (the host's draw pass),
  // and records the line.
  void DrawLine(const ON_3dPoint& from, const ON_3dPoint& to);
  const std::vector<DrawnLine>& DrawnLines() const { return drawn_; }
  void ClearDrawnLines() { drawn_.clear(); }
  CRhinoView* ParentView() const { return view_; }
  void SetParentView(CRhinoView* view) { view_ = view; }

 private:
  ON_Viewport vp_;
  ON_3dmConstructionPlane cplane_;
  ON_BoundingBox clipping_box_;
  ON_wString name_;
  COLORREF colour_ = 0;
  std::vector<DrawnLine> drawn_;
  CRhinoView* view_ = nullptr;
};

// What one drawing pass of a view knows: its viewport, the projection in use,
// printing, and whether the host asks to stop.
class CRhinoDisplayPipeline {
 public:
  CRhinoViewport* GetRhinoVP() const { return viewport_; }
  const ON_Viewport& VP() const { return projection_; }
  bool IsPrinting() const { return printing_; }
  // True when the host wants the pass to stop (a test injects the answer).
  bool InterruptDrawing() const;

  // Host side.
  void SetViewport(CRhinoViewport* viewport) { viewport_ = viewport; }
  void SetProjection(const ON_Viewport& vp) { projection_ = vp; }
  void SetPrinting(bool printing) { printing_ = printing; }
  // Channel 8 and 16 values.
  ON_BoundingBox m_BoundingBox;
  double m_dFarDistance = 0;
  double m_dNearDistance = 0;

 private:
  CRhinoViewport* viewport_ = nullptr;
  ON_Viewport projection_;
  bool printing_ = false;
};

class CRhinoView {
 public:
  enum view_kind { standard_view = 0, page_view = 1 };
  CRhinoView(CRhinoDoc& doc, const wchar_t* name, view_kind kind, int width, int height);
  ~CRhinoView();
  CRhinoView(const CRhinoView&) = delete;
  CRhinoView& operator=(const CRhinoView&) = delete;

  CRhinoViewport& ActiveViewport() { return viewport_; }
  const CRhinoViewport& ActiveViewport() const { return viewport_; }
  CRhinoViewport& Viewport() { return viewport_; }
  unsigned int RuntimeSerialNumber() const { return serial_; }
  static CRhinoView* FromRuntimeSerialNumber(unsigned int serial);
  CRhinoDoc& Document() const { return doc_; }
  view_kind Kind() const { return kind_; }
  const ON_UUID& ViewId() const { return id_; }
  // The view's window: a handle other windows' messages can name.
  HWND GetSafeHwnd() const { return reinterpret_cast<HWND>(const_cast<CRhinoView*>(this)); }
  CRhinoDisplayPipeline* DisplayPipeline() { return &pipeline_; }

  // Redraw bookkeeping: Invalidate marks the view pending; the host's next
  // draw clears it; Redraw draws at once (counted).
  void Invalidate(bool erase = true);
  void Redraw(unsigned int hint = 0);
  void SetRedrawDisplayHint(unsigned int hint) { redraw_hint_ = hint; }
  unsigned int RedrawDisplayHint() const { return redraw_hint_; }
  int invalidate_count() const { return invalidate_count_; }
  int redraw_count() const { return redraw_count_; }
  // The two state values a drawer may read: the pending-redraw flag and the
  // number of draws requested since the last one ran.
  unsigned char PendingRedrawFlag() const { return pending_flag_; }
  int PendingRedrawCount() const { return pending_count_; }
  void SetPendingRedrawState(unsigned char flag, int count) { pending_flag_ = flag, pending_count_ = count; }

  void SetCapture();
  void ReleaseCapture();

 private:
  friend class HostAccess;
  CRhinoDoc& doc_;
  unsigned int serial_;
  ON_UUID id_;
  view_kind kind_;
  CRhinoViewport viewport_;
  CRhinoDisplayPipeline pipeline_;
  unsigned int redraw_hint_ = 0;
  int invalidate_count_ = 0;
  int redraw_count_ = 0;
  unsigned char pending_flag_ = 0;
  int pending_count_ = 0;
};
