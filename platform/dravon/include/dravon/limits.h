#pragma once
// Limits of the model that every reader and writer of it keeps.

// Deepest chain of assemblies a model may hold (a top assembly alone is one level). Readers and
// writers walk assembly trees by recursion; a GAV file with a deeper chain is refused.
constexpr int dv_MaxAssemblyDepth = 1000;
