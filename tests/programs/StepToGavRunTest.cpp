// STEP2gav run end to end on real STEP files, as a user runs it: exit code,
// console, status and XML logs, temporary files, and the GAV file read back
// through the kernel.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "ProgramRunner.h"
#include "core/Version.h"
#include "dravon/dravon.h"
#include "dravon/g3.h"
#include "gav_reference_reader.hpp"
#include "step_toolkit/step_toolkit.h"

namespace {

// A statistics line "STATUS : Preview: \t<count> \t<type>" for the type.
bool HasCountLine(const std::string& console, const std::string& type) {
  const std::string head = "STATUS : Preview: \t";
  const std::string tail = " \t" + type + "\n";
  for (std::size_t at = console.find(head); at != std::string::npos; at = console.find(head, at + 1)) {
    std::size_t digits = at + head.size();
    std::size_t end = digits;
    while (end < console.size() && std::isdigit(static_cast<unsigned char>(console[end]))) ++end;
    if (end > digits && console.compare(end, tail.size(), tail) == 0) return true;
  }
  return false;
}

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

fs::path SharedDir() { return pellam_test::SharedDir(); }

fs::path CorpusFile(const std::string& name) { return SharedDir() / "corpus" / name; }

#define REQUIRE_CORPUS_FILE(path) \
  if (!fs::exists(path)) SHARED_DATA_ABSENT() << (path)

// Model header values of a GAV file, read back through the kernel.
struct GavHeader {
  int read = -1;
  int file_version = 0;
  int file_edition = 0;
  int product[4] = {};
  int originating_id = 0;
  int destination_id = 0;
};

GavHeader ReadGavHeader(const fs::path& path) {
  GavHeader header;
  dv_clrall();
  if (dv_stflrd(path.c_str()) != 0) return header;
  header.read = dv_rednut();
  if (header.read == 0) {  // what the kernel reads, the reader written from the document reads too
    const gav_reference::Result r = gav_reference::ReadFile(path.string());
    EXPECT_TRUE(r.ok) << path << " breaks the document at byte " << r.error_offset << ": " << r.error;
  }
  dv_Handle model = dv_GetModel();
  int spare[2] = {};
  dv_GetModelOrgFileVer(model, &header.file_version, &header.file_edition, &spare[0], &spare[1]);
  dv_GetModelProductVer(model, &header.product[0], &header.product[1], &header.product[2], &header.product[3]);
  dv_GetModelOrgCadId(model, &header.originating_id);
  dv_GetModelDstCadId(model, &header.destination_id);
  dv_clrall();
  return header;
}

bool NoTemporaryFiles(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("stp2gav", 0) == 0) return false;
  return true;
}

// Seam mode as the healing pass announced it: 0 none, 1 between outer loops, 2 all.
int SeamModeShown(const std::string& console) {
  if (console.find("STATUS : Imprinting seams only between 2 outer loops.") != std::string::npos) return 1;
  if (console.find("STATUS : Imprinting seams... (Tolerance: ") != std::string::npos) return 2;
  return 0;
}

struct CorpusCase {
  const char* name;
  const char* file;
  const char* schema_line;
  int file_version;
  int file_edition;
  int seam_mode;
};

void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.name; }

class StepToGavRun : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(StepToGavRun, TranslatesWithStatisticsLogsAndHeader) {
  const CorpusCase& c = GetParam();
  const fs::path input = CorpusFile(c.file);
  REQUIRE_CORPUS_FILE(input);
  ScratchFolder folder;
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav", "-xrun.xml"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;

  // The statistics count every instance of the file once.
  RoseReadResult toolkit = RoseP21Reader::readFile(input.string());
  ASSERT_NE(toolkit.design, nullptr);
  unsigned long types = 0, total = 0;
  const std::size_t at = run.console.find("STATUS : Preview: \tNumber of STEP entity types = ");
  ASSERT_NE(at, std::string::npos) << run.console;
  ASSERT_EQ(
      std::sscanf(run.console.c_str() + at,
                  "STATUS : Preview: \tNumber of STEP entity types = %lu, Total entity count = %lu\n", &types, &total),
      2)
      << run.console;
  EXPECT_EQ(total, toolkit.design->instanceCount());
  EXPECT_GT(types, 10u);
  EXPECT_TRUE(HasCountLine(run.console, "CARTESIAN_POINT")) << run.console;

  EXPECT_NE(run.console.find(c.schema_line), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("STATUS : Originating System: "), std::string::npos);
  EXPECT_NE(run.console.find("STATUS : Read 100% of STEP file\n"), std::string::npos);
  EXPECT_NE(run.console.find("STATUS : Postprocess healing...\n"), std::string::npos);
  EXPECT_NE(run.console.find("STATUS : Writing out.gav ...\n"), std::string::npos);
  EXPECT_NE(run.console.find("\nSTATUS : Translated 100% of STEP file\n"), std::string::npos);
  // Into a pipe progress comes in whole lines.
  EXPECT_EQ(run.console.find('\r'), std::string::npos) << run.console;
  EXPECT_EQ(SeamModeShown(run.console), c.seam_mode) << run.console;

