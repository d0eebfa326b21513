/*
 * Defines LoadProductProperties as doing nothing, so product elements get no properties.
 */
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadProductProperties(RoseObject*, dv_Handle) {}
