/*
 * Reads the first schema name in the file header, matches it case-insensitively by prefix against
 * a fixed table, and records the schema kind and the model's original file version. Unmatched
 * names only set the unsupported flag. Success depends solely on the merged schema being found,
 * ready and attached to a non-null design.
 */
#include <string>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPUtilQueries.h"
#include "reader/STEP2VOD.h"

namespace {

constexpr int kSchemaRefused = 2013;
constexpr char kMergedSchemaName[] = "step_merged_cad_schema";

// How a header schema name is recorded. kind 0: the kind stays;
// only_first: the row applies only while no kind has been recorded.
struct SchemaRow {
  std::initializer_list<const char*> prefixes;
  int kind;
  bool only_first;
  int version;
  int edition;
};

// Rows are tried in order and the first prefix match wins, so "AUTOMOTIVE_DESIGN_CC2" still
// selects kind 3, version 214.
const SchemaRow kSchemaRows[] = {
    {{"CONFIG_CONTROL_DESIGN", "GEOMETRIC_VALIDATION_PROPERTIES_MIM", "SHAPE_APPEARANCE_LAYER_MIM"}, 1, true, 203, 0},
    {{"CONFIGURATION_CONTROL_3D_DESIGN_MIM_LF",
      "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM"},
     2,
     true,
     203,
     2},
    {{"AUTOMOTIVE_DESIGN"}, 3, false, 214, 0},
    {{"MERGED_203_214_SCHEMA", "STEP_MERGED_CAD_SCHEMA", "PDM_SCHEMA"}, 0, false, 214, 0},
    {{"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM"}, 4, false, 242, 0},
};

const SchemaRow* FindRow(const std::string& name) {
  for (const SchemaRow& row : kSchemaRows)
    for (const char* prefix : row.prefixes)
      if (STEPUtil::IsEqualNNoCase(name.c_str(), prefix, std::char_traits<char>::length(prefix))) return &row;
  return nullptr;
}

}  // namespace

int DetermineSchemaType(RoseDesign* design, const std::vector<std::string>& schema_names, int* schema_kind,
                        bool* unsupported) {
  // An empty name list refuses without touching schema_kind or unsupported.
  if (schema_names.empty()) return kSchemaRefused;
  const std::string& name = schema_names.front();

  const std::string reading = "Schema string in header \"" + name + "\"";
  ReportMessage("Reading", 1, reading.c_str());

  if (const SchemaRow* row = FindRow(name)) {
    // A second matching row with only_first set, arriving once kind 3 is recorded, changes neither
    // kind nor version.
    if (!row->only_first || *schema_kind == 0) {
      if (row->kind != 0) *schema_kind = row->kind;
      dv_SetModelOrgFileVer(dv_GetModel(), row->version, row->edition, 0, 0);
    }
  } else {
    *unsupported = true;
    ReportMessage("DetermineSchemaType", 101, name.substr(0, 260).c_str());
  }

  // An unsupported name still returns 0 when the merged schema is ready.
  RoseSchema* merged = RoseSchema::find(kMergedSchemaName);
  if (merged != nullptr && merged->isReady() && design != nullptr) {
    design->schema(merged);
    return 0;
  }
  ReportMessage("DetermineSchemaType", 102, nullptr);
  ReportError(dv_GetModel(), kSchemaCategory, 0, nullptr, "Cannot find any schema file");
  return kSchemaRefused;
}