  const std::string status_log = folder.Read("STEP2GAV.log");
  for (const char* line : {"Start of reading STEP file.", "End of reading STEP file.", "Healing...",
                           "Start of writing GAV.", "End of writing GAV."})
    EXPECT_NE(status_log.find(line), std::string::npos) << line << " missing in\n" << status_log;
  EXPECT_NE(folder.Read("run.xml").find("<DravonLog processType=\"STEP2GAV\""), std::string::npos);
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));

  const GavHeader header = ReadGavHeader(folder / "out.gav");
  ASSERT_EQ(header.read, 0);
  EXPECT_EQ(header.file_version, c.file_version);
  EXPECT_EQ(header.file_edition, c.file_edition);
  EXPECT_EQ(
      (std::vector<int>(header.product, header.product + 4)),
      (std::vector<int>{pellam::kVersionMajor, pellam::kVersionMinor, pellam::kVersionRelease, pellam::kVersionBuild}));
  EXPECT_EQ(header.originating_id, 198);
  EXPECT_EQ(header.destination_id, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, StepToGavRun,
    ::testing::Values(
        CorpusCase{"Ap203IdeasNoSeams", "cax-if/trj2_as1-id-203.stp",
                   "STATUS : Reading: Schema string in header \"CONFIG_CONTROL_DESIGN\"", 203, 0, 0},
        CorpusCase{"Ap203SecondEdition", "nist/nist_ctc_01_asme1_ap203.stp",
                   "Schema string in header \"AP203_CONFIGURATION_CONTROLLED_3D_DESIGN", 203, 2, 1},
        CorpusCase{"Ap214CoCreate", "cax-if/trj6_c1-sd-214.stp",
                   "Schema string in header \"AUTOMOTIVE_DESIGN {1 2 10303 214 0 1 1 1}\"", 214, 0, 1},
        CorpusCase{"Ap214OpenCascadeForcesSeams", "stepcode/as1-oc-214.stp",
                   "Schema string in header \"AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }\"", 214, 0, 2},
        CorpusCase{"Ap242", "nist/nist_ctc_01_asme1_ap242-e1.stp",
                   "Schema string in header \"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF", 242, 0, 1},
        CorpusCase{"Ap242Pmi", "nist/nist_ftc_06_asme1_ap242-e1.stp",
                   "Schema string in header \"AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF {1 0 10303 442 1 1 4 }\"",
                   242, 0, 1}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) { return std::string(info.param.name); });

TEST(StepToGavFiles, UnknownSchemaIsLoggedAndStillRead) {
  const fs::path input = CorpusFile("cax-if/trj9_ap209-td.stp");
  REQUIRE_CORPUS_FILE(input);
  ScratchFolder folder;
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav", "-xrun.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  // The run succeeds, so the schema is a warning, not an error.
  EXPECT_TRUE(
      run.HasLine("WARNING: DetermineSchemaType: Unknown STEP file schema \"STRUCTURAL_ANALYSIS_DESIGN\" "
                  "encountered"))
      << run.console;
  EXPECT_EQ(run.console.find("ERROR"), std::string::npos) << run.console;
  EXPECT_NE(folder.Read("run.xml").find("<Message severity=\"warning\" number=\"101\">"), std::string::npos);
  const GavHeader header = ReadGavHeader(folder / "out.gav");
  EXPECT_EQ(header.read, 0);
  EXPECT_EQ(header.file_version, 0);
}

// The scan's warnings, the catalogue's messages and the reader's own warnings
// and errors all reach the XML log, each with its number.
TEST(StepToGavLogs, TheXmlLogHoldsEveryWarningAndErrorShown) {
  struct Case {
    const char* file;
    int number;  // a catalogue number the run must log
  };
  const Case cases[] = {
      {"cax-if/trj6_c1-pe-214.stp", 104}, {"brlcad/NIST_MBE_PMI_3.stp", 3007}, {"cax-if/trj9_ap209-td.stp", 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path input = CorpusFile(c.file);
    REQUIRE_CORPUS_FILE(input);
    ScratchFolder folder;
    ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav", "-xrun.xml", "-cnone.ini", "-Z1"},
                                folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    const std::string xml = folder.Read("run.xml");
    testing_support::ExpectXmlLogHoldsShownMessages(run, xml);
    std::set<int> numbers;
    for (const testing_support::LoggedMessage& message : testing_support::XmlLogMessages(xml))
      numbers.insert(message.number);
    for (int number : {60, 10, c.number}) EXPECT_EQ(numbers.count(number), 1u) << number << "\n" << xml;
  }
}

// A compressed input is unpacked by the pre-pass once the toolkit cannot read it.
TEST(StepToGavFiles, ZipArchiveIsUnpackedAndItsCopyRemoved) {
  const fs::path input = CorpusFile("cax-if/trj6_c1-sd-214.stp");
  REQUIRE_CORPUS_FILE(input);
  ScratchFolder folder;
  int error = 0;
  zip_t* archive = zip_open((folder / "part.stp").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_file(archive, input.c_str(), 0, -1);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(archive, "part.stp", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);

  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ipart.stp", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_NE(run.console.find("STATUS : Originating System: CoCreate SolidDesigner"), std::string::npos) << run.console;
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));
  EXPECT_EQ(ReadGavHeader(folder / "out.gav").file_version, 214);
}

