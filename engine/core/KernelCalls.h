#pragma once

// The kernel calls of the facade, the message functions and the programs.
#include "dravon/dravon.h"
