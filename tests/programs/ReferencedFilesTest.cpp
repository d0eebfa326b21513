// STEP2gav on assemblies that keep their parts in other files or share
// shapes, and on inputs it cannot use: what is read, what is said about what
// is not, and the parts carried on through gav2STEP, counted by Open CASCADE.
#include "SharedDir.h"
#include <algorithm>
#include <gtest/gtest.h>

#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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

fs::path Fixture(const std::string& name) { return pellam_test::SharedDir() / "fixtures-occt" / name; }

// Placed bodies holding at least one volume, per path through the assemblies.
int PlacedSolidBodies(dv_Handle assembly, int depth = 0) {
  if (depth > 64) return 0;
  int count = 0;
  dv_Handle* instances = nullptr;
  if (dv_GetAssemblyInstance(assembly, &count, &instances) != 0) return 0;
  int solids = 0;
  for (int i = 0; i < count; ++i) {
    int kind = -1;
    dv_Handle element = nullptr;
    if (dv_GetContent(instances[i], &kind, &element) != 0) continue;
    if (kind == dv_KindAssembly) {
      solids += PlacedSolidBodies(element, depth + 1);
    } else {
      int volumes = 0;
      dv_GetBodyVolumeNum(element, &volumes);
      if (volumes > 0) ++solids;
    }
  }
  dv_free(&instances);
  return solids;
}

int PlacedSolidBodies(const fs::path& gav) {
  dv_clrall();
  int solids = 0;
  if (dv_stflrd(gav.c_str()) == 0 && dv_rednut() == 0) {
    int count = 0;
    dv_Handle* tops = nullptr;
    if (dv_CollectTopAssembly(&count, &tops) == 0) {
      for (int i = 0; i < count; ++i) solids += PlacedSolidBodies(tops[i]);
      dv_free(&tops);
    }
  }
  dv_clrall();
  return solids;
}

int OcctSolids(const fs::path& step) {
  STEPControl_Reader reader;
  if (reader.ReadFile(step.c_str()) != IFSelect_RetDone) return -1;
  reader.TransferRoots();
  int solids = 0;
  for (TopExp_Explorer explorer(reader.OneShape(), TopAbs_SOLID); explorer.More(); explorer.Next()) ++solids;
  return solids;
}

