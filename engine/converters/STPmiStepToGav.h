#pragma once

#include <vector>

#include "converters/STPmiGeometricPresentation.h"
#include "converters/STPmiRefPlane.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// The steps of reading one PMI annotation that need no converter: what they
// use comes in as parameters. Lengths in the file's unit, length_unit_mm
// millimetres each.

// The presentations of an occurrence: over-riding occurrences first, each
// child geometric set taken once.
void CollectTessellatedPresentations(RoseObject* occurrence, std::vector<STPmiGeometricPresentation>* presentations,
                                     const STPmiRefPlane& plane, double length_unit_mm);

// One graphic data element of the annotation, in the body, per presentation
// that draws anything: its style, polylines and polygon set.
void AddGraphicDataElements(dv_Handle annotation, dv_Handle body,
                            const std::vector<STPmiGeometricPresentation>& presentations);

// The geometric_item_specific_usages behind what an association defines: a
// shape aspect's own, those of the aspects a composite aspect relates to,
// and those of the aspects a dimension or tolerance applies to.
std::vector<RoseObject*> CollectItemUsages(RoseObject* definition);
