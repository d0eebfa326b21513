/*
 * Converts geometric validation properties between kernel bodies or assemblies and STEP. Writing
 * gathers five quantities (closed volume, closed area, closed centroid, open area, open centroid)
 * through helpers chosen by element kind, then writes one property with an item per quantity that
 * was computed and known. Reading collects the items of every such property that uses a
 * definition, totals them by item name, and stores in the element only the quantities the file
 * supplied.
 */
#include "converters/STGeometricVPConverter.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "writer/PropertyMeasureItems.h"

namespace {

const char* const kPropertyName = "geometric validation property";

std::string FailedText(const char* what) {
  return std::string("Failed to convert Geometric Validation Property of '") + what + "'.";
}

}  // namespace

void STGeometricVPConverter::ConvertBodyToStep(dv_Handle body, const char* name, stp_product_definition_shape* shape) {
  ConvertElementToStep(body, false, name, shape);
}

void STGeometricVPConverter::ConvertAssemblyToStep(dv_Handle assembly, const char* name,
                                                   stp_product_definition_shape* shape) {
  ConvertElementToStep(assembly, true, name, shape);
}

void STGeometricVPConverter::ConvertElementToStep(dv_Handle element, bool assembly, const char* name,
                                                  stp_product_definition_shape* shape) {
  if (element == nullptr || shape == nullptr || Context == nullptr) return;
  // The body and assembly helpers share one signature, so choosing the three function pointers
  // here lets the rest of the method ignore the element kind.
  auto sum_volumes = assembly ? SumAssemblyVolumes : SumBodyVolumes;
  auto sum_areas = assembly ? SumAssemblyAreas : SumBodyAreas;
  auto centroid_of = assembly ? ComputeAssemblyCentroid : ComputeBodyCentroid;

  // Closed volumes, then open ones; a failed quantity is reported (and with
  // AvoidError off ends the conversion) and left out. One the kernel does
  // not know is left out with a warning: it fails nothing.
  double volume = 0.0, area = 0.0, open_area = 0.0, weight = 0.0;
  double centroid[3] = {0.0, 0.0, 0.0}, open_centroid[3] = {0.0, 0.0, 0.0};
  // found means a volume of that kind exists, missing means the kernel lacks the value for one of
  // them, and present means the quantity gets an item.
  bool found[5] = {false, false, false, false, false};
  bool missing[5] = {false, false, false, false, false};
  bool present[5] = {false, false, false, false, false};
  const char* const what[5] = {"volume", "surface area", "centroid", "independent surface area",
                               "independent surface centroid"};
  // All five quantities are computed even after one fails, so every failed quantity gets its own
  // report.
  const bool ok[5] = {
      sum_volumes(element, true, &found[0], &missing[0], &volume),
      sum_areas(element, true, &found[1], &missing[1], &area),
      centroid_of(element, true, &found[2], &missing[2], centroid, &weight),
      sum_areas(element, false, &found[3], &missing[3], &open_area),
      centroid_of(element, false, &found[4], &missing[4], open_centroid, &weight),
  };
  int count = 0;
  int single = -1;
  for (int i = 0; i < 5; ++i) {
    if (!ok[i]) ReportFailure(element, FailedText(what[i]));
    if (ok[i] && found[i] && missing[i])
      ShowMessage(kWarningMessage, 0,
                  (std::string("Geometric Validation Property of '") + what[i] + "' of " + (name ? name : "") +
                   " left out: its value is not known")
                      .c_str());
    // A quantity that is ok and found but missing gives a warning and no item. One that is not
    // found, such as open area on a body with only closed volumes, is left out silently.
    present[i] = ok[i] && found[i] && !missing[i];
    if (present[i]) {
      ++count;
      // single ends as the last present index, which is used only when count is 1.
      single = i;
    }
  }
  if (count == 0) return;

  stp_representation* representation = nullptr;
  if (CreateValidationProperty(name, shape, &representation) == nullptr || representation == nullptr) return;
  // With exactly one quantity the representation is named after it. For example, if only the
  // volume is present, the name is "volume".
  if (count == 1) representation->name(what[single]);
  if (present[0]) AddVolumeMeasure(representation, volume, LengthUnit);
  if (present[1]) AddAreaMeasure(element, representation, area, LengthUnit);
  if (present[2]) AddCentrePoint(representation, centroid);
  if (present[3]) AddIndependentSurfaceAreaMeasure(representation, open_area, LengthUnit);
  if (present[4]) AddSurfaceCentrePoint(representation, open_centroid);
}

