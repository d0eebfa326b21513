// The body of one product: its shape, or the referenced file its documents
// name, and the units of its shape.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <string>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilPlacements.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "core/TextEncoding.h"
#include "reader/ProductQueries.h"
#include "reader/STEP2VOD.h"

using namespace product_queries;

namespace {

constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The representation kinds whose own shape an assembly keeps.
constexpr const char* kAssemblyShapeKinds[] = {
    "advanced_brep_shape_representation",
    "manifold_surface_shape_representation",
    "edge_based_wireframe_shape_representation",
    "geometrically_bounded_surface_shape_representation",
    "geometrically_bounded_wireframe_shape_representation",
    "constructive_geometry_representation",
    "shell_based_wireframe_shape_representation",
    "faceted_brep_shape_representation",
};

// A document whose file the reader does not follow (a name of another
// extension: an archive, a native CAD file) would leave its part empty in
// silence: each is named.
void ReportUnfollowedDocuments(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string text = "Externally referenced file \"" + name + "\" is not read (only files named " +
                             FollowedExtensionsText() + " are); its part is left empty";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
}

bool IsAssemblyShape(stp_representation* representation) {
  for (const char* kind : kAssemblyShapeKinds)
    if (representation->isa(kind)) return true;
  const SetOfstp_representation_item* items = representation->items();
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
    RoseObject* item = items->getObject(i);
    if (item != nullptr &&
        (item->isa("manifold_solid_brep") || item->isa("geometric_set") || item->isa("shell_based_surface_model")))
      return true;
  }
  return false;
}

// Whether a representation is the shape of a product (a shape definition
// representation uses it).
bool IsProductShape(const RoseObject* representation) {
  return STEPUtil::FindUserOfTypeByAttribute(const_cast<RoseObject*>(representation), "shape_definition_representation",
                                             "used_representation") != nullptr;
}

// Whether a shape relationship with a transformation joins two
// representations of one shape in place: no occurrence is placed by it and
// its transformation moves nothing. One that moves its items is named: the
// body of one part holds no placement.
bool JoinsInPlace(stp_representation_relationship* relation, ReadCensus& census) {
  auto* with_transformation = rose_cast<stp_representation_relationship_with_transformation>(relation);
  if (with_transformation == nullptr || !relation->isa("shape_representation_relationship")) return false;
  if (STEPUtil::FindUserOfType(relation, "context_dependent_shape_representation") != nullptr) return false;
  double frame[12];
  STEPUtil::GetTransformMatrix(with_transformation->transformation_operator(), frame);
  for (int k = 0; k < 12; ++k)
    if (std::fabs(frame[k] - kIdentity[k]) > 1e-9) {
      census.ReportShapeNotRead("Representation joined with a transformation that moves it", relation);
      return false;
    }
  return true;
}

// The shape of a part: its product definition shape, the representations
// that shape links, and the placements of its shape in others (for a part
// without representations of its own).
struct PartShape {
  stp_product_definition_shape* shape = nullptr;
  RosePtrList representations;
  std::unordered_set<const RoseObject*> listed;  // those in representations
  std::vector<stp_context_dependent_shape_representation*> placements;
  std::size_t* work = nullptr;  // the walk's ShapeListingWork

  // A chain of thousands of representations is listed in linear time. The
  // work counts each listed representation the check compares with: one
  // lookup here, where a search of the list compares all listed so far.
  void Add(RoseObject* representation) {
    if (representation == nullptr) return;
    ++*work;
    if (listed.insert(representation).second) representations.add(representation);
  }
};

// The draughting models holding a mapped item of the representation: where
// the saved views of the shape keep their cameras.
void AddViewDraughtingModels(const RoseObject* representation, PartShape* part) {
  ForEachUser(representation, nullptr, [&](RoseObject* map) {
    if (!map->isa("representation_map")) return true;
    ForEachUser(map, nullptr, [&](RoseObject* mapped) {
      if (!mapped->isa("mapped_item")) return true;
      ForEachUser(mapped, nullptr, [&](RoseObject* holder) {
        if (holder->isa("draughting_model")) part->Add(holder);
        return true;
      });
      return true;
    });
    return true;
  });
}

