#include "reader/FreeElementSupport.h"

#include <algorithm>

#include "core/STEPUtilQueries.h"
#include "core/TextEncoding.h"
#include "reader/BrepSupport.h"

DisplayAttributes FreeElementDisplay(RoseObject* item, int kind, const DisplayAttributes& slot, long default_layer,
                                     double length_unit_mm) {
  DisplayAttributes record;
  record.Layer = static_cast<int>(default_layer);
  if (kind == kDisplayPoint) record.LineType = kNoMarker;
  STEPUtil::LoadDisplayAttributes(item, kind, &record, -1, nullptr, false, length_unit_mm);
  if (record.ColourId < 0) TakeSlotKeepingLayer(slot, &record);
  // An element without a layer of its own is on its set's, as it shows its colour.
  if (record.LayerName == nullptr && slot.LayerName != nullptr) {
    record.Layer = slot.Layer;
    record.LayerName = slot.LayerName;
  }
  return record;
}

std::string LayerTextOf(const DisplayAttributes& record) {
  if (record.LayerName == nullptr || *record.LayerName == '\0') return std::string();
  return STEPUtil::StepTextToUtf8(record.LayerName);
}

int FirstGeneratedNumber(int model_largest, MeasuredDesign* measured) {
  // A design is known by its address, name and size: one read may free a
  // design and make another at the same address.
  RoseDesign* design = rose_context().currentDesign();
  if (design != nullptr && (design != measured->design || design->instanceCount() != measured->instance_count ||
                            design->name() != measured->name)) {
    measured->largest = static_cast<long>(design->largestEntityId());
    measured->design = design;
    measured->name = design->name();
    measured->instance_count = design->instanceCount();
  }
  const long first = std::max(static_cast<long>(model_largest), design != nullptr ? measured->largest : 0L) + 1;
  return static_cast<int>(std::min(first, 2147483647L));
}

void LoadContextSlots(RoseObject* item, DisplayAttributes slots[6], double length_unit_mm) {
  if (item == nullptr) {
    for (int i = 0; i < 6; ++i) STEPUtil::InitDisplayAttributes(&slots[i]);
    slots[kDisplayPoint].LineType = kNoMarker;
    return;
  }
  // A set without a point style gives its points no marker.
  slots[kDisplayPoint].LineType = kNoMarker;
  STEPUtil::LoadDisplayAttributes(item, kDisplayAll, slots, -1, nullptr, false, length_unit_mm);
}

bool IsShapeItem(const RoseObject* item) {
  if (item->isa("placement") || item->isa("direction") || item->isa("vector") || item->isa("coordinates_list"))
    return false;
  return item->isa("geometric_representation_item") || item->isa("topological_representation_item") ||
         item->isa("mapped_item") || !item->isTypeKnown();
}

bool IsPartOfAShapeItem(const RoseObject* item) {
  RoseBackPointerCursor users = item->design()->users(item);
  for (RoseObject* user = users.next(); user != nullptr; user = users.next())
    if (!user->isDeleted() && IsShapeItem(user) && !user->isa("styled_item")) return true;
  return false;
}

bool IsUnboundedSurface(const RoseObject* item) {
  // Copies and offsets of a surface are as unbounded as it is; the depth
  // guards a cycle of copies.
  for (int depth = 0; item != nullptr && depth < 64; ++depth) {
    if (item->isa("plane") || item->isa("cylindrical_surface") || item->isa("conical_surface") ||
        item->isa("surface_of_linear_extrusion"))
      return true;
    if (item->isa("offset_surface"))
      item = item->getObject("basis_surface");
    else if (item->isa("surface_replica"))
      item = item->getObject("parent_surface");
    else
      return false;
  }
  return false;
}

bool IsNamedDatumPlane(const RoseObject* item) {
  const auto* named = rose_cast<stp_representation_item>(item);
  const char* name = named != nullptr ? named->name() : nullptr;
  return STEPUtil::IsEqualN(name, "Datum Plane", 11) || STEPUtil::IsEqualN(name, "Default Plane", 13);
}
