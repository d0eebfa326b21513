#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "FailureCases.h"
#include "MessageCapture.h"
#include "TestFolder.h"
#include "dravon/g3_polygon.h"
#include "core/Error.h"
#include "facade/Pellam.h"
#include "facade/PellamState.h"
#include "core/STEPErrorReporter.h"
#include "core/ValidationPropertyException.h"
#include "core/Version.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterConverterCalls.h"
#include "step_toolkit/RoseContext.h"
#include "win32/Files.h"

namespace {

namespace fs = std::filesystem;

Pellam MakeFacade(__tag_dv_process_type__ type, bool part28 = false, long layer = -1) {
  return Pellam(nullptr, type, part28, layer, true, false, true, false, false, nullptr);
}

TEST(Pellam, ConstructorSetsTheProcessWideValues) {
  {
    Pellam pellam(nullptr, dv_GavToStep, false, -5, true, false, true, false, true, nullptr);
    EXPECT_EQ(Pellam::DefaultLayer(), -1);
    EXPECT_TRUE(Pellam::IsConvertLayer());
    EXPECT_FALSE(Pellam::IsConvertVisibility());
    EXPECT_TRUE(Pellam::IsConvertLineType());
    EXPECT_FALSE(Pellam::IsConvertLineWidth());
    EXPECT_TRUE(Pellam::IsRead1byteEncodedChar());
    ASSERT_NE(ErrorReporterInstance.get(), nullptr);
    // A second facade keeps the first reporter.
    STEPErrorReporter* first = ErrorReporterInstance.get();
    Pellam second(nullptr, dv_GavToStep, false, 7, false, false, false, false, false, nullptr);
    EXPECT_EQ(ErrorReporterInstance.get(), first);
    EXPECT_EQ(Pellam::DefaultLayer(), 7);
  }
  EXPECT_EQ(ErrorReporterInstance.get(), nullptr);
}

TEST(Pellam, ConstructorSetsUpTheToolkit) {
  RoseContext& toolkit = rose_context();
  {
    Pellam pellam(nullptr, dv_StepToGav, false, -1, false, false, false, false, false, "C:\\tools\\schemas");
    EXPECT_EQ(toolkit.schemaDirectory(), "C:\\tools\\schemas");
    for (const char* format : {"p28-raw", "p28-uncompressed", "xml", "zp28", "p28-compressed", "p28-raw-zip"})
      EXPECT_NE(toolkit.formatWriter(format), nullptr) << format;
    ASSERT_EQ(toolkit.headerOrganization().size(), 2u);
    EXPECT_EQ(toolkit.headerOrganization()[0], "Koravel, Inc.");
    EXPECT_EQ(toolkit.preprocessorVersion(), std::string("Kestrin Pellam v") + pellam::kTranslatorVersion);
    EXPECT_EQ(toolkit.errorReporter()->minimumSeverity(), ROSE_WARNING);
    EXPECT_EQ(toolkit.errorReporter()->fatalSeverity(), ROSE_FATAL);
    EXPECT_FALSE(ErrorReporterInstance->ownLogFile());

    ko_QnStepToGavOpt options;
    options.DebugLevel = 3;
    (void)pellam.ReadStep("in.stp", options);
    EXPECT_EQ(toolkit.errorReporter()->minimumSeverity(), ROSE_WARNING);
    options.DebugLevel = 4;
    (void)pellam.ReadStep("in.stp", options);
    EXPECT_EQ(toolkit.errorReporter()->minimumSeverity(), 0);
  }
  // The destructor freed the context's reporter; a new one has the defaults.
  EXPECT_EQ(toolkit.errorReporter()->minimumSeverity(), ROSE_WARNING);
  dv_stdbfg(0);
}

TEST(Pellam, Part28StaysEnabledOnceAStepToGavFacadeExisted) {
  Part28Enabled = false;
  { Pellam writer = MakeFacade(dv_GavToStep); }
  EXPECT_FALSE(Part28Enabled);
  { Pellam reader = MakeFacade(dv_StepToGav); }
  EXPECT_TRUE(Part28Enabled);
  { Pellam writer = MakeFacade(dv_GavToStep); }
  EXPECT_TRUE(Part28Enabled);
}

struct NamingCase {
  __tag_dv_process_type__ type;
  bool part28;
  std::string output;
  std::string tested;  // the name whose writability decides
};

// The check is told which name it tests by a folder of that name, which no
// one can open for writing.
TEST(CheckFileStatus, TestsTheOutputNameWithTheExtensionOfItsDirection) {
  const NamingCase cases[] = {
      // STEP2gav tests the name its GAV write takes.
      {dv_StepToGav, false, "out", "out.gav"},
      {dv_StepToGav, false, "part.gav", "part.gav"},
      {dv_StepToGav, false, "part.TESK", "part.TESK"},
      {dv_StepToGav, false, "my.dir/part", "my.dir/part.gav"},
      {dv_StepToGav, false, "part.xyz", "part.xyz"},
      {dv_GavToStep, false, "part.STEP", "part.STEP"},
      {dv_GavToStep, false, "part.ste", "part.ste"},
      {dv_GavToStep, false, "part.igs", "part.igs.stp"},
      {dv_GavToStep, true, "model.p28", "model.p28"},
      {dv_GavToStep, true, "model.XML", "model.XML"},
      {dv_GavToStep, true, "model.stp", "model.stp.xml"},
  };
  for (const NamingCase& c : cases) {
    TestFolder scratch;
    fs::create_directory(scratch / "my.dir");
    Part28Enabled = c.part28;
    Pellam pellam = MakeFacade(c.type, c.part28);
    Part28Enabled = c.part28;
    EXPECT_EQ(pellam.CheckFileStatus("", scratch / c.output, c.type).code(), 0) << c.output;
    EXPECT_TRUE(fs::is_empty(scratch / "my.dir")) << "the check left a file behind: " << c.output;
    fs::create_directory(scratch / c.tested);
    MessageCapture capture;
    EXPECT_EQ(pellam.CheckFileStatus("", scratch / c.output, c.type).code(), 240) << c.output;
    EXPECT_NE(capture.Text().find("ERROR  : Cannot open output file: "), std::string::npos);
  }
}

// The check never makes the output's name, not even for a moment: a run that
// finishes meanwhile would lose its file, a concurrent one would fail its check.
TEST(CheckFileStatus, NeverCreatesTheOutputsName) {
  TestFolder scratch;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, scratch.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  Pellam pellam = MakeFacade(dv_StepToGav);
  EXPECT_EQ(pellam.CheckFileStatus("", scratch / "out.gav", dv_StepToGav).code(), 0);
  alignas(inotify_event) char events[4096];
  const ssize_t length = ::read(watch, events, sizeof events);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    if (event->len > 0) {
      EXPECT_STRNE(event->name, "out.gav");
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watch);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// The one rule for the file a run writes, which the file check, the writer,
// the frame's checks and the XML log all take.
TEST(OutputFileName, AddsTheExtensionTheFormatTakes) {
  const struct {
    const char* given;
    __tag_dv_process_type__ process;
    bool part28;
    const char* written;
  } cases[] = {
      {"out", dv_StepToGav, false, "out.gav"},
      {"out.tesk", dv_StepToGav, false, "out.tesk"},
      {"out.x", dv_StepToGav, false, "out.x"},                // any extension is STEP2gav's
      {"dir.v2/out", dv_StepToGav, false, "dir.v2/out.gav"},  // a folder's period is no extension
      {"part.STEP", dv_GavToStep, false, "part.STEP"},
      {"part.ste", dv_GavToStep, false, "part.ste"},
      {"part.igs", dv_GavToStep, false, "part.igs.stp"},
      {"out", dv_GavToStep, false, "out.stp"},
      {"dir.x\\out", dv_GavToStep, false, "dir.x\\out.stp"},
      {"out.", dv_GavToStep, false, "out..stp"},
      {"C:model", dv_GavToStep, false, "C:model.stp"},
      {"model.p28", dv_GavToStep, true, "model.p28"},
      {"model.XML", dv_GavToStep, true, "model.XML"},
      {"model.stp", dv_GavToStep, true, "model.stp.xml"},
      {"o3.stpx", dv_GavToStep, true, "o3.stpx.xml"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pellam::OutputFileName(c.given, c.process, c.part28), c.written) << c.given << (c.part28 ? " -X1" : "");
}

TEST(CheckFileStatus, ReportsAnAddedStepExtension) {
  TestFolder scratch;
  Part28Enabled = false;
  Pellam pellam = MakeFacade(dv_GavToStep);
  MessageCapture capture;
  EXPECT_EQ(pellam.CheckFileStatus("", scratch / "part.igs", dv_GavToStep).code(), 0);
  EXPECT_EQ(capture.Text(), "STATUS : CheckFileStatus: Output file extension is automatically set as \".stp\"\n");
}

TEST(CheckFileStatus, ChecksTheInputAndKeepsAnExistingOutput) {
  TestFolder scratch;
  std::ofstream(scratch / "in.gav") << "input";
  std::ofstream(scratch / "out.stp") << "earlier output";
  Pellam pellam = MakeFacade(dv_GavToStep);
  MessageCapture capture;
  EXPECT_EQ(pellam.CheckFileStatus(scratch / "missing.gav", scratch / "out.stp", dv_GavToStep).code(), 140);
  EXPECT_EQ(capture.Text(),
            "ERROR  : Cannot open input file: " + (scratch / "missing.gav").string() + ": No such file or directory\n");
  EXPECT_EQ(pellam.CheckFileStatus(scratch / "in.gav", "", dv_GavToStep).code(), 0);
  EXPECT_EQ(pellam.CheckFileStatus(scratch / "in.gav", scratch / "out.stp", dv_GavToStep).code(), 0);
  EXPECT_EQ(scratch.Read(scratch / "out.stp"), "earlier output");
}

// The facade's steps as the program takes them, up to the first that fails.
struct FailedStep {
  std::string step;
  pellam::Status status;
};

FailedStep RunUntilAFailure(const failure_cases::FailureCase& c) {
  const __tag_dv_process_type__ type = c.gav_to_step ? dv_GavToStep : dv_StepToGav;
  Pellam pellam = MakeFacade(type);
  // As in a program's own process: only STEP2gav turns Part 28 on.
  Part28Enabled = !c.gav_to_step;
  if (pellam::Status checked = pellam.CheckFileStatus(c.input, c.output, type); !checked)
    return {"CheckFileStatus", checked};
  if (c.gav_to_step) {
    ko_QnGavToStepOpt options;
    if (pellam::Status read = pellam.ReadGav(c.input, c.output, options, nullptr); !read) return {"ReadGav", read};
    if (pellam::Status written = pellam.WriteStep(c.output, options); !written) return {"WriteStep", written};
    return {"", {}};
  }
  ko_QnStepToGavOpt options;
  for (const std::string& given : c.switches) {
    const long value = std::stol(given.substr(2));
    if (given[1] == 'e') options.EntityID.insert(value);
    if (given[1] == 'v') options.WriteOldFile = value;
  }
  if (pellam::Status read = pellam.ReadStep(c.input, options); !read) return {"ReadStep", read};
  if (pellam::Status written = pellam.WriteGav(c.output, options); !written) return {"WriteGav", written};
  return {"", {}};
}

// The programs' own runs of these cases end with the step's exit code
// (ProgramExit.AFailureEndsWithItsStepsCode).
TEST(Failures, TheFailingStepHandsOnItsKindAndWhatItNames) {
  for (const failure_cases::FailureCase& c : failure_cases::Cases()) {
    SCOPED_TRACE(c.name);
    TestFolder scratch;
    WorkingFolder inside(scratch.path());
    for (const failure_cases::File& file : c.files) {
      if (file.folder)
        fs::create_directory(scratch / file.name);
      else
        scratch.Write(file.name, file.text);
    }
    MessageCapture capture;
    const FailedStep failed = RunUntilAFailure(c);
    EXPECT_EQ(failed.step, c.step);
    const pellam::Error& error = failed.status.error();
    EXPECT_STREQ(pellam::ToText(error.kind), c.kind);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.file, c.file);
    EXPECT_EQ(error.entity, c.entity);
    EXPECT_EQ(error.entity_type, c.entity_type);
    EXPECT_NE(capture.Text().find(c.line + "\n"), std::string::npos) << capture.Text();
  }
}

TEST(InitializeLog, TheTextLogTakesTheMessagesUntilTheFacadeIsGone) {
  TestFolder scratch;
  const std::string log = scratch / "run.log";
  {
    Pellam pellam(log.c_str(), dv_StepToGav, false, -1, false, false, false, false, false, nullptr);
    pellam.InitializeLog("", log.c_str(), "in.stp", dv_StepToGav);
    ASSERT_NE(TextLogHandle, nullptr);
    dv_ShowMessageString(1, 0, "through the kernel");
    ReportError(dv_GetModel(), kReadingCategory, 0, nullptr, "an error");
  }
  EXPECT_EQ(TextLogHandle, nullptr);
  EXPECT_EQ(scratch.Read(log), "INFO   : through the kernel\nERROR  : an error\n");
}

// A step that an exception ends (out of memory in the middle of a save)
// leaves its temporary files: they go with the facade, on the way out. A file
// the run kept (debugging) or put in place stays.
TEST(Pellam, TheRunsTemporaryFilesGoWithTheFacade) {
  TestFolder scratch;
  const std::string left = scratch / "gav2stp1_part.stp";
  const std::string kept = scratch / "stp2gav1.stp";
  try {
    Pellam pellam = MakeFacade(dv_GavToStep);
    for (const std::string& name : {left, kept}) {
      std::FILE* file = win32::CreateTemporaryFile(name.c_str());
      ASSERT_NE(file, nullptr);
      std::fclose(file);
    }
    win32::ForgetTemporaryFile(kept.c_str());
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace

namespace {

// The kernel's model saved as a GAV file of the folder, then cleared.
std::string SaveModel(const TestFolder& scratch, const char* name) {
  const std::string gav = scratch.Path(name);
  EXPECT_EQ(dv_stflwt(gav.c_str(), 198, 0, 100981, 7, 2, 1), 0);
  EXPECT_EQ(dv_wrtall(), 0);
  dv_CloseNeutralFiles();
  dv_clrall();
  return gav;
}

// A faceted part as STEP2gav leaves it: a component with its occurrence tree
// and no body yet.
// A named part of the cleared model with a polygon representation and its
// occurrence tree; returns the representation.
dv_Handle AddPolygonPart(const char* name) {
  dv_clrall();
  dv_Handle model3 = nullptr;
  dv_Handle component = nullptr;
  dv_Handle rep = nullptr;
  dv_Handle tree = nullptr;
  EXPECT_EQ(g3_GetModel(dv_GetModel(), &model3), 0);
  EXPECT_EQ(g3_CreateComponent(model3, g3_ComponentKindPart, &component), 0);
  EXPECT_EQ(g3_SetComponentName(component, name), 0);
  EXPECT_EQ(g3_CreatePolygonRep(component, &rep), 0);
  EXPECT_EQ(g3_CreateComponentOccTree(component, rep, &tree), 0);
  EXPECT_EQ(g3_AttachModelOccTree(model3, tree), 0);
  return rep;
}

std::string WriteGavWithOccurrenceTreeOnly(const TestFolder& scratch) {
  AddPolygonPart("faceted");
  return SaveModel(scratch, "faceted.gav");
}

}  // namespace

// The kernel always hands out its model, so the occurrence trees are
// converted whether or not it has any: the faceted part becomes a body.
TEST(ReadGav, OccurrenceTreesAlwaysBecomeBodies) {
  TestFolder scratch;
  const std::string gav = WriteGavWithOccurrenceTreeOnly(scratch);
  int count = 0;
  dv_Handle* bodies = nullptr;
  // Reading alone leaves the part without a body.
  ASSERT_EQ(dv_stflrd(gav.c_str()), 0);
  ASSERT_EQ(dv_rednut(), 0);
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
  EXPECT_EQ(count, 0);
  dv_free(&bodies);
  Pellam pellam = MakeFacade(dv_GavToStep);
  ko_QnGavToStepOpt options;
  EXPECT_EQ(pellam.ReadGav(gav, scratch.Path("faceted.stp"), options, nullptr).code(), 0);
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
  ASSERT_EQ(count, 1);
  std::string name;
  dv_GetBodyName(bodies[0], &name);
  EXPECT_EQ(name, "faceted");
  dv_free(&bodies);
  dv_clrall();
}

// One file per body asked of a model whose bodies have no assembly: a top
// assembly named after the output places them, and each body gets its file.
TEST(ReadGav, BodiesWithoutAssemblyGetATopAssemblyForTheirFiles) {
  TestFolder scratch;
  WorkingFolder inside(scratch.path());
  dv_clrall();
  for (int number : {1, 2}) {
    dv_Handle body = nullptr;
    ASSERT_EQ(dv_addbdy(number, -1, -1, &body), 0);
    ASSERT_EQ(dv_SetBodyName(body, number == 1 ? "left" : "right"), 0);
    // A volume: an empty body would be left to the assembly writer.
    dv_Handle volume = nullptr, shell = nullptr;
    ASSERT_EQ(dv_addvol2(body, 0, 1, 1, 1, 1, -1, -1, "", &volume), 0);
    ASSERT_EQ(dv_addshl(0, -1, 1, &shell), 0);
  }
  const std::string gav = SaveModel(scratch, "bodies.gav");

  Pellam pellam = MakeFacade(dv_GavToStep);
  ko_QnGavToStepOpt options;
  options.ExternalReference = 1;
  ASSERT_EQ(pellam.ReadGav(gav, "pair.stp", options, nullptr).code(), 0);
  EXPECT_EQ(options.ExternalReference, 1);
  int count = 0;
  dv_Handle* tops = nullptr;
  ASSERT_EQ(dv_CollectTopAssembly(&count, &tops), 0);
  ASSERT_EQ(count, 1);
  std::string name;
  dv_GetAssemblyName(tops[0], &name);
  EXPECT_EQ(name, "pair");
  dv_free(&tops);

  ASSERT_EQ(pellam.WriteStep("pair.stp", options).code(), 0);
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    if (entry.path().extension() == ".stp") written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"left.stp", "pair.stp", "right.stp"}));
  dv_clrall();
}

namespace {

class FailingValidation final : public WriterConverterCalls {
 public:
  void ConvertAssemblyValidationProperty(stp_representation_context*, bool, bool, dv_Handle,
                                         stp_product_definition*) override {}
  void ConvertUserAttributes(stp_representation_context*, bool, bool, dv_Handle, stp_product_definition*, bool,
                             bool) override {
    throw ValidationPropertyException("attribute count failed");
  }
};

// A facade whose writes use the given converters while set.
class FacadeWithConverters final : public Pellam {
 public:
  FacadeWithConverters() : Pellam(nullptr, dv_GavToStep, false, -1, true, false, true, false, false, nullptr) {}
  void UseWriterConverters(const WriterConverters* converters) { WriterConverterOverride = converters; }
};

}  // namespace

// A writer failure is the writer's code plus 1000, logged; nothing is saved.
TEST(WriteStep, WriterCodesGainAThousand) {
  TestFolder scratch;
  WorkingFolder inside(scratch.path());
  FacadeWithConverters pellam;
  FailingValidation failing;
  const WriterConverters failing_set{&failing, nullptr, nullptr};
  pellam.UseWriterConverters(&failing_set);
  dv_clrall();
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  ko_QnGavToStepOpt options;
  options.Protocol = 4;
  options.ConvertValidationProperty = 4;
  {
    MessageCapture capture;
    const pellam::Status written = pellam.WriteStep("out.stp", options);
    EXPECT_EQ(written.code(), 1999);
    EXPECT_EQ(written.kind(), pellam::ErrorKind::kValidationFailed);
    EXPECT_EQ(written.error().file, "out.stp");
    EXPECT_EQ(written.error().operation, "WriteBody");
    EXPECT_NE(capture.Text().find("ERROR  : Qorlin.WriteStep iRc=1999\n"), std::string::npos) << capture.Text();
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  // Without the failing converter the same model is written.
  pellam.UseWriterConverters(nullptr);
  EXPECT_EQ(pellam.WriteStep("out.stp", options).code(), 0);
  EXPECT_TRUE(fs::exists(scratch / "out.stp"));
  dv_clrall();
}

// A hostile file: one polygon set of 300 triangles, ten groups each listing
// them all, and 300 faces naming the groups in turn. Written in full for each
// listing it would hold 90,000 faces; each triangle is written once, and the
// run says how many listings it passed over.
TEST(WriteStep, APolygonSetListedManyTimesIsWrittenOnce) {
  TestFolder scratch;
  WorkingFolder inside(scratch.path());
  constexpr int kTriangles = 300, kGroups = 10, kFaces = 300;
  const dv_Handle rep = AddPolygonPart("listed");
  dv_Handle volume = nullptr, set = nullptr;
  ASSERT_EQ(g3_CreatePolygonRepVolume(rep, &volume), 0);
  ASSERT_EQ(g3_InitializePolygonVolumeByDefaultPolygonSet(volume, 2, &set), 0);
  std::vector<g3_Index> triangles;
  for (int i = 0; i < kTriangles; ++i) {
    const double corners[3][3] = {{1.0 * i, 0, 0}, {i + 1.0, 0, 0}, {1.0 * i, 1, 0}};
    g3_Index vertices[3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(g3_AddDefaultPolygonSetVertex(set, corners[k], &vertices[k]), 0);
    g3_Index triangle = 0;
    ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(set, 3, vertices, nullptr, &triangle), 0);
    triangles.push_back(triangle);
  }
  std::vector<g3_Index> groups(kGroups);
  for (g3_Index& group : groups)
    ASSERT_EQ(g3_AddDefaultPolygonSetPolygonGroup(set, kTriangles, triangles.data(), &group), 0);
  for (int f = 0; f < kFaces; ++f) {
    dv_Handle face = nullptr;
    ASSERT_EQ(g3_CreatePolygonVolumeFace(volume, groups[f % kGroups], &face), 0);
  }
  const std::string gav = SaveModel(scratch, "listed.gav");

  Pellam pellam = MakeFacade(dv_GavToStep);
  ko_QnGavToStepOpt options;
  options.ConvertPolygon = true;
  MessageCapture capture;
  ASSERT_EQ(pellam.ReadGav(gav, "listed.stp", options, nullptr).code(), 0);
  ASSERT_EQ(pellam.WriteStep("listed.stp", options).code(), 0);
  std::ifstream file(scratch.Path("listed.stp"));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int faces = 0;
  for (std::size_t at = text.find("FACE_SURFACE("); at != std::string::npos; at = text.find("FACE_SURFACE(", at + 1))
    ++faces;
  EXPECT_EQ(faces, kTriangles);
  const std::string listed_again = std::to_string(kFaces * kTriangles - kTriangles);
  EXPECT_NE(capture.Text().find("The polygon faces of body \"listed\" list " + listed_again + " polygons again"),
            std::string::npos)
      << capture.Text();
  dv_clrall();
}