// A form feature (a hole, a pocket) is an aspect of the part whose explicit
// geometry is the feature's own volume, not material of the part.
bool IsFormFeature(const RoseObject* aspect) {
  const std::string type = aspect->typeName();
  return type.find("instanced_feature") != std::string::npos || type.find("feature_definition") != std::string::npos;
}

// A deleted body or assembly is never handed out again from the caches.
void ForgetHandle(dv_Handle handle, ReferencedFiles* files, ProductWalk* walk) {
  if (handle == nullptr) return;
  for (auto it = files->LoadedDocuments.begin(); it != files->LoadedDocuments.end();)
    it = it->second == handle ? files->LoadedDocuments.erase(it) : std::next(it);
  for (auto it = walk->LoadedParts.begin(); it != walk->LoadedParts.end();)
    it = it->second == handle ? walk->LoadedParts.erase(it) : std::next(it);
}

// What a part's body tells of its product: its name, the product's id, name
// and description, the version's id, description and source, and the
// definition's id.
std::vector<std::string> PartTextsOf(stp_product_definition* definition, const char* name) {
  const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  stp_product_definition_formation* formation = definition->formation();
  stp_product* product = formation != nullptr ? formation->of_product() : nullptr;
  std::string source;
  if (auto* specified = rose_cast<stp_product_definition_formation_with_specified_source>(formation))
    source = std::to_string(static_cast<int>(specified->make_or_buy()));
  return {text(name),
          product != nullptr ? text(product->id()) : "",
          product != nullptr ? text(product->name()) : "",
          product != nullptr ? text(product->description()) : "",
          formation != nullptr ? text(formation->id()) : "",
          formation != nullptr ? text(formation->description()) : "",
          source,
          text(definition->id())};
}

// Whether a usage (or another relationship of product definitions) places the definition.
bool PlacedByUsage(const stp_product_definition* definition) {
  const RoseAttribute* related = Attribute("product_definition_relationship", "related_product_definition");
  bool used = false;
  ForEachUser(definition, related, [&](RoseObject*) { return !(used = true); });
  return used;
}

