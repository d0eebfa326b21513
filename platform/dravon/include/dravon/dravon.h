// Dravon: the neutral-model kernel. Every call returns an int, 0 for success; out-parameters come
// last. See platform/dravon/README.md for the conventions.
#pragma once

#include "dravon/basic_types.h"
#include "dravon/message_channel.h"
#include "dravon/model.h"
#include "dravon/topology.h"
#include "dravon/gav.h"
#include "dravon/healing.h"
#include "dravon/camera.h"
#include "dravon/g3.h"
