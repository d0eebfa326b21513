// The writer's own rules: output names, schema table, time stamps, product
// names, progress, the measure cache and the records; and what a failed
// rewrite leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../core/MessageCapture.h"
#include "TestFolder.h"
#include "WriterDesign.h"
#include "core/ValidationPropertyException.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterConverterCalls.h"
#include "writer/WriterDates.h"
#include "writer/WriterNames.h"
#include "writer/WriterNaming.h"
#include "writer/WriterPaths.h"
#include "writer/WriterRecords.h"
#include "writer/WriterSchemaTable.h"
#include "writer/WriterState.h"

namespace {

TEST(WriterPaths, BothSlashesSeparateFolders) {
  const struct {
    const char* path;
    const char* directory;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"C:\\out\\model.gav", "C:\\out\\", "model", "gav"},
      // The name follows the last separator of either kind.
      {"out\\dir/model.stp", "out\\dir/", "model", "stp"},
      {"out/dir\\model.stp", "out/dir\\", "model", "stp"},
      {"a.b\\part", "a.b\\", "part", ""},
      // No drives: a colon is part of the name.
      {"C:model.stp", "", "C:model", "stp"},
      {"part", "", "part", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const OutputPathParts parts = SplitOutputPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.stem, c.stem);
    EXPECT_EQ(parts.extension, c.extension);
  }
  EXPECT_TRUE(IsAcceptedExtension("STEP", false));
  EXPECT_FALSE(IsAcceptedExtension("xml", false));
  EXPECT_TRUE(IsAcceptedExtension("P28", true));
  EXPECT_FALSE(IsAcceptedExtension("stp", true));
}