stp_property_definition* STGeometricVPConverter::CreateValidationProperty(const char* name,
                                                                          stp_product_definition_shape* shape,
                                                                          stp_representation** representation) const {
  stp_property_definition* definition = nullptr;
  CreateProperty(&definition, representation);
  if (definition == nullptr) return nullptr;
  definition->name(kPropertyName);
  // The description begins "volume of" whatever quantities are written; a null name gives "volume
  // of ".
  definition->description((std::string("volume of ") + (name != nullptr ? name : "")).c_str());
  SetDefinitionShape(definition, shape);
  return definition;
}

void STGeometricVPConverter::ConvertToGav(RoseObject* definition, dv_Handle element) {
  int kind = -1;
  // Only bodies and assemblies take these properties. Other kinds, or a failed type query, return
  // without a report.
  if (definition == nullptr || element == nullptr || dv_GetElementType(element, &kind) != 0) return;
  if (kind != dv_KindBody && kind != dv_KindAssembly) return;
  const bool assembly = kind == dv_KindAssembly;

  RosePtrList users;
  std::vector<stp_representation_item*> items;
  // Items are collected from every property_definition that references this definition and carries
  // the property name. If there are none, items stays empty and nothing is stored.
  if (STEPUtil::GetUsedin(definition, "property_definition", "definition", &users))
    CollectPropertyItems(&users, kPropertyName, &items);

  // Surface and wetted area are two names of one quantity; the independent
  // area (of the open volumes) stands in only for a body without either.
  double volume = 0.0, area = 0.0, open_area = 0.0, centre[3] = {0.0, 0.0, 0.0};
  bool has_volume = false, has_area = false, has_open_area = false;
  int centres = 0;
  for (stp_representation_item* item : items) {
    if (item == nullptr) continue;
    const char* name = item->name();
    double value = 0.0;
    double point[3];
    bool read = true;
    // Items with the same name add up: two volume measures of 3 and 4 store 7. Items with unknown
    // names are skipped without a report.
    if (STEPUtil::IsEqual(name, "volume measure")) {
      if ((read = ReadRealItem(item, &value))) {
        volume += value;
        has_volume = true;
      }
    } else if (STEPUtil::IsEqual(name, "surface area measure") || STEPUtil::IsEqual(name, "wetted area measure")) {
      if ((read = ReadRealItem(item, &value))) {
        area += value;
        has_area = true;
      }
    } else if (STEPUtil::IsEqual(name, "independent surface area measure")) {
      if ((read = ReadRealItem(item, &value))) {
        open_area += value;
        has_open_area = true;
      }
    } else if (STEPUtil::IsEqual(name, "centre point")) {
      if ((read = ReadCartesianPoint(item, ReadLengthUnit, point))) {
        for (int k = 0; k < 3; ++k) centre[k] += point[k];
        ++centres;
      }
    }
    // Only an item with a known name that failed to read is reported, and the loop goes on to the
    // next item.
    if (!read) ReportFailure(element, std::string("Cannot read Geometric Validation Property of '") + name + "'.");
  }

  // Only what the file gave is stored: the kernel keeps its own values otherwise.
  if (has_volume) {
    const int rc = assembly ? dv_SetAssemblyVolume(element, volume) : dv_SetBodyVolume(element, volume);
    if (rc != 0) ReportFailure(element, FailedText("volume"));
  }
  if (has_area || has_open_area) {
    // A file with a surface area of 12 and an independent area of 5 stores 12. With only the
    // independent area of 5, it stores 5.
    const double value = has_area ? area : open_area;
    const int rc = assembly ? dv_SetAssemblySurfaceArea(element, value) : dv_SetBodySurfaceArea(element, value);
    if (rc != 0) ReportFailure(element, FailedText("surface area"));
  }
  if (centres > 0) {
    // Several centre points describe one centroid: their mean, held in the
    // unit the kernel keeps the element's lengths in.
    const double unit = STEPUtil::GetElementLengthUnit(element);
    // Two points with x values 2 and 4 and an element unit of 10 give x = (2 + 4) / 2 / 10 = 0.3.
    for (double& c : centre) c = c / centres / unit;
    const int rc = assembly ? dv_SetAssemblyGravityPoint(element, centre) : dv_SetBodyGravityPoint(element, centre);
    if (rc != 0) ReportFailure(element, FailedText("centroid"));
  }
}
