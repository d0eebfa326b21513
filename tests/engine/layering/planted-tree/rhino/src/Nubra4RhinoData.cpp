// The plug-in runs gav2STEP as a process; it includes nothing of the engine.
#include "facade/Pellam.h"
