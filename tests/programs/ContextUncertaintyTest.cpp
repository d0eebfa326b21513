// The file's length uncertainty on every path that starts a body: STEP2gav
// writes each body with the uncertainty its source states (kept within the
// smallest and the largest the reader takes), and says so exactly when it
// resets one, whatever the file's length unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "ZipArchive.h"
#include "dravon/dravon.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

constexpr double kLargestUncertaintyMm = 0.01;  // -T's default
constexpr double kSmallestUncertaintyMm = 1e-6;

struct LengthUnit {
  const char* name;
  double mm;
  const char* entity;  // instance #9 of the example file in this unit
};
const LengthUnit kUnits[] = {
    {"Millimetre", 1.0, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"},
    {"Inch", 25.4,
     "#9=(CONVERSION_BASED_UNIT('INCH',#200)LENGTH_UNIT()NAMED_UNIT(#201));\n"
     "#200=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#202);\n"
     "#201=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
     "#202=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"},
    {"Metre", 1000.0, "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));"},
};

struct Uncertainty {
  const char* name;
  const char* text;  // as the file writes it
  double value;      // in the file's length unit
};
const Uncertainty kUncertainties[] = {{"1e-7", "1.E-07", 1e-7}, {"1e-5", "1.E-05", 1e-5}, {"0.5", "0.5", 0.5}};

void Replace(std::string* text, const std::string& from, const std::string& to) {
  const std::size_t at = text->find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text->replace(at, from.size(), to);
}

// The example block (a solid of 6 faces in a product) in the unit and with the uncertainty given.
std::string Block(const LengthUnit& unit, const Uncertainty& uncertainty) {
  std::string text = ScratchFolder().Read(EXAMPLE_STEP_FILE);
  Replace(&text, kUnits[0].entity, unit.entity);
  Replace(&text, "LENGTH_MEASURE(1.E-05)", std::string("LENGTH_MEASURE(") + uncertainty.text + ")");
  return text;
}

// The block's solid placed by a mapped item in a product shape of another
// context, one without an uncertainty of its own.
std::string MappedBlock(std::string text) {
  Replace(&text, "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#130);",
          "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#142);\n#140=REPRESENTATION_MAP(#129,#130);\n"
          "#141=MAPPED_ITEM('',#140,#129);\n#142=SHAPE_REPRESENTATION('top',(#141,#129),#143);\n"
          "#143=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#144,#10,#11))"
          "REPRESENTATION_CONTEXT('',''));\n#144=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));");
  return text;
}

// The block's faces as an open shell of a surface model.
std::string SurfaceModelBlock(std::string text) {
  Replace(&text, "#126=CLOSED_SHELL(", "#126=OPEN_SHELL(");
  Replace(&text, "#127=MANIFOLD_SOLID_BREP('block',#126);", "#127=SHELL_BASED_SURFACE_MODEL('block',(#126));");
  Replace(&text, "ADVANCED_BREP_SHAPE_REPRESENTATION", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION");
  return text;
}

// A corner point of the block as the element of a geometric set.
std::string BlockWithSet(std::string text) {
  Replace(&text, "ENDSEC;\nEND-ISO",
          "#150=GEOMETRIC_SET('',(#14));\n"
          "#151=GEOMETRICALLY_BOUNDED_SURFACE_SHAPE_REPRESENTATION('',(#150),#13);\n"
          "ENDSEC;\nEND-ISO");
  return text;
}

// The block's shape alone: no product.
std::string BlockWithoutProducts(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    bool product = line == "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#130);\n" || line.rfind("#132=", 0) == 0;
    for (int id = 1; id <= 8; ++id) product = product || line.rfind("#" + std::to_string(id) + "=", 0) == 0;
    if (!product) kept += line;
    start = end;
  }
  return kept;
}

// An assembly in millimetres, of the default uncertainty, whose one part is
// in the file part.stp.
const char kReferencingFile[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('main.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
    "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
    "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
    "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) "
    "REPRESENTATION_CONTEXT('',''));\n#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#6=CARTESIAN_POINT('',(0.,0.,0.));\n#9=AXIS2_PLACEMENT_3D('',#6,$,$);\n"
    "#10=PRODUCT('P','P','',(#2));\n#11=PRODUCT_DEFINITION_FORMATION('','',#10);\n"
    "#12=PRODUCT_DEFINITION('design','',#11,#3);\n#13=PRODUCT_DEFINITION_SHAPE('','',#12);\n"
    "#14=SHAPE_DEFINITION_REPRESENTATION(#13,#15);\n#15=SHAPE_REPRESENTATION('',(#9),#4);\n"
    "#20=DOCUMENT_FILE('part.stp','',$,#21,'',$);\n#21=DOCUMENT_TYPE('');\n"
    "#22=APPLIED_DOCUMENT_REFERENCE(#20,'',(#12));\nENDSEC;\nEND-ISO-10303-21;\n";

struct BodyPath {
  const char* name;
  // The files of the run, from the block in the row's unit and uncertainty;
  // the input is main.stp.
  std::vector<std::pair<std::string, std::string>> (*files)(const std::string& block);
  const char* selection;  // -e switch, or empty
};

using Files = std::vector<std::pair<std::string, std::string>>;
const BodyPath kPaths[] = {
    {"Products",
     [](const std::string& b) {
       return Files{{"main.stp", b}};
     },
     ""},
    {"MappedItem",
     [](const std::string& b) {
       return Files{{"main.stp", MappedBlock(b)}};
     },
     ""},
    {"SelectedSolid",
     [](const std::string& b) {
       return Files{{"main.stp", b}};
     },
     "-e127"},
    {"SelectedClosedShell",
     [](const std::string& b) {
       return Files{{"main.stp", b}};
     },
     "-e126"},
    {"SelectedFace",
     [](const std::string& b) {
       return Files{{"main.stp", b}};
     },
     "-e53"},
    {"SelectedEdge",
     [](const std::string& b) {
       return Files{{"main.stp", b}};
     },
     "-e33"},
    {"SelectedSurfaceModel",
     [](const std::string& b) {
       return Files{{"main.stp", SurfaceModelBlock(b)}};
     },
     "-e127"},
    {"SelectedOpenShell",
     [](const std::string& b) {
       return Files{{"main.stp", SurfaceModelBlock(b)}};
     },
     "-e126"},
    {"SelectedSetElement",
     [](const std::string& b) {
       return Files{{"main.stp", BlockWithSet(b)}};
     },
     "-e14"},
    {"NoProducts",
     [](const std::string& b) {
       return Files{{"main.stp", BlockWithoutProducts(b)}};
     },
     ""},
    {"ExternalReference",
     [](const std::string& b) {
       return Files{{"main.stp", kReferencingFile}, {"part.stp", b}};
     },
     ""},
    {"ZippedReference",
     [](const std::string& b) {
       return Files{{"main.stp", kReferencingFile}, {"part.stp", pellam_test::ZipArchive({{"block.stp", b}})}};
     },
     ""},
};

struct Row {
  const BodyPath* path;
  const LengthUnit* unit;
  const Uncertainty* uncertainty;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.path->name << " " << row.unit->name << " " << row.uncertainty->name;
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (const BodyPath& path : kPaths)
    for (const LengthUnit& unit : kUnits)
      for (const Uncertainty& uncertainty : kUncertainties) rows.push_back({&path, &unit, &uncertainty});
  return rows;
}

// The length tolerance (mm) of each body of a GAV file that holds anything;
// a body without one is given as -1.
std::vector<double> BodyTolerances(const fs::path& gav) {
  std::vector<double> tolerances;
  dv_clrall();
  if (dv_stflrd(gav.c_str()) == 0 && dv_rednut() == 0) {
    int count = 0;
    dv_Handle* bodies = nullptr;
    dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
    for (int i = 0; i < count; ++i) {
      int empty = 1;
      if (dv_IsBodyEmpty(bodies[i], &empty) != 0 || empty != 0) continue;
      double tolerance = -1.0;
      if (dv_GetBodyTolCoinc(bodies[i], &tolerance) != 0) tolerance = -1.0;
      tolerances.push_back(tolerance);
    }
    dv_free(&bodies);
  }
  dv_clrall();
  return tolerances;
}

class ContextUncertainty : public ::testing::TestWithParam<Row> {};

TEST_P(ContextUncertainty, EveryBodyKeepsTheSourcesUncertainty) {
  const Row& row = GetParam();
  ScratchFolder folder;
  for (const auto& [name, bytes] : row.path->files(Block(*row.unit, *row.uncertainty))) folder.Write(name, bytes);
  std::vector<std::string> arguments{"-imain.stp", "-oout.gav"};
  if (*row.path->selection != '\0') arguments.push_back(row.path->selection);
  const ProgramRun run = RunProgram(STEP2GAV_PATH, arguments, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const double source_mm = row.uncertainty->value * row.unit->mm;
  // Above the largest by more than rounding (1e-5 m is 0.010000000000000002 mm) is reset.
  const bool reset = source_mm > kLargestUncertaintyMm * (1.0 + 1e-9);
  const double expected_mm = reset ? kLargestUncertaintyMm : std::max(source_mm, kSmallestUncertaintyMm);
  const std::vector<double> tolerances = BodyTolerances(folder / "out.gav");
  ASSERT_FALSE(tolerances.empty()) << run.console;
  for (const double tolerance : tolerances) EXPECT_NEAR(tolerance, expected_mm, expected_mm * 1e-9);

  char warning[160];
  std::snprintf(warning, sizeof warning,
                "WARNING: Translating: Original STEP file tolerance of %g mm > %g mm. Reset to %g mm", source_mm,
                kLargestUncertaintyMm, kLargestUncertaintyMm);
  EXPECT_EQ(run.HasLine(warning), reset) << run.console;
  EXPECT_EQ(run.console.find("Reset to") != std::string::npos, reset) << run.console;
}

INSTANTIATE_TEST_SUITE_P(PathsUnitsAndUncertainties, ContextUncertainty, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name = std::string(info.param.path->name) + "_" + info.param.unit->name + "_" +
                                              info.param.uncertainty->name;
                           for (char& c : name)
                             if (c == '.' || c == '-') c = '_';
                           return name;
                         });

}  // namespace
