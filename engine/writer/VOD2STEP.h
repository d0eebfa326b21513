#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"
#include "writer/WriterRecords.h"
#include "writer/WriterState.h"

class RoseOutputStream;
class PmiWriterCalls;
class ViewWriterCalls;
class WriterConverterCalls;

// The converters a write drives, set by the facade before each run; not owned.
// A kind the options ask for without its converter is reported as an error.
struct WriterConverters {
  WriterConverterCalls* Properties = nullptr;
  PmiWriterCalls* Pmi = nullptr;
  ViewWriterCalls* Views = nullptr;
};

// The STEP writer: one object per GAV-to-STEP translation (and one more per
// body file in the external-reference mode). It owns the design it creates;
// new entities go into the toolkit's current design.
class VOD2STEP {
 public:
  // What was written for one body or assembly. All null marks a body that the
  // driver left out.
  class ko_QnProductData {
   public:
    virtual ~ko_QnProductData() = default;
    stp_product* Product = nullptr;
    stp_product_definition* ProductDefinition = nullptr;
    stp_axis2_placement_3d* Placement = nullptr;
    stp_representation* ShapeRepresentation = nullptr;
  };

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
  long Write(const std::string& output_path);
  // An error for each kind the options ask for whose converter is missing; Write calls it.
  void ReportMissingConverters() const;

  // Schema choice, design and header.
  void SetUpSchemas();
  // 0 done; 1 null name; 900 the toolkit made no design.
  int CreateNewDesign(const char* name);
  void WriteHeader(const char* name);
  // Saves the current design as <directory><stem>.<extension> through a
  // temporary name: 0 done, else the failure (the earlier file stays).
  int SaveDesign(const char* stem);
  // The final rewrite of the file the design was just saved as: 0 done, else
  // the failure.
  int PostProcess();

  // Products.
  stp_product* WriteBody(dv_Handle body, ko_QnProductData* out, bool external);
  stp_product* WriteAssembly(dv_Handle assembly, ko_QnProductData* out);
  // One occurrence of a component placed in the assembly of that record.
  void WriteInstance(dv_Handle instance, const ko_QnProductData& assembly);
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
  // body's own file.
  stp_representation* ConvertBodyVolumes(dv_Handle body, const char* name, stp_product_definition_shape* shape,
                                         bool shape_only);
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

  // The representation item onto layer n (>= 0) with that text: the
  // assignment of the number and text is made at its first item, described
  // by the text or else "Layer n"; without a text the item joins the first
  // assignment of the number. Under AP203 first edition the layer is only
  // counted as left out.
  void AddItemToLayer(stp_representation_item* item, long layer, const char* description);
  bool IsAp203FirstEdition() const;
  // True under AP203 first edition, which holds no styles: the record's
  // colour or style is counted as left out when the other protocols would
  // write one (styled).
  bool LeaveOutStyle(const ko_QnDispAtrr& record, bool styled = true);
  // One warning with the counts of what was left out, when anything was.
  void ReportLeftOutOfFirstEdition() const;

  std::map<dv_Handle, RoseObject*> VertexMap;
  std::map<dv_Handle, RoseObject*> IsolatedPointMap;
  std::map<dv_Handle, RoseObject*> EdgeMap;
  std::map<dv_Handle, RoseObject*> IsolatedCurveMap;
  std::map<dv_Handle, RoseObject*> SurfaceMap;
  std::map<dv_Handle, RoseObject*> FaceMap;
  std::map<dv_Handle, RoseObject*> VolumeMap;
  std::map<std::string, std::uint64_t> ShellNameCounters;
  RoseObject* ParametricContext = nullptr;
  using LayerKey = std::pair<long, std::string>;  // number, text
  std::map<LayerKey, SetOfstp_layered_item*> LayerItemSets;
  std::map<LayerKey, stp_presentation_layer_assignment*> LayerAssignments;
  std::map<long, LayerKey> FirstLayerAssignments;
  std::uint64_t DatumPlaneCount = 0;
  std::uint64_t DefaultPlaneCount = 0;
  std::uint64_t DatumAxisCount = 0;
  std::uint64_t IsolatedPointCount = 0;
  std::uint64_t IsolatedCurveCount = 0;
  std::uint64_t IsolatedSurfaceCount = 0;
  std::uint64_t IsolatedFaceCount = 0;
  std::uint64_t PolygonCount = 0;
  // PMI graphic elements and polygon sets drawn so far, and how often
  // annotations listed one again (drawn once; told at the end).
  std::set<dv_Handle> PmiGraphicsWritten;
  std::int64_t PmiGraphicsListedAgain = 0;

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
  const std::map<dv_Handle, RoseObject*>& GetVertexMap() const { return VertexMap; }
  const std::map<dv_Handle, RoseObject*>& GetIsolatedPointMap() const { return IsolatedPointMap; }
  const std::map<dv_Handle, RoseObject*>& GetEdgeMap() const { return EdgeMap; }
  const std::map<dv_Handle, RoseObject*>& GetIsolatedCurveMap() const { return IsolatedCurveMap; }
  const std::map<dv_Handle, RoseObject*>& GetSurfaceMap() const { return SurfaceMap; }
  const std::map<dv_Handle, RoseObject*>& GetFaceMap() const { return FaceMap; }
  const std::map<dv_Handle, RoseObject*>& GetVolumeMap() const { return VolumeMap; }

