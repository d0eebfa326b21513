// Services of the reader: progress, failure log and entity keys, geometry
// helpers, the healing pass's tolerances and steps, and the driver's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>

#include <filesystem>
#include <list>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "TestFolder.h"
#include "core/Messages.h"
#include "core/STEPUtilUnits.h"
#include "nimbrel/curve.h"
#include "reader/STEP2VOD.h"
#include "win32/Process.h"

namespace {

namespace fs = std::filesystem;

// ---- Progress -------------------------------------------------------------------------------

class Progress : public ::testing::Test {
 protected:
  // Every progress reader in this file sets this to -1 before reporting; the expected console
  // lines are written for that setting.
  void SetUp() override { reader_.Progress.MainMeterOverride = -1; }
  // A non-null design reports reading and a null one reports translation; each call must return 0
  // and yields only the lines it printed.
  std::string Report(RoseDesign* design, unsigned long count) {
    CaptureConsole();
    EXPECT_EQ(reader_.ReportReadProgress(design, count), 0);
    return GetCapturedConsole();
  }
  RoseDesign design_{"progress"};
  ko_QnStepToGavOpt options_;
  // Members are initialised in declaration order, so options_ is constructed before the reader
  // that is given its address.
  STEP2VOD reader_{&options_};
};

TEST_F(Progress, ReadingPrintsOnlyWhenThePercentageGrows) {
  reader_.Progress.TotalEntityCount = 1000;
  // 100 of 1000 is 10%; repeating the same count prints nothing, since only growth is shown.
  EXPECT_EQ(Report(&design_, 100), "STATUS : Read  10% of STEP file\n");
  EXPECT_EQ(Report(&design_, 100), "");
  EXPECT_EQ(Report(&design_, 150), "STATUS : Read  15% of STEP file\n");
  // Within 100 instances of the end a read is complete.
  EXPECT_EQ(Report(&design_, 901), "STATUS : Read 100% of STEP file\n");
  EXPECT_EQ(Report(&design_, 1000), "");
  // Translation starts again from below.
  EXPECT_EQ(Report(nullptr, 400), "STATUS : Translated  30% of STEP file\n");
}

// However the parse's pieces end, the same lines: each tenth passed, once.
TEST_F(Progress, PositionsToldShowTheSameTenthsWhateverTheirSteps) {
  std::string tenths;
  for (const char* percent : {"  0", " 10", " 20", " 30", " 40", " 50", " 60", " 70", " 80", " 90", "100"})
    tenths += std::string("STATUS : Read ") + percent + "% of STEP file\n";
  // Each sequence skips tenths differently: a jump from 390 to 600 must still emit 40, 50 and 60,
  // and the repeated 1000 must emit nothing.
  for (const std::vector<std::uint64_t>& positions :
       {std::vector<std::uint64_t>{0, 190, 390, 600, 810, 1000},
        {0, 1, 2, 999, 1000, 1000},
        {0, 80, 90, 91, 100, 150, 199, 200, 350, 590, 777, 888, 900, 999, 1000}}) {
    STEP2VOD reader(&options_);
    reader.Progress.MainMeterOverride = -1;
    CaptureConsole();
    for (std::uint64_t done : positions) reader.Progress.ReportPosition(done, 1000);
    EXPECT_EQ(GetCapturedConsole(), tenths) << positions.size() << " positions";
  }
}

TEST_F(Progress, EmptyTotalShowsCompleteWithoutDividing) {
  reader_.Progress.TotalEntityCount = 0;
  // An empty total prints 100% for reading without dividing by zero, and the translation call then
  // prints nothing.
  EXPECT_EQ(Report(&design_, 0), "STATUS : Read 100% of STEP file\n");
  EXPECT_EQ(Report(nullptr, 0), "");
}

TEST_F(Progress, HugeCountsDoNotOverflow) {
  reader_.Progress.TotalEntityCount = 50'000'000;
  EXPECT_EQ(Report(&design_, 45'000'000), "STATUS : Read  90% of STEP file\n");
  // 5e9 does not fit in 32 bits. LastProgressPercent is set back to -1 because reading had just
  // left it at 90, which would otherwise hold back the translation line.
  reader_.Progress.TotalEntityCount = 5'000'000'000;
  reader_.Progress.LastProgressPercent = -1;
  EXPECT_EQ(Report(nullptr, 4'000'000'000), "STATUS : Translated  60% of STEP file\n");
}

TEST_F(Progress, EveryHundredthTranslatedEntityReports) {
  reader_.Progress.TotalEntityCount = 200;
  // With 100 faces counted, 99 calls return 1 to 99 silently; the 100th returns 0, prints one line
  // and resets TranslatedCallCount.
  reader_.Progress.TranslatedEntityCounts[kFaceCount] = 100;
  CaptureConsole();
  for (int i = 1; i < 100; ++i) EXPECT_EQ(reader_.CountTranslatedEntity(), i);
  EXPECT_EQ(GetCapturedConsole(), "");
  CaptureConsole();
  EXPECT_EQ(reader_.CountTranslatedEntity(), 0);
  EXPECT_EQ(GetCapturedConsole(), "STATUS : Translated  37% of STEP file\n");
  EXPECT_EQ(reader_.Progress.TranslatedCallCount, 0);
}

TEST(TranslateProgress, EndsTheLineAtOneHundred) {
  CaptureConsole();
  ReportTranslateProgress(nullptr, 75);
  // Each call prints its own percentage, including the final 100.
  ReportTranslateProgress(nullptr, 100);
  EXPECT_EQ(GetCapturedConsole(), "STATUS : Translated  75% of STEP file\nSTATUS : Translated 100% of STEP file\n");
}

TEST(EntityMapGate, AnyGroupOrPmiOptionButViews) {
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  // Default options need no entity map, and the view option alone still does not; setting the
  // locator option does.
  EXPECT_FALSE(reader.IsEntityMapNeeded());
  options.XConvertView = true;
  EXPECT_FALSE(reader.IsEntityMapNeeded());
  options.XConvertLocator = true;
  EXPECT_TRUE(reader.IsEntityMapNeeded());
}

// ---- Failure log and entity keys --------------------------------------------------------------

TEST(EntityFailure, NamesTypeAndIdOfTheEntity) {
  dv_SetFuncShowMessageString(ShowMessage);
  StepSnippet step("#12=CARTESIAN_POINT('',(0.,0.,0.));");
  CaptureConsole();
  // The type is printed in lower case with the entity's id. A null entity prints "Unknown" with an
  // empty id, and the last argument never appears in the message.
  ReportEntityFailure(nullptr, 5, step[12], "dv_addlop2");
  ReportEntityFailure(nullptr, 5, nullptr, "dv_addlop2");
  EXPECT_EQ(GetCapturedConsole(),
            "ERROR  : Failed to convert STEP entity. Entity Type : cartesian_point / Entity ID : 12\n"
            "ERROR  : Failed to convert STEP entity. Entity Type : Unknown / Entity ID : \n");
}

TEST(EntityKey, NoteHoldsInstanceNumberAndName) {
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(7, 0, 0, &body), 0);
  // Key 0 with an empty name still attaches a note, but one without an ID property, which appears
  // as "0/-". The 13-digit key survives beyond 32 bits, and a negative key or a null body returns
  // -1 and adds nothing.
  EXPECT_EQ(AttachEntityKey(0, "", body), 0);
  EXPECT_EQ(AttachEntityKey(1234567890123, "face 1", body), 0);
  EXPECT_EQ(AttachEntityKey(-1, "x", body), -1);
  EXPECT_EQ(AttachEntityKey(1, "x", nullptr), -1);

  int count = 0;
  dv_Handle* notes = nullptr;
  ASSERT_EQ(dv_GetElementNote(body, &count, &notes), 0);
  std::set<std::string> keys;
  for (int i = 0; i < count; ++i) {
    int found = 0;
    std::string key;
    std::string id;
    // found is reused, so only the ID lookup decides whether "-" stands in the key string.
    dv_GetNoteProperty(notes[i], "IGES_KEY", &found, &key);
    dv_GetNoteProperty(notes[i], "ID", &found, &id);
    keys.insert(key + "/" + (found ? id : "-"));
  }
  // Set equality shows exactly these two distinct notes and none from the calls that returned -1.
  EXPECT_EQ(keys, (std::set<std::string>{"0/-", "1234567890123/face 1"}));
  dv_free(&notes);
  dv_clrall();
}

// ---- Geometry helpers -------------------------------------------------------------------------

TEST(PointInTriangle, InsideOutsideCornersAndLines) {
  const double triangle[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  const double line[3][3] = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  // The second corner is the one the reported distance is measured from; the line array is a
  // triangle with collinear corners.
  const struct {
    const double (*corners)[3];
    double point[3];
    bool inside;
  } cases[] = {
      {triangle, {2, 2, 0}, true}, {triangle, {6, 6, 0}, false},
      {triangle, {5, 0, 0}, true}, {triangle, {0, 0, 0}, false},  // on a corner
      {line, {2, 0, 0}, true},     {line, {2, 1, 0}, false},
  };
  for (const auto& c : cases) {
    double distance = -1.0;
    EXPECT_EQ(IsPointInTriangle(c.point, c.corners, &distance), c.inside)
        << c.point[0] << "," << c.point[1] << "," << c.point[2];
    if (c.inside) {
      // The distance is checked only for inside points, as the planar distance to the second
      // corner.
      EXPECT_DOUBLE_EQ(distance, std::hypot(c.point[0] - c.corners[1][0], c.point[1] - c.corners[1][1]));
    }
  }
  const double a[3] = {1, 2, 3};
  EXPECT_EQ(DotProduct(a, a), 14.0);
  // A null second vector gives 0 instead of failing.
  EXPECT_EQ(DotProduct(a, nullptr), 0.0);
}

TEST(LineCurve, ShortSegmentsAreFlaggedButMade) {
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(10.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(0.,0.,0.0000001));");
  NbcHandle curve = nullptr;
  // A 10 mm segment returns 0; a 1e-7 segment returns 1 but still makes a curve, so the curve is
  // freed after each call. A null endpoint also returns 1.
  EXPECT_EQ(MakeLineCurve(FileUnits{}, step.Get<stp_cartesian_point>(1), step.Get<stp_cartesian_point>(2), &curve), 0);
  EXPECT_NE(curve, nullptr);
  nwFreNbs(&curve);
  EXPECT_EQ(MakeLineCurve(FileUnits{}, step.Get<stp_cartesian_point>(1), step.Get<stp_cartesian_point>(3), &curve), 1);
  nwFreNbs(&curve);
  EXPECT_EQ(MakeLineCurve(FileUnits{}, nullptr, step.Get<stp_cartesian_point>(3), &curve), 1);
}

// ---- Healing pass -----------------------------------------------------------------------------

class Healing : public ::testing::Test {
 protected:
  // The dv_stdbfg setting made here is put back to 0 in TearDown, so it does not carry into other
  // tests.
  void SetUp() override {
    dv_SetFuncShowMessageString(ShowMessage);
    dv_stdbfg(2);
  }
  void TearDown() override { dv_stdbfg(0); }
  // Each run builds a fresh reader from the current options_ and units_, so changes made between
  // runs within one test take effect.
  int Run(int seam_mode) {
    STEP2VOD reader(&options_);
    reader.Geometry.Units = units_;
    reader.Rules.SeamMode = seam_mode;
    CaptureConsole();
    const int result = reader.PostProcessHealing();
    console_ = GetCapturedConsole();
    return result;
  }
  // Stays -1 if the model reports nothing for that index.
  static double Tolerance(int index) {
    double value = -1.0;
    dv_GetModelTolerance(dv_GetModel(), index, &value);
    return value;
  }
  ko_QnStepToGavOpt options_;
  FileUnits units_;  // of the file the healed model came from
  std::string console_;
};

TEST_F(Healing, DefaultsHalveTheBaseForApproximationAndSeparateLoops) {
  EXPECT_EQ(Run(1), 0);
  EXPECT_DOUBLE_EQ(Tolerance(0), 0.001);  // the kernel's default
  EXPECT_DOUBLE_EQ(Tolerance(2), 0.005);
  EXPECT_NE(console_.find("STATUS : Postprocess healing...\nINFO   :   Used Tolerance \n"
                          "INFO   :   Point Tolerance = 0.001000\nINFO   :   Approximate Tolerance = 0.005000\n"),
            std::string::npos)
      << console_;
  EXPECT_NE(console_.find("STATUS : Imprinting seams only between 2 outer loops.\n"), std::string::npos);
  EXPECT_NE(console_.find("STATUS : Translated  85% of STEP file\n"), std::string::npos);
  EXPECT_NE(console_.find("STATUS : Separating loops...\n"), std::string::npos);
}

// PointTolerance -1 takes the file's value instead: 25.4 × 0.0001 = 0.00254 mm, and the
// approximation tolerance is half of it, 0.00127. Seam mode 0 prints neither the imprint line nor
// 85%.
TEST_F(Healing, FileToleranceInInches) {
  options_.PointTolerance = -1.0;
  units_.LengthUnitFactor = 25.4;
  units_.UnitPointTolerance = 0.0001;
  EXPECT_EQ(Run(0), 0);
  EXPECT_DOUBLE_EQ(Tolerance(0), 0.00254);
  EXPECT_DOUBLE_EQ(Tolerance(2), 0.00127);
  EXPECT_EQ(console_.find("Imprinting"), std::string::npos);
  EXPECT_EQ(console_.find("85%"), std::string::npos);
}

// The approximation value 6e-7 and angle value 1e-9 are kept, ShortCurveTolerance leaves index 5
// at its default, and MergeTolerance sets index 6.
TEST_F(Healing, ThresholdsOfTheUsersTolerances) {
  options_.ApproximationTolerance = 6e-7;
  options_.AngleTolerance = 1e-9;
  options_.ShortCurveTolerance = 5e-7;
  options_.MergeTolerance = 0.02;
  EXPECT_EQ(Run(1), 0);
  EXPECT_DOUBLE_EQ(Tolerance(2), 6e-7);
  EXPECT_DOUBLE_EQ(Tolerance(3), 1e-9);
  EXPECT_DOUBLE_EQ(Tolerance(5), 0.01);  // kernel default kept
  EXPECT_DOUBLE_EQ(Tolerance(6), 0.02);

  // The second run with 4e-7 falls back to half the 0.004 point tolerance (0.002), while 6e-7 was
  // kept.
  options_.ApproximationTolerance = 4e-7;
  options_.PointTolerance = 0.004;
  EXPECT_EQ(Run(1), 0);
  EXPECT_DOUBLE_EQ(Tolerance(0), 0.004);
  EXPECT_DOUBLE_EQ(Tolerance(2), 0.002);
}

TEST_F(Healing, SeamToleranceFollowsTheFilesUncertainty) {
  EXPECT_EQ(Run(2), 0);
  EXPECT_NE(console_.find("STATUS : Imprinting seams... (Tolerance: 0.016mm)\n"), std::string::npos) << console_;
  // A smaller file uncertainty lowers the seam tolerance from 0.016 mm to 0.006 mm, and an
  // explicit CreateSeamTolerance replaces the derived value altogether.
  units_.UnitPointTolerance = 0.00005;
  EXPECT_EQ(Run(2), 0);
  EXPECT_NE(console_.find("STATUS : Imprinting seams... (Tolerance: 0.006mm)\n"), std::string::npos) << console_;
  options_.CreateSeamTolerance = 0.05;
  EXPECT_EQ(Run(2), 0);
  EXPECT_NE(console_.find("STATUS : Imprinting seams... (Tolerance: 0.05mm)\n"), std::string::npos) << console_;
}

TEST_F(Healing, SkipHealingDoesNothingAtAll) {
  options_.SkipHealing = true;
  // Setting index 2 to 0.3 first shows that skipping healing leaves model tolerances untouched as
  // well as printing nothing.
  dv_SetModelTolerance(dv_GetModel(), 2, 0.3);
  EXPECT_EQ(Run(2), 0);
  EXPECT_EQ(console_, "");
  EXPECT_DOUBLE_EQ(Tolerance(2), 0.3);
  options_.SkipHealing = false;
  // CheckLoopType 0 alone stops the loop-separation step while healing runs.
  options_.CheckLoopType = 0;
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(console_.find("Separating"), std::string::npos);
}

// ---- The driver's files -----------------------------------------------------------------------

const char* const kSmallStep =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('small','2026-01-01T00:00:00',(''),(''),'','CATIA V5','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nEND-ISO-10303-21;\n";

class Driver : public ::testing::Test {
 protected:
  // SetUp runs after the members are constructed, so small.stp is written inside the scratch
  // folder that inside_ has made current.
  void SetUp() override {
    dv_SetFuncShowMessageString(ShowMessage);
    std::ofstream("small.stp") << kSmallStep;
    // This is the same name the reader gives its copies, as the file-existence checks below show;
    // it depends on the process id.
    copy_name_ = "stp2gav" + std::to_string(win32::_getpid()) + ".stp";
  }
  // The reader's file state is copied out before the reader is destroyed at the end of this
  // method.
  long Read(const std::string& path) {
    STEP2VOD reader(&options_);
    CaptureConsole();
    const long result = reader.Read(path).code();
    console_ = GetCapturedConsole();
    base_directory_ = reader.Files.BaseDirectory;
    current_path_ = reader.Files.CurrentStepFilePath;
    open_files_ = reader.Files.OpenStepFiles;
    return result;
  }
  TestFolder scratch_;
  fs::path folder_ = scratch_.path();
  // Declared after folder_, so the working folder is changed only once the scratch path is known.
  WorkingFolder inside_{folder_};
  std::string copy_name_;
  ko_QnStepToGavOpt options_;
  std::string console_;
  std::string base_directory_;
  std::string current_path_;
  std::list<std::string> open_files_;
};

TEST_F(Driver, RelativeAndAbsolutePathsGiveTheFilesPlace) {
  fs::create_directory("parts");
  fs::copy_file("small.stp", "parts/a.stp");
  // A relative path gives an absolute CurrentStepFilePath under the working folder and an empty
  // BaseDirectory, and OpenStepFiles records the path as it was given.
  EXPECT_EQ(Read("parts/a.stp"), 0) << console_;
  EXPECT_EQ(current_path_, folder_.string() + "/parts/a.stp");
  EXPECT_EQ(base_directory_, "");
  EXPECT_EQ(open_files_, std::list<std::string>{"parts/a.stp"});

  const std::string absolute = (folder_ / "small.stp").string();
  EXPECT_EQ(Read(absolute), 0) << console_;
  EXPECT_EQ(current_path_, absolute);
  EXPECT_EQ(base_directory_, folder_.string() + "/");

  // Paths written for Windows: the place is known before the file is looked for.
  EXPECT_EQ(Read("C:\\data\\a.stp"), 130);
  // The read fails with 130, yet the backslash-separated base directory, UNC form included, is
  // already derived.
  EXPECT_EQ(current_path_, "C:\\data\\a.stp");
  EXPECT_EQ(base_directory_, "C:\\data\\");
  EXPECT_EQ(Read("\\\\server\\share\\b.step"), 130);
  EXPECT_EQ(base_directory_, "\\\\server\\share\\");
  const std::string deep = std::string(300, 'd') + "/" + std::string(300, 'e') + ".stp";
  // A path with 300-character components still fails only as not found, with its current path
  // joined to the working folder.
  EXPECT_EQ(Read(deep), 130);
  EXPECT_EQ(current_path_, folder_.string() + "/" + deep);
}

// The read of two-byte text sets its locale for the read only.
TEST_F(Driver, TwoByteModeLeavesTheCallersLocale) {
  // The locale name is copied to a string before any read, since later calls could change what
  // setlocale's pointer holds.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  options_.DirectConvert2ByteCharacter = 1;
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  // A failing read must also restore the caller's locale.
  EXPECT_EQ(Read("none.stp"), 130);
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

TEST_F(Driver, MissingInputIsNotFound) {
  EXPECT_EQ(Read("none.stp"), 130);
  EXPECT_NE(console_.find("ERROR  : Input file is not found: none.stp\n"), std::string::npos);
}

TEST_F(Driver, RenamedCopyIsReadAndRemovedUnlessDebugging) {
  options_.ReadRenamedStepFile = true;
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  // Without a raised debug level the renamed copy is removed after the read. At level 3 it is
  // kept, and the input itself is never removed.
  EXPECT_FALSE(fs::exists(copy_name_));
  options_.DebugLevel = 3;
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  EXPECT_TRUE(fs::exists(copy_name_));
  EXPECT_TRUE(fs::exists("small.stp"));
}

TEST_F(Driver, TwoByteModeReadsThroughThePrePassCopy) {
  options_.DirectConvert2ByteCharacter = 2;
  // Mode 2 reads through the pre-pass copy; at debug level 3 that copy is kept and still holds the
  // data section's text.
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  EXPECT_FALSE(fs::exists(copy_name_));
  options_.DebugLevel = 3;
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  std::ifstream copy(copy_name_);
  std::stringstream text;
  text << copy.rdbuf();
  EXPECT_NE(text.str().find("CARTESIAN_POINT"), std::string::npos);
}

// A file already under the copy's name belongs to someone else: it is neither
// read, overwritten nor removed, and the input is read itself.
TEST_F(Driver, ForeignFileUnderTheCopysNameIsLeftAlone) {
  std::ofstream(copy_name_) << "someone else's";
  options_.ReadRenamedStepFile = true;
  EXPECT_EQ(Read("small.stp"), 0) << console_;
  std::ifstream kept(copy_name_);
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), "someone else's");

  // Nor is it taken when the input needs the cleaning pre-pass.
  std::string cut = kSmallStep;
  // Cutting before the last "ENDSEC;\nEND" drops the end of the data section and the file
  // terminator.
  cut.resize(cut.find("ENDSEC;\nEND"));
  std::ofstream("cut.stp") << cut;
  options_.ReadRenamedStepFile = false;
  // The read fails with 501, but with the foreign file in place no copy is made, so the cut-short
  // message is absent.
  EXPECT_EQ(Read("cut.stp"), 501) << console_;
  EXPECT_EQ(console_.find("cut short"), std::string::npos) << console_;
  // Once the name is free the pre-pass copy is made (and removed): it finds
  // the text cut short.
  fs::remove(copy_name_);
  EXPECT_EQ(Read("cut.stp"), 501) << console_;
  // Once the name is free the pre-pass copy is made, it reports the cut, and it is removed again.
  EXPECT_NE(console_.find("The input STEP file is cut short"), std::string::npos) << console_;
  EXPECT_FALSE(fs::exists(copy_name_));
}

}  // namespace
