#include "Nubra4RhinoSectionPairSymbol.h"

namespace nb4rhino {

// The trace, arrow and handle are drawn by the marker code.
void CNubra4RhinoSectionData::PairSymbol::DrawInView(int) {}

}  // namespace nb4rhino
