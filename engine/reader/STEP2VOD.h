#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/AnnotationData.h"
#include "core/DisplayAttributes.h"
#include "core/Error.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "geometry/GeometryReading.h"
#include "nimbrel/geometry_types.h"
#include "reader/AnnotationCollector.h"
#include "reader/ContextUnits.h"
#include "reader/EdgeCaches.h"
#include "reader/FreeElementSupport.h"
#include "reader/ReadCensus.h"
#include "reader/PendingFreeGeometry.h"
#include "reader/ProductWalk.h"
#include "reader/ReadProgress.h"
#include "reader/ReferencedFiles.h"
#include "reader/ShapeContext.h"
#include "reader/SourceRules.h"
#include "step_toolkit/step_toolkit.h"

struct PreScanRecord;
class PmiConverterCalls;
class PropertyConverterCalls;
class ViewConverterCalls;

// The converters a read drives, set by the facade before each run; not owned.
// A kind the options ask for without its converter is reported as an error.
struct ReaderConverters {
  PmiConverterCalls* Pmi = nullptr;
  PropertyConverterCalls* Properties = nullptr;
  ViewConverterCalls* Views = nullptr;
};

// The STEP reader: one object per STEP-to-GAV translation, living on the
// stack of Pellam::ReadStep. Its state lives in parts with one job each (the
// files, the product walk, the shape loaders' state, the annotations, the
// progress and census); a function that needs one part takes that part.
struct OpenedStepFile;
struct StepFileRole;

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
  // Whether any kind of PMI is to be read.
  bool IsPmiAsked() const;
  // Strings holding bytes outside the 7-bit alphabet of STEP files, as the
  // pre-scan counted them: told once per run.
  void ReportRawBytes(const PreScanRecord& record);

  // Opens a STEP file for the loaders, the input or a referenced one: the
  // pre-scan's findings reported, the toolkit's messages naming toolkit_name.
  OpenedStepFile OpenForLoading(const std::string& path, const std::string& toolkit_name, const StepFileRole& role);

  // Prints the pre-scan's tally and sets the progress totals; null does nothing.
  void ReportEntityStatistics(const PreScanRecord* record) { Progress.ReportEntityStatistics(record); }
  // Originating CAD system, seam mode and loop trust from the current design's header.
  void LoadOriginatingSystem();
  // 0, or the code of the last healing step that failed.
  int PostProcessHealing();
  // Debug summary of the model's bodies, volumes and shells (debug level 1 and above).
  void ReportBodySummary();
  // True when converted entities are to be recorded in EntityMap.
  bool IsEntityMapNeeded() const;
  // The units of a representation context (null: millimetres and degrees).
  // A context without an uncertainty of its own keeps the inherited one (mm).
  // An uncertainty above the largest allowed is reset to it, told with
  // message 104; one below the smallest kept is raised to that.
  ContextUnits LoadContextUnits(RoseObject* context, double inherited_uncertainty_mm) const;
  // Every body takes its units here, from the context that starts it: the
  // units in force for its geometry, and the body's and the model's
  // tolerances. The result is what the body's shape loaders judge by.
  ContextUnits StartBodyUnits(RoseObject* context, dv_Handle body);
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

  // ---- Products, assemblies and external references -----------------------------------------
  // The body of one product definition; null when it has no shape. May throw.
  dv_Handle LoadPart(stp_product_definition* definition, long product_number, const char* name, bool as_assembly,
                     const ReadCurrentDesign& read_design);
  dv_Handle SharedShapeAssembly(const char* name, dv_Handle own, const std::vector<dv_Handle>& shared);
  // Styles given in the context of one occurrence, as colours of instance paths.
  void LoadOccurrenceStyles();
  // The assembly or body of a product definition, placed under parent when one is given.
  dv_Handle LoadProductDefinition(stp_product_definition* definition, stp_product_definition_relationship* relationship,
                                  const char* instance_name, const double* placement, dv_Handle parent,
                                  const ReadCurrentDesign& read_design);
  dv_Handle LoadMappedItem(stp_mapped_item* item, dv_Handle parent, const ReadCurrentDesign& read_design);
  // A mapped item placing geometry that is no product's shape: the geometry
  // is read once into a body of its own, which each such item places. A
  // representation that holds mapped items itself becomes an assembly
  // placing what they map, to any depth the kernel holds.
  dv_Handle LoadMappedGeometry(stp_mapped_item* item, stp_representation* representation, const double frame[12],
                               dv_Handle parent, const ReadCurrentDesign& read_design);
  // The body or assembly read for a representation that mapped items place
  // (null when it gives nothing); each representation is read once.
  dv_Handle MappedRepresentationShape(stp_representation* representation, const char* fallback_name,
                                      const ReadCurrentDesign& read_design);
  dv_Handle MappedLevelShape(stp_representation* representation, const std::string& name,
                             const ReadCurrentDesign& read_design);
  dv_Handle MappedRepresentationBody(stp_representation* representation, const std::string& name);
  // Placement (frame form) and visibility of one occurrence.
  void GetOccurrencePlacement(stp_product_definition_relationship* relationship, double placement[12],
                              unsigned* visible);
  bool HasStepDocument(stp_product_definition_with_associated_documents* definition);
  std::string GetDocumentFileName(stp_document* document);
  // The file name behind the folder of the referencing file (name only: as it is);
  // empty for a name that is not STEP-like.
  std::string GetExternalFilePath(const std::string& file_name, bool name_only);
  // A referenced file's products are read through read_design, the walk's own entry.
  bool LoadDocumentFile(stp_document* document, dv_Handle* body, const ReadCurrentDesign& read_design);
  bool LoadExternalPartDocument(stp_product_definition_with_associated_documents* definition, dv_Handle* body,
                                const ReadCurrentDesign& read_design);
  bool LoadExternalStepFile(const std::string& file_name, RoseObject* entity, dv_Handle* body,
                            const ReadCurrentDesign& read_design);

  // Shape of one body (the shape loaders).
  // units: those the body was started with (StartBodyUnits).
  void LoadShapeRepresentation(const RosePtrList& representations, RoseObject* productDefinitionShape, dv_Handle body,
                               const char* bodyName, RoseObject* relatedProductDefinition, bool* loadedAsPolygons,
                               const ContextUnits& units);
  // Solids, shells, faces, sets and groups met outside a product (the topology and
  // wireframe loaders).
  void LoadManifoldSolidBrep(stp_manifold_solid_brep* brep, dv_Handle body, const ContextUnits& units);
  void LoadShellBasedSurfaceModel(stp_shell_based_surface_model* model, dv_Handle body, const ContextUnits& units);
  // Deletes the volume of an item when no face of it could be read, naming
  // the item; true when it did.
  bool DropVolumeWithoutFaces(RoseObject* item, dv_Handle volume);
  // A closed shell that loses a face is read as an open shell, named with
  // `solid`, the solid it bounds, which is then no solid.
  dv_Handle LoadConnectedFaceSet(stp_connected_face_set* set, dv_Handle body, dv_Handle volume, int* layerOut,
                                 const ContextUnits& units, bool inSurfaceModel = false,
                                 const RoseObject* solid = nullptr);
  // Marks the shell open and names the faces it lost (and the solid).
  void ReadAsOpenShell(const RoseObject* shell_entity, const RoseObject* solid, const std::vector<long>& lost,
                       dv_Handle shell);
  // A volume one of whose shells is open bounds nothing: all its shells are
  // marked open.
  static void OpenEveryShellOfAnOpenVolume(dv_Handle volume);
  // A face that is dropped, or whose edges end farther from their vertices
  // than the tolerance in force, is named when units tell a reset uncertainty.
  dv_Handle LoadFace(stp_face* face, bool sense, dv_Handle shell, int layer, const char* layerName, int visible,
                     const ContextUnits& units);
  void LoadGeometricSet(stp_geometric_set* set, dv_Handle body, long filter);
  void LoadCurves(dv_Handle body);
  void LoadIsolatedSurfaces(dv_Handle body);
  void LoadGroups();
  // The B-rep loaders under the shape loader, and their helpers.
  // A solid of no face that could be read is named, and counted as left empty.
  void LoadFacetedBrepAsPolygons(RoseObject* brep, dv_Handle polygonVolume, dv_Handle polygonSet);
  // Faces bounded by poly loops, styled as item is, into a polygon volume;
  // gives the number of polygon faces made.
  std::size_t LoadFacesAsPolygons(RoseObject* item, const SetOfstp_face* faces, dv_Handle polygonVolume,
                                  dv_Handle polygonSet);
  // uncertainty: the body's (file units), at which vertices are one point.
  dv_Handle LoadVertexPoint(RoseObject* vertex, int layer, int visible, const char* layerName, double uncertainty);
  // Whether an edge is a line whose two vertices lie at one point (degenerate).
  bool IsZeroLengthLine(const RoseObject* edge, double uncertainty);
  // The vertex whose kernel vertex a vertex takes: the first of those that
  // lines of no length join to it, or itself.
  stp_vertex_point* VertexStandIn(stp_vertex_point* vertex, double uncertainty);
  // The far end of an edge from vertex back to it (EdgeCaches::FarEnd) where
  // a curve trimmed to the vertex (its point given) ends instead, farther
  // than tolerance (file units) from the vertex; null when none.
  const EdgeCaches::FarEnd* FarEndOf(stp_vertex* vertex, const double* curve_end, const double* vertex_point,
                                     double tolerance);
  // The vertex of its own made at a far end, once per body.
  dv_Handle LoadFarEndVertex(const EdgeCaches::FarEnd& end, int layer, int visible, const char* layerName);
  dv_Handle LoadCartesianPointVertex(RoseObject* point, int layer, int visible, const char* layerName);
  // The vertices of an edge are judged at the uncertainty units hold; where it
  // was reset, an end of the curve beyond it is kept in Edges.EndGaps.
  dv_Handle LoadEdge(RoseObject* edge, int layer, int visible, const char* layerName, const ContextUnits& units);
  // What a face's bounds gave: the number read (vertex loops among them) and
  // the widest gap between an edge's curve and its vertex beyond the
  // tolerance in force after a reset (none: gap 0).
  struct FaceBoundsRead {
    int read = 0;
    EdgeCaches::EndGap widest;
  };
  // Clears *face when it deletes the face; each bound not read is named.
  FaceBoundsRead LoadFaceBounds(const RoseObject* stepFace, const RoseAggregate* bounds, dv_Handle* face, int layer,
                                int visible, const char* layerName, const ContextUnits& units);
  // Edge of a poly loop from point p to point q, entered in Edges.PolyLoopEdgeCache.
  dv_Handle MakePolyLoopEdge(RoseObject* p, RoseObject* q, RoseObject* polyLoop, int layer, int visible,
                             const char* layerName);
  dv_Handle LoadFaceSurface(RoseObject* face, int layer, const char* layerName);
  void LoadDatumPlane(RoseObject* plane, bool bounded, const double* box);
  void LoadCoordinateSystem(RoseObject* placement, dv_Handle body);
  void LoadSupplementalCoordinateSystems(RoseObject* representation, dv_Handle body);
  // Loaders of neighbouring kinds called by the shape dispatch.
  void LoadWireframe(RoseObject* model, dv_Handle body, const ContextUnits& units);
  // False, the face named, when it gives no polygon face.
  bool LoadTessellatedFaces(RoseObject* face, dv_Handle polygonVolume, dv_Handle polygonSet, int layer,
                            std::map<RoseObject*, long>* pointMap);
  // A tessellated solid, shell, face or surface set into one polygon volume.
  void LoadTessellatedItem(RoseObject* item, dv_Handle polygonVolume, dv_Handle polygonSet);
  // Layer, visibility and colour of the polygon face made for a face.
  void ApplyPolygonFaceDisplay(RoseObject* face, dv_Handle polygonFace, int layer);
  // One free point as a kernel vertex numbered with its instance number.
  void LoadPoint(dv_Handle body, RoseObject* point, bool recordInMap);
  // The collected annotations into body, through the PMI converters.
  void ConvertAnnotationRecords(dv_Handle body);
  // One camera of the body from a view model's camera and its other items.
  void ConvertSavedView(dv_Handle body, RoseObject* camera, const std::vector<RoseObject*>& viewItems);
  // Read progress (design given; the toolkit's hook in ToolkitHooks) and
  // translation progress (design null). Always 0.
  int ReportReadProgress(RoseDesign* design, unsigned long count) { return Progress.Report(design, count); }
  // Counts one converted entity; every 100th call reports translation progress.
  long CountTranslatedEntity() { return Progress.CountTranslatedEntity(); }
  std::int64_t SumExpectedEntityCounts() const { return Progress.SumExpectedEntityCounts(); }
  std::int64_t SumTranslatedEntityCounts() const { return Progress.SumTranslatedEntityCounts(); }
  // The converters read the map in place: a copy per annotation would cost
  // time in the square of the model's size.
  const std::map<RoseObject*, dv_Handle>& GetEntityMap() const { return EntityMap; }

  // ---- The state of one read, by job ---------------------------------------------------------
  // What the run was asked for, and by whom it is served.
  const ko_QnStepToGavOpt* Options;
  ReaderConverters Converters;
  // Units and originating system of the file being read, and the guards of
  // the geometry conversions; Read starts it afresh.
  GeometryReading Geometry;
  // The protocol and originating-system rules of the file being read.
  SourceRules Rules;
  // The main file and the files it references.
  ReferencedFiles Files;
  // The product structure: bodies, assemblies and instances made so far.
  ProductWalk Walk;
  // The shape loaders: the body being filled and the styles of the item
  // being converted, the edges a representation's faces share, the isolated
  // geometry waiting for the end of the shape, and its annotations.
  ShapeContext Shape;
  EdgeCaches Edges;
  PendingFreeGeometry FreeGeometry;
  AnnotationCollector Annotations;
  // The kernel element each STEP entity became, when IsEntityMapNeeded; read
  // by the group loader and the PMI converters.
  std::map<RoseObject*, dv_Handle> EntityMap;
  // The console and meters, and what the read left out.
  ReadProgress Progress;
  ReadCensus Census;
  bool RawBytesTold = false;
  // What the toolkit reports while it reads a file of this run, the main
  // file or a referenced one: the schema decision into Rules, the read
  // progress into Progress, every kReadProgressInterval instances.
  static constexpr unsigned kReadProgressInterval = 100;
  RoseReadHooks ToolkitHooks;

 private:
  // Units of a representation context of the body being filled, and the
  // scale of its geometry into the body's unit.
  void TakeContextUnits(RoseObject* context, dv_Handle body);
  dv_Handle AssemblyOfProduct(stp_product_definition* definition, stp_product* product, const std::string& product_name,
                              bool* created);
  void LoadAssemblyChildren(stp_product_definition* definition, const SetOfstp_representation_item* mapped_items,
                            dv_Handle assembly_handle, const ReadCurrentDesign& read_design);
  void LoadPolyLoop(stp_poly_loop* poly, bool bound_sense, dv_Handle loop, dv_Handle tsurf, dv_Handle face, int layer,
                    int visible, const char* layerName);
  // Gives the widest end gap of the loop's edges (EdgeCaches::EndGaps).
  EdgeCaches::EndGap LoadEdgeLoop(stp_edge_loop* edge_loop, bool bound_sense, bool file_uv, dv_Handle loop,
                                  dv_Handle tsurf, dv_Handle face, int layer, int visible, const char* layerName,
                                  const ContextUnits& units, bool* made, bool* failed);
  void LoadSelectedSetElement(const std::vector<RoseObject*>& set_representations, dv_Handle body, long id);
  // One id of -e into body, through the loaders the products path reads the
  // same items with; an id that is no face, shell, solid, surface model or
  // curve is sought among the elements of geometric sets. A selected
  // faceted face goes to a component of its own, named component_name.
  enum class SelectionRead { kRead, kSetElement, kNothing };
  SelectionRead LoadSelection(RoseDesign* design, long id, dv_Handle body, const ContextUnits& units,
                              const char* component_name);
  dv_Handle LoadDesignWithoutProducts(const char* stem, long long file_time, long long file_size,
                                      const std::string& native_path, bool* gave_up);
  dv_Handle PlaceUnderParent(dv_Handle element, dv_Handle parent, const std::string& instance_name,
                             const double placement[12], unsigned visible, RoseObject* failure_entity,
                             const char* forced_category);
  void SetProductProperties(dv_Handle element, stp_product_definition* definition);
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