// An archive that would unpack to far more than its size is refused, and the
// reason is an error, on standard error and in the XML log, not a status line.
TEST(StepToGavFiles, AZipArchiveRefusedForItsSizeSaysWhyWhereErrorsGo) {
  ScratchFolder folder;
  std::string text = folder.Read(EXAMPLE_STEP_FILE);
  text.insert(text.find("DATA;"), std::string(10'000'000, ' ') + "\n");  // deflates about 1000-fold
  int error = 0;
  zip_t* archive = zip_open((folder / "part.stp").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(archive, "part.stp", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
  ASSERT_LT(fs::file_size(folder / "part.stp") * 200, text.size());

  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", "exec \"$0\" -ipart.stp -oout.gav -xrun.xml 2>err.txt", STEP2GAV_PATH}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  const std::string errors = folder.Read("err.txt");
  const std::string reason = "ERROR  : part.stp: the archive unpacks to more than ";
  EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  EXPECT_NE(errors.find(" bytes (200 times the size of the archive): not read\n"), std::string::npos) << errors;
  EXPECT_NE(folder.Read("run.xml").find("<Text>part.stp: the archive unpacks to more than "), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "out.gav"));
}

// The unpacked copy goes beside the output: a working folder that takes no
// new file does not stop a zipped input. Root writes anywhere: the run then
// drops to an unprivileged user.
TEST(StepToGavFiles, AZipArchiveReadsFromAReadOnlyWorkingFolder) {
  ScratchFolder folder;
  int error = 0;
  zip_t* archive = zip_open((folder / "part.stp").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_file(archive, EXAMPLE_STEP_FILE, 0, -1);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(archive, "part.stp", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
  fs::create_directory(folder / "out");
  fs::permissions(folder / "out", fs::perms::all);
  fs::permissions(folder / "part.stp", fs::perms::all);
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const testing_support::OtherUserProgram program(STEP2GAV_PATH);
  ProgramRun run = program.Run({"-ipart.stp", "-oout/part.gav"}, folder.path());
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::is_regular_file(folder / "out" / "part.gav"));
  EXPECT_TRUE(NoTemporaryFiles(folder / "out"));
}

TEST(StepToGavFiles, DamagedInputs) {
  const fs::path input = CorpusFile("cax-if/trj6_c1-sd-214.stp");
  REQUIRE_CORPUS_FILE(input);
  ScratchFolder folder;
  folder.Write("garbage.stp", "this is not a STEP file\n#1=PRODUCT('a','b','',());\n");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-igarbage.stp", "-oout.gav", "-xrun.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Error in reading input file")) << run.console;
  EXPECT_NE(folder.Read("run.xml").find("Error in reading input file"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "out.gav"));
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));

  // A file cut short would read once the pre-pass has closed it, but what
  // was cut off is lost: no part of a file is given as the whole of it.
  const std::string whole = [&] {
    std::ifstream in(input, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  folder.Write("cut.stp", whole.substr(0, whole.size() / 2));
  run = RunProgram(STEP2GAV_PATH, {"-icut.stp", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : The input STEP file is cut short: its text ends before END-ISO-10303-21;"))
      << run.console;
  EXPECT_FALSE(fs::exists(folder / "out.gav"));
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));
}

// A small design: a product (#10) whose shape representation #15 of the given
// kind holds a geometric set with one point (#20) and the further items.
std::string SmallPartFile(const std::string& kind, const std::string& items, const std::string& more) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('t','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }'));\nENDSEC;\nDATA;\n"
         "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
         "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
         "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) REPRESENTATION_CONTEXT('',''));\n"
         "#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
         "#6=CARTESIAN_POINT('',(0.,0.,0.));\n#7=DIRECTION('',(0.,0.,1.));\n#8=DIRECTION('',(1.,0.,0.));\n"
         "#9=AXIS2_PLACEMENT_3D('',#6,#7,#8);\n"
         "#10=PRODUCT('P','P','',(#2));\n#11=PRODUCT_DEFINITION_FORMATION('','',#10);\n"
         "#12=PRODUCT_DEFINITION('design','',#11,#3);\n#13=PRODUCT_DEFINITION_SHAPE('','',#12);\n"
         "#14=SHAPE_DEFINITION_REPRESENTATION(#13,#15);\n#15=" +
         kind + "('',(#9,#20" + items + "),#4);\n#20=GEOMETRIC_SET('',(#21));\n#21=CARTESIAN_POINT('',(1.,2.,3.));\n" +
         more + "ENDSEC;\nEND-ISO-10303-21;\n";
}

struct CensusCase {
  const char* name;
  std::string file;
  std::string warning;  // the console line
};

void PrintTo(const CensusCase& c, std::ostream* out) { *out << c.name; }

