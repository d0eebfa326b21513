// A second layer on top of the first-layer sample model (polygon bodies, annotations with graphics,
// reference planes, related elements and stacks, cameras), and a canonical dump of it read back
// through the public calls.
#pragma once

#include <string>

namespace dravon_test {

// Builds the first-layer sample, then the second layer. Returns false when a call failed.
bool BuildSecondLayerSample();
// Every value of the second layer, body by body; numbers printed exactly.
std::string DumpSecondLayer();

}  // namespace dravon_test
