// Compiled against the reader layer: the writer is its sibling, not below it.
#include "writer/VOD2STEP.h"

int ReaderCallingTheWriter() { return 0; }
