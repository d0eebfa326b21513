/*
 * Finds out and caches facts about the product structure of the design being read, keyed by object
 * pointer: a definition's shape and whether it is an assembly, flags per representation, item
 * membership, and whether only one part's shape reaches an item. FactsOf, RepresentationFacts and
 * HoldsItem each compute an object's entry on its first call, so later calls cost a lookup.
 * HoldsItem adds its effort to ItemLookupWork. LoadProducts saves and clears these caches for each
 * design it reads, because their keys hold for one design only. ReachedByOnePartAlone and its
 * helpers walk back pointers, so the design's index must be built first.
 */
#include "reader/ProductWalk.h"

#include <algorithm>
#include <vector>

#include "core/STEPUtilQueries.h"
#include "reader/ProductQueries.h"

using namespace product_queries;

namespace {

// Whether a relationship only places a part's shape in an assembly: a
// transformation each of whose users places a usage, which reads no item.
bool PlacesInAnAssemblyAlone(const RoseObject* relationship) {
  // Only a relationship carrying a transformation can place a shape.
  if (!relationship->isa("representation_relationship_with_transformation")) return false;
  bool placed = false;
  RoseBackPointerCursor users = relationship->design()->users(relationship);
  for (const RoseObject* user = users.next(); user != nullptr; user = users.next()) {
    // A single user of any other kind rejects the relationship; with no users at all, placed stays
    // false and so does the answer.
    if (!user->isa("context_dependent_shape_representation")) return false;
    const RoseObject* shape = user->getObject("represented_product_relation");
    const RoseObject* usage = shape != nullptr ? shape->getObject("definition") : nullptr;
    if (usage == nullptr || !usage->isa("product_definition_relationship")) return false;
    placed = true;
  }
  return placed;
}

// Whether a shape representation is read once by the walk: with those plain
// shape relationships join to it, the shape of one product definition that is
// no assembly, placed in assemblies by usages alone.
bool HolderReachedByOnePartAlone(const RoseObject* holder) {
  RoseDesign* design = holder->design();
  // Grows while it is walked, so the loop goes by index: push_back could invalidate iterators.
  std::vector<const RoseObject*> joined{holder};
  const RoseObject* link = nullptr;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    RoseBackPointerCursor users = design->users(joined[i]);
    for (const RoseObject* user = users.next(); user != nullptr; user = users.next()) {
      // An exact match only: subtypes such as those with a transformation fall to the placement
      // check below.
      if (user->isExactly("shape_representation_relationship")) {
        for (const char* side : {"rep_1", "rep_2"}) {
          const RoseObject* other = user->getObject(side);
          if (other == nullptr || std::find(joined.begin(), joined.end(), other) != joined.end()) continue;
          // The group is capped at eight representations, which also keeps the linear find cheap:
          // a ninth new one rejects.
          if (joined.size() >= 8) return false;
          joined.push_back(other);
        }
      } else if (user->isa("property_definition_representation")) {
        // Two different representation links in the group mean a second route from some
        // definition.
        if (link != nullptr && link != user) return false;
        link = user;
      } else if (!PlacesInAnAssemblyAlone(user)) {
        return false;
      }
    }
  }
  const RoseObject* shape = link != nullptr ? link->getObject("definition") : nullptr;
  // The link must pass through exactly a product_definition_shape, not a subtype.
  if (shape == nullptr || !shape->isExactly("product_definition_shape")) return false;
  const RoseObject* definition = shape->getObject("definition");
  if (definition == nullptr || !definition->isa("product_definition")) return false;
  RoseBackPointerCursor definition_users = design->users(definition);
  // A definition that relates any usage as the parent is treated as an assembly here.
  for (const RoseObject* user = definition_users.next(); user != nullptr; user = definition_users.next())
    if (user->isa("product_definition_relationship") && user->getObject("relating_product_definition") == definition)
      return false;
  return true;
}

}  // namespace

