// STEP2gav on damaged files: every item it cannot read is named, in the
// console and in the XML log, and a file that gives nothing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRunner.h"
#include "SharedDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The run of STEP2gav on `text`, with its XML log checked to hold every
// warning and error the console showed.
ProgramRun ReadText(const ScratchFolder& folder, const std::string& text) {
  // RunProgram starts STEP2gav inside the folder, so the relative in.stp, out.gav and run.xml all
  // land there. Each flag is glued to its value.
  folder.Write("in.stp", text);
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-xrun.xml"}, folder.path());
  // The log is checked on every run, whatever its status, before the caller looks at the exit
  // status or the lines.
  testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read(folder / "run.xml"));
  return run;
}

// One damage to the example block. The first place its text holds line is replaced by replacement,
// and the run must end with exit_status and show every line of shown.
struct DamageCase {
  const char* name;
  const char* line;         // a line of the example block
  const char* replacement;  // what it becomes
  // In these rows 30 goes with a run left with nothing to read and 0 with one that keeps
  // something. The test also requires out.gav to exist exactly when this is 0.
  int exit_status;
  std::vector<std::string> shown;  // lines the run shows, among others
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The closing error of a run whose damage removed every shape. The rows with status 30 that empty
// the model list it.
const std::string kShellGone =
    "ERROR  : Nothing could be read from the input STEP file: its shapes hold nothing that "
    "could be read";

// Damage to the shell or to the representation's items removes the block's solid, so those rows
// expect 30. Damage to one face, bound or loop leaves the other faces to read, so those rows
// expect 0.
const DamageCase kDamageCases[] = {
    {"ShellFacesEmpty",
     "#126=CLOSED_SHELL('',(#53,#75,#91,#106,#116,#125));",
     "#126=CLOSED_SHELL('',());",
     30,
     {"WARNING: closed_shell #126 has no faces (cfs_faces is an empty list): it is not read",
      "WARNING: manifold_solid_brep #127 has no face that could be read: it is not read", kShellGone}},
    {"ShellFacesUnset",
     "#126=CLOSED_SHELL('',(#53,#75,#91,#106,#116,#125));",
     "#126=CLOSED_SHELL('',$);",
     30,
     {"WARNING: closed_shell #126 has no faces (cfs_faces is unset): it is not read", kShellGone}},
    {"ShellFacesOfAnotherKind",
     "#126=CLOSED_SHELL('',(#53,#75,#91,#106,#116,#125));",
     "#126=CLOSED_SHELL('',(#52));",
     30,
     {"WARNING: closed_shell #126 lists #52 (plane) among its faces: the entry is not read", kShellGone}},
    {"FaceBoundsDerived",
     "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     "#53=ADVANCED_FACE('',*,#52,.T.);",
     0,
     {"WARNING: advanced_face #53 has no bounds (bounds is *): it is not read"}},
    {"FaceBoundsANumber",
     "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     "#53=ADVANCED_FACE('',5,#52,.T.);",
     0,
     {"WARNING: advanced_face #53 has no bounds (bounds is a number): it is not read"}},
    {"FaceBoundsOfAnotherKind",
     "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     "#53=ADVANCED_FACE('',(#52),#52,.T.);",
     0,
     {"WARNING: advanced_face #53 lists #52 (plane) among its bounds: the entry is not read",
      "WARNING: advanced_face #53 has no bound that could be read: it is not read"}},
    {"BoundLoopUnset",
     "#49=FACE_OUTER_BOUND('',#48,.T.);",
     "#49=FACE_OUTER_BOUND('',$,.T.);",
     0,
     {"WARNING: face_outer_bound #49 has no loop (bound is unset): it is not read",
      "WARNING: advanced_face #53 has no bound that could be read: it is not read"}},
    {"BoundLoopOfAnotherKind",
     "#49=FACE_OUTER_BOUND('',#48,.T.);",
     "#49=FACE_OUTER_BOUND('',#52,.T.);",
     0,
     {"WARNING: face_outer_bound #49 has no loop (bound is #52 (plane)): it is not read"}},
    {"LoopEdgesUnset",
     "#48=EDGE_LOOP('',(#34,#39,#43,#47));",
     "#48=EDGE_LOOP('',$);",
     0,
     {"WARNING: edge_loop #48 has no edges (edge_list is unset): it is not read",
      "WARNING: advanced_face #53 has no bound that could be read: it is not read"}},
    {"LoopListsItself",
     "#48=EDGE_LOOP('',(#34,#39,#43,#47));",
     "#48=EDGE_LOOP('',(#34,#39,#43,#47,#48));",
     0,
     {"WARNING: edge_loop #48 lists #48 (edge_loop) among its edges: the entry is not read"}},
    {"RepresentationItemsUnset",
     "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
     "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',$,#13);",
     30,
     {"WARNING: advanced_brep_shape_representation #130 has no items (items is unset): it is not read", kShellGone}},
    {"RepresentationItemOfAnotherKind",
     "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
     "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127,#8),#13);",
     0,
     {"WARNING: advanced_brep_shape_representation #130 lists #8 (product_definition_shape) among its items: the "
      "entry is not read"}},
    {"SurfaceModelShellsEmpty",
     "#127=MANIFOLD_SOLID_BREP('block',#126);",
     "#127=SHELL_BASED_SURFACE_MODEL('block',());",
     30,
     {"WARNING: shell_based_surface_model #127 has no shells (sbsm_boundary is an empty list): it is not read",
      kShellGone}},
    {"UnitPrefixOfNoSuchItem",
     "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));",
     "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLIX.,.METRE.));",
     0,
     {"WARNING: in.stp: SI_UNIT.prefix holds .MILLIX., which SI_PREFIX does not define: 1 instance (#9)"}},
};

// This fixture runs on both kDamageCases and kOddityCases.
class DamagedBlock : public ::testing::TestWithParam<DamageCase> {};

// The example block with one attribute or value damaged: the part that cannot
// be read is named with why; what is left is read, and nothing left fails the
// run.
TEST_P(DamagedBlock, NamesWhatItCannotRead) {
  const DamageCase& c = GetParam();
  std::string text = Contents(EXAMPLE_STEP_FILE);
  // An empty line marks the header-only case. The text up to "DATA;" is kept, and an empty DATA
  // section closes the file. This test comes first because find("") would match at position 0.
  if (*c.line == '\0') {
    text = text.substr(0, text.find("DATA;")) + "DATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  } else {
    // Only the first match is replaced, so each line a row names must occur once in the example
    // file.
    const std::size_t at = text.find(c.line);
    // A line the example file no longer holds fails here, instead of letting the block run
    // undamaged.
    ASSERT_NE(at, std::string::npos) << c.line;
    text.replace(at, std::string(c.line).size(), c.replacement);
  }
  ScratchFolder folder;
  const ProgramRun run = ReadText(folder, text);
  EXPECT_EQ(run.exit_status, c.exit_status) << run.console;
  // HasLine needs a whole-line match, so each expected message must be exact, spaces included.
  for (const std::string& line : c.shown) EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.console;
  // A failing run must leave no GAV behind, and a successful one must write it.
  EXPECT_EQ(fs::exists(folder / "out.gav"), c.exit_status == 0);
}

// Each row's name becomes its test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Attributes, DamagedBlock, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shared repro file read as it stands, with no text replaced, and its expected status and lines.
struct ReproCase {
  const char* file;  // in the shared reliability repros
  int exit_status;
  std::vector<std::string> shown;
};

void PrintTo(const ReproCase& c, std::ostream* out) { *out << c.file; }

const ReproCase kReproCases[] = {
    {"shell-empty.stp", 30, {"WARNING: closed_shell #126 has no faces (cfs_faces is an empty list): it is not read"}},
    {"face-bounds-unset.stp", 0, {"WARNING: advanced_face #53 has no bounds (bounds is unset): it is not read"}},
    {"loop-empty.stp", 0, {"WARNING: edge_loop #48 has no edges (edge_list is an empty list): it is not read"}},
    {"bspline-surface-degree100.stp",
     30,
     {"WARNING: U degree 100 of bspline surface #1100 is outside 1 to 31: the surface is not read",
      "ERROR  : Failed to convert STEP entity. Entity Type : b_spline_surface_with_knots / Entity ID : 1100"}},
};

class ReliabilityRepro : public ::testing::TestWithParam<ReproCase> {};

TEST_P(ReliabilityRepro, NamesWhatItCannotRead) {
  const ReproCase& c = GetParam();
  // The files come from the shared data folder, which a machine may lack.
  const fs::path input = pellam_test::SharedDir() / "repro" / "reliability" / c.file;
  // Absent data goes through SHARED_DATA_ABSENT, with the path that was looked for.
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  // Going through ReadText, the file is written as in.stp and its XML log is checked as well.
  const ProgramRun run = ReadText(folder, Contents(input));
  EXPECT_EQ(run.exit_status, c.exit_status) << run.console;
  // Unlike DamagedBlock, this test makes no claim about out.gav.
  for (const std::string& line : c.shown) EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.console;
}

// Test names take only letters, digits and underscores, so "shell-empty.stp" becomes
// "shell_empty_stp".
INSTANTIATE_TEST_SUITE_P(Files, ReliabilityRepro, ::testing::ValuesIn(kReproCases), [](const auto& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Losses outside the B-rep loaders: tessellated and faceted items, document
// references and usages, each damaged in one attribute (rows derived from a
// shared file replace its text in turn). Nothing left fails the run.
struct ElsewhereCase {
  const char* name;
  const char* file;  // in the shared reliability6 repros; "s1/..." is the HEAD file of its assembly folder
  // The pairs are applied in order. Each replaces the first match in the text the earlier pairs
  // left. An empty list reads the file as it is.
  std::vector<std::pair<std::string, std::string>> replaced;
  int exit_status;
  std::vector<std::string> shown;
};

void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.name; }

// The shared file's shell lists no faces. The faceted rows first swap it for one listing #73 to
// #78, so damage to face #73 or loop #90 leaves other faces to read.
const char* const kFacetedShell = "#72=CLOSED_SHELL('',());";
const char* const kFacetedShellWhole = "#72=CLOSED_SHELL('',(#73,#74,#75,#76,#77,#78));";
// The start of the triangle list in tess-index-out-of-range.stp. Rows rewrite its second
// triangle's last index, or add a third triangle after it.
const char* const kTessIndex = "((1,3,2),(1,2,-4),";

// Rows with no replacements read the shared file unchanged. TessellatedShapeLeftEmpty cuts a list
// down to #3 alone, whose face has no coordinates, so nothing is left and the run exits 30.
const ElsewhereCase kElsewhereCases[] = {
    {"TessellatedSolidItemsUnset",
     "tess-solid-items-unset.stp",
     {},
     0,
     {"WARNING: tessellated_solid #58 has no faces (items is unset): it is not read"}},
    {"TessellatedShellItemsEmpty",
     "tess-shell-items-empty.stp",
     {},
     0,
     {"WARNING: tessellated_shell #8 has no faces (items is an empty list): it is not read"}},
    {"TessellatedFaceCoordinatesUnset",
     "tess-coords-unset.stp",
     {},
     0,
     {"WARNING: triangulated_face #2 has no coordinates (coordinates is unset): it is not read",
      "WARNING: tessellated_solid #3 has no face that could be read: it is not read"}},
    {"TessellatedSolidOfAnotherKind",
     "tess-solid-wrongref.stp",
     {},
     0,
     {"WARNING: tessellated_solid #3 lists #52 (coordinates_list) among its faces: the entry is not read",
      "WARNING: tessellated_solid #3 has no face that could be read: it is not read"}},
    {"TriangleIndexNegative",
     "tess-index-out-of-range.stp",
     {},
     0,
     {"WARNING: triangulated_face #2 lists 1 triangle with a corner naming no point of its 4 coordinates (-4): it is "
      "not read"}},
    {"TriangleIndexPastAnInteger",
     "tess-index-out-of-range.stp",
     {{kTessIndex, "((1,3,2),(1,2,2147483648),"}},
     0,
     {"WARNING: triangulated_face #2 lists 1 triangle with a corner naming no point of its 4 coordinates "
      "(2147483648): it is not read"}},
    {"TriangleIndexAReal",
     "tess-index-out-of-range.stp",
     {{kTessIndex, "((1,3,2),(1,2,1.E300),(1.E300,4,3),"}},
     0,
     {"WARNING: triangulated_face #2 lists 2 triangles with a corner naming no point of its 4 coordinates (the "
      "first: a value that is no integer): they are not read"}},
    {"TessellatedShapeLeftEmpty",
     "tess-coords-unset.stp",
     {{"(#3,#5,#8,#19,#58)", "(#3)"}},
     30,
     {"WARNING: triangulated_face #2 has no coordinates (coordinates is unset): it is not read", kShellGone}},
    {"FacetedShellEmpty",
     "faceted-shell-empty.stp",
     {},
     30,
     {"WARNING: closed_shell #72 has no faces (cfs_faces is an empty list): it is not read",
      "WARNING: faceted_brep #71 has no face that could be read: it is not read", kShellGone}},
    {"FacetedFaceBoundsUnset",
     "faceted-shell-empty.stp",
     {{kFacetedShell, kFacetedShellWhole}, {"#73=FACE_SURFACE('',(#80),", "#73=FACE_SURFACE('',$,"}},
     0,
     {"WARNING: face_surface #73 has no bounds (bounds is unset): it is not read"}},
    {"FacetedFaceBoundsEmpty",
     "faceted-shell-empty.stp",
     {{kFacetedShell, kFacetedShellWhole}, {"#73=FACE_SURFACE('',(#80),", "#73=FACE_SURFACE('',(),"}},
     0,
     {"WARNING: face_surface #73 has no bounds (bounds is an empty list): it is not read"}},
    {"FacetedLoopPointsUnset",
     "faceted-shell-empty.stp",
     {{kFacetedShell, kFacetedShellWhole}, {"#90=POLY_LOOP('',(#110,#113,#112,#111));", "#90=POLY_LOOP('',$);"}},
     0,
     {"WARNING: poly_loop #90 has no points (polygon is unset): it is not read",
      "WARNING: face_surface #73 has no bound that could be read: it is not read"}},
    {"FacetedLoopPointsEmpty",
     "faceted-shell-empty.stp",
     {{kFacetedShell, kFacetedShellWhole}, {"#90=POLY_LOOP('',(#110,#113,#112,#111));", "#90=POLY_LOOP('',());"}},
     0,
     {"WARNING: poly_loop #90 has no points (polygon is an empty list): it is not read"}},
    {"DocumentReferenceItemsUnset",
     "s1/HEAD-adr-unset.stp",
     {},
     0,
     {"WARNING: applied_document_reference #37 has no items (items is unset): it is not read, nor its document #33 "
      "'HEAD_FRONT.stp' for it"}},
    {"UsageRelatingNothing",
     "s1/HEAD-nauo-unset.stp",
     {},
     0,
     {"WARNING: next_assembly_usage_occurrence #88 relates no product definition (relating_product_definition is "
      "unset): it is not read, nor product_definition #70 (product 'HEAD_BACK'), which no other usage places"}},
    {"UsageRelatedNothing",
     "s1/HEAD-nauo-unset.stp",
     {{"'*DIT38',$,#70,", "'*DIT38',#13,$,"}},
     0,
     {"WARNING: next_assembly_usage_occurrence #88 relates no product definition (related_product_definition is "
      "unset): it is not read"}},
};

class LossesElsewhere : public ::testing::TestWithParam<ElsewhereCase> {};

TEST_P(LossesElsewhere, NamesWhatItCannotRead) {
  const ElsewhereCase& c = GetParam();
  const fs::path input = pellam_test::SharedDir() / "repro" / "reliability6" / c.file;
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  std::string text = Contents(input);
  // The replacements are made on the input text before it is written, so a stale pattern stops the
  // case before any run.
  for (const auto& [from, to] : c.replaced) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::string name = "in.stp";
  // A file under s1/ is the head of an assembly and is read with its part files beside it.
  if (std::string(c.file).rfind("s1/", 0) == 0) {
    // The HEAD file reads its parts from the files beside it.
    const fs::path assembly = pellam_test::SharedDir() / "corpus" / "stepcode" / "s1-c5-214";
    if (!fs::exists(assembly)) SHARED_DATA_ABSENT() << assembly;
    // Every file of the assembly folder is copied under its own name.
    for (const auto& entry : fs::directory_iterator(assembly))
      folder.Write(entry.path().filename().string(), Contents(entry.path()));
    name = "HEAD.stp";
  }
  // This is written after the copies, so the damaged text takes the place of any HEAD.stp the
  // assembly folder brought.
  folder.Write(name, text);
  // The name passed matches the name written: in.stp, or HEAD.stp for an assembly head.
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + name, "-oout.gav", "-xrun.xml"}, folder.path());
  testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read(folder / "run.xml"));
  EXPECT_EQ(run.exit_status, c.exit_status) << run.console;
  for (const std::string& line : c.shown) EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.console;
  // As for damaged blocks, the GAV exists exactly when the run succeeds.
  EXPECT_EQ(fs::exists(folder / "out.gav"), c.exit_status == 0);
}

