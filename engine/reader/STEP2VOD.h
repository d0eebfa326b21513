#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/DisplayAttributes.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "nimbrel/types.h"
#include "step_toolkit/step_toolkit.h"

struct PreScanRecord;

// The STEP reader: one object per STEP-to-GAV translation, living on the
// stack of Pellam::ReadStep. It holds the caller's options, the display slots
// the shape loaders fill, the maps and pending lists the loaders share, and
// the decisions of the originating-system rules.
class STEP2VOD {
 public:
  explicit STEP2VOD(const ko_QnStepToGavOpt* options);
  virtual ~STEP2VOD();
  STEP2VOD(const STEP2VOD&) = delete;
  STEP2VOD& operator=(const STEP2VOD&) = delete;

  // Reads the STEP file (UTF-8 path) into the kernel model: 0, or 130 (input
  // not found), 140 (input not readable), 501 (input not readable as STEP) or
  // 990 (healing failed).
  long Read(const std::string& step_path);

  // Prints the pre-scan's tally and sets the progress totals; null does nothing.
  void ReportEntityStatistics(const PreScanRecord* record);
  // Originating CAD system, seam mode and loop trust from the current design's header.
  void LoadOriginatingSystem();
  // 0, or the code of the last healing step that failed.
  int PostProcessHealing();
  // Debug summary of the model's bodies, volumes and shells (debug level 1 and above).
  void ReportBodySummary();
  // True when converted entities are to be recorded in EntityMap.
  bool IsEntityMapNeeded() const;
  // Length factor (mm), angle factor (rad) and length uncertainty (in the
  // context's length unit) of a representation context; any pointer null: nothing.
  void LoadContextUnits(RoseObject* context, double* length, double* angle, double* uncertainty);
  // Part source of a body or assembly from a formation with specified source.
  void LoadMakeOrBuy(dv_Handle element, RoseObject* formation);

  // Properties of an assembly's product definition, of a part's shape (with
  // the product definition a make_from_usage_option relates it to, may be
  // null) and of a solid or shell: volume, area, centroid, density, material,
  // user attributes, validation properties. Null arguments: nothing.
  void LoadProductProperties(RoseObject* product_definition, dv_Handle element);
  void LoadItemProperties(RoseObject* shape, RoseObject* make_from_source, dv_Handle body);
  void LoadSolidProperties(RoseObject* solid, dv_Handle volume);
  // Values of a property's representation in mm3, mm2, g/mm3 and mm; false when absent.
  bool LoadVolumeMeasure(RoseObject* representation, double* value);
  bool LoadAreaMeasure(RoseObject* representation, double* value);
  bool LoadDensityMeasure(RoseObject* representation, double* value);
  bool LoadCentroid(RoseObject* representation, double point[3]);
  void LoadMaterialName(RoseObject* representation, dv_Handle element);
  void LoadUserDefinedAttributes(RoseObject* property_definition, RoseObject* representation, dv_Handle element);

  // Product loaders. Their results are not examined by Read.
  long LoadProducts(const std::string& file_stem);
  long LoadSelectedProduct(const std::set<long>& entity_ids, const std::string& file_stem);

  // Styles of the item being converted, one slot per DisplayItemKind.
  DisplayAttributes DisplaySlots[6];
  bool IgnoreFaceOuterBound = false;  // face_outer_bound marks are not trusted
  int SeamMode = 1;                   // 0 none, 1 only between two outer loops, 2 all
  int NextBodyNumber = 1;             // number for the next dv_addbdy
  std::string BaseDirectory;          // folder of the input (UTF-8) when it has a drive or root
  std::map<RoseObject*, dv_Handle> EntityMap;
  std::vector<RoseObject*> PendingCurves;
  std::vector<RoseObject*> PendingCurveItems;
  std::set<RoseObject*> DatumAxisCurves;
  std::vector<RoseObject*> PendingSurfaces;
  std::vector<RoseObject*> PendingSurfaceItems;
  std::set<RoseObject*> VisitedItems;
  std::map<std::string, dv_Handle> LoadedDocuments;
  const ko_QnStepToGavOpt* Options;
  std::map<std::pair<std::string, long>, dv_Handle> LoadedParts;
};

// ---- Process-wide reader state ---------------------------------------------------------------

// Categories of ExpectedEntityCounts and TranslatedEntityCounts.
enum EntityCountCategory : int {
  kProductCount = 0,
  kFaceCount = 1,
  kEdgeCurveCount = 2,
  kOrientedEdgeCount = 3,
  kVertexCount = 4,
  kEntityCountCategories = 5,
};

extern std::list<std::string> OpenStepFiles;  // STEP files being read (UTF-8)
extern std::string CurrentStepFilePath;       // absolute path of the file being read (UTF-8)
// Counts are 64-bit: a file of hundreds of MB may hold more instances than
// percentages computed in 32 bits allow.
extern std::int64_t TotalEntityCount;  // denominator of the progress percentages
extern std::int64_t ExpectedEntityCounts[kEntityCountCategories];
extern std::int64_t TranslatedEntityCounts[kEntityCountCategories];
extern int TranslatedCallCount;
extern int LastProgressPercent;
extern bool ProgressCompleted;
extern int MainMeterOverride;  // 0 or more: shown on the main meter instead of the computed value
extern int OriginatingCadId;   // CAD system that wrote the main file; -100 unknown
extern int SchemaKind;         // 1 AP203, 2 AP203 second edition, 3 AP214, 4 AP242; 0 none yet

// ---- Services every loader uses -------------------------------------------------------------

// Toolkit read-progress function (design given) and translation progress (design null).
// Always 0.
int ReportReadProgress(RoseDesign* design, unsigned long count);
void ReportTranslateProgress(STEP2VOD* reader, int percent);
// Counts one converted entity; every 100th call reports translation progress.
long CountTranslatedEntity();
std::int64_t SumExpectedEntityCounts();
std::int64_t SumTranslatedEntityCounts();
// The STEP identity of a converted entity as a note on the kernel element; 0 on success.
long AttachEntityKey(long instance_number, const char* name, dv_Handle element);
// Logs an entity whose conversion failed (error line and XML-log entry).
void ReportEntityFailure(dv_Handle element, int category, const RoseObject* entity, const char* context);
// Kernel tolerances handed on to the NURBS library after dv_UpdateTolByOrgModel2.
void UpdateTolerancesFromModel();
double DotProduct(const double* a, const double* b);
bool IsPointInTriangle(const double point[3], const double corners[3][3], double* distance);
// NURBS line between two cartesian points: 0, or 1 when it failed or is shorter than the point tolerance.
int MakeLineCurve(const stp_cartesian_point* a, const stp_cartesian_point* b, NbcHandle* curve);

// Toolkit schema hook: records the file's protocol in the model and attaches
// the merged schema. 0, or 2013 when the design cannot be read.
int DetermineSchemaType(RoseDesign* design, const std::vector<std::string>& schema_names);

// Seam rule lists, from their rule files beside the program or built in.
int LoadNoSeamImprintCAD(std::vector<std::string>* names);
int LoadForceSeamImprintCAD(std::vector<std::string>* names);
std::string GetSeamRuleFilePath(const char* file_name);
