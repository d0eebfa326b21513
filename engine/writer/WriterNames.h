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

// The name a note gives an element (at most 512 bytes), or empty: with
// attach_key the "IGES_KEY" of a note, else its "ID"; without, notes carrying
// an "IGES_KEY" are passed over (their "ID" names the entity kind).
std::string NameFromNotes(dv_Handle element, bool attach_key);
