#pragma once

#include <string>

#include "core/DisplayAttributes.h"
#include "step_toolkit/step_toolkit.h"

// What the loaders of free points, curves and surfaces (wireframe and
// isolated geometry) share.

// The display record of a free element: its own styles, else the context's
// slot of its kind, keeping the element's own layer, layer name and
// invisibility. Points start from "no marker". Curve widths are in a length
// unit of length_unit_mm millimetres.
DisplayAttributes FreeElementDisplay(RoseObject* item, int kind, const DisplayAttributes& slot, long default_layer,
                                     double length_unit_mm);

// The record's layer name in UTF-8, empty when it has none.
std::string LayerTextOf(const DisplayAttributes& record);

// The first number for edges and vertices the reader makes itself (curves of
// isolated geometry, boundaries of curve-bounded surfaces): above every
// number in the kernel model and every instance number of the current design,
// so that no element read later under its instance number meets one of them.
// The design's largest instance number is measured once per design and kept
// in *measured, which the reader owns.
struct MeasuredDesign {
  const RoseDesign* design = nullptr;
  std::string name;
  std::size_t instance_count = 0;
  long largest = 0;
};
int FirstGeneratedNumber(int model_largest, MeasuredDesign* measured);

// A shape of its own: not a placement, direction, vector or coordinate list
// (they frame or feed other items), nor a measure or description.
bool IsShapeItem(const RoseObject* item);

// Whether another shape item uses the item (the face of a shell, the curve of
// an edge, the basis of a trimmed curve): it is read with that item, not alone.
bool IsPartOfAShapeItem(const RoseObject* item);

// A surface without an extent of its own (a plane, a cylinder, a cone, a
// linear extrusion, or an offset or copy of one): read alone, it has no finite
// face to become, and the reader leaves it out rather than invent bounds.
bool IsUnboundedSurface(const RoseObject* item);
// A surface named as the datum planes are that the reader marks by name.
bool IsNamedDatumPlane(const RoseObject* item);

// The styles of the context item (a geometric set, a styled item), into all
// six slots; a null item leaves no style behind (every slot back to its
// defaults), so that an element never takes the styles of the one before.
void LoadContextSlots(RoseObject* item, DisplayAttributes slots[6], double length_unit_mm);
