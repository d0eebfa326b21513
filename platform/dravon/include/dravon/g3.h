// The second model layer (g3_*): components, occurrence trees, polygon representations,
// annotations and cameras. Conventions: platform/dravon/README.md, "Second layer".
#pragma once

#include "dravon/g3_model.h"
#include "dravon/g3_polygon.h"
#include "dravon/g3_annotation.h"
