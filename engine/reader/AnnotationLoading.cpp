// Annotations of a body's draughting models: the records collected while the
// representations are examined, and their conversion into neutral graphic PMI.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "reader/AnnotationKinds.h"
#include "reader/STEP2VOD.h"

namespace {

// One row per kind. The name is matched exactly with strcmp. The member pointer selects the option
// flag that enables the kind, and the code is what the graphic converter factory receives. All
// three GDT-family kinds share XConvertGDT.
struct KindRow {
  const char* kind;
  bool ko_QnStepToGavOpt::*option;
  int code;
};

// In the order the factory tests them.
constexpr KindRow kKinds[] = {
    {"NOTE", &ko_QnStepToGavOpt::XConvertNote, 100},
    {"DATUM", &ko_QnStepToGavOpt::XConvertGDT, 101},
    {"DATUM TARGET", &ko_QnStepToGavOpt::XConvertGDT, 102},
    {"GDT", &ko_QnStepToGavOpt::XConvertGDT, 104},
    {"DIMENSION", &ko_QnStepToGavOpt::XConvertDimension, 105},
    {"ROUGHNESS", &ko_QnStepToGavOpt::XConvertSurfFinish, 103},
    {"SPOT WELD", &ko_QnStepToGavOpt::XConvertSpotWeld, 107},
    {"LINE WELD", &ko_QnStepToGavOpt::XConvertLineWeld, 108},
    {"LOCATOR", &ko_QnStepToGavOpt::XConvertLocator, 106},
    {"GRAPHIC DATA PMI", &ko_QnStepToGavOpt::XConvertSymbol, 198},
};

// Built once, on the first call. Keys are lowercase and matched exactly, so "Note" finds nothing.
// No key maps to SPOT WELD, LOCATOR or GRAPHIC DATA PMI, so those kinds are reached only by
// calling CreatePmiConverterByName with their names.
const std::map<std::string, const char*>& OccurrenceKindNames() {
  static const std::map<std::string, const char*> names = {
      {"note", "NOTE"},
      {"label", "NOTE"},
      {"general note", "NOTE"},
      {"datum", "DATUM"},
      {"datum target", "DATUM TARGET"},
      {"angularity", "GDT"},
      {"circular runout", "GDT"},
      {"circularity", "GDT"},
      {"coaxiality", "GDT"},
      {"concentricity", "GDT"},
      {"cylindricity", "GDT"},
      {"flatness", "GDT"},
      {"parallelism", "GDT"},
      {"perpendicularity", "GDT"},
      {"position", "GDT"},
      {"profile of line", "GDT"},
      {"profile of surface", "GDT"},
      {"roundness", "GDT"},
      {"straightness", "GDT"},
      {"symmetry", "GDT"},
      {"total runout", "GDT"},
      {"general tolerance", "GDT"},
      {"linear dimension", "DIMENSION"},
      {"radial dimension", "DIMENSION"},
      {"diameter dimension", "DIMENSION"},
      {"angular dimension", "DIMENSION"},
      {"ordinate dimension", "DIMENSION"},
      {"curve dimension", "DIMENSION"},
      {"general dimension", "DIMENSION"},
      {"surface roughness", "ROUGHNESS"},
      {"weld symbol", "LINE WELD"},
  };
  return names;
}

// Every annotation problem is reported against the body, always with the same fixed arguments to
// ReportError.
void ReportAnnotationError(dv_Handle body, const char* text) { ReportError(body, 15, 0, nullptr, text); }

// The annotation planes that hold an occurrence or callout among their elements.
std::vector<RoseObject*> AnnotationPlanesOf(RoseObject* item) {
  // Collectors of this file accept an item only when exactly one plane holds it.
  std::vector<RoseObject*> planes;
  STEPUtil::CollectUsersOfType(item, "annotation_plane", &planes);
  return planes;
}

// This definition becomes the record's ShapeAspect on the first sighting of an item, and is filed
// under FurtherAnnotationDefinitions on later ones.
RoseObject* AssociationShapeAspect(const stp_draughting_model_item_association* association) {
  return association->definition().object();
}

// Used only to name a rejected callout element in a warning.
const char* CalloutElementKind(const stp_draughting_callout_element& element) {
  if (element.is_annotation_curve_occurrence()) return "curve occurrence";
  if (element.is_annotation_fill_area_occurrence()) return "fill area occurrence";
  if (element.is_annotation_symbol_occurrence()) return "symbol occurrence";
  if (element.is_annotation_text_occurrence()) return "text occurrence";
  return "unknown occurrence";
}

}  // namespace

