// Grows an assembly file written by Open CASCADE's document writer (one
// assembly placing distinct parts, each part written as one run of
// instances) to more components, by copying the parts' instances with new
// numbers, a new name and a new placement each. Making thousands of parts
// with the modeller takes tens of minutes; copying them takes a second, and
// each copy is still a complete part of its own in the file.
#pragma once
#include <string>

// Writes `out`: the assembly of `in` with `components` components in all,
// component j copying part j modulo the parts of `in` and placed at
// `placement(j)`. Returns an empty string, or what in `in` does not have the
// expected layout.
std::string replicateAssembly(const std::string& in, const std::string& out, int components,
                              void (*placement)(int component, double& x, double& y));
