#pragma once

#include <string>

#include "core/KernelCalls.h"

// A product name in the local code page made plain ASCII for per-body file
// names: each other character becomes "___" (a double-byte character's lead
// byte takes its trail byte along, never past the end of the name), DEL too;
// at most 255 characters.
std::string AsciiProductName(const std::string& local_name);

// The name, or the name with 0, 1, 2 ... appended, that no other element of
// the process holds yet; registers it for the element.
std::string UniqueProductName(const std::string& name, dv_Handle element);
