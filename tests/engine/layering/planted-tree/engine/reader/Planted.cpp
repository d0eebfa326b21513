// A reader file reaching the writer through a layer it may see: the include
// view links whole folders, so the compiler follows "geometry/.." to the writer.
#include "geometry/../writer/VOD2STEP.h"
#include "core/Messages.h"
