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

extern bool SdkCheckMode;   // developer mode
extern bool DebugInfoMode;  // the conduit draws its debug overlay

extern const CRhinoObject* SdkCheckClipPlaneObjects[6];
extern bool SdkCheckClipPlanesDirty;
extern bool SdkCheckClipPlanesActive;
extern nbbase::NbvClipPlanes SdkCheckClipPlanes;

extern const CRhinoObject* SdkCheckCuboidObjects[kCuboidSlotCount][6];
extern bool SdkCheckCuboidDirty[kCuboidSlotCount];
extern bool SdkCheckCuboidActive[kCuboidSlotCount];
extern const std::uint8_t SdkCheckCuboidColors[kCuboidSlotCount][4];
extern ColoredCuboidSlot SdkCheckCuboidSlots[kCuboidSlotCount];

}  // namespace nb4rhino
