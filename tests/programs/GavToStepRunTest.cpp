// gav2STEP run end to end on GAV files that STEP2gav made from real STEP
// files: every protocol, Part 21 edition and Part 28, the header and the
// final rewrite, the products read back by our toolkit and by Open CASCADE,
// and the failure paths that must keep every file.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <STEPControl_Reader.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_StepModel.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "dravon/dravon.h"
#include "step_toolkit/RoseP28.h"
#include "step_toolkit/step_toolkit.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

fs::path SharedDir() { return pellam_test::SharedDir(); }

// A GAV file made by STEP2gav, with the product names the writer must give:
// the bodies' names, then the names of the assemblies under the top ones.
struct GavInput {
  std::string name;
  fs::path gav;
  std::multiset<std::string> products;
  int bodies_read = 0;     // bodies as read
  int bodies_written = 0;  // bodies the writer sees, once components without one became bodies
};

// The products of the file, as the writer sees the model: components with
// an occurrence tree and no body become bodies first.
std::multiset<std::string> ProductNames(const fs::path& gav, int* bodies_read, int* bodies_written) {
  std::multiset<std::string> names;
  if (dv_stflrd(gav.c_str()) != 0 || dv_rednut() != 0) return names;
  int count = 0;
  dv_Handle* bodies = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), bodies_read, &bodies) == 0) dv_free(&bodies);
  g3_CnvOccTreeToV2AssemblyAll(0);
  if (dv_GetModelAllBody(dv_GetModel(), &count, &bodies) == 0) {
    *bodies_written = count;
    for (int i = 0; i < count; ++i) {
      std::string name;
      dv_GetBodyName(bodies[i], &name);
      names.insert(name);
    }
    dv_free(&bodies);
  }
  // Every assembly under the top ones is written once, at its first instance.
  std::set<dv_Handle> assemblies;
  std::function<void(dv_Handle)> add_assembly = [&](dv_Handle assembly) {
    if (!assemblies.insert(assembly).second) return;
    std::string name;
    dv_GetAssemblyName(assembly, &name);
    names.insert(name);
    int instance_count = 0;
    dv_Handle* instances = nullptr;
    if (dv_GetAssemblyInstance(assembly, &instance_count, &instances) != 0) return;
    for (int i = 0; i < instance_count; ++i) {
      int kind = 0;
      dv_Handle content = nullptr;
      if (dv_GetContent(instances[i], &kind, &content) == 0 && kind == 16) add_assembly(content);
    }
    dv_free(&instances);
  };
  dv_Handle* tops = nullptr;
  if (dv_CollectTopAssembly(&count, &tops) == 0) {
    for (int i = 0; i < count; ++i) add_assembly(tops[i]);
    dv_free(&tops);
  }
  dv_clrall();
  return names;
}

class GavToStepRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder();
    const std::vector<std::pair<std::string, fs::path>> sources = {
        {"block", fs::path(EXAMPLE_STEP_FILE)},
        {"asm", SharedDir() / "fixtures-occt/ap214/asm.stp"},
        {"as1", SharedDir() / "corpus/cax-if/trj7_as1-id-214.stp"},
        {"faceted", SharedDir() / "corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp"},
    };
    for (const auto& [name, step] : sources) {
      if (!fs::exists(step)) {
        // Every test of the suite reads all the inputs: one missing fails them all where it is required.
        if (pellam_test::SharedFolderRequired())
          ADD_FAILURE() << pellam_test::SharedDataAbsentMessage() << ": " << step;
        std::printf("skipped (absent): %s\n", step.c_str());
        continue;
      }
      const fs::path gav = folder_->path() / (name + ".gav");
      ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + step.string(), "-o" + gav.string()}, folder_->path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      GavInput input{name, gav, {}, 0, 0};
      input.products = ProductNames(gav, &input.bodies_read, &input.bodies_written);
      inputs_.push_back(input);
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    inputs_.clear();
  }

  static ScratchFolder* folder_;
  static std::vector<GavInput> inputs_;
};

ScratchFolder* GavToStepRun::folder_ = nullptr;
std::vector<GavInput> GavToStepRun::inputs_;

std::string ApplicationProtocol(RoseDesign& design, long* year) {
  for (RoseObject* object : design.instancesOf("application_protocol_definition")) {
    auto* definition = rose_cast<stp_application_protocol_definition>(object);
    *year = definition->application_protocol_year();
    return definition->application_interpreted_model_schema_name();
  }
  return "";
}