class StepToGavCensus : public ::testing::TestWithParam<CensusCase> {};

// Every shape item of a file is read or named: each kind the reader leaves
// out is named once, with its count and first instance numbers, on the
// console and in the XML log.
TEST_P(StepToGavCensus, EachKindNotReadIsNamed) {
  const CensusCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("in.stp", c.file);
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-xrun.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: " + c.warning)) << run.console;
  const std::string xml = folder.Read("run.xml");
  testing_support::ExpectXmlLogHoldsShownMessages(run, xml);
  int logged = 0;
  for (const testing_support::LoggedMessage& message : testing_support::XmlLogMessages(xml))
    if (message.severity == "warning" && message.text == c.warning) ++logged;
  EXPECT_EQ(logged, 1) << xml;
}

INSTANTIATE_TEST_SUITE_P(
    SmallFiles, StepToGavCensus,
    ::testing::Values(CensusCase{"TextLiteral",
                                 SmallPartFile("SHAPE_REPRESENTATION", ",#30",
                                               "#30=TEXT_LITERAL('','note',#9,'baseline',.RIGHT.);\n"),
                                 "1 TEXT_LITERAL in SHAPE_REPRESENTATION #15 not read (#30)"},
                      CensusCase{
                          "BareVertices",
                          SmallPartFile("ADVANCED_BREP_SHAPE_REPRESENTATION", ",#30,#31,#32,#33",
                                        "#30=VERTEX_POINT('',#6);\n#31=VERTEX_POINT('',#6);\n#32=VERTEX_POINT('',#6);\n"
                                        "#33=VERTEX_POINT('',#6);\n"),
                          "4 VERTEX_POINT in ADVANCED_BREP_SHAPE_REPRESENTATION #15 not read (#30, #31, #32, ...)"},
                      // A representation no product links.
                      CensusCase{"RepresentationOfNoProduct",
                                 SmallPartFile("SHAPE_REPRESENTATION", "",
                                               "#40=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#41),#4);\n"
                                               "#41=GEOMETRIC_CURVE_SET('',(#6));\n"),
                                 "1 GEOMETRIC_CURVE_SET in MANIFOLD_SURFACE_SHAPE_REPRESENTATION #40 not read (#41)"},
                      // Without products and representations, the items nothing refers to.
                      CensusCase{"FileWithoutProducts",
                                 "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                                 "FILE_NAME('t','2026-01-01T00:00:00',(''),(''),'','','');\n"
                                 "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
                                 "#1=GEOMETRIC_SET('',(#2));\n#2=CARTESIAN_POINT('',(1.,2.,3.));\n"
                                 "#3=VERTEX_POINT('',#2);\nENDSEC;\nEND-ISO-10303-21;\n",
                                 "1 VERTEX_POINT in the file not read (#3)"},
                      CensusCase{"SemanticPmi",
                                 SmallPartFile("SHAPE_REPRESENTATION", "",
                                               "#50=SHAPE_ASPECT('','',#13,.T.);\n#51=DATUM_FEATURE('A','',#13,.T.);\n"
                                               "#52=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.1),#5);\n"
                                               "#53=FLATNESS_TOLERANCE('flat','',#52,#50);\n"),
                                 "Semantic PMI not read: 1 GEOMETRIC_TOLERANCE, 1 DATUM_FEATURE"}),
    [](const ::testing::TestParamInfo<CensusCase>& info) { return std::string(info.param.name); });

// -e names instances to read alone; one that selects no shape fails the run,
// named, rather than giving an empty body.
TEST(StepToGavFiles, ASelectionOfNoShapeFailsNamingTheId) {
  ScratchFolder folder;
  folder.Write("in.stp", SmallPartFile("SHAPE_REPRESENTATION", "", ""));
  const struct {
    const char* id;
    const char* named;
  } cases[] = {{"-e999", "#999 (no such instance)"}, {"-e12", "#12 (PRODUCT_DEFINITION)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", c.id}, folder.path());
    EXPECT_EQ(run.exit_status, 30) << run.console;
    EXPECT_NE(run.console.find(std::string("ERROR  : No shape selected by -e ") + c.named + ": -e takes faces"),
              std::string::npos)
        << run.console;
    EXPECT_FALSE(fs::exists(folder / "out.gav"));
  }
  // The point of the geometric set is a shape.
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-e21"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
}

// An ISO 10303-28 file is read by the toolkit directly; the pre-scan finds no
// Part 21 instance in it and the progress shows complete.
TEST(StepToGavFiles, Part28FileIsTranslated) {
  const fs::path input = CorpusFile("cax-if/trj6_c1-sd-214.stp");
  REQUIRE_CORPUS_FILE(input);
  ScratchFolder folder;
  rose_p28::registerFormats();
  RoseReadResult read = RoseP21Reader::readFile(input.string());
  ASSERT_NE(read.design, nullptr);
  read.design->name("part");
  read.design->directory(folder.path().string() + "/");
  read.design->fileExtension("xml");
  read.design->saveFormat("p28-raw");
  ASSERT_TRUE(read.design->save());

  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ipart.xml", "-oout.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("STATUS : Preview: \tNumber of STEP entity types = 0, Total entity count = 0"));
  EXPECT_NE(run.console.find("STATUS : Originating System: CoCreate SolidDesigner"), std::string::npos) << run.console;
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));
  EXPECT_EQ(ReadGavHeader(folder / "out.gav").file_version, 214);
}

