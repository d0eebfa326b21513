// Schema choice, the design and its header.
#include <string>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterSchemaTable.h"
#include "writer/WriterState.h"

namespace {

constexpr const char* kOriginatingSystem = "Koravel Co. Ltd. Pellam";
constexpr const char* kAp203SecondEdition =
    "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF";
// Returned by CreateNewDesign for a null name, before the toolkit is touched.
constexpr int kNullName = 1;
// Returned when the toolkit makes no design; the current design is then kept.
constexpr int kNoDesign = 900;

}  // namespace

// Protocols other than 1, 2 and 3 fall to AP242. P 1, V 0, E -1 gives "AP203 STEP file",
// config_control_design, 1994 and CONFIG_CONTROL_DESIGN. P 1, V 2, E 0 gives the edition2 text,
// the mim_lf schema, 2001 and the second-edition FILE_SCHEMA.
SchemaChoice ChooseSchema(long protocol, long file_version, long external_reference) {
  SchemaChoice choice;
  const bool ap203 = protocol == 1 || protocol == 2;
  if (ap203) {
    // Second-edition content (P 2, or P 1 with V 2) is named as such in
    // FILE_SCHEMA too, not only in the application protocol definition.
    const bool second_edition = protocol == 2 || file_version == 2;
    choice.Description = {protocol == 1 && file_version != 2 ? "AP203 STEP file" : "AP203 edition2 STEP file"};
    choice.Application = "configuration controlled 3D designs of mechanical parts and assemblies";
    // This depends only on V and E, so P 2 with V 0 still names config_control_design.
    choice.ProtocolSchema = file_version == 2 && external_reference != -1
                                ? "ap203_configuration_controlled_3d_design_of_mechanical_parts_and_assemblies_mim_lf"
                                : "config_control_design";
    // V 1 gives 1996, and any other first-edition V gives 1994.
    choice.Year = second_edition ? 2001 : file_version == 1 ? 1996 : 1994;
    // E 1 or 2 alone selects the second-edition FILE_SCHEMA, so P 1, V 0, E 1 pairs it with the
    // first-edition text and year.
    choice.DesignSchema = second_edition || external_reference == 1 || external_reference == 2
                              ? kAp203SecondEdition
                              : "CONFIG_CONTROL_DESIGN";
  } else if (protocol == 3) {
    choice.Description = {"AP214 STEP file"};
    choice.Application = "automotive design";
    choice.ProtocolSchema = "automotive_design";
    choice.Year = 2001;
    choice.DesignSchema = "AUTOMOTIVE_DESIGN";
  } else {
    choice.Description = {
        "AP242 STEP file", "CAx-IF Rec.Pracs.---Geometric and Assembly Validation Properties---4.4--2015-08-17",
        "CAx-IF Rec.Pracs.---Representation and Presentation of Product Manufacturing Information (PMI)---4.0.4---"
        "2016-09-01",
        "CAx-IF Rec.Pracs.---User Defined Attributes---1.5---2016-08-15"};
    choice.Application = "managed model based 3d engineering";
    choice.ProtocolSchema = "ap242_managed_model_based_3d_engineering_mim_lf";
    choice.Year = 2011;
    choice.DesignSchema = "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF";
  }
  return choice;
}

bool WritingAp203SecondEditionSchema(const ProtocolChoice& choice) {
  // Recomputes the choice and compares the FILE_SCHEMA text, not the pointer.
  return ChooseSchema(choice.Protocol, choice.FileVersion, choice.ExternalReference).DesignSchema ==
         std::string(kAp203SecondEdition);
}

void VOD2STEP::SetUpSchemas() {
  RoseContext& toolkit = rose_context();
  const std::string directory = Options->SchemaFilesPath;
  toolkit.schemaDirectory(directory);
  // A true answer ends setup quietly. Otherwise three level-1 messages report the fallback and the
  // toolkit's protocol directory.
  if (toolkit.loadProtocolList(directory)) return;
  ReportMessage("WriteStep", 1, "using custom schema-name function");
  ReportMessage("WriteStep", 1, "Integrated schema path:");
  ReportMessage("WriteStep", 1, toolkit.protocolDirectory().c_str());
}

int VOD2STEP::CreateNewDesign(const char* name) {
  if (name == nullptr) return kNullName;
  RoseContext& toolkit = rose_context();
  RoseDesign* design = toolkit.createDesign(name);
  if (design == nullptr) {
    ReportError(dv_GetModel(), kInternalCategory, 0, nullptr, "failed to create a new Design");
    return kNoDesign;
  }
  // The old design is deleted only once the new one exists, and not when the toolkit hands back
  // the same design.
  if (CurrentDesign != nullptr && CurrentDesign != design) toolkit.deleteDesign(CurrentDesign);
  CurrentDesign = design;
  // The unit and context helpers create entities in the toolkit's current design, so it must be
  // switched before anything is written.
  toolkit.currentDesign(design);
  // Cached points and directions belong to the previous design and must not be shared into the new
  // one.
  CurrentWriterState.Geometry.ClearCaches();
  // The header is written once CurrentDesign is the new design; 0 means success.
  WriteHeader(name);
  return 0;
}

void VOD2STEP::WriteHeader(const char* name) {
  RoseDesign* design = CurrentDesign;
  if (design == nullptr) return;
  const SchemaChoice choice = ChooseSchema(Options->Protocol, Options->FileVersion, Options->ExternalReference);

  RoseHeader& header = design->header();
  header.hasDescription = true;
  header.description = choice.Description;
  header.hasName = true;
  // A null name leaves the header's name as it was, though the flag is still raised.
  if (name != nullptr) header.name = name;
  header.author = {std::string(Options->User)};
  header.organization = {std::string(Options->Organization)};
  header.originatingSystem = kOriginatingSystem;
  header.authorization = Options->Authorization;

  // Each header gets a fresh context, kept in SharedEntities for entities written later.
  SharedEntities.ApplicationContext = stp_application_context::create(design);
  SharedEntities.ApplicationContext->application(choice.Application);
  stp_application_protocol_definition* definition = stp_application_protocol_definition::create(design);
  definition->status("international standard");
  definition->application_interpreted_model_schema_name(choice.ProtocolSchema);
  definition->application_protocol_year(choice.Year);
  // The FILE_SCHEMA name may differ from the definition's schema: P 1, V 2, E -1 gives
  // config_control_design there and the second-edition name here.
  rose_context().recordProtocol(design, choice.DesignSchema);
  definition->application(SharedEntities.ApplicationContext);
}