// For example, "linear dimension" gives "DIMENSION", while "Linear Dimension" or a null name gives
// null.
const char* OccurrenceKindName(const char* item_name) {
  if (item_name == nullptr) return nullptr;
  const auto& names = OccurrenceKindNames();
  const auto found = names.find(item_name);
  return found != names.end() ? found->second : nullptr;
}

std::unique_ptr<ReaderPmiConverter> CreatePmiConverterByName(PmiConverterCalls* converters,
                                                             const ko_QnStepToGavOpt& options, const char* kind) {
  if (kind == nullptr) return nullptr;
  // Separates an unknown name, which is logged, from a known one whose option is off, which
  // returns null silently.
  bool known = false;
  for (const KindRow& row : kKinds) {
    if (std::strcmp(row.kind, kind) != 0) continue;
    known = true;
    // With the option off the loop goes on, but no other row has the same name, so it ends with
    // known set and nothing logged.
    if (!(options.*row.option)) continue;
    // Converters are checked only once the kind is enabled, so a missing converter set gives null
    // without a log line.
    if (converters == nullptr) return nullptr;
    return converters->CreateGraphicPmiConverter(row.code);
  }
  // A kind the user switched off is data not asked for, not a failure.
  if (!known) {
    char text[260];
    std::snprintf(text, sizeof text, "Not supported type.(%s)", kind);
    // With no body at hand here, the message goes against the model.
    ReportError(dv_GetModel(), 15, 0, nullptr, text);
  }
  return nullptr;
}

std::unique_ptr<ReaderPmiConverter> CreatePmiConverterForOccurrence(PmiConverterCalls* converters,
                                                                    const ko_QnStepToGavOpt& options,
                                                                    RoseObject* occurrence) {
  // The chain is styled item, its target, the geometric item, that item's name, the kind, and
  // finally the factory. Any missing link gives null, and the caller then skips the record.
  auto* styled = rose_cast<stp_styled_item>(occurrence);
  if (styled == nullptr) return nullptr;
  const stp_styled_item_target item = styled->item();
  if (!item.is_geometric_representation_item()) return nullptr;
  const stp_geometric_representation_item* geometric = item._geometric_representation_item();
  if (geometric == nullptr) return nullptr;
  const char* kind = OccurrenceKindName(geometric->name());
  if (kind == nullptr) return nullptr;
  return CreatePmiConverterByName(converters, options, kind);
}

