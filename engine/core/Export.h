#pragma once

// The engine is built with hidden symbols; the shared library Pellam exports
// only what carries this mark: the facade.
#define PELLAM_EXPORT __attribute__((visibility("default")))
