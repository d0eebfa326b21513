// Compiled against the core layer: the facade must not be visible from here.
#include "facade/Pellam.h"

int CoreCallingUp() { return sizeof(Pellam) > 0 ? 0 : 1; }
