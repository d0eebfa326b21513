#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"
#include "writer/PresentationLayers.h"
#include "writer/PresentationState.h"
#include "writer/PresentationStyles.h"
#include "writer/ProductStructure.h"
#include "writer/SharedProductEntities.h"
#include "writer/UnitsAndContexts.h"
#include "writer/WriterConverters.h"
#include "writer/WriterNaming.h"
#include "writer/WriterOutput.h"
#include "writer/WriterRecords.h"
#include "writer/WriterState.h"
#include "writer/WrittenElements.h"

class RoseOutputStream;

// The kernel's element kinds of the elements a product is made for.
enum ProductElementKind : int { kBodyKind = 10, kAssemblyKind = 16 };

// The STEP writer: one object per GAV-to-STEP translation (and one more per
// body file in the external-reference mode). It owns the design it creates;
// new entities go into the toolkit's current design.
class VOD2STEP {
 public:
  // What was written for one body or assembly (ProductStructure.h).
  using ko_QnProductData = ::ko_QnProductData;

  // directory and extension are copied when given (at most 260 and 256 bytes).
  // A nested writer shares the state of the write it is part of.
  VOD2STEP(const ko_QnGavToStepOpt* options, const char* directory, const char* extension,
           WriterState* shared_state = nullptr);
  virtual ~VOD2STEP();
  VOD2STEP(const VOD2STEP&) = delete;
  VOD2STEP& operator=(const VOD2STEP&) = delete;

  // The driver: the whole model into the STEP file named by output_path
  // (UTF-8). 0 written; 1 or 900 the design could not be created; 999 a
  // validation property failed (nothing saved); 40 the file could not be
  // saved or rewritten.
  pellam::Status Write(const std::string& output_path);
  // An error for each kind the options ask for whose converter is missing; Write calls it.
  void ReportMissingConverters() const;

  // Schema choice, design and header.
  void SetUpSchemas();
  // 0 done; 1 null name; 900 the toolkit made no design.
  int CreateNewDesign(const char* name);
  void WriteHeader(const char* name);
  // Saves the current design as <directory><stem>.<extension> through a
  // temporary name: 0 done, else the failure (the earlier file stays). Not
  // put in place, the file waits under its temporary name among the files
  // saved aside.
  pellam::Status SaveDesign(const char* stem, bool put_in_place = true);
  // Puts the files saved aside in place, in the order they were saved, each
  // earlier file replaced named; the first that cannot be fails the run.
  pellam::Status PlaceFilesSavedAside();
  // Removes the files saved aside that were not put in place.
  void DiscardFilesSavedAside();
  // Before the bodies: their geometry is allocated apart from what stays.
  void AllocateBodiesApart();
  // After a body's text is written ahead: gives back what nothing reads again.
  void ReleaseWrittenBody();
  // The final rewrite of the file the design was just saved as: 0 done, else
  // the failure.
  int PostProcess();

  // Products.
  stp_product* WriteBody(dv_Handle body, ko_QnProductData* out, bool external);
  stp_product* WriteAssembly(dv_Handle assembly, ko_QnProductData* out);
  // One occurrence of a component placed in the assembly of that record.
  void WriteInstance(dv_Handle instance, const ko_QnProductData& assembly);
  // The bodies that are their assemblies' own shapes, into
  // Structure.OwnShapeBodies, from the top assemblies down.
  void CollectOwnShapeBodies(int count, const dv_Handle* tops);
  // A body that is an assembly's own shape, written into the assembly's
  // shape representation, with no product of its own.
  void WriteOwnShape(dv_Handle body, const ko_QnProductData& assembly, stp_product_definition_shape* shape);
  // Colours of instance paths: styles in the context of the path's first occurrence.
  void WriteInstanceColours();
  stp_representation* WriteAssemblyShape(dv_Handle assembly, const char* name, stp_product_definition_shape* shape);
  // Both return the product_definition; name is the product name in and out.
  stp_product_definition* CreateProductWithApprovals(dv_Handle element, int kind, std::string& name,
                                                     stp_product** product);
  stp_product_definition* CreateProduct(dv_Handle element, int kind, std::string& name, stp_product** product);
  // The definition's product_definition_shape "<name> Shape" and, in link, the
  // shape_definition_representation that will tie it to its representation.
  stp_product_definition_shape* CreateProductShape(stp_product_definition* definition, const std::string& name,
                                                   stp_shape_definition_representation** link);
  // 0, or the kernel's code when it has no name.
  int GetBodyName(dv_Handle body, std::string& name);
  int GetAssemblyName(dv_Handle assembly, std::string& name);
  stp_date_and_time* GetDateAndTime();
  stp_product_category* GetProductCategory(const char* name);
  stp_product_context* GetDesignContext();
  stp_product_definition_context* GetPartDefinitionContext();
  stp_representation* AddItemRepresentation(const char* name, stp_representation_item* item,
                                            stp_representation_context* context, stp_representation* body_shape,
                                            stp_representation** advanced_slot, stp_representation** surface_slot);
  // The body's shape representation with everything its volumes become;
  // enters the body in ProductDataMap. shape_only: the geometry lives in the
  // body's own file. into: an existing shape representation that takes the
  // body's place (an assembly's, for its own shape).
  stp_representation* ConvertBodyVolumes(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                                         bool shape_only, stp_representation* into = nullptr);
  stp_axis2_placement_3d* GetOriginPlacement();

