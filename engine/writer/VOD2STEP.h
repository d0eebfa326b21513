#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

// Display attributes of one element; the key of the writer's style caches.
struct ko_QnDispAtrr {
  virtual ~ko_QnDispAtrr() = default;
  double Red = -1.0;
  double Green = -1.0;
  double Blue = -1.0;
  int Layer = -1;
  int Visible = 1;
  int LineType = 1;
  int LineWidth = 1;
  bool operator<(const ko_QnDispAtrr& other) const;
};

// The writer's failure log and progress tick (placeholders until the frame lands).
void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code);
void TickWriteProgress();

// The STEP writer: one object per GAV-to-STEP translation. New entities go
// into the toolkit's current design. This holds what the property writers and
// the property converters share: the option record, the unit selects and the
// representation contexts of the bodies and assemblies.
class VOD2STEP {
 public:
  // directory and extension are copied when given (at most 260 and 256 bytes).
  VOD2STEP(const ko_QnGavToStepOpt* options, const char* directory, const char* extension);
  virtual ~VOD2STEP();
  VOD2STEP(const VOD2STEP&) = delete;
  VOD2STEP& operator=(const VOD2STEP&) = delete;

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

  const ko_QnGavToStepOpt* Options;
  std::string OutputDirectory;
  std::string OutputExtension;

  stp_unit LengthUnitSelect;  // si millimetre
  stp_unit MassUnitSelect;    // si gram; only for densities
  stp_unit MillimetreUnit;    // conversion-based MILLIMETRE
  stp_unit DegreeUnit;        // conversion-based DEGREE
  stp_unit SiPlaneAngleUnit;  // si radian
  stp_unit SolidAngleUnit;    // si steradian
  SetOfstp_unit* UnitSet = nullptr;
  stp_dimensional_exponents* LengthExponents = nullptr;
  stp_dimensional_exponents* NoExponents = nullptr;
  std::map<double, stp_measure_value> MeasureValueCache;
  std::map<double, stp_uncertainty_measure_with_unit*> UncertaintyCache;
  std::map<double, SetOfstp_uncertainty_measure_with_unit*> UncertaintySetCache;
  std::map<dv_Handle, std::map<double, stp_representation_context*>> ContextCache;

  // ---- Bodies as B-rep, supplemental, wireframe and faceted geometry ------
  // The body's shape representation with one solid or surface model per
  // volume, then its isolated faces, surfaces and wires; null for a null body.
  // shape_only stops after the shape representation and its product record.
  stp_shape_representation* ConvertBodyVolumes(dv_Handle body, const char* name,
                                               stp_product_definition_shape* shape_definition, bool shape_only);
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
  stp_surface* GetStepSurface(dv_Handle surface, const char* name);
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
  stp_geometric_set* ConvertIsolatedSurfaces(dv_Handle body, stp_shape_representation* body_representation,
                                             std::vector<dv_Handle>* handles);
  void ConvertIsolatedTrimmedSurfaces(dv_Handle body, int count, const dv_Handle* trimmed_surfaces,
                                      stp_shape_representation* body_representation,
                                      stp_constructive_geometry_representation** supplemental, stp_geometric_set** set,
                                      std::vector<dv_Handle>* handles);
  stp_geometric_curve_set* ConvertIsolatedWires(dv_Handle body, std::vector<dv_Handle>* handles);
  // The body's polygon representations as faceted breps on the product definition.
  void ConvertPolygonRepresentations(dv_Handle body, const char* text, stp_product_definition* product_definition,
                                     stp_representation_context* context);

  // The representation item onto layer n (>= 0): the layer's assignment is
  // made at its first item, described by description or else "Layer n".
  void AddItemToLayer(stp_representation_item* item, long layer, const char* description);
  bool IsAp203FirstEdition() const;