// Takes definition_shape as the part's shape, with what its users link: the
// representations, those of its shape aspects, and (with_views) the
// draughting models of saved views. An assembly takes only its own shape.
void TakePartShape(stp_product_definition_shape* definition_shape, bool as_assembly, bool with_views,
                   ReadCensus& census, PartShape* part) {
  part->shape = definition_shape;
  ForEachUser(definition_shape, nullptr, [&](RoseObject* user) {
    // A plain property_definition_representation of the part's shape links
    // its shape as well (AP242 writers link tessellated shapes so).
    if (auto* link = rose_cast<stp_property_definition_representation>(user)) {
      stp_representation* representation = link->used_representation();
      if (rose_cast<stp_shape_representation>(representation) == nullptr) {
        // A shape of a kind outside the reader's schema (CSG): not silently.
        RoseObject* used = link->getObject("used_representation");
        if (used != nullptr && !used->isTypeKnown())
          census.ReportShapeNotRead("Representation of a kind the reader does not know", used);
        return true;
      }
      bool collected = false;
      // Shape relationships join representations of the one shape, in chains
      // of any length; each representation is looked at once. Beyond the
      // shape's own, only those of no product are followed.
      std::vector<RoseObject*> joined{representation};
      std::unordered_set<const RoseObject*> seen{representation};
      for (std::size_t i = 0; i < joined.size(); ++i) {
        ForEachUser(joined[i], nullptr, [&](RoseObject* relation_user) {
          ++*part->work;
          auto* relation = rose_cast<stp_representation_relationship>(relation_user);
          if (relation == nullptr) return true;
          const bool plain = relation->isExactly("shape_representation_relationship") ||
                             relation->isa("constructive_geometry_representation_relationship");
          if (!plain && !JoinsInPlace(relation, census)) return true;
          // The shape's own items stay read beside those joined to it.
          if (i == 0) part->Add(representation);
          for (RoseObject* side : {relation->rep_1().object(), relation->rep_2().object()}) {
            if (side == nullptr) continue;
            const bool of_no_product = !IsProductShape(side);
            if (plain && i == 0) {
              part->Add(side);
              collected = true;
            } else if (of_no_product && seen.count(side) == 0) {
              part->Add(side);
              collected = true;
            }
            if (of_no_product && seen.insert(side).second) joined.push_back(side);
          }
          return true;
        });
      }
      if (!collected && (!as_assembly || IsAssemblyShape(representation))) part->Add(representation);
      // A saved view maps the shape into the draughting model that holds
      // the view's camera: that model leads to the views even when no
      // annotation of it names an element of the shape.
      if (with_views) AddViewDraughtingModels(representation, part);
    } else if (user->isa("shape_aspect") && !IsFormFeature(user)) {
      RoseObject* property = STEPUtil::FindUserOfTypeByAttribute(user, "property_definition", "definition");
      stp_representation* used_shape = nullptr;
      if (property != nullptr) {
        auto* link = rose_cast<stp_shape_definition_representation>(
            STEPUtil::FindUserOfTypeByAttribute(property, "shape_definition_representation", "definition"));
        stp_representation* used = link != nullptr ? link->used_representation() : nullptr;
        if (rose_cast<stp_shape_representation>(used) != nullptr) used_shape = used;
      }
      if (used_shape != nullptr) {
        part->Add(used_shape);
      } else {
        // A shape aspect carrying other properties (a PMI validation
        // property, semantic text) still leads to its draughting model.
        RoseObject* association =
            STEPUtil::FindUserOfTypeByAttribute(user, "draughting_model_item_association", "definition");
        RoseObject* used = association != nullptr ? association->getObject("used_representation") : nullptr;
        if (used != nullptr && used->isa("draughting_model")) part->Add(used);
      }
    } else if (auto* dependent = rose_cast<stp_context_dependent_shape_representation>(user)) {
      if (!as_assembly &&
          std::find(part->placements.begin(), part->placements.end(), dependent) == part->placements.end())
        part->placements.push_back(dependent);
    }
    return true;
  });
}

}  // namespace

