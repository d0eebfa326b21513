#include "reader/ProductWalk.h"

#include "core/STEPUtilQueries.h"
#include "reader/ProductQueries.h"

using namespace product_queries;

const ProductWalk::DefinitionFacts& ProductWalk::FactsOf(stp_product_definition* definition) {
  auto [entry, added] = DefinitionFactsCache.try_emplace(definition);
  DefinitionFacts& facts = entry->second;
  if (!added) return facts;
  facts.shape = ShapeRepresentationOf(definition, &facts.shape_link);
  // An assembly has children by usage, or places other shapes by mapped items.
  RoseObject* first_usage = nullptr;
  ForEachUser(definition, Attribute("product_definition_relationship", "relating_product_definition"),
              [&](RoseObject* user) {
                first_usage = user;
                return false;
              });
  if (first_usage != nullptr && !first_usage->isa("make_from_usage_option")) {
    facts.assembly = true;
  } else if (facts.shape != nullptr) {
    const SetOfstp_representation_item* items = facts.shape->items();
    for (std::size_t i = 0; items != nullptr && i < items->size() && !facts.assembly; ++i) {
      RoseObject* item = items->getObject(i);
      if (item != nullptr && item->isa("mapped_item")) facts.assembly = true;
    }
    if (facts.assembly) facts.mapped_items = items;
  }
  return facts;
}

// A representation shared by many occurrences (the parent's, or a part's) is
// looked at once.
unsigned char ProductWalk::RepresentationFacts(RoseObject* representation) {
  if (representation == nullptr) return kKnown;
  unsigned char& facts = RepresentationFactsCache[representation];
  if (facts != 0) return facts;
  facts = kKnown;
  if (STEPUtil::FindUserOfType(representation, "invisibility") != nullptr) facts |= kInvisible;
  auto* link = rose_cast<stp_shape_definition_representation>(
      STEPUtil::FindUserOfTypeByAttribute(representation, "shape_definition_representation", "used_representation"));
  auto* definition_shape =
      link != nullptr ? rose_cast<stp_product_definition_shape>(link->definition().object()) : nullptr;
  if (definition_shape != nullptr &&
      rose_cast<stp_product_definition>(definition_shape->definition().object()) != nullptr)
    facts |= kProductShape;
  return facts;
}
