#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/AnnotationData.h"
#include "core/DisplayAttributes.h"
#include "core/Error.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "geometry/GeometryReading.h"
#include "nimbrel/geometry_types.h"
#include "reader/FreeElementSupport.h"
#include "step_toolkit/step_toolkit.h"

struct PreScanRecord;
class PmiConverterCalls;
class PropertyConverterCalls;
class ViewConverterCalls;

// Categories of ExpectedEntityCounts and TranslatedEntityCounts.
enum EntityCountCategory : int {
  kProductCount = 0,
  kFaceCount = 1,
  kEdgeCurveCount = 2,
  kOrientedEdgeCount = 3,
  kVertexCount = 4,
  kEntityCountCategories = 5,
};

// The converters a read drives, set by the facade before each run; not owned.
// A kind the options ask for without its converter is reported as an error.
struct ReaderConverters {
  PmiConverterCalls* Pmi = nullptr;
  PropertyConverterCalls* Properties = nullptr;
  ViewConverterCalls* Views = nullptr;
};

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

  // Reads the STEP file (UTF-8 path) into the kernel model. A failure names
  // the input (or the copy it could not make, or the -e id that selects
  // nothing) and has the code 130 (input not found), 140 (input not
  // readable), 501 (input not readable as STEP) or 990 (healing failed).
  pellam::Status Read(const std::string& step_path);
  // An error for each kind the options ask for whose converter is missing; Read calls it.
  void ReportMissingConverters() const;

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
  // The body or assembly made for the current design's last root (for an
  // external file: for all its roots), or null. stem names the body of a design
  // without products; null takes the design's name.
  dv_Handle LoadProducts(const char* stem);
  long LoadSelectedProduct(const std::set<long>& entity_ids, const std::string& file_stem);
  // The ids of the last selection that select nothing, each with its type
  // (empty for an id no instance has).
  std::vector<pellam::Error> IdsSelectingNothing;

  // ---- Products, assemblies and external references -----------------------------------------
  // The body of one product definition; null when it has no shape. May throw.
  dv_Handle LoadPart(stp_product_definition* definition, long product_number, const char* name, bool as_assembly);
  dv_Handle SharedShapeAssembly(const char* name, dv_Handle own, const std::vector<dv_Handle>& shared);
  // Styles given in the context of one occurrence, as colours of instance paths.
  void LoadOccurrenceStyles();
  // Length factor (mm), angle factor (rad) and uncertainty of a product definition's shape.
  void LoadProductUnits(stp_product_definition* definition, double* length, double* angle, double* uncertainty);
  // The assembly or body of a product definition, placed under parent when one is given.
  dv_Handle LoadProductDefinition(stp_product_definition* definition, stp_product_definition_relationship* relationship,
                                  const char* instance_name, const double* placement, dv_Handle parent);
  dv_Handle LoadMappedItem(stp_mapped_item* item, dv_Handle parent);
  // A mapped item placing geometry that is no product's shape: the geometry
  // is read once into a body of its own, which each such item places.
  dv_Handle LoadMappedGeometry(stp_mapped_item* item, stp_representation* representation, const double frame[12],
                               dv_Handle parent);
  // Placement (frame form) and visibility of one occurrence.
  void GetOccurrencePlacement(stp_product_definition_relationship* relationship, double placement[12],
                              unsigned* visible);
  bool HasStepDocument(stp_product_definition_with_associated_documents* definition);
  std::string GetDocumentFileName(stp_document* document);
  // The file name behind the folder of the referencing file (name only: as it is);
  // empty for a name that is not STEP-like.
  std::string GetExternalFilePath(const std::string& file_name, bool name_only);
  bool LoadDocumentFile(stp_document* document, dv_Handle* body);
  bool LoadExternalPartDocument(stp_product_definition_with_associated_documents* definition, dv_Handle* body);
  bool LoadExternalStepFile(const std::string& file_name, RoseObject* entity, dv_Handle* body);

  // Shape of one body (the shape loaders).
  void LoadShapeRepresentation(const RosePtrList& representations, RoseObject* productDefinitionShape, dv_Handle body,
                               const char* bodyName, RoseObject* relatedProductDefinition, bool* loadedAsPolygons);
  // Solids, shells, faces, sets and groups met outside a product (the topology and
  // wireframe loaders).
  void LoadManifoldSolidBrep(stp_manifold_solid_brep* brep, dv_Handle body);
  void LoadShellBasedSurfaceModel(stp_shell_based_surface_model* model, dv_Handle body);
  dv_Handle LoadConnectedFaceSet(stp_connected_face_set* set, dv_Handle body, dv_Handle volume, int* layerOut,
                                 bool inSurfaceModel = false);
  dv_Handle LoadFace(stp_face* face, bool sense, dv_Handle shell, int layer, const char* layerName, int visible);
  void LoadGeometricSet(stp_geometric_set* set, dv_Handle body, long filter);
  // Every face of the aggregate into one shell (null aggregate: nothing).
  void LoadFaceList(const SetOfstp_face* faces, bool sense, dv_Handle shell);
  void LoadCurves(dv_Handle body);
  void LoadIsolatedSurfaces(dv_Handle body);
  void LoadGroups();
  // The B-rep loaders under the shape loader, and their helpers.
  void LoadFacetedBrepAsPolygons(RoseObject* brep, dv_Handle polygonVolume, dv_Handle polygonSet);
  // Faces bounded by poly loops, styled as item is, into a polygon volume.
  void LoadFacesAsPolygons(RoseObject* item, const SetOfstp_face* faces, dv_Handle polygonVolume, dv_Handle polygonSet);
  dv_Handle LoadVertexPoint(RoseObject* vertex, int layer, int visible, const char* layerName);
  dv_Handle LoadCartesianPointVertex(RoseObject* point, int layer, int visible, const char* layerName);
  dv_Handle LoadEdge(RoseObject* edge, int layer, int visible, const char* layerName);
  // Clears *face when it deletes the face.
  void LoadFaceBounds(const RoseAggregate* bounds, dv_Handle* face, int layer, int visible, const char* layerName);
  // Edge of a poly loop from point p to point q, entered in PolyLoopEdgeCache.
  dv_Handle MakePolyLoopEdge(RoseObject* p, RoseObject* q, RoseObject* polyLoop, int layer, int visible,
                             const char* layerName);
  dv_Handle LoadFaceSurface(RoseObject* face, int layer, const char* layerName);
  // Box of the curve of a curved edge (false when it has none). The curve is
  // converted on the first ask only: the box stays for the edge's other faces,
  // the curve waits for the edge loader.
  bool GetEdgeCurveBox(stp_edge_curve* edge, double box[6]);
  // The curve converted for the edge's box, handed over to the caller (who
  // frees it); found false when the edge was never boxed.
  NbcHandle TakeConvertedEdgeCurve(const stp_edge_curve* edge, bool* found);
  void ClearConvertedEdgeCurves();
  void LoadDatumPlane(RoseObject* plane, bool bounded, const double* box);
  void LoadCoordinateSystem(RoseObject* placement, dv_Handle body);
  void LoadSupplementalCoordinateSystems(RoseObject* representation, dv_Handle body);
  // Loaders of neighbouring kinds called by the shape dispatch.
  void LoadWireframe(RoseObject* model, dv_Handle body);
  void LoadTessellatedFaces(RoseObject* face, dv_Handle polygonVolume, dv_Handle polygonSet, int layer,
                            std::map<RoseObject*, long>* pointMap);
  // A tessellated solid, shell, face or surface set into one polygon volume.
  void LoadTessellatedItem(RoseObject* item, dv_Handle polygonVolume, dv_Handle polygonSet);
  // Layer, visibility and colour of the polygon face made for a face.
  void ApplyPolygonFaceDisplay(RoseObject* face, dv_Handle polygonFace, int layer);
  // Polygon faces keep a layer's number only: a name that says more is named
  // in a warning, once per name.
  void ReportLayerNameNotKept(const char* layer_name, int layer);
  std::set<std::string> LayerNamesNotKept;
  // One free point as a kernel vertex numbered with its instance number.
  void LoadPoint(dv_Handle body, RoseObject* point, bool recordInMap);
  // Appends to AnnotationRecords the annotations a draughting model's
  // associations identify; visited holds the items of the current call.
  void CollectAnnotationRecords(RoseObject* draughtingModel, std::set<RoseObject*>* visited, dv_Handle body);
  // One neutral annotation per record, then the stacks of their callouts; empties AnnotationRecords.
  void ConvertAnnotationRecords(dv_Handle body);
  // One camera of the body from a view model's camera and its other items.
  void ConvertSavedView(dv_Handle body, RoseObject* camera, const std::vector<RoseObject*>& viewItems);
  // Units and originating system of the file being read, and the guards of
  // the geometry conversions; Read starts it afresh.
  GeometryReading Geometry;
  // mm per unit of the body being filled; geometry of a representation in
  // another unit is scaled into it (0 until the first representation sets it).
  double BodyLengthUnit = 0.0;
  double GeometryScale = 1.0;
  // The face being bounded lies on a surface whose parameters are the file's.
  bool FaceKeepsStepParameters = false;

  // Styles of the item being converted, one slot per DisplayItemKind.
  DisplayAttributes DisplaySlots[6];
  bool IgnoreFaceOuterBound = false;  // face_outer_bound marks are not trusted
  int SeamMode = 1;                   // 0 none, 1 only between two outer loops, 2 all
  int NextBodyNumber = 1;             // number for the next dv_addbdy
  std::string BaseDirectory;          // folder of the input (UTF-8) when it has a drive or root
  std::map<RoseObject*, dv_Handle> EntityMap;
  // The converters read the map in place: a copy per annotation would cost
  // time in the square of the model's size.
  const std::map<RoseObject*, dv_Handle>& GetEntityMap() const { return EntityMap; }
  std::vector<ko_QnAnnotationData> AnnotationRecords;  // of the shape being loaded
  // What the second and later associations of a recorded occurrence or
  // callout define: their model elements are related to its annotation too.
  std::map<RoseObject*, std::vector<RoseObject*>> FurtherAnnotationDefinitions;
  // The annotation made from each occurrence, callout and annotation plane of
  // the shape being loaded (the first one for a plane or callout holding many):
  // what a saved view lists as shown.
  std::map<RoseObject*, dv_Handle> ConvertedAnnotations;
  std::vector<RoseObject*> PendingCurves;
  std::vector<RoseObject*> PendingCurveItems;
  std::set<RoseObject*> DatumAxisCurves;
  std::vector<RoseObject*> PendingSurfaces;
  std::vector<RoseObject*> PendingSurfaceItems;
  // Scale into the body's unit of each pending curve and surface (1 when missing).
  std::vector<double> PendingCurveScales;
  std::vector<double> PendingSurfaceScales;
  std::set<RoseObject*> VisitedItems;
  // Whether a solid's instances are given back once it is converted: on for
  // the products' walk, off where one shape may be read again (-e).
  bool ReleaseConverted = false;
  // Whether LoadCurves gives back each curve's instances once it is converted:
  // only where no curve is pending twice or read again (a design without
  // representations).
  bool ReleaseConvertedCurves = false;
  // The body each solid of the designs being read went into, and the bodies of
  // other products that hold solids of the shape being loaded.
  std::map<RoseObject*, dv_Handle> SolidBodies;
  std::vector<dv_Handle> SharedShapeBodies;
  // Assemblies made for products whose solids other products' bodies hold.
  std::set<dv_Handle> SharedShapeAssemblies;
  // What the main file's roots read so far gave, until another product's
  // assembly places it.
  std::set<dv_Handle> RootResults;
  // The instance made for each assembly occurrence of the designs being read.
  std::map<RoseObject*, dv_Handle> OccurrenceInstances;
  std::map<std::string, dv_Handle> LoadedDocuments;
  // The body read for each representation of plain geometry that mapped items
  // place (null: nothing read), in the design being read.
  std::map<const RoseObject*, dv_Handle> MappedGeometryBodies;
  const ko_QnStepToGavOpt* Options;
  ReaderConverters Converters;
  std::map<std::pair<std::string, long>, dv_Handle> LoadedParts;

  // Absolute paths of the files being read, outermost first: an external file
  // already on this chain is a reference cycle and is not read again.
  std::vector<std::string> FilesBeingRead;
  // Referenced files are read by recursion: at most this many levels below the
  // main file; a deeper chain fails the read.
  static constexpr std::size_t kMaxReferencedFileDepth = 100;
  // The first file met beyond that depth, as referenced; empty when none.
  std::string TooDeepFile;
  // Id scope of the design being read (its absolute path): keys LoadedParts,
  // so products of different files never share a body.
  std::string DesignScope;
  // What the product walks found for each product definition of the design
  // being read: a part used many times is looked at once.
  struct DefinitionFacts {
    stp_representation* shape = nullptr;  // its shape representation, or null
    stp_shape_definition_representation* shape_link = nullptr;
    bool assembly = false;
    const SetOfstp_representation_item* mapped_items = nullptr;  // an assembly by mapped items
  };
  std::unordered_map<const RoseObject*, DefinitionFacts> DefinitionFactsCache;
  // Per representation of that design: bit 1 known, 2 an invisibility names it,
  // 4 it is the shape of a product definition.
  std::unordered_map<const RoseObject*, unsigned char> RepresentationFactsCache;
  // Curved edges of the representation being read, converted once (see GetEdgeCurveBox).
  struct ConvertedEdgeCurve {
    NbcHandle curve = nullptr;  // owned until the edge loader takes it
    bool taken = false;
    bool has_box = false;
    double box[6] = {0, 0, 0, 0, 0, 0};
  };
  std::unordered_map<const RoseObject*, ConvertedEdgeCurve> ConvertedEdgeCurves;

  // ---- The product walk ----------------------------------------------------------------------
  std::list<std::string> OpenStepFiles;  // STEP files being read (UTF-8)
  std::string CurrentStepFilePath;       // absolute path of the file being read (UTF-8)
  // Edges made for poly loops, by the instance numbers of their first and second point.
  std::map<std::pair<int, int>, dv_Handle> PolyLoopEdgeCache;
  // Assembly made for each product number of the design being read; the guard
  // against cycles in the product structure.
  std::map<long, dv_Handle> ProductAssemblies;
  int NextAssemblyNumber = 0;                // numbers assemblies and instances alike
  std::uint64_t ExternalReferenceCount = 0;  // references to STEP files in the first design that has any
  std::uint64_t ExternalFileSequence = 0;    // external files read while references are counted
  // Numbers the temporary copies of referenced files, so that a file read inside
  // another one never takes the name of the outer file's copy.
  int TemporaryCopyNumber = 0;
  // Folder of the temporary copies, ending in a separator: beside the run's
  // output, which the file check found taking new files (the working folder
  // may be read-only or full). Empty: the working folder.
  std::string TemporaryFolder;
  // Assemblies are loaded by recursion, one level a call: the levels being
  // loaded, and whether a chain deeper than the kernel's limit
  // (dv_MaxAssemblyDepth) was met.
  int AssemblyLevelsLoading = 0;
  bool AssemblyTooDeep = false;
  // Largest instance number of the design last measured for numbering free elements.
  MeasuredDesign LargestMeasured;

  // ---- Progress and protocol of the read ---------------------------------------------------
  // Counts are 64-bit: a file of hundreds of MB may hold more instances than
  // percentages computed in 32 bits allow.
  std::int64_t TotalEntityCount = 0;  // denominator of the progress percentages
  std::int64_t ExpectedEntityCounts[kEntityCountCategories] = {};
  std::int64_t TranslatedEntityCounts[kEntityCountCategories] = {};
  int TranslatedCallCount = 0;
  int LastProgressPercent = -1;
  bool ProgressCompleted = false;
  int MainMeterOverride = 2;  // 0 or more: shown on the main meter instead of the computed value
  int SchemaKind = 0;         // see DetermineSchemaType
  // Set by the schema hook when a header names a protocol it does not know.
  bool UnsupportedSchemaMet = false;
  // Shape representations and items left out because the reader does not
  // read their kind; each is named in a warning.
  int ShapesNotRead = 0;
  void ReportShapeNotRead(const char* what, RoseObject* item);
  // Items of shape representations (of a design without any: items nothing
  // refers to) that a loader took, read or named as not read, by design.
  std::unordered_map<const RoseDesign*, std::unordered_set<const RoseObject*>> ItemsTaken;
  void MarkItemTaken(const RoseObject* item);
  // The census at the end of a design's reading: what no loader took is
  // named, one warning per kind of item and kind of representation holding it.
  void ReportItemsNotRead(RoseDesign* design);
  // With it, the styles and layers read that the model has no place for.
  void ReportPresentationNotKept(RoseDesign* design, const std::unordered_set<const RoseObject*>& taken);
  // Read progress (design given; the toolkit's hook while this reader lives)
  // and translation progress (design null). Always 0.
  int ReportReadProgress(RoseDesign* design, unsigned long count);
  // Counts one converted entity; every 100th call reports translation progress.
  long CountTranslatedEntity();
  std::int64_t SumExpectedEntityCounts() const;
  std::int64_t SumTranslatedEntityCounts() const;

 private:
  dv_Handle LoadDesignWithoutProducts(const char* stem, long long file_time, long long file_size,
                                      const std::string& native_path, bool* gave_up);
  dv_Handle PlaceUnderParent(dv_Handle element, dv_Handle parent, const std::string& instance_name,
                             const double placement[12], unsigned visible, RoseObject* failure_entity,
                             const char* forced_category);
  void SetProductProperties(dv_Handle element, stp_product_definition* definition);
  void CountExternalReferences();
  void ForgetHandle(dv_Handle handle);
  const DefinitionFacts& FactsOf(stp_product_definition* definition);
  unsigned char RepresentationFacts(RoseObject* representation);
};

