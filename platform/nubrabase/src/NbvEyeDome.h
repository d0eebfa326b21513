#pragma once
// Eye-dome lighting: a shading pass over what the points left in the colour
// and depth buffers.

#include "nubrabase/NbvDrawMethodManager.h"

namespace nbbase {

// Darkens each drawn pixel (depth below 1) of the width x height viewport by
// how far its neighbours radius pixels away lie in front of it, in units of
// the size of radius pixels at its depth: exp(-strength x the sum over the
// eight neighbours of that distance, each at most 1). Edges and steps come
// out dark; flat patches stay as drawn.
void ShadeByEyeDome(int width, int height, const NbvDrawMethodManagerViewInfo& info, float strength, float radius);

}  // namespace nbbase