void AnnotationCollector::CollectAnnotationRecords(RoseObject* draughtingModel, std::set<RoseObject*>* visited,
                                                   dv_Handle body) {
  // visited is shared by both passes below, so an item named by an association is not collected
  // again as unassociated.
  if (draughtingModel == nullptr || visited == nullptr) return;
  // The records of one occurrence or callout; shape_aspect may be null.
  const auto collect = [&](RoseObject* item, RoseObject* shape_aspect) {
    // Only tessellated occurrences are accepted, and each must sit in exactly one annotation
    // plane. Items that are neither occurrences nor callouts fall through both branches and are
    // ignored silently.
    if (item->isa("annotation_occurrence")) {
      if (!item->isa("tessellated_annotation_occurrence")) {
        ReportAnnotationError(body, "[annotation occurrence] Not supported annotation occurrence type.");
        return;
      }
      const std::vector<RoseObject*> planes = AnnotationPlanesOf(item);
      if (planes.size() != 1) {
        ReportAnnotationError(body, "[annotation occurrence] The number of using annotation planes is wrong.");
        return;
      }
      ko_QnAnnotationData record;
      record.AnnotationOccurrence = item;
      record.AnnotationPlane = planes.front();
      record.ShapeAspect = shape_aspect;
      AnnotationRecords.push_back(record);
    } else if (auto* callout = rose_cast<stp_draughting_callout>(item)) {
      const std::vector<RoseObject*> planes = AnnotationPlanesOf(item);
      if (planes.size() != 1) {
        ReportAnnotationError(body, "[draughting callout] The number of using annotation planes is wrong.");
        return;
      }
      const SetOfstp_draughting_callout_element* contents = callout->contents();
      if (contents == nullptr) {
        ReportAnnotationError(body, "[draughting callout] Not have annotation occurrence.");
        return;
      }
      // A callout gives one record per usable element. All of them share the callout, the plane
      // and the shape aspect.
      bool recorded = false;
      for (std::size_t i = 0; i < contents->size(); ++i) {
        const stp_draughting_callout_element element = contents->get(i);
        RoseObject* held = element.object();
        if (held == nullptr) continue;
        if (element.is_tessellated_annotation_occurrence() || held->isExactly("annotation_occurrence")) {
          ko_QnAnnotationData record;
          // An element that is exactly annotation_occurrence gives a record with no occurrence, so
          // only its callout and plane identify it.
          record.AnnotationOccurrence = held->isa("tessellated_annotation_occurrence") ? held : nullptr;
          record.AnnotationPlane = planes.front();
          record.DraughtingCallout = callout;
          record.ShapeAspect = shape_aspect;
          AnnotationRecords.push_back(record);
          recorded = true;
        } else {
          char text[260];
          std::snprintf(text, sizeof text, "[draughting callout] annotation occurrence type.(%s)",
                        CalloutElementKind(element));
          ShowMessage(kWarningMessage, 0, text);
        }
      }
      // Reported once per callout whose elements were all rejected, as well as when its contents
      // set is present but empty.
      if (!recorded) {
        char text[260];
        const char* name = callout->name();
        std::snprintf(text, sizeof text, "[draughting callout] Not supported annotation occurrence.(%s)",
                      name != nullptr ? name : "");
        ReportAnnotationError(body, text);
      }
    }
  };
  std::vector<RoseObject*> associations;
  STEPUtil::CollectUsersOfType(draughtingModel, "draughting_model_item_association", &associations);
  for (RoseObject* object : associations) {
    auto* association = rose_cast<stp_draughting_model_item_association>(object);
    if (association == nullptr) continue;
    const stp_item_identified_representation_usage_select identified = association->identified_item();
    if (!identified.is_representation_item()) continue;
    RoseObject* item = identified._representation_item();
    if (item == nullptr) continue;
    // A repeated item is not collected again. For example, an occurrence named by associations A
    // then B gives one record with A's shape aspect, and B's is appended to
    // FurtherAnnotationDefinitions for that occurrence. Repeats of other item types are dropped.
    if (!visited->insert(item).second) {
      if (item->isa("annotation_occurrence") || item->isa("draughting_callout"))
        FurtherAnnotationDefinitions[item].push_back(AssociationShapeAspect(association));
      continue;
    }

    collect(item, AssociationShapeAspect(association));
  }
  // Callouts and occurrences no association names are kept, unassociated:
  // the items of the model and the elements of its annotation planes.
  const auto unassociated = [&](RoseObject* item) {
    // Only callouts and tessellated occurrences are considered. Plain annotation_occurrence items
    // are picked up only as callout elements.
    if (item == nullptr || !(item->isa("draughting_callout") || item->isa("tessellated_annotation_occurrence"))) return;
    // An occurrence of a callout comes with its callout.
    if (!item->isa("draughting_callout") && STEPUtil::FindUserOfType(item, "draughting_callout") != nullptr) return;
    if (visited->insert(item).second) collect(item, nullptr);
  };
  const auto* model = rose_cast<stp_representation>(draughtingModel);
  const SetOfstp_representation_item* items = model != nullptr ? model->items() : nullptr;
  for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
    RoseObject* item = items->getObject(i);
    if (item == nullptr) continue;
    // Planes are opened one level deep: their elements are examined, not the planes themselves.
    if (item->isa("annotation_plane")) {
      const RoseAggregate* elements = item->getAggregate("elements");
      for (std::size_t k = 0; elements != nullptr && k < elements->size(); ++k) unassociated(elements->getObject(k));
    } else {
      unassociated(item);
    }
  }
}

