#pragma once
// Assemblies are loaded by recursion, one level a call: the levels being
// loaded, and whether a chain deeper than the kernel's limit
// (dv_MaxAssemblyDepth) was met. Both are reset before a file is loaded.
#include "dravon/limits.h"

extern int AssemblyLevelsLoading;
extern bool AssemblyTooDeep;
