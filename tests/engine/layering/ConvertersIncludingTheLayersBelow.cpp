// Compiled against the converters layer: every layer below is visible.
#include "core/Messages.h"
#include "geometry/STEPCurve.h"
#include "reader/STEP2VOD.h"
#include "writer/VOD2STEP.h"

int ConvertersSeeTheLayersBelow() { return 0; }
