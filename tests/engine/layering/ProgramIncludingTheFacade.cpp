// Compiled as the programs are: the facade, the records it names and the
// local-text conversions the programs link.
#include "core/LocalText.h"
#include "facade/Pellam.h"

int ProgramUsingTheFacade() { return sizeof(Pellam) > 0 && sizeof(ko_QnStepToGavOpt) > 0 ? 0 : 1; }
