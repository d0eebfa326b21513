// The census at the end of a design's reading: every shape item either went
// through a loader or is named here, so that nothing is lost silently.
#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/DisplayAttributes.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/TextEncoding.h"
#include "reader/FreeElementSupport.h"
#include "reader/ProductWalk.h"
#include "reader/ReadCensus.h"

namespace {

constexpr std::size_t kNumbersNamed = 3;

// Semantic PMI by kind, and the partial types that make an instance one of
// a kind (the schema knows few of them: instances are told by type name).
constexpr const char* kSemanticKinds[] = {"GEOMETRIC_TOLERANCE", "DATUM_TARGET",        "DATUM_FEATURE", "DATUM",
                                          "DIMENSIONAL_SIZE",    "DIMENSIONAL_LOCATION"};
constexpr std::size_t kSemanticKindCount = sizeof kSemanticKinds / sizeof kSemanticKinds[0];
constexpr struct {
  const char* partial;
  int kind;  // index in kSemanticKinds; the lowest of an instance's partials wins
} kSemanticPartials[] = {
    {"geometric_tolerance", 0},
    {"angularity_tolerance", 0},
    {"circular_runout_tolerance", 0},
    {"coaxiality_tolerance", 0},
    {"concentricity_tolerance", 0},
    {"cylindricity_tolerance", 0},
    {"flatness_tolerance", 0},
    {"line_profile_tolerance", 0},
    {"parallelism_tolerance", 0},
    {"perpendicularity_tolerance", 0},
    {"position_tolerance", 0},
    {"roundness_tolerance", 0},
    {"straightness_tolerance", 0},
    {"surface_profile_tolerance", 0},
    {"symmetry_tolerance", 0},
    {"total_runout_tolerance", 0},
    {"geometric_tolerance_with_datum_reference", 0},
    {"geometric_tolerance_with_defined_unit", 0},
    {"geometric_tolerance_with_defined_area_unit", 0},
    {"geometric_tolerance_with_modifiers", 0},
    {"geometric_tolerance_with_maximum_tolerance", 0},
    {"modified_geometric_tolerance", 0},
    {"unequally_disposed_geometric_tolerance", 0},
    {"datum_target", 1},
    {"placed_datum_target_feature", 1},
    {"datum_feature", 2},
    {"datum", 3},
    {"dimensional_size", 4},
    {"angular_size", 4},
    {"dimensional_size_with_path", 4},
    {"dimensional_location", 5},
    {"angular_location", 5},
    {"dimensional_location_with_path", 5},
    {"directed_dimensional_location", 5},
};

// The semantic PMI kind of a type (an index of kSemanticKinds), or -1. A
// complex type's name joins its partial types with "_and_".
int SemanticKindOf(const std::string& type_name) {
  int kind = -1;
  for (std::size_t start = 0;;) {
    const std::size_t joint = type_name.find("_and_", start);
    const std::string partial = type_name.substr(start, joint == std::string::npos ? std::string::npos : joint - start);
    for (const auto& row : kSemanticPartials)
      if (partial == row.partial && (kind < 0 || row.kind < kind)) kind = row.kind;
    if (joint == std::string::npos) return kind;
    start = joint + 5;
  }
}

std::string Upper(const char* text) {
  std::string upper(text != nullptr ? text : "");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// " 'name'" of a named item, else empty: an item left out keeps its name in the warning.
std::string QuotedName(const RoseObject* item) {
  const auto* named = rose_cast<stp_representation_item>(const_cast<RoseObject*>(item));
  const char* name = named != nullptr ? named->name() : nullptr;
  if (name == nullptr || *name == '\0') return std::string();
  return " '" + STEPUtil::StepTextToUtf8(name) + "'";
}

// Whether `found` holds for a user of the item; each user looked at adds 1
// to *work, the census's measure of its own cost.
template <class Found>
bool AnyUser(RoseDesign* design, RoseObject* item, std::size_t* work, Found found) {
  RoseBackPointerCursor users = design->users(item);
  for (RoseObject* user = users.next(); user != nullptr; user = users.next()) {
    ++*work;
    if (found(user)) return true;
  }
  return false;
}

// "what: count (first, ...)" as a warning, when the count is not 0.
void WarnCounted(const char* what, std::size_t count, const std::vector<std::string>& first) {
  if (count == 0) return;
  std::string text = std::string(what) + ": " + std::to_string(count) + " (";
  for (std::size_t i = 0; i < first.size(); ++i) text += (i > 0 ? ", " : "") + first[i];
  text += count > first.size() ? ", ...)" : ")";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

// Items of one kind in representations of one kind.
struct Group {
  std::string item_kind;
  std::string holder_kind;   // "REPRESENTATION_KIND", or "the file"
  std::uint32_t holder = 0;  // the first item's representation
  bool several_holders = false;
  std::string reason;                                          // why such items cannot be read, when the reader knows
  std::vector<std::pair<std::string, std::uint32_t>> numbers;  // "#item" (with its name) and its representation
  std::size_t count = 0;
};

// Styles and layers the model has no place for: an element keeps one layer,
// an assembly instance no layer and no style of its own, a shell no style,
// a placement among a shape's items is its frame, no coordinate system, a
// face one colour for both sides, a representation no colour of its own (a
// style names items), and the surfaces and curves under faces and edges no
// layer. An item in no representation is not read at all.
void ReportPresentationNotKept(RoseDesign* design, const TakenItems& taken,
                               const std::unordered_set<const RoseObject*>& unheld, ProductWalk& walk,
                               bool convert_layers, std::size_t* work) {
  struct Kind {
    const char* text;
    std::vector<std::uint32_t> numbers;
    std::size_t count = 0;
    void Add(const RoseObject* item) {
      if (numbers.size() < kNumbersNamed) numbers.push_back(item->entityId());
      ++count;
    }
  };
  Kind two_layers{"Elements on more than one layer keep one of them", {}};
  Kind instance_layers{"Layers of assembly instances (mapped items) not kept", {}};
  Kind instance_colours{"Colours of assembly instances (mapped items) not kept", {}};
  Kind frames{"Colours and layers of placements among shape items (frames, no coordinate systems) not kept", {}};
  Kind shells{"Colours and layers of shells not kept, their faces show the colour", {}};
  Kind geometry_layers{"Layers of geometry under faces and edges not kept", {}};
  Kind second_sides{"Colours of the second side of faces not kept, both sides show one colour", {}};
  Kind representations{"Colours of whole representations not kept, the model colours their items only", {}};
  Kind unplaced{"Coordinate systems in no representation not read, their colours and layers with them", {}};
  Kind orphans{"Geometry in no representation not read, its colours and layers with it", {}};
  Kind vertices{"Styles and layers of vertices not kept, the model shows no vertex of a face or an edge", {}};

  // Each item is asked once: thousands of styles and layers may name one item.
  std::unordered_map<const RoseObject*, bool> instance_memo;
  const auto is_instance = [&](RoseObject* item) {
    if (item == nullptr || !item->isa("mapped_item")) return false;
    const auto [known, added] = instance_memo.try_emplace(item, false);
    if (!added) return known->second;
    // One in a draughting model places an annotation: PMI, read as such.
    if (AnyUser(design, item, work,
                [](RoseObject* user) { return !user->isDeleted() && user->isa("draughting_model"); }))
      return false;
    const RoseObject* map = item->getObject("mapping_source");
    RoseObject* mapped = map != nullptr ? map->getObject("mapped_representation") : nullptr;
    return known->second = (walk.RepresentationFacts(mapped) & ProductWalk::kProductShape) != 0;
  };
  // Placements that are items of a shape representation, but for those read
  // as coordinate systems (supplemental geometry).
  std::unordered_set<const RoseObject*> shape_placements;
  for (RoseObject* object : design->instancesOf(stp_shape_representation::type())) {
    auto* representation = rose_cast<stp_representation>(object);
    const SetOfstp_representation_item* items = representation != nullptr ? representation->items() : nullptr;
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i)
      if (RoseObject* item = items->getObject(i); item != nullptr && item->isa("placement") && taken.count(item) == 0)
        shape_placements.insert(item);
  }
  const auto is_shell = [](const RoseObject* item) { return item != nullptr && item->isa("connected_face_set"); };
  // A coordinate system only styles and layers refer to: no representation
  // holds it. (Converted geometry is given back, so only placements, which
  // stay, are told apart this way.)
  const auto in_no_representation = [&](RoseObject* item) {
    if (item->isDeleted() || !item->isa("placement")) return false;
    return !AnyUser(design, item, work, [](RoseObject* user) {
      if (user->isDeleted()) return true;
      if (user->isa("presentation_layer_assignment")) return false;
      return !user->isa("styled_item") || user->isa("annotation_occurrence");
    });
  };
  const auto orphan = [&](const RoseObject* item) { return unheld.count(item) != 0; };
  // The surface of a face or the curve of an edge: its layer is not the face's or the edge's.
  const auto under_face_or_edge = [&](RoseObject* item) {
    if (!item->isa("surface") && !item->isa("curve")) return false;
    return AnyUser(design, item, work, [](RoseObject* user) {
      return !user->isDeleted() && (user->isa("face_surface") || user->isa("edge_curve"));
    });
  };

  std::unordered_set<const RoseObject*> shell_counted, frame_counted, vertex_counted;
  // A vertex of a face or an edge is made with no style and no layer of its own.
  const auto CountedAsVertex = [&](RoseObject* item) {
    if (!item->isa("vertex")) return false;
    if (vertex_counted.insert(item).second) vertices.Add(item);
    return true;
  };
  // Layers by the item they hold (through its styled item too).
  std::unordered_map<RoseObject*, std::unordered_set<const RoseObject*>> layers_of;
  std::vector<RoseObject*> layered;
  std::vector<RoseObject*> shells_on_layers;
  if (convert_layers) {
    for (RoseObject* object : design->instancesOf(stp_presentation_layer_assignment::type())) {
      auto* assignment = rose_cast<stp_presentation_layer_assignment>(object);
      const SetOfstp_layered_item* items = assignment != nullptr ? assignment->assigned_items() : nullptr;
      for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
        RoseObject* item = items->get(i).object();
        bool through_style = false;
        if (auto* styled = rose_cast<stp_styled_item>(item)) {
          item = styled->item().object();
          through_style = true;
        }
        if (item == nullptr) continue;
        if (layers_of[item].insert(object).second && layers_of[item].size() == 1) layered.push_back(item);
        // The shell keeps no layer: its own goes to its faces that have
        // none of their own (below); one given through its style goes nowhere.
        if (!is_shell(item)) continue;
        if (!through_style) {
          shells_on_layers.push_back(item);
        } else if (shell_counted.insert(item).second) {
          shells.Add(item);
        }
      }
    }
    for (RoseObject* shell : shells_on_layers) {
      RoseObject* faces_from = shell;
      if (auto* oriented = rose_cast<stp_oriented_closed_shell>(shell)) faces_from = oriented->closed_shell_element();
      if (auto* oriented = rose_cast<stp_oriented_open_shell>(shell)) faces_from = oriented->open_shell_element();
      const RoseAggregate* faces = faces_from != nullptr ? faces_from->getAggregate("cfs_faces") : nullptr;
      bool reaches_a_face = false;
      for (std::size_t i = 0; faces != nullptr && i < faces->size() && !reaches_a_face; ++i) {
        RoseObject* face = faces->getObject(i);
        reaches_a_face = face != nullptr && layers_of.count(face) == 0;
      }
      if (!reaches_a_face && shell_counted.insert(shell).second) shells.Add(shell);
    }
  }
  std::unordered_map<const RoseObject*, bool> apart_memo;
  // An item no representation holds, or an orphan, is counted once as such
  // and asked nothing more.
  const auto CountedApart = [&](RoseObject* item) {
    const auto [known, added] = apart_memo.try_emplace(item, false);
    if (!added) return known->second;
    const bool in_none = in_no_representation(item);
    if (!in_none && !orphan(item)) return false;
    (in_none ? unplaced : orphans).Add(item);
    return known->second = true;
  };
  for (RoseObject* item : layered) {
    if (CountedApart(item) || CountedAsVertex(item)) continue;
    if (under_face_or_edge(item)) geometry_layers.Add(item);
    if (layers_of[item].size() > 1) two_layers.Add(item);
    if (is_instance(item)) instance_layers.Add(item);
    if (shape_placements.count(item) != 0 && frame_counted.insert(item).second) frames.Add(item);
  }
  // A face's colours by side (positive, negative, both), in the order met.
  std::unordered_map<RoseObject*, std::map<int, std::set<std::array<double, 3>>>> side_colours;
  std::vector<RoseObject*> faces_met;
  std::unordered_set<const RoseObject*> representation_counted;
  for (RoseObject* object : design->instancesOf(stp_styled_item::type())) {
    auto* styled = rose_cast<stp_styled_item>(object);
    if (styled == nullptr || STEPUtil::StyledOccurrence(styled) != nullptr) continue;
    RoseObject* item = styled->item().object();
    // Whatever the style holds (a point style's marker and colour among them).
    if (item != nullptr && CountedAsVertex(item)) continue;
    double rgb[3];
    if (item == nullptr || !STEPUtil::StyledItemColour(styled, rgb)) continue;
    if (item->isa("representation")) {
      if (representation_counted.insert(item).second) representations.Add(item);
      continue;
    }
    if (CountedApart(item)) continue;
    if (item->isa("face")) {
      // The sides this style colours, its colour kept by side.
      const SetOfstp_presentation_style_assignment* assignments = styled->styles();
      for (std::size_t a = 0; assignments != nullptr && a < assignments->size(); ++a) {
        const SetOfstp_presentation_style_select* styles =
            assignments->get(a) != nullptr ? assignments->get(a)->styles() : nullptr;
        for (std::size_t s = 0; styles != nullptr && s < styles->size(); ++s)
          if (const auto* usage = rose_cast<stp_surface_style_usage>(styles->get(s).object())) {
            if (side_colours.count(item) == 0) faces_met.push_back(item);
            side_colours[item][static_cast<int>(usage->side())].insert({rgb[0], rgb[1], rgb[2]});
          }
      }
    }
    if (is_instance(item)) instance_colours.Add(item);
    if (shape_placements.count(item) != 0 && frame_counted.insert(item).second) frames.Add(item);
    if (is_shell(item) && shell_counted.insert(item).second) shells.Add(item);
  }

  // Colours given to the two sides apart that differ: the face keeps one.
  for (RoseObject* face : faces_met) {
    const auto& by_side = side_colours[face];
    const auto positive = by_side.find(static_cast<int>(stp_surface_side::positive));
    const auto negative = by_side.find(static_cast<int>(stp_surface_side::negative));
    if (positive != by_side.end() && negative != by_side.end() && positive->second != negative->second)
      second_sides.Add(face);
  }
  for (const Kind* kind : {&two_layers, &instance_layers, &instance_colours, &frames, &shells, &geometry_layers,
                           &second_sides, &representations, &unplaced, &orphans, &vertices}) {
    if (kind->count == 0) continue;
    std::string text = std::string(kind->text) + ": " + std::to_string(kind->count) + " (";
    for (std::size_t i = 0; i < kind->numbers.size(); ++i)
      text += (i > 0 ? ", #" : "#") + std::to_string(kind->numbers[i]);
    text += kind->count > kind->numbers.size() ? ", ...)" : ")";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
}

}  // namespace

void ReadCensus::NoteItemsInNoRepresentation(RoseDesign* design) {
  std::unordered_set<const RoseObject*>& unheld = ItemsInNoRepresentation[design];
  unheld.clear();
  // A design without shape representations is read item by item.
  if (design->instancesOf(stp_shape_representation::type()).empty()) return;
  // Held: a representation is reached through a chain of items using it. A
  // user of any other kind (a map, a property, an invisibility) holds it too,
  // so that only what nothing can read is named; styles and layers do not.
  std::unordered_map<const RoseObject*, bool> held_memo;
  std::function<bool(RoseObject*, int)> held = [&](RoseObject* item, int depth) {
    if (item->isa("representation") || !item->isa("representation_item")) return true;
    if (const auto known = held_memo.find(item); known != held_memo.end()) return known->second;
    constexpr int kDeepest = 64;
    if (depth > kDeepest) return true;
    held_memo[item] = true;  // a cycle holds nothing new
    const bool found = AnyUser(design, item, &CensusWork, [&](RoseObject* user) {
      if (user->isa("presentation_layer_assignment") ||
          (user->isa("styled_item") && !user->isa("annotation_occurrence")))
        return false;
      return held(user, depth + 1);
    });
    held_memo[item] = found;
    return found;
  };
  // Topology, and geometry under it: an annotation's curves and sets are the
  // PMI reading's, placements coordinate systems told apart at the census.
  const auto shape_topology = [&](RoseObject* item) {
    if (item->isa("topological_representation_item")) return true;
    return AnyUser(design, item, &CensusWork,
                   [](RoseObject* user) { return user->isa("topological_representation_item"); });
  };
  // Each item once, however many styles and layers name it.
  std::unordered_set<const RoseObject*> noted;
  const auto note = [&](RoseObject* item) {
    if (item == nullptr || !noted.insert(item).second) return;
    if (!item->isa("placement") && shape_topology(item) && !held(item, 0)) unheld.insert(item);
  };
  for (RoseObject* object : design->instancesOf(stp_styled_item::type()))
    if (auto* styled = rose_cast<stp_styled_item>(object)) note(styled->item().object());
  for (RoseObject* object : design->instancesOf(stp_presentation_layer_assignment::type())) {
    auto* assignment = rose_cast<stp_presentation_layer_assignment>(object);
    const SetOfstp_layered_item* items = assignment != nullptr ? assignment->assigned_items() : nullptr;
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      RoseObject* item = items->get(i).object();
      if (auto* styled = rose_cast<stp_styled_item>(item)) item = styled->item().object();
      note(item);
    }
  }
}

