// Property converters: user attributes, geometric, assembly and attribute
// validation properties written into a design, written as Part 21 text by the
// toolkit, read back by it and converted back into the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "PropertyTestSupport.h"
#include "StepSnippet.h"
#include "WriterDesign.h"
#include "converters/STAssemblyVPConverter.h"
#include "converters/STGeometricVPConverter.h"
#include "converters/STUdaConverter.h"
#include "converters/STUdaVPConverter.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "writer/VOD2STEP.h"

namespace {

class PropertyConverters : public ::testing::Test {
 protected:
  // The case loops below call dv_clrall again before each case, so each test and each case builds
  // its bodies from the same starting state.
  void SetUp() override { dv_clrall(); }
  void TearDown() override { dv_clrall(); }

  // The product definition and shape of an element, in the writer's design.
  void MakeProduct() {
    // Each test calls this only after constructing its WriterDesign. The members are overwritten
    // on each call, so a looped case gets a fresh definition and shape.
    product_definition_ = stp_product_definition::create();
    product_definition_->id("design");
    shape_ = stp_product_definition_shape::create();
    shape_->name("");
    stp_characterized_product_definition product;
    product._product_definition(product_definition_);
    stp_characterized_definition characterized;
    characterized._characterized_product_definition(product);
    // The shape reaches its product definition through two select wrappers:
    // characterized_definition around characterized_product_definition.
    shape_->definition(characterized);
  }

  // The representation items of the one property definition of that name, read back.
  static std::vector<stp_representation_item*> ItemsOf(const ReadDesign& read, const char* name,
                                                       std::string* representation_name = nullptr) {
    // Every property_definition with the given name adds its items in instance order, so two
    // matching definitions give one concatenated list. Definitions without a representation are
    // skipped.
    std::vector<stp_representation_item*> items;
    for (RoseObject* object : read.design()->instancesOf(stp_property_definition::type())) {
      auto* definition = rose_cast<stp_property_definition>(object);
      // product_definition_shape is a subtype of property_definition and is returned by
      // instancesOf too, so exact shapes are excluded even when their name matches.
      if (object->isExactly("product_definition_shape") || !STEPUtil::IsEqual(definition->name(), name)) continue;
      stp_representation* representation = STEPUtil::GetPropertyRepresentation(definition);
      if (representation == nullptr) continue;
      // Overwritten by each matching definition, so the caller sees the last one's name. Tests
      // seed it with "?" to prove that an empty name was really written.
      if (representation_name != nullptr) *representation_name = representation->name();
      for (std::size_t i = 0; i < representation->items()->size(); ++i)
        items.push_back(representation->items()->get(i));
    }
    return items;
  }

  static std::vector<std::string> NamesOf(const std::vector<stp_representation_item*>& items) {
    std::vector<std::string> names;
    // A null item becomes "<null>", so a comparison fails with a readable list instead of
    // dereferencing null.
    for (const stp_representation_item* item : items) names.push_back(item ? item->name() : "<null>");
    return names;
  }

