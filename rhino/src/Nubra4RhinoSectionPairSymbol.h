#pragma once
// The marker of a section in one view: a renderer symbol and a mouse
// callback. Registered with the renderer once, when its section creates it.

#include "Nubra4RhinoSectionData.h"

namespace nb4rhino {

class CNubra4RhinoSectionData::PairSymbol : public nbbase::NbvSymbol, public CRhinoMouseCallback {
 public:
  PairSymbol() = default;
  ~PairSymbol() override = default;

  void DrawInView(int viewId) override;
  void SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    Enable(enabled);
  }

  bool m_bEnabled = false;
  CNubra4RhinoSectionData* m_pSection = nullptr;
  CRhinoView* m_pView = nullptr;
};

}  // namespace nb4rhino
