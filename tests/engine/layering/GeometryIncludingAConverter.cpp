// Compiled against the geometry layer: converters sit above it.
#include "converters/STViewConverter.h"

int GeometryCallingAConverter() { return 0; }