TEST(WriterSchemas, HeaderValuesByProtocolEditionAndMode) {
  const std::string second = "AP203_CONFIGURATION_CONTROLLED_3D_DESIGN_OF_MECHANICAL_PARTS_AND_ASSEMBLIES_MIM_LF";
  const struct {
    long p, v, e;
    const char* description;
    const char* protocol;
    long year;
    std::string file_schema;
  } cases[] = {
      {1, 0, 0, "AP203 STEP file", "config_control_design", 1994, "CONFIG_CONTROL_DESIGN"},
      {1, 1, 0, "AP203 STEP file", "config_control_design", 1996, "CONFIG_CONTROL_DESIGN"},
      {1, 0, 1, "AP203 STEP file", "config_control_design", 1994, second},
      // Second-edition content is named second edition in FILE_SCHEMA too.
      {1, 2, 0, "AP203 edition2 STEP file",
       "ap203_configuration_controlled_3d_design_of_mechanical_parts_and_assemblies_mim_lf", 2001, second},
      {2, 2, -1, "AP203 edition2 STEP file", "config_control_design", 2001, second},
      {3, 1, 0, "AP214 STEP file", "automotive_design", 2001, "AUTOMOTIVE_DESIGN"},
      {4, 1, 0, "AP242 STEP file", "ap242_managed_model_based_3d_engineering_mim_lf", 2011,
       "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "P" << c.p << " V" << c.v << " E" << c.e);
    const SchemaChoice choice = ChooseSchema(c.p, c.v, c.e);
    ASSERT_FALSE(choice.Description.empty());
    EXPECT_EQ(choice.Description.front(), c.description);
    EXPECT_STREQ(choice.ProtocolSchema, c.protocol);
    EXPECT_EQ(choice.Year, c.year);
    EXPECT_EQ(choice.DesignSchema, c.file_schema);
    // The schema-name hook names the same schema.
    WriterState state;
    state.Schema = {static_cast<int>(c.p), static_cast<int>(c.v), static_cast<int>(c.e)};
    EXPECT_STREQ(WriterSaveHooks(state).schemaName(nullptr, nullptr), c.file_schema.c_str());
  }
  EXPECT_EQ(ChooseSchema(4, 1, 0).Description.size(), 4u);
}

TEST(WriterDates, ZoneSignBelongsToTheWholeOffset) {
  const struct {
    const char* stamp;
    long hours, minutes;
    bool behind;
  } cases[] = {
      {"2026-12-13T14:05:09-05:00", 5, 0, true},
      {"2026-12-13T14:05:09+09:00", 9, 0, false},
      {"2026-12-13T14:05:09-00:30", 0, 30, true},
      {"2026-12-13T14:05:09+05:45", 5, 45, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    const TimeStampParts parts = ParseTimeStamp(c.stamp);
    EXPECT_EQ(parts.year, 2026);
    EXPECT_EQ(parts.month, 12);
    EXPECT_EQ(parts.day, 13);
    EXPECT_EQ(parts.second, 9);
    EXPECT_EQ(parts.zone_hours, c.hours);
    EXPECT_EQ(parts.zone_minutes, c.minutes);
    EXPECT_EQ(parts.zone_behind, c.behind);
  }
}

TEST(WriterNames, AsciiNamesNeverReadPastTheName) {
  const struct {
    std::string local;
    const char* ascii;
  } cases[] = {
      {"box", "box"},
      {"\x82\xA0\x82\xA2", "______"},  // two double-byte characters
      {"\xB1x", "___x"},               // a single-byte katakana stands alone
      {"ab\x82", "ab___"},             // a lead byte at the end takes nothing along
      {"a\x7f"
       "bc",
       "a___c"},  // DEL takes the byte after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ascii);
    EXPECT_EQ(AsciiProductName(c.local), c.ascii);
  }
  EXPECT_EQ(AsciiProductName(std::string(300, 'n')).size(), 255u);

  std::map<std::string, dv_Handle> names;
  // Handles are only compared.
  int elements[3] = {};
  const auto first = reinterpret_cast<dv_Handle>(&elements[0]);
  const auto second = reinterpret_cast<dv_Handle>(&elements[1]);
  const auto third = reinterpret_cast<dv_Handle>(&elements[2]);
  EXPECT_EQ(UniqueProductName(names, "box", first), "box");
  EXPECT_EQ(UniqueProductName(names, "box", second), "box0");
  EXPECT_EQ(UniqueProductName(names, "box", first), "box");
  EXPECT_EQ(UniqueProductName(names, "box", third), "box1");
  EXPECT_EQ(UniqueProductName(names, "Box", third), "Box");
}

// Face-name bases never repeat over the write, whatever the volumes are called.
TEST(WriterNaming, ShellFaceBasesAreUniqueOverTheWrite) {
  WriterNaming names;
  const struct {
    const char* volume;
    const char* base;
  } cases[] = {
      {"A", "A"},
      {"A", "A1"},
      {"A1", "A11"},
      {"A", "A2"},
      // An unnamed volume's first shell is "0", then the numbers no base holds.
      {"", "0"},
      {"", "1"},
      {"0", "01"},
  };
  for (const auto& c : cases) EXPECT_EQ(names.ShellFaceBase(c.volume), c.base) << c.volume;
}

TEST(WriterProgress, PercentagesNeitherDivideByZeroNorOverflow) {
  EXPECT_EQ(WorkPercent(0, 0), 100);
  EXPECT_EQ(WorkPercent(5, 0), 100);
  EXPECT_EQ(WorkPercent(50'000'000, 60'000'000), 83);  // count * 100 passes 2^32
  EXPECT_EQ(WorkPercent(-1, 10), 0);

  WriterState state;
  testing::internal::CaptureStdout();
  ReportWriteProgress(state.Progress, false, 0);  // an empty model: done at once
  ReportWriteProgress(state.Progress, false, 0);  // shown once per pass
  state.Progress.WorkTotal = 1000;
  ReportWriteProgress(state.Progress, false, 250);
  ReportWriteProgress(state.Progress, false, 251);  // same percentage: no second line
  // The toolkit's hook of a save reports to its write.
  EXPECT_EQ(WriterSaveHooks(state).progress(nullptr, 950), 0);  // within 100 instances of the end
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console,
            "STATUS : Translated 100% of GAV file\n"
            "STATUS : Translated  25% of GAV file\n"
            "STATUS : Wrote 100% of STEP file\n");
}

TEST(WriterUnits, MeasureValuesAreKeyedByKindAndValue) {
  ko_QnGavToStepOpt options;
  WriterDesign design;
  VOD2STEP writer(&options, nullptr, nullptr);
  int element = 0;
  const auto body = reinterpret_cast<dv_Handle>(&element);
  // A tolerance equal to the degree's factor in radians is still a length.
  const double tolerance = 0.017453292519943295;
  stp_representation_context* context = writer.GetGeometricContext(body, tolerance);
  ASSERT_NE(context, nullptr);
  stp_uncertainty_measure_with_unit* uncertainty = writer.Units.UncertaintyCache.at(tolerance);
  EXPECT_TRUE(uncertainty->value_component().is_length_measure());
  const std::string text = design.Text();
  EXPECT_NE(text.find("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.017453292519943295)"), std::string::npos);
  EXPECT_NE(text.find("PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.017453292519943295)"), std::string::npos);
}

TEST(WriterRecords, OrderingsColoursAndDistances) {
  ko_QnDispAtrr visible, hidden;
  hidden.Visible = 0;
  EXPECT_TRUE(hidden < visible || visible < hidden);
  ko_QnDispAtrr dim, bright;
  dim.Red = 0.5;
  dim.Layer = 99;
  bright.Red = 0.6;
  EXPECT_TRUE(dim < bright);
  EXPECT_FALSE(bright < dim);

  double rgb[3] = {};
  GetRgbOfColour(dv_ColorRecord{2, 0.1, 0.2, 0.3}, rgb);
  EXPECT_EQ(rgb[0], -1.0);
  EXPECT_EQ(rgb[2], -1.0);
  GetRgbOfColour(dv_ColorRecord{3, 0.1, 0.2, 0.3}, rgb);
  EXPECT_EQ(rgb[1], 0.2);

  const double v[3] = {3.0, 4.0, 0.0};
  EXPECT_EQ(VectorLength(v), 5.0);
  EXPECT_EQ(VectorLength(nullptr), 0.0);
  EXPECT_EQ(PointDistance(v, v), 0.0);
  EXPECT_EQ(PointDistance(v, nullptr), 0.0);
}

// Files left under the names of the temporary file and of the text pass's
// copy (by an earlier run whose process had the same id) are passed over and
// left alone. Both temporary files are made beside the output, not in the
// working folder, and none is left behind.
TEST(WriterSaving, NamesInTheWayArePassedOverAndNothingIsLeft) {
  TestFolder folder;
  WorkingFolder inside(folder.path());
  dv_clrall();
  const std::string pid = std::to_string(getpid());
  std::filesystem::create_directory(folder / "out");
  folder.Write("out/gav2stp" + pid + ".stp", "in the way\n");
  folder.Write("out/gav2stp" + pid + "_part.stp", "in the way too\n");
  folder.Write("out/part.stp", "earlier\n");
  ko_QnGavToStepOpt options;
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    EXPECT_EQ(writer.Write("out/part.stp").code(), 0);
  }
  EXPECT_NE(folder.Read("out/part.stp").find("Created by Koravel Co. Ltd."), std::string::npos);
  EXPECT_EQ(folder.Read("out/gav2stp" + pid + ".stp"), "in the way\n");
  EXPECT_EQ(folder.Read("out/gav2stp" + pid + "_part.stp"), "in the way too\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 3);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A FIFO at the output's name is kept, and the failed save names the file it
// could not replace.
TEST(WriterSaving, AFailedSaveNamesTheFileItKeeps) {
  TestFolder folder;
  WorkingFolder inside(folder.path());
  dv_clrall();
  std::filesystem::create_directory(folder / "out");
  ASSERT_EQ(::mkfifo(folder.Path("out/part.stp").c_str(), 0600), 0);
  ko_QnGavToStepOpt options;
  pellam::Status written;
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    written = writer.Write("out/part.stp");
  }
  EXPECT_EQ(written.code(), 40);
  EXPECT_EQ(written.kind(), pellam::ErrorKind::kOutputNotWritable);
  EXPECT_EQ(written.error().file, "out/part.stp");
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "out/part.stp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 1);
}

// Converters that fail for the bodies named so: "invalid" with a validation
// property, "broken" with anything else.
class FailingConverters final : public WriterConverterCalls {
 public:
  void ConvertAssemblyValidationProperty(stp_representation_context*, bool, bool, dv_Handle,
                                         stp_product_definition*) override {}
  void ConvertGeometricValidationProperty(stp_representation_context*, bool, bool, const stp_unit&, dv_Handle, bool,
                                          const char*, stp_product_definition_shape*) override {}
  void ConvertUserAttributes(stp_representation_context*, bool, bool, dv_Handle element, stp_product_definition*, bool,
                             bool) override {
    std::string name;
    dv_GetBodyName(element, &name);
    if (name == "invalid") throw ValidationPropertyException("volume failed");
    if (name == "broken") throw std::runtime_error("kernel trouble");
  }
};

dv_Handle AddBody(int number, const char* name) {
  dv_Handle body = nullptr;
  EXPECT_EQ(dv_addbdy(number, -1, -1, &body), 0);
  EXPECT_EQ(dv_SetBodyName(body, name), 0);
  return body;
}

// A failed validation property ends the run with 999 and nothing saved; any
// other failure of a body is reported (what it wrote stays), and the bodies
// after it are written.
TEST(WriterDriver, BodyFailures) {
  FailingConverters failing;
  ko_QnGavToStepOpt options;
  options.Protocol = 4;
  options.ConvertValidationProperty = 4;
  const struct {
    std::vector<const char*> bodies;
    long result;
    std::vector<std::string> products;
  } cases[] = {
      {{"first", "invalid", "third"}, 999, {}},
      {{"first", "broken", "third"}, 0, {"first", "third"}},
  };
  for (const auto& c : cases) {
    TestFolder folder;
    WorkingFolder inside(folder.path());
    dv_clrall();
    for (std::size_t i = 0; i < c.bodies.size(); ++i) AddBody(static_cast<int>(i + 1), c.bodies[i]);
    {
      VOD2STEP writer(&options, nullptr, nullptr);
      writer.Converters.Properties = &failing;
      EXPECT_EQ(writer.Write("out.stp").code(), c.result);
    }
    if (c.products.empty()) {
      EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
      continue;
    }
    const std::string text = folder.Read("out.stp");
    for (const std::string& name : c.products)
      EXPECT_NE(text.find("PRODUCT('" + name + "','" + name + "'"), std::string::npos) << name;
  }
  dv_clrall();
}

// A kind the options ask for without its converter is an error naming it; a
// converter that is set silences its own.
TEST(WriterDriver, MissingConverterIsAnError) {
  const struct {
    void (*ask)(ko_QnGavToStepOpt&);
    const char* error;
  } cases[] = {
      {[](ko_QnGavToStepOpt& o) { o.XConvertNote = true; }, "ERROR  : No PMI converter: PMI is not written.\n"},
      {[](ko_QnGavToStepOpt& o) { o.ConvertValidationProperty = 8; }, "ERROR  : No PMI converter:"},
      {[](ko_QnGavToStepOpt& o) { o.ConvertValidationProperty = 1; }, "ERROR  : No property converter:"},
      {[](ko_QnGavToStepOpt& o) { o.XConvertUserProperty = true; }, "ERROR  : No property converter:"},
      {[](ko_QnGavToStepOpt& o) { o.XConvertView = true; },
       "ERROR  : No view converter: saved views are not written.\n"},
  };
  for (const auto& c : cases) {
    ko_QnGavToStepOpt options;
    c.ask(options);
    VOD2STEP writer(&options, nullptr, nullptr);
    MessageCapture messages;
    writer.ReportMissingConverters();
    EXPECT_NE(messages.Text().find(c.error), std::string::npos) << c.error << messages.Text();
  }
  ko_QnGavToStepOpt options;
  options.ConvertValidationProperty = 4;
  FailingConverters properties;
  VOD2STEP writer(&options, nullptr, nullptr);
  writer.Converters.Properties = &properties;
  MessageCapture messages;
  writer.ReportMissingConverters();
  options.ConvertValidationProperty = 0;
  writer.ReportMissingConverters();
  EXPECT_EQ(messages.Text(), "");
}

}  // namespace
