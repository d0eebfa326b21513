#pragma once

#include <map>
#include <string>

// File stems of the per-body files of the external-reference mode.

// The stem a body's product name (UTF-8) gives: with ascii, the name in the
// STEP string form with its backslashes as underscores; leading blanks off;
// "unnamed_" for nothing left. A name cannot name a file outside the output
// folder: separators, drive colons, characters Windows refuses and control
// characters become underscores, a stem of dots only becomes underscores, and
// a Windows device name (con, aux, nul, com1 ..., with or without an
// extension) gets an underscore in front. A stem is cut to 200 bytes (at a
// character boundary), so that the file name fits the file system.
std::string ExternalFileStem(const std::string& product_name, bool ascii);

// The stem made unique in the registry (lower-case stem -> next number):
// "bolt", "bolt1", "bolt2" ... compared without case; registers the result.
std::string UniqueFileStem(const std::string& stem, std::map<std::string, int>& registry);