INSTANTIATE_TEST_SUITE_P(Files, LossesElsewhere, ::testing::ValuesIn(kElsewhereCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage the schema tells, whichever loader reads the instance (or none):
// the toolkit names each kind once per entity type and attribute, and each
// entity type no protocol declares. The shared reliability7, 8 and 9
// files are damaged in one attribute or type name each (a row may damage
// another: its line replaced).
struct SchemaDamageCase {
  const char* name;
  const char* file;  // under repro/; ".../s1/..." is the HEAD file of its assembly folder
  bool pmi;          // read with the PMI kinds on
  int exit_status;
  std::vector<std::string> shown;
  // When set, the first match of line in the file is replaced by replacement. The default nullptr
  // reads the file unchanged.
  const char* line = nullptr;
  const char* replacement = nullptr;
};

void PrintTo(const SchemaDamageCase& c, std::ostream* out) { *out << c.name; }

// Each expected line names the input file, the entity type and attribute, what is wrong, and the
// count of instances with their ids.
const SchemaDamageCase kSchemaDamageCases[] = {
    {"TessellatedRepresentationItemsEmpty",
     "reliability7/tess-rep-items-empty.stp",
     false,
     30,
     {"WARNING: in.stp: TESSELLATED_SHAPE_REPRESENTATION.items has fewer elements than the schema's bound of 1: 1 "
      "instance (#30)",
      "WARNING: tessellated_shape_representation #30 has no items (items is an empty list): it is not read",
      kShellGone}},
    {"FacetedRepresentationItemsEmpty",
     "reliability7/faceted-rep-items-empty.stp",
     false,
     30,
     {"WARNING: in.stp: FACETED_BREP_SHAPE_REPRESENTATION.items has fewer elements than the schema's bound of 1: 1 "
      "instance (#70)",
      "WARNING: faceted_brep_shape_representation #70 has no items (items is an empty list): it is not read",
      kShellGone}},
    {"PolyLoopPointUnset",
     "reliability7/polyloop-point-unset.stp",
     false,
     0,
     {"WARNING: in.stp: POLY_LOOP.polygon has an unset element: 1 instance (#90)"}},
    {"PolyLoopPointOfAnotherKind",
     "reliability7/polyloop-point-unset.stp",
     false,
     0,
     {"WARNING: in.stp: POLY_LOOP.polygon holds a reference to DIRECTION where the schema allows a reference to "
      "CARTESIAN_POINT: 1 instance (#90)"},
     "#90=POLY_LOOP('',(#110,$,#112,#111));",
     "#90=POLY_LOOP('',(#110,#53,#112,#111));"},
    {"DocumentReferenceDocumentUnset",
     "reliability7/s1/HEAD-adr-document-unset.stp",
     false,
     0,
     {"WARNING: HEAD.stp: APPLIED_DOCUMENT_REFERENCE.assigned_document is unset, which the schema requires: 1 "
      "instance (#37)"}},
    {"DocumentReferenceItemOfAnotherKind",
     "reliability7/s1/HEAD-adr-item-wrongkind.stp",
     false,
     0,
     {"WARNING: HEAD.stp: APPLIED_DOCUMENT_REFERENCE.items holds a reference to PLANE_ANGLE_MEASURE_WITH_UNIT where "
      "the schema allows a DOCUMENT_REFERENCE_ITEM: 1 instance (#37)"}},
    {"TessellatedCurveCoordinatesUnset",
     "reliability7/pmi-tess-curve-coords-unset.stp",
     true,
     0,
     {"WARNING: in.stp: TESSELLATED_CURVE_SET.coordinates is unset, which the schema requires: 1 instance (#457)"}},
    {"CurveSetElementsEmpty",
     "reliability7/curve-set-elements-empty.stp",
     false,
     0,
     {"WARNING: in.stp: GEOMETRIC_CURVE_SET.elements has fewer elements than the schema's bound of 1: 1 instance "
      "(#212)"}},
    {"MappedItemTargetUnset",
     "reliability7/mapped-item-target-unset.stp",
     false,
     0,
     {"WARNING: in.stp: MAPPED_ITEM.mapping_target is unset, which the schema requires: 1 instance (#32)"}},
    {"UnitPrefixANumber",
     "reliability7/unit-prefix-number.stp",
     false,
     0,
     {"WARNING: in.stp: SI_UNIT.prefix holds a number where the schema allows an enumeration of SI_PREFIX: 1 "
      "instance (#9)"}},
    {"OrientationUnset",
     "reliability7/bool-unset.stp",
     false,
     0,
     {"WARNING: in.stp: FACE_OUTER_BOUND.orientation is unset, which the schema requires: 1 instance (#49)"}},
    {"StylesUnset",
     "reliability7/style-styles-unset.stp",
     false,
     0,
     {"WARNING: in.stp: STYLED_ITEM.styles is unset, which the schema requires: 1 instance (#17)"}},
    // A value none of a SELECT's members takes.
    {"StyleANumber",
     "reliability8/psa-style-number.stp",
     false,
     0,
     {"WARNING: in.stp: PRESENTATION_STYLE_ASSIGNMENT.styles holds a number where the schema allows a "
      "PRESENTATION_STYLE_SELECT: 1 instance (#16)"}},
    {"StyledItemAString",
     "reliability8/styled-item-string.stp",
     false,
     0,
     {"WARNING: in.stp: STYLED_ITEM.item holds a string where the schema allows a STYLED_ITEM_TARGET: 1 instance "
      "(#229)"}},
    {"LayerItemANumber",
     "reliability8/layer-item-number.stp",
     false,
     0,
     {"WARNING: in.stp: PRESENTATION_LAYER_ASSIGNMENT.assigned_items holds a number where the schema allows a "
      "LAYERED_ITEM: 1 instance (#221)"}},
    {"ShapeDefinitionAString",
     "reliability8/sdr-definition-string.stp",
     false,
     0,
     {"WARNING: in.stp: SHAPE_DEFINITION_REPRESENTATION.definition holds a string where the schema allows a "
      "REPRESENTED_DEFINITION: 1 instance (#16)"}},
    {"DocumentReferenceItemANumber",
     "reliability8/s1/HEAD-adr-item-number.stp",
     false,
     0,
     {"WARNING: HEAD.stp: APPLIED_DOCUMENT_REFERENCE.items holds a number where the schema allows a "
      "DOCUMENT_REFERENCE_ITEM: 1 instance (#77)"},
     "#77=APPLIED_DOCUMENT_REFERENCE(#73,'',(#70))",
     "#77=APPLIED_DOCUMENT_REFERENCE(#73,'',(7.))"},
    // A value judged by its own type: a string where a number belongs, alone or in a list.
    {"ColourRedAString",
     "reliability9/colour-red-string.stp",
     false,
     0,
     {"WARNING: in.stp: COLOUR_RGB.red holds a string where the schema allows a number: 1 instance (#172)"}},
    {"PointCoordinateAString",
     "reliability9/block-point-y-string.stp",
     false,
     0,
     {"WARNING: in.stp: CARTESIAN_POINT.coordinates holds a string where the schema allows a number: 1 instance "
      "(#21)"}},
    // A bound of the file's own protocol.
    {"StylesEmptyInAp214",
     "reliability9/styled-item-styles-empty-ap214.stp",
     false,
     0,
     {"WARNING: in.stp: STYLED_ITEM.styles has fewer elements than the schema's bound of 1: 1 instance (#179)"}},
    // An attribute a subtype narrows, given what only the wider type takes.
    {"AnnotationPlaneItemATessellatedSet",
     "../corpus/nist/nist_ftc_11_asme1_ap242-e2.stp",
     true,
     0,
     {"WARNING: in.stp: ANNOTATION_PLANE.item holds a reference to "
      "GEOMETRIC_REPRESENTATION_ITEM_AND_REPOSITIONED_TESSELLATED_ITEM_AND_REPRESENTATION_ITEM_AND_TESSELLATED_"
      "GEOMETRIC_SET_AND_TESSELLATED_ITEM where the schema allows a PLANE_OR_PLANAR_BOX: 1 instance (#325)"},
     "#325=ANNOTATION_PLANE('PMI PLANE',(#1238),#1177,",
     "#325=ANNOTATION_PLANE('PMI PLANE',(#1238),#410,"},
    {"IdentifiedItemAnOrientedEdge",
     "../corpus/nist/nist_ctc_01_asme1_ap242-e1.stp",
     true,
     0,
     {"WARNING: in.stp: GEOMETRIC_ITEM_SPECIFIC_USAGE.identified_item holds a reference to ORIENTED_EDGE where the "
      "schema allows a GEOMETRIC_MODEL_ITEM: 1 instance (#237)"},
     "#237=GEOMETRIC_ITEM_SPECIFIC_USAGE('','DIMENSION',#289,#643,#854)",
     "#237=GEOMETRIC_ITEM_SPECIFIC_USAGE('','DIMENSION',#289,#643,#1088)"},
    // A reference that makes the part's own representation reachable from one
    // of its items only: the items it releases with that one are not read again.
    {"ItemReachingItsShapeDefinition",
     "../corpus-projects/03_AnalysisSitus_ANC101-ill.stp",
     false,
     0,
     {"WARNING: in.stp: VECTOR.magnitude holds a reference to SHAPE_DEFINITION_REPRESENTATION where the schema "
      "allows a number: 1 instance (#8148)"},
     "#8148 = VECTOR('',#8149,1.);",
     "#8148 = VECTOR('',#8149,#1);"},
    // A reference to an entity type the schema does not describe, none of whose supertypes the slot takes.
    {"OverridingStyleOfAName",
     "../corpus/cax-if/trj6_as1-tu-214.stp",
     false,
     0,
     {"WARNING: in.stp: OVER_RIDING_STYLED_ITEM.styles holds a reference to NAME_ATTRIBUTE where the schema allows "
      "a reference to PRESENTATION_STYLE_ASSIGNMENT: 1 instance (#2058)"},
     "#2058=OVER_RIDING_STYLED_ITEM('',(#2040),",
     "#2058=OVER_RIDING_STYLED_ITEM('',(#1280),"},
    // Entity types no protocol declares, and references to them.
    {"StyledItemMisspelt",
     "reliability8/styled-item-misspelt.stp",
     false,
     0,
     {"WARNING: in.stp: STYLED_ITME: an entity type the schema does not hold, not read: 1 instance (#229)"}},
    {"PointMisspelt",
     "reliability8/styled-item-misspelt.stp",
     false,
     0,
     {"WARNING: in.stp: CARTESIAN_PIONT: an entity type the schema does not hold, not read: 1 instance (#15)",
      "WARNING: in.stp: VERTEX_POINT.vertex_geometry holds a reference to CARTESIAN_PIONT where the schema allows a "
      "reference to POINT: 1 instance (#16)"},
     "#15=CARTESIAN_POINT(",
     "#15=CARTESIAN_PIONT("},
    {"UncertaintyOfAString",
     "reliability9/colour-block.stp",
     false,
     0,
     {"WARNING: in.stp: UNCERTAINTY_MEASURE_WITH_UNIT.value_component holds a string where the schema allows a "
      "number: 1 instance (#8)"},
     "LENGTH_MEASURE(1.E-05)",
     "LENGTH_MEASURE('x')"},
    {"CurveColourUnsetInAp203",
     "../corpus/nist/nist_ctc_01_asme1_ap203.stp",
     false,
     0,
     {"WARNING: in.stp: CURVE_STYLE.curve_colour is unset, which the schema requires: 1 instance (#3642)"},
     "#3642=CURVE_STYLE('',#3747,POSITIVE_LENGTH_MEASURE(0.18),#3679)",
     "#3642=CURVE_STYLE('',#3747,POSITIVE_LENGTH_MEASURE(0.18),$)"},
    {"ColourMisspelt",
     "../corpus/brlcad/ap242_tessellated.stp",
     false,
     0,
     {"WARNING: in.stp: COLOUR_RBG: an entity type the schema does not hold, not read: 1 instance (#10)",
      "WARNING: in.stp: FILL_AREA_STYLE_COLOUR.fill_colour holds a reference to COLOUR_RBG where the schema allows a "
      "reference to COLOUR: 1 instance (#11)"},
     "#10=COLOUR_RGB(",
     "#10=COLOUR_RBG("},
    {"UsageMisspelt",
     "../corpus/brlcad/ap203e2_mapped_assembly.stp",
     false,
     0,
     {"WARNING: in.stp: NEXT_ASSEMBLY_USAGE_OCCURENCE: an entity type the schema does not hold, not read: 1 "
      "instance (#25)"},
     "#25=NEXT_ASSEMBLY_USAGE_OCCURRENCE(",
     "#25=NEXT_ASSEMBLY_USAGE_OCCURENCE("},
};

class SchemaDamage : public ::testing::TestWithParam<SchemaDamageCase> {};

TEST_P(SchemaDamage, IsNamedInBothLogs) {
  const SchemaDamageCase& c = GetParam();
  // Paths are relative to repro/, so "../corpus/..." reaches the corpus folder beside it.
  const fs::path input = pellam_test::SharedDir() / "repro" / c.file;
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  std::string name = "in.stp";
  // Here "/s1/" is sought anywhere in the path, because these paths begin with their reliability
  // folder.
  if (std::string(c.file).find("/s1/") != std::string::npos) {
    const fs::path assembly = pellam_test::SharedDir() / "corpus" / "stepcode" / "s1-c5-214";
    if (!fs::exists(assembly)) SHARED_DATA_ABSENT() << assembly;
    for (const auto& entry : fs::directory_iterator(assembly))
      folder.Write(entry.path().filename().string(), Contents(entry.path()));
    name = "HEAD.stp";
  }
  // The input is read after the assembly is copied. It is then written over the copied HEAD.stp
  // under the same name.
  std::string text = Contents(input);
  if (c.line != nullptr) {
    const size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.line;
    text.replace(at, std::string(c.line).size(), c.replacement);
  }
  folder.Write(name, text);
  std::map<std::string, std::string> set;
  // With pmi on, eight variables, KOR_STEP2_CONVERT_ followed by a kind, are set to "1". Only the
  // child's environment gets them.
  if (c.pmi)
    for (const char* kind : {"NOTE", "GDT", "DIMENSION", "SURF_FINISH", "SPOT_WELD", "LINE_WELD", "LOCATOR", "SYMBOL"})
      set[std::string("KOR_STEP2_CONVERT_") + kind] = "1";
  // RunProgram applies set on top of this process's environment.
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + name, "-oout.gav", "-xrun.xml"}, folder.path(), set);
  const std::string xml = folder.Read(folder / "run.xml");
  testing_support::ExpectXmlLogHoldsShownMessages(run, xml);
  EXPECT_EQ(run.exit_status, c.exit_status) << run.console;
  // The log is parsed again here, so each expected line can also be found in it by its text alone.
  const std::vector<testing_support::LoggedMessage> logged = testing_support::XmlLogMessages(xml);
  for (const std::string& line : c.shown) {
    EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.console;
    // "WARNING: " or "ERROR  : " on the console, the text alone in the log.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [&](const testing_support::LoggedMessage& m) { return m.text == line.substr(9); }))
        << line << "\n"
        << xml;
  }
  // As in the other tables, the GAV exists exactly when the status is 0.
  EXPECT_EQ(fs::exists(folder / "out.gav"), c.exit_status == 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SchemaDamage, ::testing::ValuesIn(kSchemaDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A face that lists one bound 100,000 times is read with the bound once: the
// GAV holds one loop, not 100,000 copies of it (53 MB), and says why.
TEST(ReadLosses, ABoundListedManyTimesIsReadOnce) {
  // A compressed input, unpacked by gzip into memory rather than into a file.
  const fs::path input = pellam_test::SharedDir() / "repro" / "reliability" / "face-100k-bounds.stp.gz";
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  // gzip -dc writes the text to standard output, which comes back as the run's console.
  const ProgramRun unpacked = RunProgram("/bin/gzip", {"-dc", input.string()}, folder.path());
  // Only the first 500 characters of a failed unpacking are printed.
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.console.substr(0, 500);
  // The unpacked text becomes in.stp through ReadText, so the XML log is checked too.
  const ProgramRun run = ReadText(folder, unpacked.console);
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: Bound #49 is listed more than once in #53; it is read once")) << run.console;
  // 1 << 20 bytes is 1 MiB, far below what 100,000 copies of the loop would take.
  EXPECT_LT(fs::file_size(folder / "out.gav"), std::uintmax_t(1) << 20);
}

// Entries repeated in one list are read once: n repeats give what one gives,
// named in a warning. The GAV of twice the repeats is that of the repeats,
// where each once made the output grow by a copy.
struct RepeatCase {
  const char* name;
  const char* line;  // of the example block, which the repeats replace
  // Builds the text that replaces line, holding n repeats.
  std::string (*repeated)(int n);
  const char* shown;
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

// Joins n copies of entry with between. Repeats("#1001", 3) gives "#1001,#1001,#1001", and an n of
// 0 gives an empty string.
std::string Repeats(const std::string& entry, int n, const std::string& between = ",") {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i > 0 ? between : "") + entry;
  return text;
}

// Each row replaces one line of the example block. The two curve rows also swap the representation
// for one whose items add curve set #1003.
const RepeatCase kRepeatCases[] = {
    {"SegmentOfACompositeCurve", "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
     [](int n) {
       // One segment, #1001 on circle #1000, is listed n times in composite curve #1002.
       return "#130=SHAPE_REPRESENTATION('block',(#129,#127,#1003),#13);\n#1000=CIRCLE('',#129,5.);\n"
              "#1001=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#1000);\n#1002=COMPOSITE_CURVE('',(" +
              Repeats("#1001", n) + "),.F.);\n#1003=GEOMETRIC_CURVE_SET('',(#1002));";
     },
     "WARNING: Segment #1001 is listed more than once in #1002; it is read once"},
    {"SegmentsOfOneCurve", "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
     [](int n) {
       // Unlike the row above, n distinct segments, #2000 to #2000+n-1, each use circle #1000 in
       // the same sense.
       std::string segments;
       std::string names;
       for (int i = 0; i < n; ++i) {
         segments += "#" + std::to_string(2000 + i) + "=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#1000);\n";
         // Builds "#2000,#2001,..." with no comma before the first name.
         names += (i > 0 ? ",#" : "#") + std::to_string(2000 + i);
       }
       return "#130=SHAPE_REPRESENTATION('block',(#129,#127,#1003),#13);\n#1000=CIRCLE('',#129,5.);\n" + segments +
              "#1002=COMPOSITE_CURVE('',(" + names + "),.F.);\n#1003=GEOMETRIC_CURVE_SET('',(#1002));";
     },
     "WARNING: Curve #1000 is the curve of more than one segment of #1002 in the same sense; it is read once"},
    {"LoopGoingRoundAgain", "#48=EDGE_LOOP('',(#34,#39,#43,#47));",
     [](int n) { return "#48=EDGE_LOOP('',(" + Repeats("#34,#39,#43,#47", n / 4) + "));"; },
     "WARNING: Oriented edge #34 is listed more than once in #48; it is read once"},
    {"BoundsOfOneLoop", "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     [](int n) {
       // n extra bounds, each on loop #48, which #49 already bounds.
       std::string bounds;
       std::string names;
       for (int i = 0; i < n; ++i) {
         bounds += "#" + std::to_string(2000 + i) + "=FACE_BOUND('',#48,.T.);\n";
         // Each name starts with a comma, since it follows #49 in the list.
         names += ",#" + std::to_string(2000 + i);
       }
       return bounds + "#53=ADVANCED_FACE('',(#49" + names + "),#52,.T.);";
     },
     "WARNING: Loop #48 is bounded more than once in #53; it is read once"},
};

class RepeatedEntries : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedEntries, AreReadOnceAtEverySize) {
  const RepeatCase& c = GetParam();
  // Slot 0 holds the GAV size at 200 repeats, and slot 1 the size at 400.
  std::uintmax_t gav_size[2] = {0, 0};
  // Doubling the repeats must leave the GAV size as it was.
  for (const int n : {200, 400}) {
    std::string text = Contents(EXAMPLE_STEP_FILE);
    const std::size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.line;
    text.replace(at, std::string(c.line).size(), c.repeated(n));
    // Each size gets a folder of its own, so the second run cannot see the first one's output.
    ScratchFolder folder;
    const ProgramRun run = ReadText(folder, text);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(run.HasLine(c.shown)) << c.shown << "\n" << run.console;
    // A missing GAV counts as 0 bytes, which the check below fails for 200 repeats.
    gav_size[n == 400 ? 1 : 0] = fs::exists(folder / "out.gav") ? fs::file_size(folder / "out.gav") : 0;
  }
  // The 400-repeat GAV may then be larger by fewer than 64 bytes. Taking min first makes the
  // difference 0 when it is smaller, instead of wrapping the unsigned value.
  EXPECT_GT(gav_size[0], 0u);
  // Room for the input's size as the GAV notes it; one repeat read would take more.
  EXPECT_LT(gav_size[1] - std::min(gav_size[0], gav_size[1]), 64u) << gav_size[0] << " then " << gav_size[1];
}

INSTANTIATE_TEST_SUITE_P(Lists, RepeatedEntries, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A curve built from curves nested deeper than the reader follows is named
// once, with its depth and the limit, and the rest of the model is read (each
// level once printed a line of its own with no reason).
TEST(ReadLosses, ACurveNestedTooDeepIsNamedOnceWithItsDepthAndTheLimit) {
  struct NestCase {
    // The type name the expected error quotes.
    const char* kind;
    std::string (*level)(int id, int inner);  // the curve #id, built from #inner
    int outer;                                // the outermost curve's id
  };
  // Two ways to nest the same 300 levels: trimmed curves, and composite curves of one segment
  // each.
  const NestCase cases[] = {
      {"trimmed_curve",
       [](int id, int inner) {
         // Each trimmed curve trims the curve whose id is one lower, from parameter 0 to 1.
         return "#" + std::to_string(id) + "=TRIMMED_CURVE('',#" + std::to_string(inner) +
                ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n";
       },
       1300},
      {"composite_curve",
       [](int id, int inner) {
         // Curve #id holds one segment, numbered id plus 5000, over curve #inner. For id 1001 the
         // segment is #6001 over #1000.
         return "#" + std::to_string(id + 5000) + "=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#" +
                std::to_string(inner) + ");\n#" + std::to_string(id) + "=COMPOSITE_CURVE('',(#" +
                std::to_string(id + 5000) + "),.F.);\n";
       },
       1300},
  };
  // This representation line is replaced by one that adds curve set #999 to the items.
  const std::string shape = "#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);";
  for (const NestCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // A circle under 300 levels: 301 curves deep.
    std::string curves = "#1000=CIRCLE('',#129,5.);\n";
    // Ids 1001 to 1300 add 300 levels over the circle, past the limit of 256 that the expected
    // line names.
    for (int id = 1001; id <= c.outer; ++id) curves += c.level(id, id - 1);
    std::string text = Contents(EXAMPLE_STEP_FILE);
    const std::size_t at = text.find(shape);
    ASSERT_NE(at, std::string::npos);
    // Curve set #999 lists only the outermost curve, so the circle is reached only through every
    // level.
    text.replace(at, shape.size(),
                 "#130=SHAPE_REPRESENTATION('block',(#129,#127,#999),#13);\n#999=GEOMETRIC_CURVE_SET('',(#" +
                     std::to_string(c.outer) + "));\n" + curves);
    ScratchFolder folder;
    const ProgramRun run = ReadText(folder, text);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    // The lines are counted, so one message per level fails even when the named line is there.
    const std::vector<std::string> lines = run.Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("Could not load curve") != std::string::npos; }),
        1)
        << run.console;
    // The expected message quotes the outermost id, the kind, the depth of 301 and the limit of
    // 256.
    const std::string named = "ERROR  : LoadCurve: Could not load curve #" + std::to_string(c.outer) + ", type \"" +
                              c.kind + "\": curves built from curves nest 301 levels deep in it, deeper than the " +
                              "limit of 256";
    // Only the first 2000 characters of the console are printed on failure.
    EXPECT_TRUE(run.HasLine(named)) << named << "\n" << run.console.substr(0, 2000);
  }
}

