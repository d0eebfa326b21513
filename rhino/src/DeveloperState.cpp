/*
 * Holds the pointer the plug-in object installs and the colour of each cuboid slot; Developer()
 * needs an installed state.
 */
#include "DeveloperState.h"

namespace nb4rhino {

namespace {

DeveloperState* g_pDeveloperState = nullptr;

}  // namespace

const std::uint8_t SdkCheckCuboidColors[kCuboidSlotCount][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// Dereferences without a check: SetDeveloperState must have installed a state first.
DeveloperState& Developer() { return *g_pDeveloperState; }
void SetDeveloperState(DeveloperState* state) { g_pDeveloperState = state; }

}  // namespace nb4rhino
