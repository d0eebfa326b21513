#include "DeveloperState.h"

namespace nb4rhino {

bool SdkCheckMode = false;
bool DebugInfoMode = false;

const CRhinoObject* SdkCheckClipPlaneObjects[6] = {};
bool SdkCheckClipPlanesDirty = true;
bool SdkCheckClipPlanesActive = false;
nbbase::NbvClipPlanes SdkCheckClipPlanes;

const CRhinoObject* SdkCheckCuboidObjects[kCuboidSlotCount][6] = {};
bool SdkCheckCuboidDirty[kCuboidSlotCount] = {true, true, true};
bool SdkCheckCuboidActive[kCuboidSlotCount] = {false, false, false};
const std::uint8_t SdkCheckCuboidColors[kCuboidSlotCount][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
ColoredCuboidSlot SdkCheckCuboidSlots[kCuboidSlotCount];

}  // namespace nb4rhino
