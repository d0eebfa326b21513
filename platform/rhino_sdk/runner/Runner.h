#pragma once
// Runs a script of host actions, one per line (see the README).

#include <iosfwd>
#include <string>

namespace rhino_host {

// 0 when every line ran; otherwise 1 with "line N: message" in error.
int RunHostScript(std::istream& script, std::ostream& log, std::string* error);

}  // namespace rhino_host
