// A program reaching past the facade: check-layers must list lines 3 to 7.
#include "facade/Pellam.h"
#include "core/Messages.h"
#include "reader/STEP2VOD.h"
#include "../engine/reader/SourceRules.h"
#include "../engine/core/Messages.h"
#include "facade/../core/Messages.h"
