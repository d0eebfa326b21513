#pragma once
// The getters of the Add commands: the end of a line drawn from its start
// point, and a path curve.

#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

// Draws the line from m_startPoint to the mouse in the active layer's colour.
class CGetLineEndPoint : public CRhinoGetPoint {
 public:
  void OnMouseMove(CRhinoViewport& viewport, UINT flags, const ON_3dPoint& point, const ON_2iPoint* pixel) override;
  void DynamicDraw(HDC dc, CRhinoViewport& viewport, const ON_3dPoint& point) override;

  ON_3dPoint m_startPoint;
  ON_Line m_line;
  bool m_bLineValid = false;
};

// Takes any object whose geometry is a curve.
class CGetCurve : public CRhinoGetObject {
 public:
  bool CustomGeometryFilter(const CRhinoObject* object, const ON_Geometry* geometry, int component) const override;
};

}  // namespace nb4rhino