dv_Handle STEP2VOD::LoadPart(stp_product_definition* definition, long product_number, const char* name,
                             bool as_assembly, const ReadCurrentDesign& read_design) {
  // Parts are known by their product. An assembly's own shape is read once,
  // with the assembly, and is not that of another definition of its product
  // (a part of the same product placed in it): it is kept out of the cache.
  const std::pair<std::string, long> key(Walk.DesignScope, product_number);
  if (!as_assembly)
    if (auto found = Walk.LoadedParts.find(key); found != Walk.LoadedParts.end()) return found->second;
  const auto remember = [&](dv_Handle handle) {
    if (!as_assembly) Walk.LoadedParts[key] = handle;
  };

  dv_Handle external = nullptr;
  stp_product_definition* made_from = nullptr;
  PartShape part;
  part.work = &Walk.ShapeListingWork;
  const auto take_shape = [&](stp_product_definition_shape* definition_shape) {
    TakePartShape(definition_shape, as_assembly, Options->XConvertView != 0, Census, &part);
  };

  bool done = false;
  std::vector<std::string> unfollowed;
  ForEachUser(definition, nullptr, [&](RoseObject* user) {
    if (auto* reference = rose_cast<stp_applied_document_reference>(user)) {
      stp_document* document = reference->assigned_document();
      auto* equivalence = rose_cast<stp_document_product_equivalence>(
          STEPUtil::FindUserOfTypeByAttribute(document, "document_product_equivalence", "relating_document"));
      if (equivalence == nullptr) {
        done = LoadDocumentFile(document, &external, read_design);
        const std::string named = GetDocumentFileName(document);
        if (!named.empty() && GetExternalFilePath(named, true).empty()) unfollowed.push_back(named);
        return !done;
      }
      auto* formation = rose_cast<stp_product_definition_formation>(equivalence->related_product().object());
      if (formation == nullptr) return true;
      auto* documented = rose_cast<stp_product_definition_with_associated_documents>(
          STEPUtil::FindUserOfTypeByAttribute(formation, "product_definition_with_associated_documents", "formation"));
      if (documented == nullptr) return true;
      done = LoadExternalPartDocument(documented, &external, read_design) ||
             LoadDocumentFile(document, &external, read_design);
      return !done;
    }
    if (auto* supplied = rose_cast<stp_supplied_part_relationship>(user)) {
      auto* relating = rose_cast<stp_product_definition>(supplied->relating_product_definition().object());
      if (relating == nullptr) return true;
      stp_product_definition_shape* found = nullptr;
      ForEachUser(relating, nullptr, [&](RoseObject* usage) {
        if (!usage->isa("product_definition_usage")) return true;
        ForEachUser(usage, nullptr, [&](RoseObject* candidate) {
          auto* definition_shape = rose_cast<stp_product_definition_shape>(candidate);
          if (definition_shape != nullptr && definition_shape->definition().isSet()) found = definition_shape;
          return found == nullptr;
        });
        return found == nullptr;
      });
      if (found != nullptr) take_shape(found);
      return true;
    }
    if (auto* option = rose_cast<stp_make_from_usage_option>(user)) {
      if (auto* from = rose_cast<stp_product_definition>(option->related_product_definition().object()))
        made_from = from;
      return true;
    }
    if (auto* relationship = rose_cast<stp_product_definition_relationship>(user)) {
      // Only the documents of this product definition: an assembly's usage of
      // a documented child must not give the assembly the child's file.
      auto* documented = rose_cast<stp_product_definition_with_associated_documents>(
          relationship->related_product_definition().object());
      if (documented != nullptr && documented == definition)
        done = LoadExternalPartDocument(documented, &external, read_design);
      return !done;
    }
    if (auto* definition_shape = rose_cast<stp_product_definition_shape>(user)) take_shape(definition_shape);
    return true;
  });
  if (done) {
    if (external != nullptr) remember(external);
    return external;
  }

  RosePtrList& representations = part.representations;
  if (representations.size() == 0) {
    for (stp_context_dependent_shape_representation* dependent : part.placements) {
      stp_shape_representation_relationship* relation = dependent->representation_relation();
      if (relation == nullptr) continue;
      part.Add(relation->rep_1().object());
      part.Add(relation->rep_2().object());
    }
  }
  if (representations.size() == 0) {
    if (external == nullptr) ReportUnfollowedDocuments(unfollowed);
    return external;
  }

  dv_Handle body = nullptr;
  if (dv_addbdy(Walk.NextBodyNumber++, -1, -1, &body) != 0 || body == nullptr) return external;
  remember(body);
  std::vector<std::string> texts;
  if (!as_assembly) {
    texts = PartTextsOf(definition, name);
    Walk.PartTexts[body] = texts;
  }

  const ContextUnits units = StartBodyUnits(Walk.ShapeContextOf(definition), body);

  dv_SetBodyName(body, STEPUtil::StepTextToUtf8(name).c_str());

  // Polygons read for faceted solids belong to the body, which is kept for them.
  LoadShapeRepresentation(representations, part.shape, body, name, made_from, nullptr, units);

  const std::vector<dv_Handle> shared = std::move(Walk.SharedShapeBodies);
  Walk.SharedShapeBodies.clear();

  // A part whose shape is the solids of one other part's body and nothing
  // else, and whose product says what that part's does, is that part: the
  // body is placed wherever either is, as the file shares the shape. Only
  // where both are placed by usages: a root stays a root of its own.
  if (!as_assembly && external == nullptr && shared.size() == 1 && Walk.RootResults.count(shared.front()) == 0 &&
      PlacedByUsage(definition)) {
    const auto other = Walk.PartTexts.find(shared.front());
    const dv_Handle own = body;
    if (other != Walk.PartTexts.end() && other->second == texts && DeleteBody(&body)) {
      Walk.PartTexts.erase(own);
      ++Progress.TranslatedEntityCounts[kProductCount];
      remember(shared.front());
      return shared.front();
    }
  }

  // A deleted body never stays behind in a cache, so it is never placed.
  dv_Handle result = nullptr;
  const dv_Handle external_before = external;
  if (!as_assembly) {
    ++Progress.TranslatedEntityCounts[kProductCount];
    if (external == nullptr || DeleteBody(&body)) {
      result = external != nullptr ? external : body;
    } else {
      if (DeleteBody(&external)) ForgetHandle(external_before, &Files, &Walk);
      result = body;
    }
  } else if (DeleteBody(&body)) {
    result = external;
  } else {
    ++Progress.TranslatedEntityCounts[kProductCount];
    if (external == nullptr) {
      result = body;
    } else if (DeleteBody(&external)) {
      ForgetHandle(external_before, &Files, &Walk);
      result = body;
    } else {
      result = external;
    }
  }
  int empty = 0;
  if (external_before == nullptr && result == body && dv_IsBodyContentEmpty(body, &empty) == 0 && empty != 0)
    ReportUnfollowedDocuments(unfollowed);
  if (!shared.empty()) result = SharedShapeAssembly(name, result, shared);
  if (result != nullptr) {
    remember(result);
  } else if (!as_assembly) {
    Walk.LoadedParts.erase(key);
  }
  return result;
}