// ---- Rule files beside the program -------------------------------------------------------------

// A private copy of the program, so that rule files beside it concern this test only.
class SeamRuleFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(STEP2GAV_PATH, folder_ / "STEP2gav"); }
  int SeamModeOf(const std::string& corpus_name, const std::map<std::string, std::string>& environment = {}) {
    const fs::path input = CorpusFile(corpus_name);
    ProgramRun run =
        RunProgram((folder_ / "STEP2gav").string(), {"-i" + input.string(), "-oout.gav"}, folder_.path(), environment);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    return SeamModeShown(run.console);
  }
  ScratchFolder folder_;
};

TEST_F(SeamRuleFiles, FilesReplaceTheBuiltInListsLineByLine) {
  REQUIRE_CORPUS_FILE(CorpusFile("cax-if/trj6_c1-sd-214.stp"));
  REQUIRE_CORPUS_FILE(CorpusFile("stepcode/as1-oc-214.stp"));
  REQUIRE_CORPUS_FILE(CorpusFile("cax-if/trj2_as1-id-203.stp"));
  // Built in: CoCreate in neither list, Open CASCADE forces seams, I-DEAS has none.
  EXPECT_EQ(SeamModeOf("cax-if/trj6_c1-sd-214.stp"), 1);
  EXPECT_EQ(SeamModeOf("stepcode/as1-oc-214.stp"), 2);
  EXPECT_EQ(SeamModeOf("cax-if/trj2_as1-id-203.stp"), 0);

  // Written on Windows: CR LF line ends. Blanks are part of a name.
  folder_.Write("NoSeamImprintCAD.txt", "CoCreate\r\n  \r\n");
  folder_.Write("ForceSeamImprintCAD.txt", "");
  EXPECT_EQ(SeamModeOf("cax-if/trj6_c1-sd-214.stp"), 0);
  EXPECT_EQ(SeamModeOf("stepcode/as1-oc-214.stp"), 1);  // the empty file forces nothing
  EXPECT_EQ(SeamModeOf("cax-if/trj2_as1-id-203.stp"), 1);

  folder_.Write("ForceSeamImprintCAD.txt", "I-DEAS");
  EXPECT_EQ(SeamModeOf("cax-if/trj2_as1-id-203.stp"), 2);
  // The user's choice outranks both lists.
  EXPECT_EQ(SeamModeOf("cax-if/trj6_c1-sd-214.stp", {{"KOR_STEP2_CREATE_SEAM", "2"}}), 2);

  // An empty line names every system, and the run says so.
  folder_.Write("NoSeamImprintCAD.txt", "CoCreate\r\n\r\n");
  for (const char* name : {"cax-if/trj6_c1-sd-214.stp", "stepcode/as1-oc-214.stp", "cax-if/trj2_as1-id-203.stp"})
    EXPECT_EQ(SeamModeOf(name), 0) << name;
  ProgramRun run = RunProgram((folder_ / "STEP2gav").string(),
                              {"-i" + CorpusFile("stepcode/as1-oc-214.stp").string(), "-oout.gav"}, folder_.path());
  const std::string warning =
      (folder_ / "NoSeamImprintCAD.txt").string() + ", line 2: an empty line names every originating system";
  EXPECT_TRUE(run.HasLine("WARNING: " + warning)) << run.console;
}

// ---- Output names --------------------------------------------------------------------------------

