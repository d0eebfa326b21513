/*
 * Provides the getters of the Add commands. CGetLineEndPoint rebuilds its line from m_startPoint
 * to the cursor on each mouse move and records whether the line is valid. DynamicDraw draws only a
 * valid line and then restores the previous colour. CGetCurve accepts any geometry that casts to a
 * curve.
 */
#include "SectionGetters.h"

namespace nb4rhino {

void CGetLineEndPoint::OnMouseMove(CRhinoViewport& viewport, UINT flags, const ON_3dPoint& point,
                                   const ON_2iPoint* pixel) {
  m_line = ON_Line(m_startPoint, point);
  m_bLineValid = m_line.IsValid();
  CRhinoGetPoint::OnMouseMove(viewport, flags, point, pixel);
}

void CGetLineEndPoint::DynamicDraw(HDC dc, CRhinoViewport& viewport, const ON_3dPoint& point) {
  if (m_bLineValid) {
    const COLORREF previous = viewport.SetDrawColor(RhinoApp().AppSettings().ActiveLayerColor());
    viewport.DrawLine(m_line.from, m_line.to);
    viewport.SetDrawColor(previous);
  }
  CRhinoGetPoint::DynamicDraw(dc, viewport, point);
}

bool CGetCurve::CustomGeometryFilter(const CRhinoObject*, const ON_Geometry* geometry, int) const {
  return ON_Curve::Cast(geometry) != nullptr;
}

}  // namespace nb4rhino