std::multiset<std::string> ProductNames(RoseDesign& design) {
  std::multiset<std::string> names;
  for (RoseObject* object : design.instancesOf("product")) names.insert(rose_cast<stp_product>(object)->name());
  return names;
}

// What Open CASCADE reads of a Part 21 file: product names and the units.
struct OcctReading {
  bool read = false;
  std::multiset<std::string> products;
  std::vector<std::string> units;
};

OcctReading ReadWithOcct(const fs::path& file) {
  OcctReading reading;
  STEPControl_Reader reader;
  if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return reading;
  reading.read = true;
  Handle(StepData_StepModel) model = reader.StepModel();
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i));
    if (!product.IsNull()) reading.products.insert(product->Name()->ToCString());
  }
  TColStd_SequenceOfAsciiString lengths, angles, solid_angles;
  reader.FileUnits(lengths, angles, solid_angles);
  for (const auto* names : {&lengths, &angles, &solid_angles})
    for (Standard_Integer i = 1; i <= names->Length(); ++i) reading.units.push_back(names->Value(i).ToCString());
  return reading;
}

struct FormCase {
  const char* name;
  std::vector<std::string> switches;
  const char* output;       // as given to -o
  const char* written;      // the file written
  const char* file_schema;  // FILE_SCHEMA
  const char* description;  // first FILE_DESCRIPTION text
  const char* level;        // implementation level
  const char* protocol;     // application protocol definition
  long year;
  bool part28;
};

// Every protocol, every Part 21 edition and Part 28; AP203 first edition with
// its assignments. "-f203 -v2" is second-edition content, named so in
// FILE_SCHEMA as well.
const FormCase kForms[] = {
    {"Ap214",
     {"-f214"},
     "out.stp",
     "out.stp",
     "AUTOMOTIVE_DESIGN",
     "AP214 STEP file",
     "2;1",
     "automotive_design",
     2001,
     false},
    {"Ap242",
     {"-f242"},
     "out.step",
     "out.step",
     "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF",
     "AP242 STEP file",
     "2;1",
     "ap242_managed_model_based_3d_engineering_mim_lf",
     2011,
     false},
    {"Ap203Edition1",
     {"-f203", "-v0"},
     "out.gav",
     "out.gav.stp",
     "CONFIG_CONTROL_DESIGN",
     "AP203 STEP file",
     "1",
     "config_control_design",
     1994,
     false},
    {"Ap203Edition2File",
     {"-f203", "-v1"},
     "out",
     "out.stp",
     "CONFIG_CONTROL_DESIGN",
     "AP203 STEP file",
     "2;1",
     "config_control_design",
     1996,
     false},
    {"Ap203SecondEdition",
     {"-f203", "-v2"},
     "out.STP",
     "out.STP",
     "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF",
     "AP203 edition2 STEP file",
     "3;1",
     "ap203_configuration_controlled_3d_design_of_mechanical_parts_and_assemblies_mim_lf",
     2001,
     false},
    {"Part28",
     {"-f242", "-X1"},
     "out.stp",
     "out.stp.xml",
     "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF",
     "AP242 STEP file",
     "2;1",
     "ap242_managed_model_based_3d_engineering_mim_lf",
     2011,
     true},
};

// Each product of AP203 first edition is approved, classified, owned and
// dated through the cc_design assignments.
void ExpectFirstEditionAssignments(RoseDesign& design) {
  std::multiset<RoseObject*> assigned;
  for (const char* type : {"cc_design_approval", "cc_design_security_classification",
                           "cc_design_person_and_organization_assignment", "cc_design_date_and_time_assignment"})
    for (RoseObject* assignment : design.instancesOf(type)) {
      RoseAggregate* items = assignment->getAggregate("items");
      ASSERT_NE(items, nullptr) << type;
      EXPECT_GT(items->size(), 0u) << type;
      for (std::size_t i = 0; i < items->size(); ++i) assigned.insert(items->getObject(i));
    }
  for (RoseObject* formation : design.instancesOf("product_definition_formation"))
    EXPECT_GE(assigned.count(formation), 4u) << "approval, security, supplier and creator";
  for (RoseObject* definition : design.instancesOf("product_definition"))
    EXPECT_GE(assigned.count(definition), 3u) << "approval, creator and date";
  for (RoseObject* product : design.instancesOf("product")) EXPECT_EQ(assigned.count(product), 1u) << "owner";
}