  // ---- Bodies as B-rep, supplemental, wireframe and faceted geometry ------
  stp_representation_item* ConvertVolume(dv_Handle volume, const char* name,
                                         stp_product_definition_shape* shape_definition,
                                         stp_representation_context* context);
  // layer and text carry the running layer of the shells' faces (-1: none shared).
  stp_manifold_solid_brep* CreateManifoldSolidBrep(dv_Handle shell, const char* name, int* layer, std::string* text);
  stp_brep_with_voids* CreateBrepWithVoids(int count, const dv_Handle* shells, const char* name, int* layer,
                                           std::string* text);
  stp_shell_based_surface_model* CreateShellBasedSurfaceModel(int count, const dv_Handle* shells, const char* name,
                                                              int* layer, std::string* text);
  // reversed writes every face of the shell with the opposite sense (a void
  // shell's closed_shell_element, which its oriented shell turns round).
  SetOfstp_face* ConvertShellFaces(dv_Handle shell, const char* volume_name, int* layer, std::string* text,
                                   bool reversed = false);
  stp_advanced_face* ConvertFaceUse(dv_Handle use, const char* base, bool tracking, int* layer, std::string* text,
                                    bool reversed = false);
  stp_advanced_face* ConvertFace(dv_Handle face, int sense, const char* base, dv_Handle* surface);
  // keep_extent: the surface stands alone, with no loops to bound it.
  stp_surface* GetStepSurface(dv_Handle surface, const char* name, bool keep_extent = false);
  SetOfstp_face_bound* ConvertFaceLoops(dv_Handle face, bool sense, stp_surface* surface);
  stp_edge_loop* ConvertLoop(dv_Handle loop, stp_surface* surface);
  stp_oriented_edge* ConvertEdgeUse(dv_Handle use, stp_surface* surface);
  stp_edge_curve* ConvertEdge(dv_Handle edge, dv_Handle use, stp_surface* surface);
  stp_vertex_point* ConvertVertex(dv_Handle vertex);

  // Isolated geometry; every element handle written into an item is appended
  // to handles, for VolumeMap.
  stp_representation_item* ConvertIsolatedFaces(dv_Handle body, std::vector<dv_Handle>* handles);
  void ConvertIsolatedFacesAsAdvancedFaces(dv_Handle body, int count, const dv_Handle* faces,
                                           stp_shell_based_surface_model** model, std::vector<dv_Handle>* handles);
  void ConvertIsolatedFacesAsSurfaces(dv_Handle body, int count, const dv_Handle* faces, stp_geometric_set** set,
                                      std::vector<dv_Handle>* handles);
  stp_geometric_set* ConvertIsolatedSurfaces(dv_Handle body, stp_representation* body_representation,
                                             std::vector<dv_Handle>* handles);
  void ConvertIsolatedTrimmedSurfaces(dv_Handle body, int count, const dv_Handle* trimmed_surfaces,
                                      stp_representation* body_representation,
                                      stp_constructive_geometry_representation** supplemental, stp_geometric_set** set,
                                      std::vector<dv_Handle>* handles);
  stp_geometric_curve_set* ConvertIsolatedWires(dv_Handle body, std::vector<dv_Handle>* handles);
  // Before the isolated geometry: which edges the two writers above take for
  // datum axes (reference status 1).
  void MarkDatumAxes(dv_Handle body);
  // The body's polygon representations as faceted breps on the product definition.
  void ConvertPolygonRepresentations(dv_Handle body, const char* text, stp_product_definition* product_definition,
                                     stp_representation_context* context);

