// The kinds whose PMI geometry name the kernel gives, and the writer's factory
// that picks a kind for a neutral annotation.
#include "converters/STPmiKinds.h"

#include <cstdio>

#include "core/Messages.h"

namespace {

// The kernel's answer for the annotation, or `fallback` when it gives none.
template <class Getter>
int AskKernel(const char* operation, Getter getter, int fallback) {
  // A nonzero return or a found of 0 gives the fallback. An exception is reported and also gives
  // the fallback.
  try {
    int type = 0;
    int found = 0;
    if (getter(&type, &found) != 0 || found == 0) return fallback;
    return type;
  } catch (const std::exception&) {
    ReportPmiException(operation);
    return fallback;
  }
}

}  // namespace

// Kernel types 1 to 14 index the table from 0; type 3, for example, gives "circularity". Any other
// answered type gives "general tolerance".
const char* STPmiGDTConverter::PmiGeometryType() {
  static const char* const kNames[] = {"straightness",    "flatness",           "circularity",   "cylindricity",
                                       "profile of line", "profile of surface", "angularity",    "perpendicularity",
                                       "parallelism",     "position",           "concentricity", "symmetry",
                                       "circular runout", "total runout"};
  // The sentinel separates a kernel that gave no type, which answers the empty name, from a type
  // outside the table, which answers "general tolerance".
  constexpr int kNone = -1000;
  const int type = AskKernel(
      "STPmiGDTConverter::PmiGeometryType", [&](int* t, int* f) { return g3_GetGdtType(Annotation, t, nullptr, f); },
      kNone);
  if (type == kNone) return "";
  if (type >= 1 && type <= 14) return kNames[type - 1];
  return "general tolerance";
}

// Types that fit none of the ranges, such as 2, 4 or 15, give "general dimension". No answer from
// the kernel gives the empty name.
const char* STPmiDimensionConverter::PmiGeometryType() {
  constexpr int kNone = -1000;
  const int type = AskKernel(
      "STPmiDimensionConverter::PmiGeometryType", [&](int* t, int* f) { return g3_GetDimensionType(Annotation, t, f); },
      kNone);
  if (type == kNone) return "";
  if (type == 1 || type == 3) return "linear dimension";
  if (type == 5) return "angular dimension";
  if (type >= 6 && type <= 9) return "radial dimension";
  if (type >= 10 && type <= 14) return "diameter dimension";
  if (type == 20 || type == 21) return "ordinate dimension";
  return "general dimension";
}

// The fallback 0 reaches the default and answers the empty name. So does 106, which has no entry
// here.
const char* STPmiGraphicPMIConverter::PmiGeometryType() {
  const int type = AskKernel(
      "STPmiGraphicPMIConverter::PmiGeometryType",
      [&](int* t, int* f) { return g3_GetGraphicDataPmiAnnType(Annotation, t, f); }, 0);
  switch (type) {
    case 100: return "note";
    case 101: return "datum";
    case 102: return "datum target";
    case 103: return "surface roughness";
    case 104: return "general tolerance";
    case 105: return "general dimension";
    case 107:
    case 108: return "weld symbol";
    default: return "";
  }
}

// The kernel's annotation type picks the kind, and each kind is gated by its own option flag.
// Notes, for example, need XConvertNote, while types 101, 102 and 104 share XConvertGDT.
std::unique_ptr<STPmiConverterBase> CreatePmiConverter(const ko_QnGavToStepOpt& options, dv_Handle annotation) {
  int type = 0;
  int found = 0;
  if (g3_GetAnnType(annotation, &type, &found) != 0 || found == 0) return nullptr;
  switch (type) {
    case 100: return options.XConvertNote ? std::make_unique<STPmiNoteConverter>() : nullptr;
    case 101: return options.XConvertGDT ? std::make_unique<STPmiDatumConverter>() : nullptr;
    case 102: return options.XConvertGDT ? std::make_unique<STPmiDatumTargetConverter>() : nullptr;
    case 103: return options.XConvertSurfFinish ? std::make_unique<STPmiRoughnessConverter>() : nullptr;
    case 104: return options.XConvertGDT ? std::make_unique<STPmiGDTConverter>() : nullptr;
    case 105: return options.XConvertDimension ? std::make_unique<STPmiDimensionConverter>() : nullptr;
    case 106: return options.XConvertLocator ? std::make_unique<STPmiLocatorConverter>() : nullptr;
    case 107: return options.XConvertSpotWeld ? std::make_unique<STPmiSpotWeldConverter>() : nullptr;
    case 108: return options.XConvertLineWeld ? std::make_unique<STPmiLineWeldConverter>() : nullptr;
    case 198: return options.XConvertSymbol ? std::make_unique<STPmiGraphicPMIConverter>() : nullptr;
    default: {
      char text[260];
      std::snprintf(text, sizeof text, "Not supported type.(%d)", type);
      // The report goes to the current model under code 15, carrying the unsupported type number.
      ReportError(dv_GetModel(), 15, 0, nullptr, text);
      return nullptr;
    }
  }
}