// A part whose solids other products' bodies hold keeps its own name as an
// assembly placing those bodies, and its own body when anything else is left.
dv_Handle STEP2VOD::SharedShapeAssembly(const char* name, dv_Handle own, const std::vector<dv_Handle>& shared) {
  // A root part whose body this assembly places would be a root no longer:
  // it becomes a top assembly of its own name placing its body, made before
  // this one so that the tops keep the order of the roots.
  for (dv_Handle body : shared) {
    if (Walk.RootResults.erase(body) == 0) continue;
    std::string body_name;
    double unit = Geometry.Units.LengthUnitFactor;
    dv_GetBodyName(body, &body_name);
    dv_GetBodyOrgUnit(body, &unit);
    dv_Handle top = nullptr, instance = nullptr;
    if (dv_CreateAssembly(Walk.NextAssemblyNumber++, 0, 0, body_name.c_str(), &top) != 0 || top == nullptr ||
        dv_SetAssemblyOrgUnit(top, unit) != 0 ||
        dv_CreateAssemblyInstance(Walk.NextAssemblyNumber++, body, "", kIdentity, &instance) != 0 ||
        instance == nullptr || dv_AttachAssemblyInstance(top, instance) != 0 || dv_AttachAssemblyToModel(top) != 0)
      ReportMessage(body_name.c_str(), 20005, nullptr);
  }
  dv_Handle assembly = nullptr;
  if (dv_CreateAssembly(Walk.NextAssemblyNumber++, 0, 0, STEPUtil::StepTextToUtf8(name).c_str(), &assembly) != 0 ||
      assembly == nullptr) {
    ReportMessage(name, 20005, nullptr);
    return own != nullptr ? own : shared.front();
  }
  dv_SetAssemblyOrgUnit(assembly, Geometry.Units.LengthUnitFactor);
  std::vector<dv_Handle> parts;
  if (own != nullptr) parts.push_back(own);
  parts.insert(parts.end(), shared.begin(), shared.end());
  for (dv_Handle part : parts) {
    dv_Handle instance = nullptr;
    if (dv_CreateAssemblyInstance(Walk.NextAssemblyNumber++, part, "", kIdentity, &instance) != 0 ||
        instance == nullptr || dv_AttachAssemblyInstance(assembly, instance) != 0)
      ReportMessage(name, 20005, nullptr);
  }
  Walk.SharedShapeAssemblies.insert(assembly);
  return assembly;
}
