#pragma once

#include <map>
#include <string>
#include <utility>

#include "step_toolkit/step_toolkit.h"

// The presentation layer assignments of one design: one per layer number and
// text.
class PresentationLayers {
 public:
  using LayerKey = std::pair<long, std::string>;  // number, text

  // The item onto layer n (>= 0) with that text: the assignment of the number
  // and text is made at its first item, described by the text or else
  // "Layer n"; without a text the item joins the first assignment of the
  // number, and the first text of a layer begun without one describes it.
  void AddItem(stp_representation_item* item, long layer, const std::string& text);

  std::map<LayerKey, SetOfstp_layered_item*> LayerItemSets;
  std::map<LayerKey, stp_presentation_layer_assignment*> LayerAssignments;
  std::map<long, LayerKey> FirstLayerAssignments;
};