  // Default-constructed and passed by address to each VOD2STEP writer in these tests.
  ko_QnGavToStepOpt options_;
  stp_product_definition* product_definition_ = nullptr;
  stp_product_definition_shape* shape_ = nullptr;
};

// ---- User attributes ---------------------------------------------------------------------

void AddKernelAttributes(dv_Handle body) {
  // Eight attributes are made and the tests expect seven back. The one with an empty type string
  // is never converted, and Note, created with code 5, returns as code 0 text. Material's value
  // carries non-ASCII bytes to check that text passes through unchanged.
  dv_CreateModelUserAttribute2(body, 0, "Material", "Steel \xC3\x89", "text", 0);
  dv_CreateModelUserAttribute2(body, 1, "Count", "12", "number", 0);
  dv_CreateModelUserAttribute2(body, 2, "Ratio", "0.1234567", "number", 0);
  // A real near the low end of the double range with a one in its last significant digit. The
  // expected value is the same string, so the write must keep full precision.
  dv_CreateModelUserAttribute2(body, 2, "Tiny", "1.0000000000000002e-300", "number", 0);
  dv_CreateModelUserAttribute2(body, 3, "Flag", "1", "bool", 0);
  // A bool written as "false" comes back as "0" in the plain item form and as "FALSE" text in the
  // AP214 form.
  dv_CreateModelUserAttribute2(body, 3, "Off", "false", "bool", 0);
  dv_CreateModelUserAttribute2(body, 4, "Hidden", "x", "", 0);  // never converted
  dv_CreateModelUserAttribute2(body, 5, "Note", "n", "text", 0);
}

// Writes the same attributes in the plain and AP214 item forms and reads each file back into a new
// body. It then checks the attributes, the per-type counts and the validation property that
// records those counts.
TEST_F(PropertyConverters, UserAttributesRoundTripInBothItemForms) {
  struct Case {
    bool ap214;
    std::vector<Attribute> expected;
  };
  const std::vector<Case> cases = {
      {false,
       {{0, "Material", "Steel \xC3\x89", "text"},
        {1, "Count", "12", "number"},
        {2, "Ratio", "0.1234567", "number"},
        {2, "Tiny", "1.0000000000000002e-300", "number"},
        {3, "Flag", "1", "bool"},
        {3, "Off", "0", "bool"},
        {0, "Note", "n", "text"}}},
      // The AP214 form has no boolean item: booleans come back as their text.
      {true,
       {{0, "Material", "Steel \xC3\x89", "text"},
        {1, "Count", "12", "number"},
        {2, "Ratio", "0.1234567", "number"},
        {2, "Tiny", "1.0000000000000002e-300", "number"},
        {0, "Flag", "TRUE", "text"},
        {0, "Off", "FALSE", "text"},
        {0, "Note", "n", "text"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ap214 ? "AP214 items" : "plain items");
    dv_clrall();
    dv_Handle body = NewBody(1);
    AddKernelAttributes(body);
    std::string text;
    STUdaConverter written;
    {
      // The writer objects live only in this block, so they are destroyed before ReadDesign parses
      // the captured text. written is declared outside the block so its counts stay readable
      // afterwards.
      WriterDesign design;
      VOD2STEP writer(&options_, nullptr, nullptr);
      MakeProduct();
      written = STUdaConverter(writer.GetGeometricContext(body, 0.01), c.ap214, body);
      written.ConvertToStep(product_definition_);
      // Built from written's context and given written itself, so it must run after
      // written.ConvertToStep has filled the counts it records.
      STUdaVPConverter counts(written.Context, c.ap214, false);
      counts.ConvertToStep(written, product_definition_);
      text = design.Text();
    }
    // Of the seven converted, Material and Note are text, Count is integer, Ratio and Tiny are
    // real, and Flag and Off are boolean.
    EXPECT_EQ(written.AttributeCount, 7);
    EXPECT_EQ(written.TextCount, 2);
    EXPECT_EQ(written.IntegerCount, 1);
    EXPECT_EQ(written.RealCount, 2);
    EXPECT_EQ(written.BooleanCount, 2);
    // For AP214 both sides are the same find, so this holds trivially. For plain items it requires
    // that "TRUE" appear nowhere in the text.
    EXPECT_EQ(text.find("TRUE"), c.ap214 ? text.find("TRUE") : std::string::npos);

    ReadDesign read(text);
    dv_Handle back = NewBody(2);
    // The reader gets no context. Any message it logs would fail the empty-text check below.
    STUdaConverter reader(nullptr, false, back);
    MessageCapture messages;
    reader.ConvertToGav(read.First<stp_product_definition>());
    EXPECT_EQ(AttributesOf(back), c.expected);
    EXPECT_EQ(messages.Text(), "");

    // The attribute validation property counts what the file holds.
    std::string representation_name = "?";
    const auto items = ItemsOf(read, "attribute validation property", &representation_name);
    // Seeded with "?" so this shows the representation really carries an empty name.
    EXPECT_EQ(representation_name, "");
    EXPECT_EQ(NamesOf(items),
              (std::vector<std::string>{"part user attributes", "text user attributes", "integer user attributes",
                                        "real user attributes", "boolean user attributes"}));
    std::vector<long> counts;
    for (stp_representation_item* item : items) {
      long n = -1;
      EXPECT_TRUE(ReadIntegerItem(item, &n));
      // Only the AP214 form writes the counts as exactly value_representation_item.
      // ReadIntegerItem has to read both forms.
      EXPECT_EQ(item->isExactly("value_representation_item"), c.ap214);
      counts.push_back(n);
    }
    // Same order as the names above: all attributes, then text, integer, real and boolean,
    // matching the counts checked on the writer.
    EXPECT_EQ(counts, (std::vector<long>{7, 2, 1, 2, 2}));
  }
}

// A converter without a context writes no items and counts nothing. One given a volume handle
// instead of a body or assembly counts nothing even with a real context.
TEST_F(PropertyConverters, UserAttributesWithoutContextWriteAndCountNothing) {
  dv_Handle body = NewBody(1);
  AddKernelAttributes(body);
  WriterDesign design;
  MakeProduct();
  STUdaConverter converter(nullptr, false, body);
  converter.ConvertToStep(product_definition_);
  EXPECT_EQ(converter.AttributeCount + converter.TextCount + converter.IntegerCount + converter.RealCount +
                converter.BooleanCount,
            0);
  // No representation item of any kind may exist in the design, not merely none for attributes.
  EXPECT_TRUE(design.design()->instancesOf(stp_representation_item::type()).empty());
  // An element that is neither a body nor an assembly gets nothing either.
  dv_Handle volume = AddVolume(body, 0, true, 1.0, 1.0, nullptr);
  VOD2STEP writer(&options_, nullptr, nullptr);
  STUdaConverter of_volume(writer.GetGeometricContext(body, 0.01), false, volume);
  of_volume.ConvertToStep(product_definition_);
  EXPECT_EQ(of_volume.AttributeCount, 0);
}

// Mass holds a MASS_MEASURE in kilograms and is reported as unconvertible. Area is 2 square
// centimetres through a derived unit. "No association" has a representation but no
// general_property_association.
TEST_F(PropertyConverters, UnreadableUserAttributeIsReportedAndTheRestRead) {
  StepSnippet snippet(
      "#1=PRODUCT_DEFINITION('design','',$,$);\n"
      "#2=(MASS_UNIT()NAMED_UNIT(*)SI_UNIT(.KILO.,.GRAM.));\n"
      "#3=MEASURE_REPRESENTATION_ITEM('',MASS_MEASURE(2.),#2);\n"
      "#4=PROPERTY_DEFINITION('Mass','',#1);\n"
      "#5=REPRESENTATION('',(#3),$);\n"
      "#6=PROPERTY_DEFINITION_REPRESENTATION(#4,#5);\n"
      "#7=GENERAL_PROPERTY('','Mass',$);\n"
      "#8=GENERAL_PROPERTY_ASSOCIATION('',$,#7,#4);\n"
      "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.CENTI.,.METRE.));\n"
      "#10=DERIVED_UNIT_ELEMENT(#9,2.);\n"
      "#11=DERIVED_UNIT((#10));\n"
      "#12=MEASURE_REPRESENTATION_ITEM('',AREA_MEASURE(2.),#11);\n"
      "#13=PROPERTY_DEFINITION('Area','',#1);\n"
      "#14=REPRESENTATION('',(#12),$);\n"
      "#15=PROPERTY_DEFINITION_REPRESENTATION(#13,#14);\n"
      "#16=GENERAL_PROPERTY('','Area',$);\n"
      "#17=GENERAL_PROPERTY_ASSOCIATION('',$,#16,#13);\n"
      "#18=PROPERTY_DEFINITION('No association','',#1);\n"
      "#19=PROPERTY_DEFINITION_REPRESENTATION(#18,#14);\n");
  dv_Handle body = NewBody(1);
  MessageCapture messages;
  STUdaConverter converter(nullptr, false, body);
  // snippet[1] is product definition #1, which all three property definitions point at.
  converter.ConvertToGav(snippet[1]);
  // One error for Mass only; conversion goes on to the remaining properties instead of stopping.
  EXPECT_EQ(messages.Text(), "ERROR  : Cannot convert UDA 'Mass'.\n");
  // Two square centimetres are 200 mm2; a property without association is no user attribute.
  EXPECT_EQ(AttributesOf(body), (std::vector<Attribute>{{2, "Area", "200", "number"}}));
}

// ---- Geometric validation properties ----------------------------------------------------------

TEST_F(PropertyConverters, GeometricValidationPropertiesOfABodyRoundTrip) {
  dv_Handle body = NewBody(1);
  // Two closed volumes and one open one. Volume is 1000 + 3000 = 4000 and area is 600 + 1000 =
  // 1600. The centroid is (1000 x 5 + 3000 x 1) / 4000 = 2 on each axis. The open volume's area of
  // 50 is not part of the expected 1600.
  const double c1[3] = {5, 5, 5}, c2[3] = {1, 1, 1}, open[3] = {0, 0, 9};
  AddVolume(body, 0, true, 1000, 600, c1);
  AddVolume(body, 1, true, 3000, 1000, c2);
  AddVolume(body, 2, false, -1, 50, open);
  std::string text;
  {
    WriterDesign design;
    VOD2STEP writer(&options_, nullptr, nullptr);
    MakeProduct();
    STGeometricVPConverter converter(writer.GetGeometricContext(body, 0.01), false, false,
                                     writer.Units.GetLengthUnitSelect());
    converter.ConvertBodyToStep(body, "Part", shape_);
    text = design.Text();
  }
  // The property's description names the body that was passed to ConvertBodyToStep.
  EXPECT_NE(text.find("'geometric validation property','volume of Part'"), std::string::npos);
  ReadDesign read(text);
  std::string representation_name = "?";
  EXPECT_EQ(NamesOf(ItemsOf(read, "geometric validation property", &representation_name)),
            (std::vector<std::string>{"volume measure", "surface area measure", "centre point",
                                      "independent surface area measure", "surface centre point"}));
  EXPECT_EQ(representation_name, "");

  dv_Handle back = NewBody(2);
  STGeometricVPConverter reader;
  // A default-constructed converter reads back without a context or length unit.
  reader.ConvertToGav(read.First<stp_product_definition_shape>(), back);
  double volume = 0, area = 0, point[3] = {0, 0, 0};
  int is_set = 0;
  EXPECT_EQ(dv_GetBodyVolume(back, &volume), 0);
  EXPECT_DOUBLE_EQ(volume, 4000);
  EXPECT_EQ(dv_GetBodySurfaceArea(back, &area), 0);
  EXPECT_DOUBLE_EQ(area, 1600);  // the independent area is another quantity
  EXPECT_EQ(dv_GetBodyGravityPoint(back, &is_set, point), 0);
  EXPECT_EQ(is_set, 1);
  for (double c : point) EXPECT_DOUBLE_EQ(c, 2.0);  // weighted by volume
}

// The small body sits at x=10. The large one, also at x=10 in its own frame, is placed at x=100
// inside inner, so its centroid is at 110. Weighted by volume: (1000 x 10 + 3000 x 110) / 4000 =
// 85.
TEST_F(PropertyConverters, AssemblyCentroidIsWeightedByVolumeAndRoundTrips) {
  const double at10[3] = {10, 0, 0};
  dv_Handle small = NewBody(1);
  AddVolume(small, 0, true, 1000, 600, at10);
  dv_Handle large = NewBody(2);
  AddVolume(large, 0, true, 3000, 1000, at10);
  dv_Handle inner = NewAssembly(1);
  AddInstance(inner, large, 1, 100, 0, 0);
  dv_Handle top = NewAssembly(2);
  AddInstance(top, small, 2, 0, 0, 0);
  AddInstance(top, inner, 3, 0, 0, 0);

  bool found = false;
  double sum = 0;
  bool missing = false;
  // The sum reaches into the nested assembly: 1000 from small plus 3000 from large through inner
  // gives 4000.
  EXPECT_TRUE(SumAssemblyVolumes(top, true, &found, &missing, &sum));
  EXPECT_FALSE(missing);
  EXPECT_TRUE(found);
  EXPECT_DOUBLE_EQ(sum, 4000);

  std::string text;
  {
    WriterDesign design;
    VOD2STEP writer(&options_, nullptr, nullptr);
    MakeProduct();
    STGeometricVPConverter converter(writer.GetGeometricContext(top, 0.01), false, false,
                                     writer.Units.GetLengthUnitSelect());
    converter.ConvertAssemblyToStep(top, "asm", shape_);
    text = design.Text();
  }
  ReadDesign read(text);
  dv_Handle back = NewAssembly(3);
  STGeometricVPConverter reader;
  reader.ConvertToGav(read.First<stp_product_definition_shape>(), back);
  double volume = 0, area = 0, point[3] = {0, 0, 0};
  int is_set = 0;
  // Return codes are not checked here; the expectations on the values below catch a failed read.
  dv_GetAssemblyVolume(back, &volume);
  dv_GetAssemblySurfaceArea(back, &area);
  dv_GetAssemblyGravityPoint(back, &is_set, point);
  EXPECT_DOUBLE_EQ(volume, 4000);
  EXPECT_DOUBLE_EQ(area, 1600);
  EXPECT_DOUBLE_EQ(point[0], (1000 * 10 + 3000 * 110) / 4000.0);
  EXPECT_DOUBLE_EQ(point[1], 0);
}

// A volume of 0 makes the strict converter log an error and throw. The lenient one logs warnings,
// skips the failed quantities and still writes the rest.
TEST_F(PropertyConverters, FailedQuantityThrowsOrWarnsByTheAvoidErrorFlag) {
  dv_Handle body = NewBody(1);
  const double c[3] = {1, 2, 3};
  AddVolume(body, 0, true, 0, 600, c);  // a volume of 0 cannot be right
  WriterDesign design;
  VOD2STEP writer(&options_, nullptr, nullptr);
  MakeProduct();
  // Both converters share this context. The strict one throws before writing anything the read
  // below finds, since only one item is expected.
  stp_representation_context* context = writer.GetGeometricContext(body, 0.01);
  {
    MessageCapture messages;
    STGeometricVPConverter strict(context, false, false, writer.Units.GetLengthUnitSelect());
    // With AvoidError off, the error is logged first and then the exception leaves the call.
    EXPECT_THROW(strict.ConvertBodyToStep(body, "Part", shape_), ValidationPropertyException);
    EXPECT_EQ(messages.Text(), "ERROR  : Failed to convert Geometric Validation Property of 'volume'.\n");
  }
  MessageCapture messages;
  STGeometricVPConverter lenient(context, false, true, writer.Units.GetLengthUnitSelect());
  lenient.ConvertBodyToStep(body, "Part", shape_);
  // Both the volume and the centroid weighted by it failed; the area is still written.
  EXPECT_EQ(messages.Text(),
            "WARNING: Failed to convert Geometric Validation Property of 'volume'.\n"
            "WARNING: Failed to convert Geometric Validation Property of 'centroid'.\n");
  ReadDesign read(design.Text());
  std::string representation_name;
  EXPECT_EQ(NamesOf(ItemsOf(read, "geometric validation property", &representation_name)),
            (std::vector<std::string>{"surface area measure"}));
  // When only the area survives, the representation is named "surface area" rather than left empty
  // as in the full round trip.
  EXPECT_EQ(representation_name, "surface area");
}

// The kernel keeps values for bodies, not always for their volumes: a body
// of one volume gives its own; a value known nowhere is left out with a
// warning and never fails the write, whatever AvoidError says.
TEST_F(PropertyConverters, UnknownVolumeValuesComeFromTheBodyOrAreLeftOut) {
  // Each case sets how many closed volumes the body has and whether the body carries its own
  // values. It also gives the items and the number of warnings the write should produce.
  struct Case {
    const char* name;
    int volumes;
    bool body_values;
    std::vector<std::string> items;
    int warnings;
  };
  // One volume borrows the body's values. With no values, or with two volumes, each of volume,
  // area and centroid is left out with a warning and nothing is written.
  const Case cases[] = {
      {"one volume, body values", 1, true, {"volume measure", "surface area measure", "centre point"}, 0},
      {"one volume, no values", 1, false, {}, 3},
      {"two volumes, body values", 2, true, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dv_clrall();
    dv_Handle body = NewBody(1);
    for (int i = 0; i < c.volumes; ++i) {  // closed volumes without values of their own
      dv_Handle volume = nullptr, shell = nullptr;
      ASSERT_EQ(dv_addvol2(body, i, 1, 1, 1, 1, -1, -1, "", &volume), 0);
      ASSERT_EQ(dv_addshl(i, -1, 1, &shell), 0);
    }
    const double centre[3] = {5, 5, 5};
    if (c.body_values) {
      dv_SetBodyVolume(body, 1000);
      dv_SetBodySurfaceArea(body, 600);
      dv_SetBodyGravityPoint(body, centre);
    }

    WriterDesign design;
    VOD2STEP writer(&options_, nullptr, nullptr);
    MakeProduct();
    MessageCapture messages;
    STGeometricVPConverter strict(writer.GetGeometricContext(body, 0.01), false, false,
                                  writer.Units.GetLengthUnitSelect());
    // The converter is strict, yet unknown values must only warn, never throw.
    EXPECT_NO_THROW(strict.ConvertBodyToStep(body, "Part", shape_));
    const std::string text = messages.Text();
    int warnings = 0;
    // Counts each occurrence of the prefix, searching again one character past the last hit.
    for (std::size_t at = text.find("WARNING: "); at != std::string::npos; at = text.find("WARNING: ", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.warnings) << text;
    if (c.warnings > 0) {
      EXPECT_NE(text.find("Geometric Validation Property of 'volume' of Part left out"), std::string::npos) << text;
    }
    ReadDesign read(design.Text());
    const std::vector<stp_representation_item*> items = ItemsOf(read, "geometric validation property");
    EXPECT_EQ(NamesOf(items), c.items);
    if (!items.empty()) {
      double point[3];
      // items[2] is the centre point; its x should be the body's 5.
      ASSERT_TRUE(ReadCartesianPoint(items[2], 1.0, point));
      EXPECT_DOUBLE_EQ(point[0], 5.0);
    }
  }
}

// The two centre points are averaged to ((0+2)/2, (0+4)/2, (0+6)/2) = (1, 2, 3). The wetted area
// 10 becomes the surface area and the independent area 5 does not. With no volume in the file, the
// preset 77 stays.
TEST_F(PropertyConverters, ReadingAveragesCentresAndStoresOnlyWhatTheFileGives) {
  StepSnippet snippet(
      "#1=PRODUCT_DEFINITION('design','',$,$);\n"
      "#2=PRODUCT_DEFINITION_SHAPE('','',#1);\n"
      "#3=PROPERTY_DEFINITION('geometric validation property','',#2);\n"
      "#4=REPRESENTATION('',(#5,#6,#7,#8),$);\n"
      "#5=CARTESIAN_POINT('centre point',(0.,0.,0.));\n"
      "#6=CARTESIAN_POINT('centre point',(2.,4.,6.));\n"
      "#7=MEASURE_REPRESENTATION_ITEM('wetted area measure',AREA_MEASURE(10.),$);\n"
      "#8=MEASURE_REPRESENTATION_ITEM('independent surface area measure',AREA_MEASURE(5.),$);\n"
      "#9=PROPERTY_DEFINITION_REPRESENTATION(#3,#4);\n"
      "#10=PRODUCT_DEFINITION_SHAPE('','',$);\n");
  dv_Handle body = NewBody(1);
  dv_SetBodyVolume(body, 77);
  STGeometricVPConverter reader;
  // snippet[2] is product_definition_shape #2, which the validation property describes.
  reader.ConvertToGav(snippet[2], body);
  double volume = 0, area = 0, point[3];
  int is_set = 0;
  dv_GetBodyVolume(body, &volume);
  dv_GetBodySurfaceArea(body, &area);
  dv_GetBodyGravityPoint(body, &is_set, point);
  EXPECT_EQ(volume, 77);
  EXPECT_EQ(area, 10);
  EXPECT_EQ(point[0], 1);
  EXPECT_EQ(point[1], 2);
  EXPECT_EQ(point[2], 3);

  // A shape without validation property leaves the kernel's values alone.
  dv_Handle other = NewBody(2);
  dv_SetBodySurfaceArea(other, 5);
  // #10 has no property definitions, so nothing changes: the area stays 5 and no gravity point
  // gets set.
  reader.ConvertToGav(snippet[10], other);
  dv_GetBodySurfaceArea(other, &area);
  EXPECT_EQ(area, 5);
  dv_GetBodyGravityPoint(other, &is_set, point);
  EXPECT_EQ(is_set, 0);
}

// A volume measure holding a MASS_MEASURE cannot be read. The strict converter logs an error and
// throws; the lenient one logs the same text as a warning.
TEST_F(PropertyConverters, UnreadableValidationItemFollowsTheFailureRule) {
  StepSnippet snippet(
      "#1=PRODUCT_DEFINITION_SHAPE('','',$);\n"
      "#2=PROPERTY_DEFINITION('geometric validation property','',#1);\n"
      "#3=REPRESENTATION('',(#4),$);\n"
      "#4=MEASURE_REPRESENTATION_ITEM('volume measure',MASS_MEASURE(5.),$);\n"
      "#5=PROPERTY_DEFINITION_REPRESENTATION(#2,#3);\n");
  dv_Handle body = NewBody(1);
  MessageCapture messages;
  // Reading needs neither a context nor a length unit, so null and a default stp_unit are enough
  // here.
  STGeometricVPConverter strict(nullptr, false, false, stp_unit());
  EXPECT_THROW(strict.ConvertToGav(snippet[1], body), ValidationPropertyException);
  STGeometricVPConverter lenient(nullptr, false, true, stp_unit());
  lenient.ConvertToGav(snippet[1], body);
  EXPECT_EQ(messages.Text(),
            "ERROR  : Cannot read Geometric Validation Property of 'volume measure'.\n"
            "WARNING: Cannot read Geometric Validation Property of 'volume measure'.\n");
}

// ---- Assembly validation property ------------------------------------------------------------

TEST_F(PropertyConverters, AssemblyValidationPropertyCountsChildrenAndPlacesTheNotionalCentroid) {
  // Three instances of one body and an assembly with no children are written in both item forms,
  // each assembly getting its own property.
  dv_Handle body = NewBody(1);
  dv_Handle assembly = NewAssembly(1);
  AddInstance(assembly, body, 1, 0, 0, 0);
  AddInstance(assembly, body, 2, 30, 0, 0);
  AddInstance(assembly, body, 3, 0, 30, 0);
  dv_Handle empty = NewAssembly(2);
  for (bool ap214 : {false, true}) {
    SCOPED_TRACE(ap214);
    std::string text;
    {
      WriterDesign design;
      VOD2STEP writer(&options_, nullptr, nullptr);
      MakeProduct();
      STAssemblyVPConverter converter(writer.GetGeometricContext(assembly, 0.01), ap214, false);
      converter.ConvertToStep(assembly, product_definition_);
      converter.ConvertToStep(empty, product_definition_);
      text = design.Text();
    }
    ReadDesign read(text);
    std::vector<std::string> representations;
    std::vector<std::string> values;
    for (RoseObject* object : read.design()->instancesOf(stp_property_definition::type())) {
      auto* definition = rose_cast<stp_property_definition>(object);
      if (!STEPUtil::IsEqual(definition->name(), "assembly validation property")) continue;
      stp_representation* representation = STEPUtil::GetPropertyRepresentation(definition);
      ASSERT_NE(representation, nullptr);
      representations.push_back(representation->name());
      for (std::size_t i = 0; i < representation->items()->size(); ++i) {
        RoseObject* item = representation->items()->get(i);
        long count = -1;
        double point[3];
        // Each item is tried as an integer and as a point, so values keep the items' order
        // whatever their type.
        if (ReadIntegerItem(item, &count)) values.push_back(std::to_string(count));
        if (ReadCartesianPoint(item, 1.0, point))
          values.push_back(std::to_string(point[0]) + " " + std::to_string(point[1]) + " " + std::to_string(point[2]));
      }
    }
    // The populated assembly's representation has an empty name and holds the count and the point.
    // The empty assembly's is named "number of children" and holds only its count.
    EXPECT_EQ(representations, (std::vector<std::string>{"", "number of children"}));
    // Three children and their notional centroid come first, then 0 for the empty assembly.
    EXPECT_EQ(values, (std::vector<std::string>{"3", "20.000000 20.000000 10.000000", "0"}));
  }
}

}  // namespace