  // The representation item onto layer n (>= 0) with that text, in Layers;
  // with no number (below 0), onto the layer its text names, if any.
  // Under AP203 first edition the layer is only counted as left out.
  void AddItemToLayer(stp_representation_item* item, long layer, const char* description);
  bool IsAp203FirstEdition() const;
  // True under AP203 first edition, which holds no styles: the record's
  // colour or style is counted as left out when the other protocols would
  // write one (styled).
  bool LeaveOutStyle(const ko_QnDispAtrr& record, bool styled = true);
  // One warning with the counts of what was left out, when anything was.
  void ReportLeftOutOfFirstEdition() const;

  // The PMI step, the saved views and the PMI validation properties of a body (AP242).
  void ConvertBodyPmi(dv_Handle body, stp_product_definition_shape* shape_definition,
                      stp_representation_context* context, stp_representation* body_representation);
  // The PMI step: every completed annotation of the body's using occurrences
  // into one draughting model (made with the first converter), recorded in
  // annotations; converted counts them.
  void ConvertBodyPmi(dv_Handle body, stp_product_definition_shape* shape_definition,
                      stp_representation_context* context, stp_draughting_model** draughting_model,
                      std::map<dv_Handle, ko_QnAnnotationData>* annotations, int* converted);
  // The element maps the PMI converters read, in place: a copy per
  // annotation would cost time in the square of the model's size.
  const std::map<dv_Handle, RoseObject*>& GetVertexMap() const { return Written.VertexMap; }
  const std::map<dv_Handle, RoseObject*>& GetIsolatedPointMap() const { return Written.IsolatedPointMap; }
  const std::map<dv_Handle, RoseObject*>& GetEdgeMap() const { return Written.EdgeMap; }
  const std::map<dv_Handle, RoseObject*>& GetIsolatedCurveMap() const { return Written.IsolatedCurveMap; }
  const std::map<dv_Handle, RoseObject*>& GetSurfaceMap() const { return Written.SurfaceMap; }
  const std::map<dv_Handle, RoseObject*>& GetFaceMap() const { return Written.FaceMap; }
  const std::map<dv_Handle, RoseObject*>& GetVolumeMap() const { return Written.VolumeMap; }

  // Units and representation contexts, from Units.
  stp_representation_context* GetGeometricContext(dv_Handle element, double tolerance) {
    return Units.GetGeometricContext(element, tolerance, Options != nullptr && Options->ConvertDensity);
  }
  stp_named_unit* GetLengthUnit(const char* name, double factor) { return Units.GetLengthUnit(name, factor); }
  stp_named_unit* GetPlaneAngleUnit(const char* name, double factor) { return Units.GetPlaneAngleUnit(name, factor); }

  // ---- Presentation styles, from Styles.
  using StyleSet = PresentationStyles::StyleSet;
  stp_colour_rgb* GetColour(const double rgb[3]) { return Styles.GetColour(rgb); }
  const stp_curve_font_or_scaled_curve_font_select* GetCurveFont(int code) { return Styles.GetCurveFont(code); }
  const stp_size_select& GetCurveWidth(int code) { return Styles.GetCurveWidth(code); }
  StyleSet* GetPointStyle(const ko_QnDispAtrr& record) { return Styles.GetPointStyle(record); }
  StyleSet* GetCurveStyle(const ko_QnDispAtrr& record) {
    return Styles.GetCurveStyle(record, Options != nullptr && Options->UseDraughtingFont);
  }
  StyleSet* GetSurfaceStyle(const ko_QnDispAtrr& record, bool when_colourless) {
    return Styles.GetSurfaceStyle(record, when_colourless);
  }
  // visible 0 puts the styled item into the invisibility unless never_invisible.
  void AddStyledItem(stp_representation_item* item, StyleSet* styles, int visible, bool add_to_presentation,
                     bool never_invisible);

