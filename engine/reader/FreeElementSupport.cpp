#include "reader/FreeElementSupport.h"

#include <algorithm>

#include "core/TextEncoding.h"
#include "reader/BrepSupport.h"

DisplayAttributes FreeElementDisplay(RoseObject* item, int kind, const DisplayAttributes& slot, long default_layer) {
  DisplayAttributes record;
  record.Layer = static_cast<int>(default_layer);
  if (kind == kDisplayPoint) record.LineType = kNoMarker;
  STEPUtil::LoadDisplayAttributes(item, kind, &record, -1, nullptr, false);
  if (record.ColourId < 0) TakeSlotKeepingLayer(slot, &record);
  return record;
}

std::string LayerTextOf(const DisplayAttributes& record) {
  if (record.LayerName == nullptr || *record.LayerName == '\0') return std::string();
  return STEPUtil::StepTextToUtf8(record.LayerName);
}

int FirstGeneratedNumber(int model_largest) {
  // The design's largest instance number, found once per design (a design
  // is known by its address, name and size: one read may free a design and
  // make another at the same address).
  static const RoseDesign* measured = nullptr;
  static std::string measured_name;
  static std::size_t measured_count = 0;
  static long largest = 0;
  RoseDesign* design = rose_context().currentDesign();
  if (design != nullptr &&
      (design != measured || design->instanceCount() != measured_count || design->name() != measured_name)) {
    largest = 0;
    for (const RoseObject* instance : design->instances())
      if (instance != nullptr) largest = std::max(largest, static_cast<long>(instance->entityId()));
    measured = design;
    measured_name = design->name();
    measured_count = design->instanceCount();
  }
  const long first = std::max(static_cast<long>(model_largest), design != nullptr ? largest : 0L) + 1;
  return static_cast<int>(std::min(first, 2147483647L));
}

void LoadContextSlots(RoseObject* item, DisplayAttributes slots[6]) {
  if (item == nullptr) {
    for (int i = 0; i < 6; ++i) STEPUtil::InitDisplayAttributes(&slots[i]);
    slots[kDisplayPoint].LineType = kNoMarker;
    return;
  }
  // A set without a point style gives its points no marker.
  slots[kDisplayPoint].LineType = kNoMarker;
  STEPUtil::LoadDisplayAttributes(item, kDisplayAll, slots, -1, nullptr, false);
}
