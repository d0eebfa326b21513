#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

class RoseOutputStream;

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
  VOD2STEP(const ko_QnGavToStepOpt* options, const char* directory, const char* extension);
  virtual ~VOD2STEP();
  VOD2STEP(const VOD2STEP&) = delete;
  VOD2STEP& operator=(const VOD2STEP&) = delete;

  // The driver: the whole model into the STEP file named by output_path
  // (UTF-8). 0 written; 1 or 900 the design could not be created; 999 a
  // validation property failed (nothing saved); 40 the file could not be
  // saved or rewritten.
  long Write(const std::string& output_path);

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
  stp_representation* WriteAssemblyShape(dv_Handle assembly, const char* name, stp_product_definition_shape* shape);
  // Both return the product_definition; name is the product name in and out.
  stp_product_definition* CreateProductWithApprovals(dv_Handle element, int kind, std::string& name,
                                                     stp_product** product);
  stp_product_definition* CreateProduct(dv_Handle element, int kind, std::string& name, stp_product** product);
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

  const ko_QnGavToStepOpt* Options;
  std::string OutputDirectory;  // ends in a separator once Write has run
  std::string OutputExtension;  // without the dot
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
int ReportWriteProgress(RoseOutputStream* writer, int count);
void TickWriteProgress();
void ReportWriteFailure(dv_Handle body, dv_Handle element, const char* what, const char* name, int code);
void EstimateBodyWork(int count, const dv_Handle* bodies, std::deque<int>& weights);
const char* StepSchemaName(RoseDesign* design, RoseSchema* schema);
int RecordCommentOffset(RoseOutputStream* stream);