TEST_F(GavToStepRun, EveryProtocolEditionAndPart28ReadsBack) {
  if (inputs_.empty()) SHARED_DATA_ABSENT() << "no input under " << SharedDir();
  for (const GavInput& input : inputs_) {
    for (const FormCase& form : kForms) {
      SCOPED_TRACE(input.name + " " + form.name);
      ScratchFolder out;
      std::vector<std::string> arguments = {"-i" + input.gav.string(), "-o" + std::string(form.output)};
      arguments.insert(arguments.end(), form.switches.begin(), form.switches.end());
      ProgramRun run = RunProgram(GAV2STEP_PATH, arguments, out.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      const fs::path written = out / form.written;
      ASSERT_TRUE(fs::exists(written)) << run.console;
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(out.path())) left.push_back(entry.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"GAV2STEP.log", form.written})) << "no temporary file stays";

      RoseReadResult read =
          form.part28 ? RoseP28Reader::readFile(written.string()) : RoseP21Reader::readFile(written.string());
      ASSERT_NE(read.design, nullptr);
      EXPECT_EQ(read.errors, 0u) << read.firstError;
      RoseDesign& design = *read.design;
      EXPECT_EQ(design.header().schemas, std::vector<std::string>{form.file_schema});
      ASSERT_FALSE(design.header().description.empty());
      EXPECT_EQ(design.header().description.front(), form.description);
      // Part 28 has no implementation level; the rewrite gives both forms the
      // translator's version.
      EXPECT_EQ(design.header().implementationLevel, form.part28 ? "" : form.level);
      EXPECT_EQ(design.header().preprocessorVersion, "7.2.1.0");
      EXPECT_EQ(design.header().originatingSystem, "Koravel Co. Ltd. Pellam");
      long year = 0;
      EXPECT_EQ(ApplicationProtocol(design, &year), form.protocol);
      EXPECT_EQ(year, form.year);
      EXPECT_EQ(ProductNames(design), input.products);
      if (std::string(form.name) == "Ap203Edition1") ExpectFirstEditionAssignments(design);

      if (form.part28) continue;
      const std::string text = out.Read(written);
      EXPECT_NE(text.find("/*\n * Created by Koravel Co. Ltd."), std::string::npos);
      EXPECT_EQ(text.find("ST-Developer"), std::string::npos);
      const OcctReading occt = ReadWithOcct(written);
      ASSERT_TRUE(occt.read);
      EXPECT_EQ(occt.products, input.products);
      EXPECT_EQ(occt.units, (std::vector<std::string>{"MILLIMETRE", "DEGREE", "steradian"}));
    }
  }
}

// A part read from tessellated STEP is a body holding its polygons: the
// writer finds every faceted part as a body, none is left to be made one.
TEST_F(GavToStepRun, FacetedPartsAreBodies) {
  const auto faceted =
      std::find_if(inputs_.begin(), inputs_.end(), [](const GavInput& input) { return input.name == "faceted"; });
  if (faceted == inputs_.end()) SHARED_DATA_ABSENT() << SharedDir() / "corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp";
  EXPECT_GT(faceted->bodies_read, 0);
  EXPECT_EQ(faceted->bodies_read, faceted->bodies_written);
}