  // Units and representation contexts.
  // The context of an element's representations for a tolerance in mm:
  // millimetre, degree and steradian units and that uncertainty; one per
  // (element, tolerance).
  stp_representation_context* GetGeometricContext(dv_Handle element, double tolerance);
  // The conversion-based length (plane-angle) unit of that name and factor in mm (rad).
  stp_named_unit* GetLengthUnit(const char* name, double factor);
  stp_named_unit* GetPlaneAngleUnit(const char* name, double factor);
  // The unit selects made on first use: millimetre and gram.
  const stp_unit& GetLengthUnitSelect();
  const stp_unit& GetMassUnitSelect();

  // ---- Presentation styles: each built once per distinct key, then shared.
  using StyleSet = SetOfstp_presentation_style_assignment;
  // Null when a component is below 0.
  stp_colour_rgb* GetColour(const double rgb[3]);
  // A plain colour entity: the colour of a style whose schema wants one where
  // the element has none.
  stp_colour* GetUnspecifiedColour();
  // PMI fonts and widths by their codes; null font for code 0.
  const stp_curve_font_or_scaled_curve_font_select* GetCurveFont(int code);
  const stp_size_select& GetCurveWidth(int code);
  StyleSet* GetPointStyle(const ko_QnDispAtrr& record);
  StyleSet* GetCurveStyle(const ko_QnDispAtrr& record);
  // Null for a record without colour unless when_colourless.
  StyleSet* GetSurfaceStyle(const ko_QnDispAtrr& record, bool when_colourless);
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
  // 1 null body; the design-creation code; else 0. Run on a nested writer.
  int WriteExternalReferenceFile(dv_Handle body);
  void WriteExternalDocument(dv_Handle body, stp_product_definition* definition, stp_representation* shape,
                             bool external);
  // Hidden component representations go into the invisibility once no
  // instance of theirs is shown; run before the design is saved.
  void WriteHiddenComponents();

  using Rgb = std::tuple<double, double, double>;
  std::map<Rgb, stp_colour_rgb*, RgbLess> ColourCache;
  stp_colour* UnspecifiedColour = nullptr;
  std::map<int, stp_curve_font_or_scaled_curve_font_select> CurveFontCache;
  std::map<int, stp_size_select> CurveWidthCache;
  std::map<ko_QnDispAtrr, StyleSet*> PointStyleCache;
  std::map<ko_QnDispAtrr, StyleSet*> CurveStyleCache;
  std::map<ko_QnDispAtrr, StyleSet*> SurfaceStyleCache;
  std::map<Rgb, stp_surface_style_fill_area*, RgbLess> FillAreaCache;
  std::map<Rgb, stp_fill_area_style*, RgbLess> FillAreaStyleCache;
  std::map<Rgb, stp_fill_area_style_colour*, RgbLess> FillAreaColourCache;
  struct CurveFontSlot {
    stp_draughting_pre_defined_curve_font* Draughting = nullptr;
    stp_pre_defined_curve_font* Plain = nullptr;
  };
  std::array<CurveFontSlot, 6> CurveFontSlots{};  // by line type 0..5
  struct SurfaceClassSlot {
    stp_surface_style_parameter_line* ParameterLine = nullptr;
    stp_curve_or_render CurveOrRender;  // holds CurveStyle once that is made
    stp_curve_style* CurveStyle = nullptr;
    stp_draughting_pre_defined_colour* Colour = nullptr;
    stp_surface_style_boundary* Boundary = nullptr;
  };
  std::array<SurfaceClassSlot, 9> SurfaceClassSlots{};  // by colour class 0..8
  stp_invisibility* Invisibility = nullptr;
  SetOfstp_invisible_item* InvisibleItems = nullptr;
  std::set<stp_styled_item*> InvisibleStyledItems;
  std::set<stp_representation*> InvisibleRepresentations;
  // Component representations of hidden and of shown instances.
  std::vector<stp_representation*> HiddenComponents;
  std::set<stp_representation*> ShownComponents;

