// Builds a large Part 21 file by repeating the DATA sections of real files
// with renumbered instances.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Writes `path` (when it does not exist yet) to at least `targetBytes`; returns its size, 0 on failure.
size_t makeBigStepFile(const std::string& path, const std::vector<std::string>& sources, size_t targetBytes);

// Writes `path` (when it does not exist yet) to at least `targetBytes` of
// cartesian points and polylines through them, with no product: a file whose
// reading is all the work. Returns its size, 0 on failure.
size_t makePointsFile(const std::string& path, size_t targetBytes);

// The B-rep benchmarks' file of about `megabytes` MB, built once per process
// (in the temporary folder) from two corpus files of real solids under
// `sharedDir`; empty when it cannot be made.
const std::string& brepBenchFile(const std::string& sharedDir, int megabytes);