TEST_F(GavToStepRun, TheXmlLogHoldsEveryWarningShown) {
  const auto faceted =
      std::find_if(inputs_.begin(), inputs_.end(), [](const GavInput& input) { return input.name == "faceted"; });
  if (faceted == inputs_.end()) GTEST_SKIP() << "corpus file absent";
  ScratchFolder folder;
  ProgramRun run =
      RunProgram(GAV2STEP_PATH, {"-i" + faceted->gav.string(), "-oout.stp", "-xrun.xml", "-cnone.ini"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  const std::string xml = folder.Read("run.xml");
  testing_support::ExpectXmlLogHoldsShownMessages(run, xml);
  // The scan's warning and the writer's: the polygons it leaves out.
  EXPECT_GE(testing_support::XmlLogMessages(xml).size(), 2u) << xml;
}

// Isolated faces and volumes of a GAV file, over all its bodies.
struct FaceCensus {
  int isolated_faces = 0;
  int volumes = 0;
};

FaceCensus CountFaces(const fs::path& gav) {
  FaceCensus census;
  dv_clrall();
  if (dv_stflrd(gav.c_str()) != 0 || dv_rednut() != 0) return census;
  int count = 0;
  dv_Handle* bodies = nullptr;
  if (dv_GetModelAllBody(dv_GetModel(), &count, &bodies) == 0) {
    for (int i = 0; i < count; ++i) {
      int faces = 0;
      dv_Handle* list = nullptr;
      if (dv_GetAllIsoFace(bodies[i], &faces, &list) == 0) dv_free_face(&list);
      census.isolated_faces += faces;
      int volumes = 0;
      dv_GetBodyVolumeNum(bodies[i], &volumes);
      census.volumes += volumes;
    }
    dv_free(&bodies);
  }
  dv_clrall();
  return census;
}

// Isolated faces written by gav2STEP and read back by STEP2gav stay isolated
// faces: no open volume is made of them.
TEST(GavToStepRoundTrip, IsolatedFacesStayIsolated) {
  const fs::path input = SharedDir() / "corpus/cax-if/trj4_k1_geo-tc-214.stp";
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  ASSERT_EQ(RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oone.gav"}, folder.path()).exit_status, 0);
  ASSERT_EQ(RunProgram(GAV2STEP_PATH, {"-ione.gav", "-oone.stp", "-f214"}, folder.path()).exit_status, 0);
  ASSERT_EQ(RunProgram(STEP2GAV_PATH, {"-ione.stp", "-otwo.gav"}, folder.path()).exit_status, 0);
  const FaceCensus first = CountFaces(folder / "one.gav");
  const FaceCensus second = CountFaces(folder / "two.gav");
  EXPECT_GT(first.isolated_faces, 0);
  EXPECT_EQ(second.isolated_faces, first.isolated_faces);
  EXPECT_EQ(second.volumes, first.volumes);
}

// Without the text pass the maker's block is laid over the toolkit's banner in
// place; the comment still closes and the option line after it stays.
TEST_F(GavToStepRun, CommentBlockOverwrittenInPlaceOrLeftAlone) {
  if (inputs_.empty()) SHARED_DATA_ABSENT() << "no input under " << SharedDir();
  const GavInput& input = inputs_.front();
  struct Case {
    const char* modify_header;
    const char* expected;
  };
  for (const Case& c : {Case{"1",
                             "/*                            \n * Created by Koravel Co. Ltd.\n * www.koravel.example"
                             "         \n **/\n/* OPTION: custom schema-name function */\n"},
                        Case{"0", "\n/* Generated by software containing ST-Developer\n"}}) {
    SCOPED_TRACE(c.modify_header);
    ScratchFolder out;
    ProgramRun run = RunProgram(
        GAV2STEP_PATH, {"-i" + input.gav.string(), "-oout.stp"}, out.path(),
        {{"KOR_2STEP_REMOVE_STEP_ENCODED_STRING_LINE_FEED", "0"}, {"KOR_2STEP_MODIFY_STEP_HEADER", c.modify_header}});
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string text = out.Read("out.stp");
    EXPECT_NE(text.find(c.expected), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("Kestrin Pellam v7.2.1.0"), std::string::npos) << "no rewrite of the version";
    RoseReadResult read = RoseP21Reader::readFile(out.Path("out.stp"));
    ASSERT_NE(read.design, nullptr);
    EXPECT_EQ(read.errors, 0u) << read.firstError;
  }
}

// A save that fails is a failed run (exit 40), and the file of the same name
// from before stays as it was; no partial or temporary file is left.
TEST_F(GavToStepRun, FailedSaveKeepsTheEarlierFile) {
  if (inputs_.empty()) SHARED_DATA_ABSENT() << "no input under " << SharedDir();
  const GavInput& input = inputs_.back();
  ScratchFolder out;
  const std::string earlier = "earlier contents\n";
  out.Write("out.stp", earlier);
  // Files beyond 1 KiB cannot be written; the ignored signal makes the write
  // fail instead of ending the process.
  const std::string command =
      "trap '' XFSZ; ulimit -f 1; exec '" + std::string(GAV2STEP_PATH) + "' '-i" + input.gav.string() + "' -oout.stp";
  ProgramRun run = RunProgram("/bin/sh", {"-c", command}, out.path());
  EXPECT_EQ(run.exit_status, 40) << run.console;
  EXPECT_EQ(out.Read("out.stp"), earlier);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"GAV2STEP.log", "out.stp"}));
}

// The temporary name does not grow with the output's: a name near the file
// system's limit is written too.
TEST_F(GavToStepRun, LongOutputNameIsWritten) {
  if (inputs_.empty()) SHARED_DATA_ABSENT() << "no input under " << SharedDir();
  ScratchFolder out;
  const std::string name = std::string(250, 'n') + ".stp";
  ProgramRun run = RunProgram(GAV2STEP_PATH, {"-i" + inputs_.front().gav.string(), "-o" + name}, out.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::exists(out / name));
}

}  // namespace
