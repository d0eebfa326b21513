#pragma once
// The marker of a section in one view: a renderer symbol that draws the
// section's trace, and a mouse callback that drags it. Registered with the
// renderer once, when its section creates it.

#include "Nubra4RhinoSectionData.h"

namespace nb4rhino {

enum MarkerState {
  MARKER_IDLE = 0,
  MARKER_HOVER_HANDLE = 1,
  MARKER_DRAG_HANDLE = 2,
  MARKER_HOVER_ORIGIN = 3,
  MARKER_DRAG_ORIGIN = 4
};

class CNubra4RhinoSectionData::PairSymbol : public nbbase::NbvSymbol, public CRhinoMouseCallback {
 public:
  PairSymbol() = default;
  ~PairSymbol() override;

  void DrawInView(int viewId) override;
  void SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    Enable(enabled);
  }
  // Hides the marker: a drag in progress ends and gives the mouse back.
  void Disable();

  void OnBeginMouseDown(unsigned int view_serial, mouse_button button, unsigned int flags, const ON_2iPoint& point,
                        bool& continue_default) override;
  void OnBeginMouseMove(unsigned int view_serial, unsigned int flags, const ON_2iPoint& point) override;
  void OnBeginMouseUp(unsigned int view_serial, mouse_button button, unsigned int flags, const ON_2iPoint& point,
                      bool& continue_default) override;

  // Hit tests on the screen geometry of the last drawing.
  bool HitHandle(const ON_2iPoint& point) const;
  bool HitOrigin(const ON_2iPoint& point) const;

  bool m_bEnabled = false;
  CNubra4RhinoSectionData* m_pSection = nullptr;
  CRhinoView* m_pView = nullptr;
  int m_state = MARKER_IDLE;
  ON_2iPoint m_downPoint;
  bool m_bHorizontal = true;
  double m_screenOrigin[2] = {0, 0};
  double m_screenDir[2] = {0, 0};
  double m_lineStart[2] = {0, 0};
  double m_lineEnd[2] = {0, 0};
  double m_dragStartOrigin[3] = {0, 0, 0};

 private:
  bool IsDragging() const { return m_state == MARKER_DRAG_HANDLE || m_state == MARKER_DRAG_ORIGIN; }
  void Drag(const ON_2iPoint& point);
  void DrawNormalSection(int viewId, const nbbase::NbvDrawMethodManagerViewInfo& info, const double view_dir[3],
                         double width, double height);
  void DrawTwoPointSection(int viewId, const nbbase::NbvDrawMethodManagerViewInfo& info, const double view_dir[3],
                           double width, double height);
  void DrawCurveSection();
};

// Screen-space drawing of the markers: a line with a two-stroke head, and a
// filled disc with a dark rim.
void DrawArrow2d(const double from[2], const double to[2]);
void DrawDisc2d(const double centre[2], double radius);

}  // namespace nb4rhino