const char* const kTinyStep =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('tiny','2026-01-01T00:00:00',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nEND-ISO-10303-21;\n";

struct OutputCase {
  const char* name;
  std::string output;
  std::string written;
  std::string message;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class StepToGavOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(StepToGavOutput, ExtensionRules) {
  const OutputCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("tiny.stp", kTinyStep);
  fs::create_directory(folder / "my.dir");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-itiny.stp", "-o" + c.output}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::exists(folder / c.written)) << run.console;
  // The progress line before it has no line end of its own.
  EXPECT_NE(run.console.find("STATUS : " + c.message + "\n"), std::string::npos) << run.console;
  // No default layer is set: nothing is announced about it.
  EXPECT_EQ(run.console.find("without layer setting"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StepToGavOutput,
    ::testing::Values(OutputCase{"OwnExtension", "part.gav", "part.gav", "Writing part.gav ..."},
                      OutputCase{"PeriodInFolder", "my.dir/part", "my.dir/part.gav", "Writing my.dir/part.gav ..."},
                      OutputCase{"TeskNamedWithout", "part.tesk", "part.tesk", "Writing part ..."}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(StepToGavOutputLayer, DefaultLayerIsAnnounced) {
  ScratchFolder folder;
  folder.Write("tiny.stp", kTinyStep);
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-itiny.stp", "-olayer.gav", "-L3"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_NE(run.console.find("STATUS : The element without layer setting is converted to Number 3 layer.\n"),
            std::string::npos)
      << run.console;
}

// The kernel writes only its own format version: asking for another one fails
// the write, and the earlier file under the name is kept.
TEST(StepToGavOutputVersion, OlderFormatVersionFailsTheWrite) {
  ScratchFolder folder;
  folder.Write("tiny.stp", kTinyStep);
  folder.Write("old.gav", "earlier result");
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-itiny.stp", "-oold.gav", "-v3", "-xrun.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, 40) << run.console;
  EXPECT_TRUE(run.HasLine("ERROR  : Error in writing output file")) << run.console;
  EXPECT_NE(run.console.find("\nSTATUS : Translated 100% of STEP file\n"), std::string::npos);
  EXPECT_NE(folder.Read("run.xml").find("Error in writing output file"), std::string::npos);
  EXPECT_EQ(folder.Read("old.gav"), "earlier result");

  run = RunProgram(STEP2GAV_PATH, {"-itiny.stp", "-oold.gav", "-v1", "-r0"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(ReadGavHeader(folder / "old.gav").read, 0);
}

// Validation properties travel from the STEP file through STEP2gav into the GAV file.
TEST(StepToGavProperties, AssemblyValidationPropertiesReachTheGavFile) {
  for (const char* schema : {"ap203", "ap214", "ap242"}) {
    SCOPED_TRACE(schema);
    const fs::path input = SharedDir() / "fixtures-occt" / schema / "valprops.stp";
    if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
    ScratchFolder folder;
    const auto run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    dv_clrall();
    ASSERT_EQ(dv_stflrd((folder.path() / "out.gav").c_str()), 0);
    ASSERT_EQ(dv_rednut(), 0);
    int count = 0;
    dv_Handle* tops = nullptr;
    dv_CollectTopAssembly(&count, &tops);
    ASSERT_EQ(count, 1);
    double volume = 0, area = 0, point[3] = {0, 0, 0};
    int is_set = 0;
    dv_GetAssemblyVolume(tops[0], &volume);
    dv_GetAssemblySurfaceArea(tops[0], &area);
    dv_GetAssemblyGravityPoint(tops[0], &is_set, point);
    dv_free(&tops);
    dv_clrall();
    // The figures the file states (millimetres).
    EXPECT_NEAR(volume, 40261.9467106, 40261.9467106 * 1e-6);
    EXPECT_NEAR(area, 18534.1591448, 18534.1591448 * 1e-6);
    EXPECT_EQ(is_set, 1);
    EXPECT_NEAR(point[0], 48.795828216822, 1e-6);
    EXPECT_NEAR(point[1], 29.929774051698, 1e-6);
    EXPECT_NEAR(point[2], 5.113856080238, 1e-6);
  }
}

// Free and tessellated geometry, and selected instances, through STEP2gav
// into the GAV file and back: free points and edges of the bodies, and the
// vertices and triangles of the polygon components.
struct GeometryRun {
  const char* name;
  const char* file;  // below the shared folder
  std::vector<std::string> switches;
  int points, edges, faces, polygon_vertices, polygons;
};

void PrintTo(const GeometryRun& c, std::ostream* out) { *out << c.name; }

// The free and tessellated shapes of every body of a GAV file, read back
// through the kernel.
struct GavShapes {
  bool read = false;
  int points = 0, edges = 0, surfaces = 0, faces = 0, polygon_vertices = 0, polygons = 0;
};

GavShapes CountGavShapes(const fs::path& path) {
  GavShapes shapes;
  dv_clrall();
  if (dv_stflrd(path.c_str()) != 0 || dv_rednut() != 0) return shapes;
  shapes.read = true;
  g3_CnvOccTreeToV2AssemblyAll(0);
  int body_count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &body_count, &bodies);
  for (int b = 0; b < body_count; ++b) {
    int count = 0;
    dv_Handle* list = nullptr;
    dv_GetAllIsoVertex(bodies[b], &count, &list);
    shapes.points += count;
    dv_free(&list);
    dv_GetAllIsoEdge(bodies[b], &count, &list);
    shapes.edges += count;
    dv_free(&list);
    dv_GetAllIsoTSur(bodies[b], &count, &list);
    shapes.surfaces += count;
    dv_free(&list);
    dv_Handle* volumes = nullptr;
    dv_GetAllVolume(bodies[b], &count, &volumes);
    for (int v = 0; v < count; ++v) {
      int shell_count = 0;
      dv_Handle* shells = nullptr;
      dv_GetVolAllShell(volumes[v], &shell_count, &shells);
      for (int s = 0; s < shell_count; ++s) {
        int use_count = 0;
        dv_Handle* uses = nullptr;
        dv_GetShellAllTFace(shells[s], &use_count, &uses);
        shapes.faces += use_count;
        dv_free(&uses);
      }
      dv_free(&shells);
    }
    dv_free(&volumes);
    dv_Handle* reps = nullptr;
    g3_GetBodyAllCompRep(bodies[b], &count, &reps);
    for (int r = 0; r < count; ++r) {
      dv_Handle polygon_rep = g3_CastCompRepToPolygonRep(reps[r]);
      if (polygon_rep == nullptr) continue;
      int volume_count = 0;
      dv_Handle* polygon_volumes = nullptr;
      g3_GetPolygonRepAllVolume(polygon_rep, &volume_count, &polygon_volumes);
      for (int v = 0; v < volume_count; ++v) {
        dv_Handle set = nullptr;
        if (g3_GetPolygonVolumePolygonSet(polygon_volumes[v], &set) != 0) continue;
        int n = 0;
        g3_Index* indices = nullptr;
        g3_GetPolygonSetAllVertexIndex(set, &n, &indices);
        shapes.polygon_vertices += n;
        dv_free(&indices);
        g3_GetPolygonSetAllPolygonIndex(set, &n, &indices);
        shapes.polygons += n;
        dv_free(&indices);
      }
      dv_free(&polygon_volumes);
    }
    dv_free(&reps);
  }
  dv_free(&bodies);
  dv_clrall();
  return shapes;
}

class StepToGavGeometry : public ::testing::TestWithParam<GeometryRun> {};

TEST_P(StepToGavGeometry, ReachesTheGavFile) {
  const GeometryRun& c = GetParam();
  const fs::path input = SharedDir() / c.file;
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  std::vector<std::string> arguments = {"-i" + input.string(), "-oout.gav"};
  arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
  const auto run = RunProgram(STEP2GAV_PATH, arguments, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const GavShapes shapes = CountGavShapes(folder.path() / "out.gav");
  ASSERT_TRUE(shapes.read);
  EXPECT_EQ(shapes.points, c.points);
  EXPECT_EQ(shapes.edges, c.edges);
  EXPECT_EQ(shapes.faces, c.faces);
  EXPECT_EQ(shapes.polygon_vertices, c.polygon_vertices);
  EXPECT_EQ(shapes.polygons, c.polygons);
}

INSTANTIATE_TEST_SUITE_P(
    FixturesAndCorpus, StepToGavGeometry,
    ::testing::Values(
        GeometryRun{"Wire", "fixtures-occt/ap214/wire.stp", {}, 0, 7, 0, 0, 0},
        GeometryRun{"Points", "fixtures-occt/ap242/points.stp", {}, 4, 0, 0, 0, 0},
        // The part's tessellated solid; the tessellated shell of its
        // supplemental geometry is not part of its shape.
        GeometryRun{"NistFtc08Tessellated", "corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp", {}, 0, 0, 0, 1636, 3368},
        // A tessellated shape linked to its part by a plain property
        // definition representation: two solids, a shell and two surface sets.
        GeometryRun{"Ap242TessellatedByPropertyLink", "corpus/brlcad/ap242_tessellated.stp", {}, 0, 0, 0, 27, 13},
        GeometryRun{"SelectedPointCurveAndFace",
                    "corpus/nist/nist_stc_07_asme1_ap242-e3.stp",
                    {"-e40", "-e133", "-e261"},
                    1,
                    1,
                    1,
                    0,
                    0}),
    [](const ::testing::TestParamInfo<GeometryRun>& info) { return std::string(info.param.name); });

// Points, curves and surfaces placed straight in a representation's items,
// with no geometric set around them: each is read as the same element of a set
// would be, or named with the reason it cannot be, on the console and in the
// XML log. Every file also holds the point of its geometric set.
struct BareCase {
  const char* name;
  const char* kind;    // of the representation
  const char* listed;  // its items after the set
  std::string items;
  int points, edges, surfaces;
  std::string warning;  // empty when every item is read
};

void PrintTo(const BareCase& c, std::ostream* out) { *out << c.name; }

class StepToGavBareGeometry : public ::testing::TestWithParam<BareCase> {};

TEST_P(StepToGavBareGeometry, IsReadOrNamedWithItsReason) {
  const BareCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("in.stp", SmallPartFile(c.kind, c.listed, c.items));
  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iin.stp", "-oout.gav", "-xrun.xml"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string xml = folder.Read("run.xml");
  testing_support::ExpectXmlLogHoldsShownMessages(run, xml);
  std::vector<std::string> warnings;
  for (const testing_support::LoggedMessage& message : testing_support::XmlLogMessages(xml))
    if (message.severity == "warning") warnings.push_back(message.text);
  if (c.warning.empty()) {
    EXPECT_TRUE(warnings.empty()) << xml;
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  } else {
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << xml;
    EXPECT_TRUE(run.HasLine("WARNING: " + c.warning)) << run.console;
  }
  const GavShapes shapes = CountGavShapes(folder.path() / "out.gav");
  ASSERT_TRUE(shapes.read);
  EXPECT_EQ(shapes.points, c.points);
  EXPECT_EQ(shapes.edges, c.edges);
  EXPECT_EQ(shapes.surfaces, c.surfaces);
}

INSTANTIATE_TEST_SUITE_P(
    SmallFiles, StepToGavBareGeometry,
    ::testing::Values(
        BareCase{"Point", "SHAPE_REPRESENTATION", ",#30", "#30=CARTESIAN_POINT('p',(4.,5.,6.));\n", 2, 0, 0, ""},
        BareCase{"Circle", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION", ",#30", "#30=CIRCLE('c',#9,5.);\n", 1, 1, 0, ""},
        BareCase{"CompositeCurve", "ADVANCED_BREP_SHAPE_REPRESENTATION", ",#30",
                 "#30=COMPOSITE_CURVE('',(#31,#32),.F.);\n#31=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#33);\n"
                 "#32=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#34);\n#33=POLYLINE('',(#6,#35));\n"
                 "#34=POLYLINE('',(#35,#36));\n#35=CARTESIAN_POINT('',(10.,0.,0.));\n"
                 "#36=CARTESIAN_POINT('',(10.,10.,0.));\n",
                 1, 1, 0, ""},
        // The model names no surface: its name is told lost.
        BareCase{"Sphere", "SHAPE_REPRESENTATION", ",#30", "#30=SPHERICAL_SURFACE('s',#9,5.);\n", 1, 0, 1,
                 "Names of isolated surfaces not kept, the model names no surface: 1 (#30 's')"},
        // The line, listed too, is the trimmed curve's basis: read with it, once.
        BareCase{"BasisOfATrimmedCurve", "SHAPE_REPRESENTATION", ",#30,#31",
                 "#30=TRIMMED_CURVE('',#31,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(2.)),.T.,.PARAMETER.);\n"
                 "#31=LINE('',#6,#32);\n#32=VECTOR('',#8,1.);\n",
                 1, 1, 0, ""},
        // Unbounded: a face would need bounds the file does not give.
        BareCase{"Plane", "SHAPE_REPRESENTATION", ",#30", "#30=PLANE('',#9);\n", 1, 0, 0,
                 "1 PLANE in SHAPE_REPRESENTATION #15 not read (unbounded: #30)"},
        BareCase{"OffsetCylinder", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION", ",#30",
                 "#30=OFFSET_SURFACE('',#31,1.,.F.);\n#31=CYLINDRICAL_SURFACE('',#9,5.);\n", 1, 0, 0,
                 "1 OFFSET_SURFACE in MANIFOLD_SURFACE_SHAPE_REPRESENTATION #15 not read (unbounded: #30)"}),
    [](const ::testing::TestParamInfo<BareCase>& info) { return std::string(info.param.name); });

// Small files of real kinds: each read as the same text outside an archive
// is, or refused with the reason. Every warning and error the run shows is
// listed, in the console and in the XML log.
struct SmallFileCase {
  const char* file;  // below repro/ of the shared data, copied beside the output
  int exit_status;
  std::vector<std::string> messages;  // the WARNING and ERROR lines shown, all of them
  int faces;                          // of the GAV file
};

void PrintTo(const SmallFileCase& c, std::ostream* out) { *out << c.file; }

const SmallFileCase kSmallFiles[] = {
    // The example block with a product name in Latin-1, deflated in a ZIP archive.
    {"translator7/latin1_block.zip",
     0,
     {"WARNING: Strings of 1 instance hold bytes outside the 7-bit alphabet of STEP files (the first: #4): read as "
      "text of the local code page, or each byte as its ISO 8859-1 character where they are no such text"},
     6},
    // The example block and the box in one archive: the block is read, the box named.
    {"translator8/two_members.zip",
     0,
     {"WARNING: The archive two_members.zip holds 2 files; only a_block.stp is read, 1 file not read (b_box.stp)"},
     6},
    // The box, gzip-compressed: no ZIP archive, and no header of 8-bit text either.
    {"translator7/box.stpZ",
     30,
     {"ERROR  : The input STEP file is gzip-compressed and is not read (of compressed files only ZIP archives are "
      "read): box.stpZ"},
     0},
};

class StepToGavSmallFiles : public ::testing::TestWithParam<SmallFileCase> {};

TEST_P(StepToGavSmallFiles, AreReadOrRefusedWithTheReason) {
  const SmallFileCase& c = GetParam();
  const fs::path source = SharedDir() / "repro" / c.file;
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  const std::string name = source.filename().string();
  fs::copy_file(source, folder / name);
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + name, "-oout.gav", "-xrun.xml"}, folder.path());
  EXPECT_EQ(run.exit_status, c.exit_status) << run.console;
  testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
  std::vector<std::string> shown;
  for (const std::string& line : run.Lines())
    if (line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR  : ", 0) == 0) shown.push_back(line);
  EXPECT_EQ(shown, c.messages) << run.console;
  EXPECT_EQ(fs::exists(folder / "out.gav"), c.exit_status == 0);
  if (c.exit_status == 0) {
    EXPECT_EQ(CountGavShapes(folder / "out.gav").faces, c.faces);
  }
  EXPECT_TRUE(NoTemporaryFiles(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Repro, StepToGavSmallFiles, ::testing::ValuesIn(kSmallFiles), [](const auto& info) {
  std::string name = fs::path(info.param.file).filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
