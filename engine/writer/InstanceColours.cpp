// Colours of instance paths: a styled item per solid of what the path places,
// its style given in the context of a shape of the path's first occurrence.
#include <set>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "writer/VOD2STEP.h"

// Writes each instance-path colour as a styled item on every solid body reachable below the path's
// last instance. The style holds only in the context of a new shape made for the occurrence
// written for the path's first instance. For each colour the code walks the instance tree, looks
// up the written occurrence, builds that occurrence shape and its link to the occurrence's shape
// definition, and wraps a surface style in a style-by-context. One presentation representation is
// shared by all colours of the call.
void VOD2STEP::WriteInstanceColours() {
  std::vector<dv_InstancePathColor> colours;
  // A failing query writes nothing, not even warnings.
  if (dv_GetInstancePathColors(&colours) != 0) return;
  stp_representation* presentation = nullptr;
  for (const dv_InstancePathColor& colour : colours) {
    std::string name;
    dv_GetInstanceName(colour.path.back(), &name);
    // The items of every body below the last instance; each body once.
    std::vector<stp_representation_item*> items;
    std::set<dv_Handle> bodies;
    // Depth-first walk on a stack starting at the last instance; an instance whose content can't
    // be read is skipped along with its subtree.
    std::vector<dv_Handle> pending{colour.path.back()};
    while (!pending.empty()) {
      dv_Handle instance = pending.back();
      pending.pop_back();
      int kind = 0;
      dv_Handle content = nullptr;
      if (dv_GetContent(instance, &kind, &content) != 0) continue;
      // insert(...).second is false for a body seen before, so a body placed under two
      // sub-assemblies adds its items once.
      if (kind == kBodyKind && bodies.insert(content).second) {
        const auto found = Structure.BodyVolumeItems.find(content);
        if (found != Structure.BodyVolumeItems.end())
          items.insert(items.end(), found->second.begin(), found->second.end());
      } else if (kind == kAssemblyKind) {
        int count = 0;
        dv_Handle* children = nullptr;
        if (dv_GetAssemblyInstance(content, &count, &children) != 0) continue;
        pending.insert(pending.end(), children, children + count);
        dv_free(&children);
      }
    }
    const auto occurrence = Structure.WrittenOccurrences.find(colour.path.front());
    // In the first edition the colour is only counted as left out.
    if (IsAp203FirstEdition()) {
      ++CurrentWriterState.LeftOut.Colours;
      continue;
    }
    if (items.empty() || occurrence == Structure.WrittenOccurrences.end() ||
        occurrence->second.AssemblyShape == nullptr || occurrence->second.AssemblyOrigin == nullptr) {
      const std::string text =
          "The colour of instance \"" + name + "\" is not written: its occurrence or solids are not in this file";
      ShowMessage(kWarningMessage, 0, text.c_str());
      continue;
    }
    const ProductStructure::WrittenOccurrence& written = occurrence->second;
    stp_representation_context* context = written.AssemblyShape->context_of_items();

    // The occurrence's own shape, the context the style is given in.
    auto* occurrence_shape = stp_shape_representation::create();
    occurrence_shape->name("");
    occurrence_shape->context_of_items(context);
    occurrence_shape->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
    occurrence_shape->items()->add(written.AssemblyOrigin);
    auto* link = stp_shape_definition_representation::create();
    stp_represented_definition represented;
    represented._property_definition(written.Shape);
    link->definition(represented);
    link->used_representation(occurrence_shape);

    ko_QnDispAtrr record;
    record.Red = colour.rgb[0];
    record.Green = colour.rgb[1];
    record.Blue = colour.rgb[2];
    StyleSet* surface = GetSurfaceStyle(record, false);
    // A colour that yields no surface style is dropped without a warning.
    if (surface == nullptr || surface->size() == 0) continue;
    auto* by_context = stp_presentation_style_by_context::create();
    // Only the first style entry of the surface set is used, and tying it to the occurrence shape
    // limits the colour to this occurrence.
    by_context->styles(surface->get(0)->styles());
    stp_style_context_select in_context;
    in_context._representation(occurrence_shape);
    by_context->style_context(in_context);
    StyleSet* styles = SetOfstp_presentation_style_assignment::create(nullptr, RoseAggKind::Set);
    styles->add(by_context);

    if (presentation == nullptr) {
      presentation = stp_mechanical_design_geometric_presentation_representation::create();
      presentation->name("");
      // Made once per call, so every later colour reuses the context of the first colour written.
      presentation->context_of_items(context);
      presentation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
    }
    // The shared presentation is set only while these items are styled and cleared right after.
    Presentation.PresentationRepresentation = presentation;
    for (stp_representation_item* item : items) AddStyledItem(item, styles, 1, true, true);
    Presentation.PresentationRepresentation = nullptr;
  }
}