void STEP2VOD::ConvertAnnotationRecords(dv_Handle body) {
  // The lookup carries the length unit factor and the entity map that the converters resolve
  // references through.
  const PmiReadLookup lookup{Geometry.Units.LengthUnitFactor, &EntityMap};
  Annotations.ConvertAnnotationRecords(body, lookup, Converters.Pmi, *Options);
  // What gave an annotation is read; the census names the rest.
  for (const auto& [item, annotation] : Annotations.ConvertedAnnotations) Census.MarkItemTaken(item);
}

void AnnotationCollector::ConvertAnnotationRecords(dv_Handle body, const PmiReadLookup& lookup,
                                                   PmiConverterCalls* converters, const ko_QnStepToGavOpt& options) {
  // Swapping empties the members before conversion, so the collector starts clean for the next
  // shape whatever the outcome here.
  std::vector<ko_QnAnnotationData> records;
  records.swap(AnnotationRecords);
  std::map<RoseObject*, std::vector<RoseObject*>> further;
  further.swap(FurtherAnnotationDefinitions);
  std::map<RoseObject*, dv_Handle> callouts;
  for (const ko_QnAnnotationData& record : records) {
    std::unique_ptr<ReaderPmiConverter> converter =
        CreatePmiConverterForOccurrence(converters, options, record.AnnotationOccurrence);
    // A record is skipped without a message when its item name is unknown, its option is off or
    // converters are absent. Nothing is then added to ConvertedAnnotations.
    if (converter == nullptr) continue;
    dv_Handle annotation = nullptr;
    const int result = converter->Convert(lookup, record, body, &annotation);
    // A failed conversion is logged with the converter's type name and result. Its items are not
    // marked as converted, and it gets no relations or stack.
    if (result != 0) {
      char text[260];
      std::snprintf(text, sizeof text, "PMI(%s) convert error.(%d)", converter->PmiTypeName(), result);
      ReportAnnotationError(body, text);
    } else {
      // Each further definition of the occurrence and of the callout is related to the new
      // annotation.
      for (RoseObject* item : {record.AnnotationOccurrence, record.DraughtingCallout}) {
        const auto found = item != nullptr ? further.find(item) : further.end();
        if (found == further.end()) continue;
        for (RoseObject* definition : found->second) converter->ConvertRelation(lookup, definition, &annotation);
      }
      for (RoseObject* item : {record.AnnotationOccurrence, record.DraughtingCallout, record.AnnotationPlane})
        if (item != nullptr) ConvertedAnnotations.emplace(item, annotation);
      // One entry per callout, pointing at its first successful annotation; this map is the input
      // for stacking.
      if (record.DraughtingCallout != nullptr) callouts.emplace(record.DraughtingCallout, annotation);
    }
  }
  // Stacks are built once, after every record has its annotation, and only when at least one
  // callout converted.
  if (!callouts.empty() && converters != nullptr) converters->ConvertStackAnnotationToGav(callouts);
}