  WriterState OwnState;             // the write's state, unless an outer writer shares its own
  WriterState& CurrentWriterState;  // the state this writer works in
  const ko_QnGavToStepOpt* Options;
  WriterConverters Converters;
  std::string OutputDirectory;   // ends in a separator once Write has run
  std::string OutputExtension;   // without the dot
  std::string LastPostPassCopy;  // the copy of the last text pass, for the messages
  RoseDesign* CurrentDesign = nullptr;
  stp_application_context* ApplicationContext = nullptr;

  // Shared product entities of the design, made at first use.
  stp_product_context* ProductContext = nullptr;
  SetOfstp_product_context* ProductContextSet = nullptr;
  stp_product_definition_context* PartDefinitionContext = nullptr;
  stp_product_category* PartCategory = nullptr;
  stp_date_and_time* DateAndTime = nullptr;
  stp_person* Person = nullptr;
  stp_organization* Organization = nullptr;
  stp_person_and_organization* PersonAndOrganization = nullptr;
  stp_security_classification_level* SecurityLevel = nullptr;
  stp_security_classification* SecurityClassification = nullptr;
  stp_approval_status* ApprovalStatus = nullptr;
  stp_approval* Approval = nullptr;
  stp_approval_role* ApprovalRole = nullptr;
  stp_approval_person_organization* ApprovalPersonOrganization = nullptr;
  stp_approval_date_time* ApprovalDateTime = nullptr;
  // The first-edition assignments that tie the entities above to the products.
  std::map<std::string, RoseObject*> Assignments;

  stp_axis2_placement_3d* OriginPlacement = nullptr;
  stp_representation* PresentationRepresentation = nullptr;
  std::map<dv_Handle, ko_QnProductData> ProductDataMap;
  // The occurrence written for each instance, with its assembly's shape.
  struct WrittenOccurrence {
    stp_product_definition_shape* Shape = nullptr;
    stp_representation* AssemblyShape = nullptr;
    stp_axis2_placement_3d* AssemblyOrigin = nullptr;
  };
  std::map<dv_Handle, WrittenOccurrence> WrittenOccurrences;
  // The solid and surface-model items written for each body's volumes.
  std::map<dv_Handle, std::vector<stp_representation_item*>> BodyVolumeItems;

  stp_unit LengthUnitSelect;  // si millimetre
  stp_unit MassUnitSelect;    // si gram; only for densities
  stp_unit MillimetreUnit;    // conversion-based MILLIMETRE
  stp_unit DegreeUnit;        // conversion-based DEGREE
  stp_unit SiPlaneAngleUnit;  // si radian
  stp_unit SolidAngleUnit;    // si steradian
  SetOfstp_unit* UnitSet = nullptr;
  stp_dimensional_exponents* LengthExponents = nullptr;
  stp_dimensional_exponents* NoExponents = nullptr;
  // Keyed by kind and value: a plane angle of 1.0 is not the length 1.0.
  enum class MeasureKind { Length, PlaneAngle };
  std::map<std::pair<MeasureKind, double>, stp_measure_value> MeasureValueCache;
  std::map<double, stp_uncertainty_measure_with_unit*> UncertaintyCache;
  std::map<double, SetOfstp_uncertainty_measure_with_unit*> UncertaintySetCache;
  std::map<dv_Handle, std::map<double, stp_representation_context*>> ContextCache;

 private:
  stp_named_unit* GetConversionBasedUnit(const char* name, double factor, bool length);
  stp_measure_value GetMeasureValue(double value, MeasureKind kind);
  void AssignFirstEditionData(stp_product* product, stp_product_definition_formation* formation,
                              stp_product_definition* definition);

  std::map<std::pair<std::string, double>, stp_named_unit*> LengthUnits;
  std::map<std::pair<std::string, double>, stp_named_unit*> PlaneAngleUnits;
  stp_length_measure_with_unit* LengthFactor = nullptr;
  stp_plane_angle_measure_with_unit* PlaneAngleFactor = nullptr;
  RoseDesign* ContextTypeDesign = nullptr;
  const RoseEntityType* ContextType = nullptr;
};

// The toolkit hooks and the writer's progress and failure log.
// Shows the progress of the pass: count of state.WorkTotal, the toolkit's
// file writing when toolkit is true, else the translation.
void ReportWriteProgress(WriterState& state, bool toolkit, int count);
// The toolkit's progress hook: the same for the newest writer.
int ReportWriteProgress(RoseOutputStream* writer, int count);
void TickWriteProgress(WriterState& state);
void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code);
void EstimateBodyWork(WriterState& state, int count, const dv_Handle* bodies, std::deque<int>& weights);
const char* StepSchemaName(RoseDesign* design, RoseSchema* schema);
int RecordCommentOffset(RoseOutputStream* stream);
