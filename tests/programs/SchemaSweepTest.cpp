// Every STEP file of the shared folder through STEP2gav, then gav2STEP under
// each protocol, with the default options and with every conversion on: each
// written file must keep to its schema, and Open CASCADE must load the fullest
// one of each protocol with no failure its source does not have too. Minutes of work: CTest label "sweep".
#include <gtest/gtest.h>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataDrivenSuite.h"
#include "ProgramRunner.h"
#include "SharedDir.h"
#include "StepSchemaCheck.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScratchFolder;

std::vector<std::string> SharedStepFiles() { return pellam_test::SharedStepFiles({"corpus", "fixtures-occt"}); }

// What Open CASCADE's loading says: whether the file loads, and each kind of
// failing entity ("type: first failure").
struct OcctLoad {
  bool loaded = false;
  std::set<std::string> failures;
};

OcctLoad LoadWithOcct(const fs::path& file) {
  static const bool quiet = [] {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    return true;
  }();
  (void)quiet;
  OcctLoad load;
  STEPControl_Reader reader;
  if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) return load;
  load.loaded = true;
  const Handle(Interface_InterfaceModel) model = reader.Model();
  Interface_CheckIterator checks = reader.WS()->ModelCheckList();
  for (checks.Start(); checks.More(); checks.Next()) {
    const Handle(Interface_Check)& check = checks.Value();
    if (!check->HasFailed()) continue;
    const Standard_Integer number = checks.Number();
    const std::string type = number > 0 ? model->Value(number)->DynamicType()->Name() : "file";
    load.failures.insert(type + ": " + (check->NbFails() > 0 ? check->CFail(1) : ""));
  }
  return load;
}

struct Form {
  const char* name;
  std::vector<std::string> switches;
  bool everything;  // every conversion on
};

// Open CASCADE's load is most of the sweep's time: it loads the form with
// every conversion on, which holds all that the default form of the same
// protocol writes, and AP203's first edition, which has no such form.
const Form kForms[] = {
    {"ap203", {"-f203"}, false},    {"ap203e2", {"-f203", "-v2"}, false},    {"ap214", {"-f214"}, false},
    {"ap242", {"-f242"}, false},    {"ap203e2-all", {"-f203", "-v2"}, true}, {"ap214-all", {"-f214"}, true},
    {"ap242-all", {"-f242"}, true},
};

bool LoadedByOcct(const Form& form) { return form.everything || std::string(form.name) == "ap203"; }

// Properties, attributes, PMI, views and validation properties; a validation
// property that cannot be computed is a warning, not a failed run.
const std::map<std::string, std::string> kEverything = {
    {"KOR_2STEP_CONV_MASS_PROPERTY", "1"},
    {"KOR_2STEP_CONV_DENSITY", "1"},
    {"KOR_2STEP_CONV_MATERIAL", "1"},
    {"KOR_2STEP_CONV_USER_PROPERTY", "1"},
    {"KOR_2STEP_CONVERT_DATUM_AXIS", "1"},
    {"KOR_2STEP_CONVERT_VIEW", "1"},
    {"KOR_2STEP_CONVERT_NOTE", "1"},
    {"KOR_2STEP_CONVERT_GDT", "1"},
    {"KOR_2STEP_CONVERT_DIMENSION", "1"},
    {"KOR_2STEP_CONVERT_SURF_FINISH", "1"},
    {"KOR_2STEP_CONVERT_SPOT_WELD", "1"},
    {"KOR_2STEP_CONVERT_LINE_WELD", "1"},
    {"KOR_2STEP_CONVERT_LOCATOR", "1"},
    {"KOR_2STEP_CONVERT_SYMBOL", "1"},
    {"KOR_2STEP_CONV_VALIDATION_PROPERTY", "15"},
    {"KOR_2STEP_AVOID_ERROR_FOR_FAILED_VALIDATION_PROPERTY", "1"},
};

class SchemaSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(SchemaSweep, WrittenFilesKeepToTheirSchemaAndLoadInOpenCascade) {
  const fs::path source = pellam_test::SharedDir() / GetParam();
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  const ProgramRun read = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-oin.gav"}, folder.path());
  constexpr int kReadingFailed = 30;
  if (const char* nothing = pellam_test::NothingReadableIn(GetParam())) {
    ASSERT_EQ(read.exit_status, kReadingFailed) << "STEP2gav now reads it: " << nothing << "\n" << read.console;
    GTEST_SKIP() << "STEP2gav refuses it: " << nothing;
  }
  ASSERT_EQ(read.exit_status, 0) << read.console;
  const OcctLoad expected = LoadWithOcct(source);

  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string output = std::string(form.name) + ".stp";
    std::vector<std::string> arguments = {"-iin.gav", "-o" + output};
    arguments.insert(arguments.end(), form.switches.begin(), form.switches.end());
    // The runner checks every file written against its schema.
    const ProgramRun write = RunProgram(GAV2STEP_PATH, arguments, folder.path(),
                                        form.everything ? kEverything : std::map<std::string, std::string>{});
    ASSERT_EQ(write.exit_status, 0) << write.console;
    if (!LoadedByOcct(form)) continue;
    const OcctLoad written = LoadWithOcct(folder / output);
    EXPECT_TRUE(written.loaded || !expected.loaded);
    for (const std::string& failure : written.failures)
      EXPECT_TRUE(expected.failures.count(failure)) << "Open CASCADE: " << failure;
  }
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

TEST(SchemaSweepFiles, AreFound) {
  pellam_test::ExpectCases(SharedStepFiles().size(), (pellam_test::SharedDir() / "corpus").string());
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, SchemaSweep, ::testing::ValuesIn(SharedStepFiles()), Name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SchemaSweep);

}  // namespace