const ProductWalk::DefinitionFacts& ProductWalk::FactsOf(stp_product_definition* definition) {
  // try_emplace inserts default facts on the first call, and the entry's reference survives later
  // rehashes.
  auto [entry, added] = DefinitionFactsCache.try_emplace(definition);
  DefinitionFacts& facts = entry->second;
  if (!added) return facts;
  facts.shape = ShapeRepresentationOf(definition, &facts.shape_link);
  // An assembly has children by usage, or places other shapes by mapped items.
  RoseObject* first_usage = nullptr;
  // Stops at the first user reached through the relating end.
  ForEachUser(definition, Attribute("product_definition_relationship", "relating_product_definition"),
              [&](RoseObject* user) {
                first_usage = user;
                return false;
              });
  // A first usage that is a make-from option leaves the assembly question to the shape's mapped
  // items.
  if (first_usage != nullptr && !first_usage->isa("make_from_usage_option")) {
    facts.assembly = true;
  } else if (facts.shape != nullptr) {
    const SetOfstp_representation_item* items = facts.shape->items();
    for (std::size_t i = 0; items != nullptr && i < items->size() && !facts.assembly; ++i) {
      RoseObject* item = items->getObject(i);
      if (item != nullptr && item->isa("mapped_item")) facts.assembly = true;
    }
    // Stays null for an assembly found by usage.
    if (facts.assembly) facts.mapped_items = items;
  }
  return facts;
}

// A representation shared by many occurrences (the parent's, or a part's) is
// looked at once.
unsigned char ProductWalk::RepresentationFacts(RoseObject* representation) {
  // Null is answered without touching the cache.
  if (representation == nullptr) return kKnown;
  unsigned char& facts = RepresentationFactsCache[representation];
  // operator[] inserts 0 for a new key; kKnown is nonzero, so a zero entry always means not yet
  // looked at.
  if (facts != 0) return facts;
  facts = kKnown;
  if (STEPUtil::FindUserOfType(representation, "invisibility") != nullptr) facts |= kInvisible;
  auto* link = rose_cast<stp_shape_definition_representation>(
      STEPUtil::FindUserOfTypeByAttribute(representation, "shape_definition_representation", "used_representation"));
  auto* definition_shape =
      link != nullptr ? rose_cast<stp_product_definition_shape>(link->definition().object()) : nullptr;
  // Set only when the representation's shape link leads through a product_definition_shape to a
  // product definition.
  if (definition_shape != nullptr &&
      rose_cast<stp_product_definition>(definition_shape->definition().object()) != nullptr)
    facts |= kProductShape;
  return facts;
}

bool ProductWalk::HoldsItem(RoseObject* representation, const RoseObject* item) {
  auto* holder = rose_cast<stp_representation>(representation);
  const SetOfstp_representation_item* items = holder != nullptr ? holder->items() : nullptr;
  if (items == nullptr) return false;
  constexpr std::size_t kFewItems = 16;
  // Sets of 16 or fewer items are scanned directly, one unit of work per comparison.
  if (items->size() <= kFewItems) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      ++ItemLookupWork;
      if (items->getObject(i) == item) return true;
    }
    return false;
  }
  // Larger sets are copied into a hash set once, at a cost of their size. Example: 1000 items
  // asked 1000 times cost 1000 + 1000 = 2000 units rather than up to a million.
  auto [entry, added] = RepresentationItemsCache.try_emplace(representation);
  if (added) {
    for (std::size_t i = 0; i < items->size(); ++i) entry->second.insert(items->getObject(i));
    ItemLookupWork += items->size();
  }
  ++ItemLookupWork;
  return entry->second.count(item) != 0;
}

bool ProductWalk::ReachedByOnePartAlone(const RoseObject* item,
                                        std::unordered_map<const RoseObject*, bool>* holder_verdicts) {
  RoseDesign* design = item->design();
  // Released already, with an item read before it that alone reached it (a damaged reference can make one so).
  if (design == nullptr) return false;
  const RoseObject* holder = nullptr;
  RoseBackPointerCursor item_users = design->users(item);
  for (const RoseObject* user = item_users.next(); user != nullptr; user = item_users.next()) {
    if (!user->isa("representation")) continue;
    // The item must have exactly one holding representation; the same one met twice still counts
    // as one.
    if (holder != nullptr && holder != user) return false;
    holder = user;
  }
  // Saved views, which are draughting models, never count as holders.
  if (holder == nullptr || !holder->isa("shape_representation") || holder->isa("draughting_model")) return false;
  if (holder_verdicts == nullptr) return HolderReachedByOnePartAlone(holder);
  // Caches false first and computes the verdict only when the holder is new.
  const auto [verdict, added] = holder_verdicts->try_emplace(holder, false);
  if (added) verdict->second = HolderReachedByOnePartAlone(holder);
  return verdict->second;
}

RoseObject* ProductWalk::ShapeContextOf(stp_product_definition* definition) {
  stp_representation* representation = definition != nullptr ? FactsOf(definition).shape : nullptr;
  return representation != nullptr ? representation->context_of_items() : nullptr;
}
