/*
 * An overload of LoadShapeRepresentation without context units that reads nothing into the body.
 */
#include "reader/STEP2VOD.h"

void STEP2VOD::LoadShapeRepresentation(const RosePtrList&, RoseObject*, dv_Handle, const char*, RoseObject*, bool*) {}
