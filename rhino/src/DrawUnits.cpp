/*
 * Gives the scale from millimetres to a unit system (0.001 for metres) and a short label, and the
 * scale of the active document.
 */
#include "DrawUnits.h"

double DrawScaleOf(ON::LengthUnitSystem units) { return ON::UnitScale(ON::LengthUnitSystem::Millimeters, units); }

const wchar_t* UnitTextOf(ON::LengthUnitSystem units) {
  switch (static_cast<int>(units)) {
    case 2: return L"mm";
    case 3: return L"cm";
    case 4: return L"m";
    case 5: return L"km";
    case 7: return L"mil";
    case 8: return L"in";
    case 9: return L"ft";
    case 10: return L"mi";
    case 14: return L"dm";
    case 15: return L"dam";
    case 16: return L"hm";
    case 17: return L"Mm";
    case 18: return L"Gm";
    case 19: return L"yd";
    // A unit not listed gets "*".
    default: return L"*";
  }
}

double ActiveDrawScale() {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Without an active document the scale is 1.
  return doc != nullptr ? DrawScaleOf(doc->UnitSystem()) : 1.0;
}
