// Representation items onto presentation layers: one assignment per layer
// number and written file.
#include <cstdio>

#include "writer/VOD2STEP.h"

bool VOD2STEP::IsAp203FirstEdition() const {
  return Options != nullptr && Options->Protocol == 1 && Options->FileVersion != 2;
}

void VOD2STEP::AddItemToLayer(stp_representation_item* item, long layer, const char* description) {
  if (item == nullptr || layer < 0) return;
  SetOfstp_layered_item*& items = LayerItemSets[layer];
  auto assignment = LayerAssignments.find(layer);
  if (assignment == LayerAssignments.end()) {
    char name[32];
    std::snprintf(name, sizeof name, "%ld", layer);
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "Layer %ld", layer);
    auto* made = stp_presentation_layer_assignment::create();
    made->name(name);
    made->description(description != nullptr && *description != '\0' ? description : fallback);
    made->assigned_items(SetOfstp_layered_item::create(nullptr, RoseAggKind::Set));
    items = made->assigned_items();
    assignment = LayerAssignments.emplace(layer, made).first;
  }
  stp_layered_item select;
  select._representation_item(item);
  items->add(select);
}
