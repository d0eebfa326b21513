#pragma once
// The developer mode's state, shared by the developer commands, the SdkCheck
// page, the per-view set-up and the developer tools.

#include <cstdint>

#include "nubrabase/NbbTypes.h"
#include "nubrabase/NbvClipPlanes.h"
#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

inline constexpr int kCuboidSlotCount = 3;

// One coloured box built from six picked planes.
struct ColoredCuboidSlot {
  double m_box[6] = {0, 0, 0, 0, 0, 0};  // in the box's own frame, mm
  nbbase::NbbMatrix4 m_matrix;
  nbbase::NbbMatrix4 m_inverse;
};

// The colours of the boxes, by slot.
extern const std::uint8_t SdkCheckCuboidColors[kCuboidSlotCount][4];

// What developer mode holds: the plug-in object owns it (built before and
// gone after everything else of the module), so it lasts while the module is
// loaded and starts afresh with each load.
struct DeveloperState {
  bool m_sdkCheckMode = false;   // developer mode
  bool m_debugInfoMode = false;  // the conduit draws its debug overlay

  const CRhinoObject* m_clipPlaneObjects[6] = {};
  bool m_clipPlanesDirty = true;
  bool m_clipPlanesActive = false;
  nbbase::NbvClipPlanes m_clipPlanes;

  const CRhinoObject* m_cuboidObjects[kCuboidSlotCount][6] = {};
  bool m_cuboidDirty[kCuboidSlotCount] = {true, true, true};
  bool m_cuboidActive[kCuboidSlotCount] = {false, false, false};
  ColoredCuboidSlot m_cuboidSlots[kCuboidSlotCount];

  int m_testFlag = -1;  // the configuration's test switch: -1 until read
};

// The plug-in's developer state; installed by the plug-in object.
DeveloperState& Developer();
void SetDeveloperState(DeveloperState* state);

}  // namespace nb4rhino