// ---- Services every loader uses -------------------------------------------------------------

void ReportTranslateProgress(STEP2VOD* reader, int percent);
// The STEP identity of a converted entity as a note on the kernel element; 0 on success.
long AttachEntityKey(long instance_number, const char* name, dv_Handle element);
// Logs an entity whose conversion failed (error line and XML-log entry):
// its type, instance number and the failing step. The product, part and
// instance loaders catch std::exception (the toolkit's and the kernel's
// std::bad_alloc, the standard library's errors) and report it so: one item
// that fails costs only itself.
void ReportEntityFailure(dv_Handle element, int category, const RoseObject* entity, const char* context);
// Kernel tolerances handed on to the NURBS library after dv_UpdateTolByOrgModel2.
void UpdateTolerancesFromModel();
double DotProduct(const double* a, const double* b);
bool IsPointInTriangle(const double point[3], const double corners[3][3], double* distance);
// NURBS line between two cartesian points: 0, or 1 when it failed or is shorter than the point tolerance.
int MakeLineCurve(const FileUnits& units, const stp_cartesian_point* a, const stp_cartesian_point* b, NbcHandle* curve);

// The reader's toolkit schema hook: records the file's protocol in the model
// and in *schema_kind (1 AP203, 2 AP203 second edition, 3 AP214, 4 AP242; 0
// none yet), sets *unsupported for a protocol it does not know, and attaches
// the merged schema. 0, or 2013 when the design cannot be read.
int DetermineSchemaType(RoseDesign* design, const std::vector<std::string>& schema_names, int* schema_kind,
                        bool* unsupported);

// Seam rule lists, from their rule files beside the program or built in.
// The rule files are read from folder (ending in a separator) when given,
// else from the program's folder.
int LoadNoSeamImprintCAD(std::vector<std::string>* names, const char* folder = nullptr);
int LoadForceSeamImprintCAD(std::vector<std::string>* names, const char* folder = nullptr);
std::string GetSeamRuleFilePath(const char* file_name);