  std::map<dv_Handle, RoseObject*> VertexMap;
  std::map<dv_Handle, RoseObject*> IsolatedPointMap;
  std::map<dv_Handle, RoseObject*> EdgeMap;
  std::map<dv_Handle, RoseObject*> IsolatedCurveMap;
  std::map<dv_Handle, RoseObject*> SurfaceMap;
  std::map<dv_Handle, RoseObject*> FaceMap;
  std::map<dv_Handle, RoseObject*> VolumeMap;
  std::map<std::string, std::uint64_t> ShellNameCounters;
  RoseObject* ParametricContext = nullptr;
  stp_axis2_placement_3d* OriginPlacement = nullptr;
  stp_representation* PresentationRepresentation = nullptr;
  std::map<long, SetOfstp_layered_item*> LayerItemSets;
  std::map<long, stp_presentation_layer_assignment*> LayerAssignments;
  std::uint64_t DatumPlaneCount = 0;
  std::uint64_t DefaultPlaneCount = 0;
  std::uint64_t DatumAxisCount = 0;
  std::uint64_t IsolatedPointCount = 0;
  std::uint64_t IsolatedCurveCount = 0;
  std::uint64_t IsolatedSurfaceCount = 0;
  std::uint64_t IsolatedFaceCount = 0;
  std::uint64_t PolygonCount = 0;

  // ---- Entry points of styles, layers of elements, properties, PMI and
  // views: empty until those writers land.
  void ExportFaceAttributes(dv_Handle face, stp_representation_item* item);
  void ExportSurfaceAttributes(dv_Handle surface, stp_representation_item* item, bool with_layer);
  void ExportCurveAttributes(dv_Handle curve, stp_representation_item* item, bool is_edge);
  void ExportSurfaceLayer(dv_Handle surface, stp_representation_item* item);
  void ExportAxisAttributes(dv_Handle axis, stp_representation_item* item);
  void ExportVolumeAttributes(dv_Handle volume, stp_representation_item* item, int layer, const std::string& text);
  void ExportSolidProperties(dv_Handle volume, const char* name, stp_representation_item* item,
                             stp_product_definition_shape* shape_definition, stp_representation_context* context);
  void ExportBodyProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape_definition,
                            stp_representation_context* context);
  void ExportBodyValidationProperties(dv_Handle body, const char* name, stp_product_definition_shape* shape_definition,
                                      stp_representation_context* context);
  // The PMI step, the saved views and the PMI validation properties of a body (AP242).
  void ConvertBodyPmi(dv_Handle body, stp_product_definition_shape* shape_definition,
                      stp_representation_context* context, stp_shape_representation* body_representation);
  // Style of a point (isolated points) and of a polygon face; an item styled into the invisibility when hidden.
  RoseObject* GetPointStyle(const ko_QnDispAtrr& record);
  RoseObject* GetSurfaceStyle(const ko_QnDispAtrr& record, bool when_colourless);
  void AddStyledItem(stp_representation_item* item, RoseObject* styles, int visible, bool add_to_presentation,
                     bool never_invisible);

  // ---- Writer frame pieces this code needs (placeholders until the frame lands)
  struct ko_QnProductData {
    virtual ~ko_QnProductData() = default;
    stp_product* Product = nullptr;
    stp_product_definition* ProductDefinition = nullptr;
    stp_axis2_placement_3d* Placement = nullptr;
    stp_shape_representation* ShapeRepresentation = nullptr;
  };
  std::map<dv_Handle, ko_QnProductData> ProductDataMap;
  stp_representation* AddItemRepresentation(const char* name, stp_representation_item* item,
                                            stp_representation_context* context,
                                            stp_shape_representation* body_representation,
                                            stp_representation** advanced_slot, stp_representation** surface_slot);
  // Written elements of the process: volumes, faces, edges, curves and supplemental items.
  static inline long WrittenVolumeCount = 0;
  static inline long WrittenFaceCount = 0;
  static inline long WrittenEdgeCount = 0;
  static inline long WrittenCurveCount = 0;

 private:
  stp_named_unit* GetConversionBasedUnit(const char* name, double factor, bool length);
  stp_measure_value GetMeasureValue(double value, bool length);

  std::map<std::pair<std::string, double>, stp_named_unit*> LengthUnits;
  std::map<std::pair<std::string, double>, stp_named_unit*> PlaneAngleUnits;
  stp_length_measure_with_unit* LengthFactor = nullptr;
  stp_plane_angle_measure_with_unit* PlaneAngleFactor = nullptr;
};