bool TakenItems::insert(const RoseObject* item) {
  const std::size_t at = item->instanceIndex();
  if (at >= bits_.size()) bits_.resize(std::max<std::size_t>(at + 1, item->design()->instanceCount()));
  if (bits_[at]) return false;
  bits_[at] = true;
  return true;
}

std::size_t TakenItems::count(const RoseObject* item) const {
  const std::size_t at = item->instanceIndex();
  return at < bits_.size() && bits_[at] ? 1 : 0;
}

void ReadCensus::MarkItemTaken(const RoseObject* item) {
  if (item != nullptr) ItemsTaken[item->design()].insert(item);
}

void ReadCensus::ReportShapeNotRead(const char* what, RoseObject* item) {
  if (!ItemsTaken[item->design()].insert(item)) return;
  ++ShapesNotRead;
  const std::string text =
      std::string(what) + " #" + std::to_string(item->entityId()) + " (" + item->typeName() + ") is not read";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

void ReadCensus::NoteSurfaceNameNotKept(const RoseObject* surface) {
  const std::string name = QuotedName(surface);
  if (name.empty()) return;
  if (SurfaceNamesNotKept++ < kNumbersNamed)
    SurfaceNamesNotKeptFirst.push_back("#" + std::to_string(surface->entityId()) + name);
}

void ReadCensus::NoteUsageNameNotKept(const RoseObject* usage, const std::string& id, const std::string& name) {
  if (UsageNamesNotKept.insert(usage).second && UsageNamesNotKeptFirst.size() < kNumbersNamed)
    UsageNamesNotKeptFirst.push_back("#" + std::to_string(usage->entityId()) + " '" + name + "' beside id '" + id +
                                     "'");
}

void ReadCensus::ReportUnboundedSurfaceNotRead(RoseObject* surface, const RoseObject* holder) {
  ++ShapesNotRead;
  std::string text = "1 " + Upper(surface->typeName()) + " in ";
  if (holder != nullptr) text += Upper(holder->typeName()) + " #" + std::to_string(holder->entityId()) + " ";
  text += "not read (unbounded: #" + std::to_string(surface->entityId()) + QuotedName(surface) + ")";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

void ReadCensus::ReportLayerNameNotKept(const char* layer_name, int layer) {
  if (layer_name == nullptr || *layer_name == '\0' || (layer >= 0 && std::to_string(layer) == layer_name)) return;
  const std::string name = STEPUtil::StepTextToUtf8(layer_name);
  if (!LayerNamesNotKept.insert(name).second) return;
  // A name that gives no layer number ("-1") leaves the faces on no layer.
  const std::string kept = layer >= 0 ? "is kept as layer " + std::to_string(layer) : "is not kept";
  const std::string text =
      "Layer \"" + name + "\" of polygon faces " + kept + ": the model holds only the numbers of their layers";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

void ReadCensus::ReportItemsNotRead(RoseDesign* design, ProductWalk& walk, bool convert_layers, bool pmi_asked) {
  if (design == nullptr) return;
  const TakenItems taken = std::move(ItemsTaken[design]);
  ItemsTaken.erase(design);

  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  std::unordered_set<const RoseObject*> counted;
  // Into the group of its kind and its representation's kind; a named item
  // (an unbounded surface, an annotation) with its name.
  const auto add = [&](const RoseObject* item, const RoseObject* representation, bool named) {
    const std::string item_kind = Upper(item->typeName());
    const std::string holder_kind = representation != nullptr ? Upper(representation->typeName()) : "the file";
    // Bare geometry is read but for surfaces with no extent; supplemental
    // geometry holds only datums for the reader, whatever their extent.
    const bool unbounded = representation != nullptr && !representation->isa("constructive_geometry_representation") &&
                           IsUnboundedSurface(item);
    const char* reason = unbounded ? "unbounded" : "";
    const std::uint32_t holder = representation != nullptr ? representation->entityId() : 0;
    auto [entry, added] = group_of.try_emplace(item_kind + " " + holder_kind + " " + reason, groups.size());
    if (added) groups.push_back({item_kind, holder_kind, holder, false, reason, {}, 0});
    Group& group = groups[entry->second];
    ++group.count;
    if (holder != group.holder) group.several_holders = true;
    if (group.numbers.size() < kNumbersNamed)
      group.numbers.emplace_back("#" + std::to_string(item->entityId()) + (unbounded || named ? QuotedName(item) : ""),
                                 holder);
  };
  const auto count = [&](const RoseObject* item, const RoseObject* representation) {
    if (taken.count(item) != 0 || !IsShapeItem(item) || !counted.insert(item).second) return;
    // A mapped item placing another product's shape belongs to the product
    // structure, which reads the placements its own way.
    if (item->isa("mapped_item")) {
      if (walk.VisitedItems.count(const_cast<RoseObject*>(item)) != 0) return;
      const RoseObject* map = item->getObject("mapping_source");
      RoseObject* mapped = map != nullptr ? map->getObject("mapped_representation") : nullptr;
      if ((walk.RepresentationFacts(mapped) & ProductWalk::kProductShape) != 0) return;
    }
    // A part of a larger item is read with it, or counted with it.
    if (IsPartOfAShapeItem(item)) return;
    add(item, representation, false);
  };

  const std::vector<RoseObject*> representations = design->instancesOf(stp_shape_representation::type());
  // Supplemental geometry too: the reader takes its datums, and names what
  // else it holds (construction sketches) as not read.
  std::vector<RoseObject*> holders = representations;
  for (RoseObject* object : design->instancesOf("constructive_geometry_representation")) holders.push_back(object);
  for (RoseObject* object : holders) {
    // Annotations are the PMI reading's to count; parameter-space curves
    // belong to the faces or edges that use them.
    if (object->isa("draughting_model") || object->isa("definitional_representation")) continue;
    auto* representation = rose_cast<stp_representation>(object);
    const SetOfstp_representation_item* items = representation != nullptr ? representation->items() : nullptr;
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i)
      if (RoseObject* item = items->getObject(i)) count(item, object);
  }
  // Without shape representations every item that nothing refers to is a shape of the file.
  if (representations.empty() && design->hasBackPointers()) {
    for (RoseObject* object : design->instances()) {
      if (object->isDeleted() || !object->isa("representation_item")) continue;
      RoseBackPointerCursor users = design->users(object);
      if (users.next() == nullptr) count(object, nullptr);
    }
  }

  // Presented PMI, when asked for: callouts and annotation occurrences of
  // draughting models (and of their annotation planes) that gave no
  // annotation, whether no product leads to the model or no kind reads them.
  // An occurrence in a callout is counted with its callout.
  if (pmi_asked) {
    const auto annotation = [&](RoseObject* item, const RoseObject* model) {
      if (item == nullptr || item->isDeleted() || taken.count(item) != 0) return;
      if (!item->isa("draughting_callout") && !item->isa("annotation_occurrence")) return;
      if (!item->isa("draughting_callout") && STEPUtil::FindUserOfType(item, "draughting_callout") != nullptr) return;
      if (counted.insert(item).second) add(item, model, true);
    };
    for (RoseObject* model : design->instancesOf("draughting_model")) {
      if (model->isDeleted()) continue;
      const auto* representation = rose_cast<stp_representation>(model);
      const SetOfstp_representation_item* items = representation != nullptr ? representation->items() : nullptr;
      for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
        RoseObject* item = items->getObject(i);
        if (item == nullptr) continue;
        if (!item->isa("annotation_plane")) {
          annotation(item, model);
          continue;
        }
        const RoseAggregate* elements = item->getAggregate("elements");
        for (std::size_t k = 0; elements != nullptr && k < elements->size(); ++k)
          annotation(elements->getObject(k), model);
      }
    }
  }

  // Semantic PMI is not read at all: said, with what the design holds. Types
  // are looked at once each, instances once each.
  std::unordered_map<const RoseEntityType*, int> kind_of_type;
  std::size_t semantic_counts[kSemanticKindCount] = {};
  for (const RoseObject* object : design->instances()) {
    auto [entry, added] = kind_of_type.try_emplace(object->domain(), -1);
    if (added) entry->second = SemanticKindOf(object->typeName());
    if (entry->second >= 0 && !object->isDeleted()) ++semantic_counts[static_cast<std::size_t>(entry->second)];
  }
  std::string semantic;
  for (std::size_t k = 0; k < kSemanticKindCount; ++k)
    if (semantic_counts[k] != 0)
      semantic += (semantic.empty() ? "" : ", ") + std::to_string(semantic_counts[k]) + " " + kSemanticKinds[k];
  if (!semantic.empty()) ShowMessage(kWarningMessage, 0, ("Semantic PMI not read: " + semantic).c_str());

  for (const Group& group : groups) {
    // Items of one representation name it once; items of several, each its own.
    std::string text = std::to_string(group.count) + " " + group.item_kind + " in " + group.holder_kind;
    if (!group.several_holders && group.holder != 0) text += " #" + std::to_string(group.holder);
    text += " not read (";
    if (!group.reason.empty()) text += group.reason + ": ";
    for (std::size_t i = 0; i < group.numbers.size(); ++i) {
      const auto& [number, holder] = group.numbers[i];
      text += (i > 0 ? ", " : "") + number;
      if (group.several_holders && holder != 0) text += " in #" + std::to_string(holder);
    }
    text += group.count > group.numbers.size() ? ", ...)" : ")";
    ShowMessage(kWarningMessage, 0, text.c_str());
    ShapesNotRead += static_cast<int>(group.count);
  }
  WarnCounted("Names of assembly usages not kept, their instances are named by the usages' ids",
              UsageNamesNotKept.size(), UsageNamesNotKeptFirst);
  UsageNamesNotKept.clear();
  UsageNamesNotKeptFirst.clear();
  WarnCounted("Names of isolated surfaces not kept, the model names no surface", SurfaceNamesNotKept,
              SurfaceNamesNotKeptFirst);
  SurfaceNamesNotKept = 0;
  SurfaceNamesNotKeptFirst.clear();
  ReportPresentationNotKept(design, taken, ItemsInNoRepresentation[design], walk, convert_layers, &CensusWork);
}
