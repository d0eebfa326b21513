// A program reaching past the facade: check-layers must list lines 3 and 4.
#include "facade/Pellam.h"
#include "core/Messages.h"
#include "reader/STEP2VOD.h"