// Solids a STEP file stores (each solid's geometry is written once).
int StoredSolids(const fs::path& step) {
  std::ifstream in(step, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int solids = 0;
  for (std::size_t at = text.find("=MANIFOLD_SOLID_BREP("); at != std::string::npos;
       at = text.find("=MANIFOLD_SOLID_BREP(", at + 1))
    ++solids;
  return solids;
}

// The names of the products (parts and assemblies) Open CASCADE reads.
std::multiset<std::string> OcctProductNames(const fs::path& step) {
  std::multiset<std::string> names;
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  if (reader.ReadFile(step.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) return names;
  TDF_LabelSequence labels;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetShapes(labels);
  for (Standard_Integer i = 1; i <= labels.Length(); ++i) {
    Handle(TDataStd_Name) name;
    if (labels.Value(i).FindAttribute(TDataStd_Name::GetID(), name)) {
      const TCollection_ExtendedString& text = name->Get();
      std::string utf8(static_cast<std::size_t>(text.LengthOfCString()) + 1, '\0');
      char* out = utf8.data();
      text.ToUTF8CString(out);
      utf8.resize(std::char_traits<char>::length(utf8.c_str()));
      names.insert(utf8);
    }
  }
  application->Close(document);
  return names;
}

// The fixture's assembly file and part files in a folder of the test's own.
void CopyFixtureFolder(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

void ReplaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  text = std::regex_replace(text, std::regex(from), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class ExternalReferenceFixture : public ::testing::TestWithParam<const char*> {};

// The AP203 file names its part files by documents of the kind
// "cad_filename"; they are STEP files all the same and are read.
TEST_P(ExternalReferenceFixture, SevenSolidsThroughStepToGavAndBackUnderEveryProtocol) {
  const fs::path input = Fixture(std::string(GetParam()) + "/extref/extref.stp");
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  EXPECT_EQ(PlacedSolidBodies(folder / "out.gav"), 7);
  for (const char* protocol : {"203", "214", "242"}) {
    const std::string output = std::string("out") + protocol + ".stp";
    const ProgramRun back =
        RunProgram(GAV2STEP_PATH, {"-iout.gav", "-o" + output, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(back.exit_status, 0) << back.console;
    EXPECT_EQ(OcctSolids(folder / output), 7) << "written under AP" << protocol;
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, ExternalReferenceFixture, ::testing::Values("ap203", "ap214", "ap242"));

// A document of the native CAD file whose file is no STEP file is not read,
// and the warning names it; the other parts are read.
TEST(ReferencedFiles, NativeCadFileIsNamedAndLeftOut) {
  const fs::path source = Fixture("ap203/extref");
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  CopyFixtureFolder(source, folder.path());
  ReplaceInFile(folder / "extref.stp", "PLATE\\.stp", "PLATE.CATPart");
  folder.Write("PLATE.CATPart", std::string("V5_CFV2\0\0\x01", 10));
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iextref.stp", "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(run.HasLine("WARNING: Externally referenced file \"PLATE.CATPart\" is not a STEP file; it is not read"))
      << run.console;
  EXPECT_EQ(PlacedSolidBodies(folder / "out.gav"), 6);
}

// A referenced file that is followed but cannot be read as STEP is named in
// one warning, with the toolkit's reason, and in the XML log, a gzip file as
// one: the run goes on without the part, as without a missing one.
TEST(ReferencedFiles, UnreadableReferencedFileIsNamedInMessagesAndXmlLog) {
  const fs::path source = Fixture("ap214/extref");
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  const struct {
    std::string text;
    std::string said;
  } cases[] = {
      {"This is a drawing, not a model.\n",
       "cannot be read as STEP (PLATE.stp:1: not an ISO 10303-21 file (no ISO-10303-21; at the start)); its part is "
       "left empty"},
      {std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xf3\xf4\x77\xd5\x35\x34", 16),
       "is gzip-compressed and is not read (of compressed files only ZIP archives are read); its part is left empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ScratchFolder folder;
    CopyFixtureFolder(source, folder.path());
    folder.Write("PLATE.stp", c.text);
    const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iextref.stp", "-oout.gav", "-xrun.xml"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(run.HasLine("WARNING: Externally referenced STEP file \"PLATE.stp\" " + c.said)) << run.console;
    EXPECT_EQ(run.console.find("ERROR"), std::string::npos) << run.console;
    EXPECT_NE(folder.Read("run.xml").find("file &quot;PLATE.stp&quot; " + c.said), std::string::npos)
        << folder.Read("run.xml");
    EXPECT_EQ(PlacedSolidBodies(folder / "out.gav"), 6);
  }
}

// A referenced file that is a ZIP archive of Part 21 text is read as a zipped
// input is: its first file, the others named; its text outside an archive
// reads the same.
TEST(ReferencedFiles, AZippedPartFileIsReadAsAZippedInputIs) {
  const fs::path source = pellam_test::SharedDir() / "repro" / "translator8" / "zipped_part";
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  const std::string block = folder.Read(EXAMPLE_STEP_FILE);
  const struct {
    const char* name;
    std::string part;                   // "": the shared archive
    std::vector<std::string> messages;  // the WARNING and ERROR lines shown, all of them
  } cases[] = {
      {"SharedArchive", "", {}},
      {"Unzipped", block, {}},
      {"ArchiveOfTwoFiles",
       pellam_test::ZipArchive({{"block.stp", block}, {"other.stp", block}}),
       {"WARNING: The archive part.stp holds 2 files; only block.stp is read, 1 file not read (other.stp)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder run_folder;
    CopyFixtureFolder(source, run_folder.path());
    if (!c.part.empty()) run_folder.Write("part.stp", c.part);
    const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-iasm.stp", "-oout.gav", "-xrun.xml"}, run_folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    testing_support::ExpectXmlLogHoldsShownMessages(run, run_folder.Read("run.xml"));
    std::vector<std::string> shown;
    for (const std::string& line : run.Lines())
      if (line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR  : ", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, c.messages) << run.console;
    EXPECT_EQ(PlacedSolidBodies(run_folder / "out.gav"), 1);
    const ProgramRun back = RunProgram(GAV2STEP_PATH, {"-iout.gav", "-oout.stp"}, run_folder.path());
    ASSERT_EQ(back.exit_status, 0) << back.console;
    EXPECT_EQ(OcctSolids(run_folder / "out.stp"), 1);
  }
}

// The input and a file it references are opened by one pipeline: each form of
// file gives the same warnings, or fails for the same reason, in either role.
// The input is refused with 30; a referenced file leaves its part empty, with
// one line naming it, and the run goes on. Every line is in the XML log too.
TEST(ReferencedFiles, AReferencedFileIsOpenedAsTheInputIs) {
  const fs::path source = Fixture("ap214/extref");
  const fs::path archives = pellam_test::SharedDir() / "repro" / "translator9";
  for (const fs::path& needed : {source, archives})
    if (!fs::exists(needed)) SHARED_DATA_ABSENT() << needed;
  ScratchFolder scratch;
  const std::string plate = scratch.Read(source / "PLATE.stp");
  const std::string latin1 = std::regex_replace(plate, std::regex("PRODUCT\\('PLATE'"), "PRODUCT('PL\xC4TE'");
  const std::string raw_bytes =
      "WARNING: Strings of 1 instance hold bytes outside the 7-bit alphabet of STEP files (the first: #7): read as "
      "text of the local code page, or each byte as its ISO 8859-1 character where they are no such text";
  const std::string input = "ERROR  : The input STEP file ";
  const std::string reference = "WARNING: Externally referenced STEP file \"PLATE.stp\" ";
  const std::string left_empty = "; its part is left empty";
  const std::string empty_archive = "is a ZIP archive that holds no file";
  const std::string not_step =
      "is a ZIP archive whose first file, readme.txt, is not a STEP file (only the first "
      "file of an archive is read, not block.stp)";
  const std::string nested =
      "is a ZIP archive whose first file, inner.zip, is an archive itself (archives inside "
      "an archive are not unpacked)";
  const std::string gzip = "is gzip-compressed and is not read (of compressed files only ZIP archives are read)";
  const std::string too_large = "the temporary copy it is read from could not be written: File too large";
  const struct {
    const char* name;
    std::string file;  // read as part.stp (the input) or as PLATE.stp (referenced)
    int limit_kib;     // on the size of files the run writes; 0: none
    std::vector<std::string> input_lines;
    std::vector<std::string> reference_lines;
  } cases[] = {
      {"Part21", plate, 0, {}, {}},
      {"Zipped", pellam_test::ZipArchive({{"plate.stp", plate}}), 0, {}, {}},
      {"ArchiveOfTwoFiles",
       pellam_test::ZipArchive({{"plate.stp", plate}, {"other.stp", plate}}),
       0,
       {"WARNING: The archive part.stp holds 2 files; only plate.stp is read, 1 file not read (other.stp)"},
       {"WARNING: The archive PLATE.stp holds 2 files; only plate.stp is read, 1 file not read (other.stp)"}},
      // The pre-scan's findings.
      {"RawBytes", latin1, 0, {raw_bytes}, {raw_bytes}},
      {"ZippedRawBytes", pellam_test::ZipArchive({{"plate.stp", latin1}}), 0, {raw_bytes}, {raw_bytes}},
      {"Gzip",
       std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xf3\xf4\x77\xd5\x35\x34", 16),
       64,
       {input + gzip + ": part.stp"},
       {reference + gzip + left_empty}},
      {"EmptyArchive",
       scratch.Read(archives / "empty.zip"),
       0,
       {input + empty_archive + ": part.stp"},
       {reference + empty_archive + left_empty}},
      {"FirstFileNotStep",
       scratch.Read(archives / "nonstep_first.zip"),
       0,
       {input + not_step + ": part.stp"},
       {reference + not_step + left_empty}},
      {"ArchiveInside",
       scratch.Read(archives / "nested.zip"),
       0,
       {input + nested + ": part.stp"},
       {reference + nested + left_empty}},
      // The unpacked copy is written beside the output, under the run's limit.
      {"ZippedPastAFileSizeLimit",
       pellam_test::ZipArchive(
           {{"plate.stp", std::string(plate).insert(plate.find("DATA;"), pellam_test::IncompressibleComment(300000))}}),
       64,
       {"ERROR  : Error in reading input file: " + too_large},
       {reference + "cannot be read: " + too_large + left_empty}},
      // Read again through the cleaned copy, which closes the text: what was cut off is lost.
      {"CutShort",
       plate.substr(0, plate.rfind("ENDSEC;")),
       0,
       {"ERROR  : part.stp:414: unexpected end of file in the DATA section",
        input + "is cut short: its text ends before END-ISO-10303-21;"},
       {"ERROR  : {folder}/PLATE.stp:414: unexpected end of file in the DATA section",
        reference + "is cut short: its text ends before END-ISO-10303-21;" + left_empty}},
  };
  for (const auto& c : cases) {
    for (const bool referenced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (referenced ? ", referenced" : ", the input"));
      ScratchFolder folder;
      CopyFixtureFolder(source, folder.path());
      folder.Write(referenced ? "PLATE.stp" : "part.stp", c.file);
      std::vector<std::string> arguments = {referenced ? "-iextref.stp" : "-ipart.stp", "-oout.gav", "-xrun.xml"};
      std::string program = STEP2GAV_PATH;
      if (c.limit_kib > 0) {
        arguments.insert(
            arguments.begin(),
            {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(c.limit_kib) + "; exec \"$0\" \"$@\"", STEP2GAV_PATH});
        program = "/bin/bash";
      }
      const ProgramRun run = RunProgram(program, arguments, folder.path());
      // The toolkit names a referenced file by its whole path.
      std::vector<std::string> expected = referenced ? c.reference_lines : c.input_lines;
      for (std::string& line : expected)
        if (const std::size_t at = line.find("{folder}"); at != std::string::npos)
          line.replace(at, 8, folder.path().string());
      const bool fails = !referenced && !expected.empty() && expected.front().rfind("ERROR", 0) == 0;
      const bool part_left_empty =
          referenced && std::any_of(expected.begin(), expected.end(),
                                    [&](const std::string& line) { return line.ends_with(left_empty); });
      EXPECT_EQ(run.exit_status, fails ? 30 : 0) << run.console;
      std::vector<std::string> shown;
      for (const std::string& line : run.Lines())
        if (line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR  : ", 0) == 0) shown.push_back(line);
      EXPECT_EQ(shown, expected) << run.console;
      testing_support::ExpectXmlLogHoldsShownMessages(run, folder.Read("run.xml"));
      if (referenced)
        EXPECT_EQ(PlacedSolidBodies(folder / "out.gav"), part_left_empty ? 6 : 7);
      else
        EXPECT_EQ(fs::exists(folder / "out.gav"), !fails);
      for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("stp2gav", 0), std::string::npos) << entry.path();
    }
  }
}

// a.stp refers to b.stp, which refers to a.stp again: the main file is not
// read a second time, however its path is written on the command line.
TEST(ReferencedFiles, CycleBackToTheMainFileIsStoppedForEveryFormOfItsPath) {
  const fs::path source = Fixture("ap203/extref");
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  CopyFixtureFolder(source, folder.path());
  fs::rename(folder / "extref.stp", folder / "a.stp");
  fs::copy_file(folder / "a.stp", folder / "b.stp");
  ReplaceInFile(folder / "a.stp", "PLATE\\.stp", "b.stp");
  ReplaceInFile(folder / "b.stp", "PLATE\\.stp", "a.stp");
  std::string backslashes = (folder / "a.stp").string();
  for (char& c : backslashes)
    if (c == '/') c = '\\';
  for (const std::string& path : {(folder / "a.stp").string(), std::string("a.stp"), backslashes}) {
    SCOPED_TRACE(path);
    const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + path, "-oout.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_NE(run.console.find("WARNING: Externally referenced STEP file \"a.stp\" is already being read"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find("\"b.stp\" is already being read"), std::string::npos) << run.console;
  }
}

// A part whose document names the very file being read: the file is not read
// again, and the warning says so, however its path is written on the command
// line; the part keeps its own (empty) shape.
TEST(ReferencedFiles, FileReferringToItselfIsNamedInAWarning) {
  ScratchFolder folder;
  folder.Write("self.stp",
               "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
               "FILE_NAME('self.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
               "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
               "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
               "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
               "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) "
               "REPRESENTATION_CONTEXT('',''));\n#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
               "#6=CARTESIAN_POINT('',(0.,0.,0.));\n#9=AXIS2_PLACEMENT_3D('',#6,$,$);\n"
               "#10=PRODUCT('P','P','',(#2));\n#11=PRODUCT_DEFINITION_FORMATION('','',#10);\n"
               "#12=PRODUCT_DEFINITION('design','',#11,#3);\n#13=PRODUCT_DEFINITION_SHAPE('','',#12);\n"
               "#14=SHAPE_DEFINITION_REPRESENTATION(#13,#15);\n#15=SHAPE_REPRESENTATION('',(#9),#4);\n"
               "#20=DOCUMENT_FILE('self.stp','',$,#21,'',$);\n#21=DOCUMENT_TYPE('');\n"
               "#22=APPLIED_DOCUMENT_REFERENCE(#20,'',(#12));\nENDSEC;\nEND-ISO-10303-21;\n");
  for (const std::string& path : {std::string("self.stp"), (folder / "self.stp").string()}) {
    SCOPED_TRACE(path);
    const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + path, "-oout.gav"}, folder.path());
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(
        run.HasLine("WARNING: Externally referenced STEP file \"self.stp\" is already being read (a "
                    "reference cycle); it is not read again"))
        << run.console;
  }
}

// Referenced files are read by recursion: a chain 100 files deep below the
// input is read, one file deeper fails the read (exit 30) with an error naming
// the file, and no GAV file is made.
TEST(ReferencedFiles, ChainsOfReferencedFilesDeeperThanTheLimitFailTheRead) {
  const fs::path source = Fixture("ap214/extref");
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  CopyFixtureFolder(source, folder.path());
  constexpr int kLast = 101;  // f0.stp refers to f1.stp ... f100.stp refers to f101.stp, a part
  for (int k = 0; k < kLast; ++k) {
    const fs::path file = folder / ("f" + std::to_string(k) + ".stp");
    fs::copy_file(folder / "extref.stp", file);
    ReplaceInFile(file, "PLATE\\.stp", "f" + std::to_string(k + 1) + ".stp");
  }
  fs::copy_file(folder / "PLATE.stp", folder / ("f" + std::to_string(kLast) + ".stp"));

  ProgramRun run = RunProgram(STEP2GAV_PATH, {"-if0.stp", "-odeep.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 30) << run.console;
  EXPECT_TRUE(
      run.HasLine("ERROR  : Externally referenced STEP file \"f101.stp\" lies deeper than 100 levels of "
                  "referenced files; it is not read"))
      << run.console;
  EXPECT_FALSE(fs::exists(folder / "deep.gav"));

  run = RunProgram(STEP2GAV_PATH, {"-if1.stp", "-olimit.gav"}, folder.path());
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(fs::exists(folder / "limit.gav"));
}

// One solid stands in the shapes of three products (two presentation
// products map it into their draughting models): it is read once, the round
// trip keeps one solid, and every product keeps its name.
TEST(ReferencedFiles, SolidSharedByProductsIsKeptOnce) {
  const fs::path input = pellam_test::SharedDir() / "corpus/cax-if/trj6_c1-pe-214.stp";
  if (!fs::exists(input)) SHARED_DATA_ABSENT() << input;
  ScratchFolder folder;
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-i" + input.string(), "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const ProgramRun back = RunProgram(GAV2STEP_PATH, {"-iout.gav", "-oout.stp", "-f214"}, folder.path());
  ASSERT_EQ(back.exit_status, 0) << back.console;
  EXPECT_EQ(StoredSolids(folder / "out.stp"), 1);
  // A product with shapes of its own besides the shared solid is an assembly
  // of its own part and the solid's: its name may stand twice, never less.
  const std::multiset<std::string> names = OcctProductNames(folder / "out.stp");
  EXPECT_GE(names.count("C1"), 1u);
  EXPECT_GE(names.count("product_0"), 2u);
}

// A part and a second product whose shape is the part's solid alone, which a
// draughting model maps: the solid is written once, both names and both roots
// survive STEP2gav and gav2STEP under every protocol.
TEST(ReferencedFiles, ProductsSharingOneSolidKeepTheirNames) {
  const fs::path box = Fixture("ap214/box.stp");
  if (!fs::exists(box)) SHARED_DATA_ABSENT() << box;
  std::ifstream in(box, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind("ENDSEC;");
  ASSERT_NE(end, std::string::npos);
  text.insert(end,
              "#9001 = PRODUCT('box_view','box_view','',(#8));\n"
              "#9002 = PRODUCT_DEFINITION_FORMATION('','',#9001);\n"
              "#9003 = PRODUCT_DEFINITION('design','',#9002,#9);\n"
              "#9004 = PRODUCT_DEFINITION_SHAPE('','',#9003);\n"
              "#9005 = SHAPE_REPRESENTATION('',(#15),#345);\n"
              "#9006 = SHAPE_DEFINITION_REPRESENTATION(#9004,#9005);\n"
              "#9007 = REPRESENTATION_MAP(#11,#9005);\n"
              "#9008 = MAPPED_ITEM('',#9007,#11);\n"
              "#9009 = DRAUGHTING_MODEL('',(#9008),#345);\n");
  ScratchFolder folder;
  folder.Write("shared.stp", text);
  const ProgramRun run = RunProgram(STEP2GAV_PATH, {"-ishared.stp", "-oout.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* protocol : {"203", "214", "242"}) {
    SCOPED_TRACE(protocol);
    const std::string output = std::string("out") + protocol + ".stp";
    const ProgramRun back =
        RunProgram(GAV2STEP_PATH, {"-iout.gav", "-o" + output, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(back.exit_status, 0) << back.console;
    EXPECT_EQ(StoredSolids(folder / output), 1);
    // Both products stay roots, each placing the solid.
    EXPECT_EQ(OcctSolids(folder / output), OcctSolids(folder / "shared.stp"));
    const std::multiset<std::string> names = OcctProductNames(folder / output);
    EXPECT_GE(names.count("box"), 1u);
    EXPECT_GE(names.count("box_view"), 1u);
  }
}

// A file of a protocol the reader does not know, from which nothing can be
// read, is a failed read: exit 30, the XML log says why, no GAV file is made
// and one already there is kept.
TEST(ReferencedFiles, UnsupportedProtocolWithNothingReadFailsAndWritesNothing) {
  ScratchFolder folder;
  folder.Write("board.stp",
               "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
               "FILE_NAME('board.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
               "FILE_SCHEMA(('AP210_ELECTRONIC_ASSEMBLY_INTERCONNECT_AND_PACKAGING_DESIGN_MIM_LF'));\nENDSEC;\n"
               "DATA;\n#1=DIRECTION('',(0.,0.,1.));\nENDSEC;\nEND-ISO-10303-21;\n");
  folder.Write("kept.gav", "earlier output");
  for (const char* output : {"out.gav", "kept.gav"}) {
    SCOPED_TRACE(output);
    const ProgramRun run =
        RunProgram(STEP2GAV_PATH, {"-iboard.stp", std::string("-o") + output, "-xrun.xml"}, folder.path());
    EXPECT_EQ(run.exit_status, 30) << run.console;
    EXPECT_NE(folder.Read("run.xml").find("its application protocol is not supported"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(folder / "out.gav"));
  EXPECT_EQ(folder.Read("kept.gav"), "earlier output");
}

}  // namespace