// The origin point of the example block. The point rows change its coordinate list.
const char* const kPointAtOrigin = "#14=CARTESIAN_POINT('',(0.0,0.0,0.0));";
// The file's last two lines. SecondDataSection puts a further DATA section before them.
const char* const kLastSection = "ENDSEC;\nEND-ISO-10303-21;";

// Values no reader takes as written are named with how they are read; a file
// with no instance at all (no line given) is no design.
const DamageCase kOddityCases[] = {
    {"PointOfNoCoordinate",
     kPointAtOrigin,
     "#14=CARTESIAN_POINT('',());",
     0,
     {"WARNING: 1 CARTESIAN_POINT with other than 2 or 3 coordinates (#14 with 0): a coordinate missing is read as 0, "
      "those past the third are left out"}},
    {"PointOfOneCoordinate",
     kPointAtOrigin,
     "#14=CARTESIAN_POINT('',(0.0));",
     0,
     {"WARNING: 1 CARTESIAN_POINT with other than 2 or 3 coordinates (#14 with 1): a coordinate missing is read as 0, "
      "those past the third are left out"}},
    {"PointOfFourCoordinates",
     kPointAtOrigin,
     "#14=CARTESIAN_POINT('',(0.0,0.0,0.0,7.0));",
     0,
     {"WARNING: 1 CARTESIAN_POINT with other than 2 or 3 coordinates (#14 with 4): a coordinate missing is read as 0, "
      "those past the third are left out"}},
    {"BooleanOfAnotherName",
     "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     "#53=ADVANCED_FACE('',(#49),#52,.FOO.);",
     0,
     {"WARNING: 1 BOOLEAN or LOGICAL values that are neither .T. nor .F. nor .U. (#53 same_sense .FOO.): each is read "
      "as .F."}},
    {"BooleanGivenAsUnknown",
     "#53=ADVANCED_FACE('',(#49),#52,.T.);",
     "#53=ADVANCED_FACE('',(#49),#52,.U.);",
     0,
     {"WARNING: 1 BOOLEAN values given as .U., which only a LOGICAL takes (#53 same_sense): each is read as .F."}},
    {"NulInAString",
     "#4=PRODUCT('block',",
     "#4=PRODUCT('bl\\X\\00ock',",
     0,
     {"WARNING: 1 strings holding a NUL character (#4 id): the text after it is not read"}},
    {"SecondDataSection",
     kLastSection,
     "ENDSEC;\nDATA;\n#900=CARTESIAN_POINT('',(1.,2.,3.));\nENDSEC;\nEND-ISO-10303-21;",
     0,
     {"WARNING: in.stp:141: a second DATA section, its instances read with those of the first"}},
    {"HeaderOnly", "", "", 30, {"ERROR  : Nothing could be read from the input STEP file: it holds no instance"}},
};

// The same fixture as Attributes. HeaderOnly's empty line takes the header-only branch of the
// test.
INSTANTIATE_TEST_SUITE_P(Values, DamagedBlock, ::testing::ValuesIn(kOddityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
