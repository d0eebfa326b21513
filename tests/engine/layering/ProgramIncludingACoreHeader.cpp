// Compiled as the programs are: the core headers the facade names are
// visible, the others of core (here its message functions) are not.
#include "core/Messages.h"

int ProgramReachingIn() { return kFreeTextMessage; }
