// Generated assemblies for the STEP2gav benchmarks: one part placed N times
// under one assembly, a tree four levels deep with about N usages in all, and
// N levels each placing the level below twice (2^N paths, N + 1 products).
// Each usage is placed through a context-dependent shape representation, as
// most systems write it.
#pragma once
#include <filesystem>

// One part placed `count` times under one assembly.
void writeFlatAssembly(const std::filesystem::path& path, long count);

// Four levels of distinct assemblies; the last level places the part.
void writeTreeAssembly(const std::filesystem::path& path, long count);

// `levels` assemblies, each placing the one below (at the bottom the part) twice.
void writeSharedAssembly(const std::filesystem::path& path, long levels);

// `parts` distinct parts under one assembly, each a closed tessellated solid of triangulated faces.
void writeTessellatedAssembly(const std::filesystem::path& path, long parts);
