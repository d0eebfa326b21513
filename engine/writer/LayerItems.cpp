// Representation items onto presentation layers: one assignment per layer
// number and text in a written file.
#include <cstdio>
#include <iterator>
#include <string>

#include "core/DisplayAttributes.h"
#include "core/Messages.h"
#include "writer/PresentationLayers.h"
#include "writer/VOD2STEP.h"

bool VOD2STEP::IsAp203FirstEdition() const {
  return Options != nullptr && Options->Protocol == kAP203 && Options->FileVersion != 2;
}

bool VOD2STEP::LeaveOutStyle(const ko_QnDispAtrr& record, bool styled) {
  if (!IsAp203FirstEdition()) return false;
  if (!styled) return true;  // the other protocols write no style for it either
  if (record.Red >= 0.0)
    ++CurrentWriterState.LeftOut.Colours;
  else
    ++CurrentWriterState.LeftOut.Styles;
  return true;
}

void VOD2STEP::ReportLeftOutOfFirstEdition() const {
  const LeftOutOfFirstEdition& left_out = CurrentWriterState.LeftOut;
  // Layers as they would have been written: an element without a text joins
  // a layer of its number that has one.
  std::size_t layers = 0;
  for (auto at = left_out.Layers.begin(); at != left_out.Layers.end(); ++at) {
    const auto next = std::next(at);
    if (!at->second.empty() || next == left_out.Layers.end() || next->first != at->first) ++layers;
  }
  if (left_out.Colours == 0 && left_out.Styles == 0 && layers == 0 && left_out.CoordinateSystems == 0 &&
      left_out.PropertyHolders == 0)
    return;
  const std::string text =
      "AP203 first edition holds no presentation, coordinate systems or plain properties; left out: colours " +
      std::to_string(left_out.Colours) + ", layers " + std::to_string(layers) + ", other styles " +
      std::to_string(left_out.Styles) + " (hidden elements, line types and widths), coordinate systems " +
      std::to_string(left_out.CoordinateSystems) + ", elements with properties " +
      std::to_string(left_out.PropertyHolders);
  ShowMessage(kWarningMessage, 0, text.c_str());
}

void VOD2STEP::AddItemToLayer(stp_representation_item* item, long layer, const char* description) {
  const std::string text = description != nullptr ? description : "";
  // No layer number and no text: on no layer.
  if (item == nullptr || (layer < 0 && text.empty())) return;
  if (layer < 0) layer = -1;
  if (IsAp203FirstEdition()) {
    CurrentWriterState.LeftOut.Layers.emplace(layer, text);
    return;
  }
  Layers.AddItem(item, layer, text);
}

void PresentationLayers::AddItem(stp_representation_item* item, long layer, const std::string& text) {
  // An element without a text of its own joins the first layer of its number.
  auto assignment = LayerAssignments.end();
  if (text.empty()) {
    const auto first = FirstLayerAssignments.find(layer);
    if (first != FirstLayerAssignments.end()) assignment = LayerAssignments.find(first->second);
  }
  if (assignment == LayerAssignments.end()) assignment = LayerAssignments.find({layer, text});
  if (assignment == LayerAssignments.end() && !text.empty()) {
    // The first text of a layer begun without one describes it.
    const auto untitled = LayerAssignments.find({layer, std::string()});
    if (untitled != LayerAssignments.end()) {
      stp_presentation_layer_assignment* made = untitled->second;
      made->description(text.c_str());
      if (STEPUtil::LayerNumber(text.c_str()) == layer) made->name(text.c_str());
      LayerItemSets.emplace(LayerKey{layer, text}, LayerItemSets[untitled->first]);
      LayerItemSets.erase(untitled->first);
      LayerAssignments.erase(untitled);
      FirstLayerAssignments[layer] = LayerKey{layer, text};
      assignment = LayerAssignments.emplace(LayerKey{layer, text}, made).first;
    }
  }
  if (assignment == LayerAssignments.end()) {
    char name[32];
    std::snprintf(name, sizeof name, "%ld", layer);
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "Layer %ld", layer);
    auto* made = stp_presentation_layer_assignment::create();
    // The text is the layer's own name when it reads as the layer's number
    // ("TARGETS" on layer 0, "001" on layer 1), or as no number at all ("-5"
    // on no layer): the reader keeps it so. Other texts of no layer number
    // ("Layer -1") describe a layer named "-1".
    const int read_back = STEPUtil::LayerNumber(text.c_str());
    const bool text_is_name = !text.empty() && (layer < 0 ? read_back < 0 : read_back == layer);
    made->name(text_is_name ? text.c_str() : name);
    made->description(!text.empty() ? text.c_str() : fallback);
    made->assigned_items(SetOfstp_layered_item::create(nullptr, RoseAggKind::Set));
    LayerItemSets[{layer, text}] = made->assigned_items();
    FirstLayerAssignments.emplace(layer, LayerKey{layer, text});
    assignment = LayerAssignments.emplace(LayerKey{layer, text}, made).first;
  }
  stp_layered_item select;
  select._representation_item(item);
  LayerItemSets[assignment->first]->add(select);
}
