#pragma once
// What a view looked like before it was turned to a section, so that it can
// be given back when the section goes.

#include <string>

#include "opennurbs/opennurbs.h"

struct SavedViewState {
  ON_3dPoint m_origin;  // construction-plane origin, point-cloud units
  ON_3dVector m_xAxis;
  ON_3dVector m_yAxis;
  std::wstring m_name;  // the view's name before it became "Section"
  ON_Viewport m_viewport;
  bool m_bRestore = false;  // give the view back at the next idle
};
