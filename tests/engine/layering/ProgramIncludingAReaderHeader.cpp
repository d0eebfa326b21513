// Compiled as the programs are: of the engine only the facade's header and
// what it names are visible, not the reader.
#include "reader/STEP2VOD.h"

int ProgramReachingIn() { return sizeof(STEP2VOD) > 0 ? 0 : 1; }