  // ---- Layers and the display attributes of written elements.
  void ExportCurveAttributes(dv_Handle curve, stp_representation_item* item, bool is_edge);
  void ExportSurfaceLayer(dv_Handle surface, stp_representation_item* item);
  void ExportAxisAttributes(dv_Handle axis, stp_representation_item* item);
  // fallback_layer (-1: none) and its name stand for a volume without a layer.
  void ExportVolumeAttributes(dv_Handle volume, stp_representation_item* item, int fallback_layer,
                              const std::string& fallback_name);
  void ExportFaceAttributes(dv_Handle face, stp_representation_item* item);
  void ExportSurfaceAttributes(dv_Handle surface, stp_representation_item* item, bool with_layer);

  // ---- Plain properties (every schema but AP203 first edition).
  void AddVolumeProperty(const char* name, const stp_characterized_definition& definition,
                         stp_representation_context* context, double value);
  void AddSurfaceAreaProperty(const char* name, const stp_characterized_definition& definition,
                              stp_representation_context* context, double value);
  void AddCentroidProperty(const char* name, const stp_characterized_definition& definition,
                           stp_representation_context* context, const double point[3]);
  void AddDensityProperty(const char* name, const stp_characterized_definition& definition,
                          stp_representation_context* context, double value);
  void AddMaterialNameProperty(const char* name, const stp_characterized_definition& definition,
                               stp_representation_context* context, const char* text);
  void ExportBodyProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                            stp_representation_context* context);
  void ExportAssemblyProperties(dv_Handle assembly, const char* name, stp_product_definition_shape* shape,
                                stp_representation_context* context);
  void ExportSolidProperties(dv_Handle volume, const char* name, stp_representation_item* item,
                             stp_product_definition_shape* shape, stp_representation_context* context);
  void ExportBodyValidationProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                                      stp_representation_context* context);
  void ExportAssemblyValidationProperties(dv_Handle assembly, const char* name, stp_product_definition_shape* shape,
                                          stp_representation_context* context);

  // ---- External-reference mode.
  // Fails when the body's design cannot be made or its file not saved. Run on
  // a nested writer.
  pellam::Status WriteExternalReferenceFile(dv_Handle body);
  void WriteExternalDocument(dv_Handle body, stp_product_definition* definition, stp_representation* shape,
                             bool external);

  // The parts of the writer, each with one job. Those below belong to this
  // writer's design; a nested writer has its own.
  const ko_QnGavToStepOpt* Options;  // not owned
  WriterConverters Converters;
  WriterOutput Output;                   // folder and extension of the files
  RoseDesign* CurrentDesign = nullptr;   // owned
  SharedProductEntities SharedEntities;  // contexts, person, approval, ...
  ProductStructure Structure;            // products and occurrences written
  UnitsAndContexts Units;                // units, measures, representation contexts
  WrittenElements Written;               // entities of the body's elements
  WriterNaming Names;                    // names made up and their counters
  PresentationStyles Styles;             // colours and styles
  PresentationLayers Layers;             // layer assignments
  PresentationState Presentation;        // the body's presentation, what is hidden
  // The write's state, which nested writers share: protocol, progress, file
  // registry, shared geometry, what first edition leaves out.
  WriterState OwnState;             // unless an outer writer shares its own
  WriterState& CurrentWriterState;  // the state this writer works in
};

// The writer's progress and failure log, and the toolkit's hooks of a save.
// Shows the progress of the pass: count of progress.WorkTotal, the toolkit's
// file writing when toolkit is true, else the translation.
void ReportWriteProgress(WriteProgress& progress, bool toolkit, int count);
void TickWriteProgress(WriteProgress& progress);
void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code);
// The farthest (mm) an element's curves and surfaces may move to be written
// in an analytic form: the kernel's point tolerance, or the uncertainty of the
// file the element's body came from where that is finer.
double RecognitionTolerance(dv_Handle element);
void EstimateBodyWork(WriteProgress& progress, int count, const dv_Handle* bodies, std::deque<int>& weights);
// The FILE_SCHEMA name under that protocol choice: the schema's own name
// outside the four protocols.
std::string StepSchemaName(const ProtocolChoice& choice, RoseSchema* schema);
// Where the toolkit's comment block starts in the file being saved, into state.
int RecordCommentOffset(WriterState& state, RoseOutputStream* stream);
// The toolkit's hooks for one save of a write: its progress, the FILE_SCHEMA
// name and RecordCommentOffset, all through that write's state.
RoseWriteHooks WriterSaveHooks(WriterState& state);
