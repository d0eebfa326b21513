// The reader's property loaders: the dispatch by representation name, the
// units of each value, user attributes and validation properties, on small
// data sets and on the corpus files that carry such properties. The loaders
// run on the shapes of a read design with kernel bodies made here, as the
// product loaders will call them.
#include "SharedDir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../converters/PropertyTestSupport.h"
#include "MessageCapture.h"
#include "StepSnippet.h"
#include "TestFolder.h"
#include "converters/ReaderPmiConverters.h"
#include "converters/ReaderPropertyConverters.h"
#include "converters/ViewConverters.h"
#include "core/STEPUtilQueries.h"
#include "core/STEPUtilUnits.h"
#include "reader/STEP2VOD.h"

namespace {

// Millimetres per inch: the original unit given to bodies whose geometry is in inches, and the
// factor that scales expected inch figures into millimetres.
constexpr double kInch = 25.4;

// The tolerance is relative to the expected value, plus a 1e-12 floor so that an expected 0 still
// has some room; at the default 1e-9, an expected 4.71e7 allows about 0.047.
void ExpectNear(double actual, double expected, double relative = 1e-9) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * relative + 1e-12);
}

// The ASSERT on sizes returns from this helper before any indexing, so an empty centroid (one
// never set) fails cleanly instead of reading past the vector.
void ExpectPoint(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) ExpectNear(actual[k], expected[k]);
}

// Calls dv_clrall before and after every test, so no handle or body outlives its test. SetUp turns
// on the four option switches the property dispatch checks; a test may change them before it
// constructs its reader.
class PropertyLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dv_clrall();
    options_.ConvertMassProperty = true;
    options_.ConvertDensity = true;
    options_.XConvertMaterial = true;
    options_.XConvertUserProperty = true;
  }
  void TearDown() override { dv_clrall(); }

  // Starts at -1 and ignores the getter's return code, so a value the loader never wrote stays -1;
  // OptionsSwitchEachKindOff relies on this sentinel.
  static double Volume(dv_Handle body) {
    double v = -1;
    dv_GetBodyVolume(body, &v);
    return v;
  }
  static double Area(dv_Handle body) {
    double a = -1;
    dv_GetBodySurfaceArea(body, &a);
    return a;
  }
  static double Density(dv_Handle body) {
    double d = -1;
    dv_GetBodyDensity(body, &d);
    return d;
  }
  // An element with no material leaves the string empty, which the tests compare against "".
  static std::string Material(dv_Handle element) {
    std::string text;
    dv_GetMaterialProperty(element, &text);
    return text;
  }
  // Returns an empty vector when the getter fails or reports the point as not set (is_set other
  // than 1), so callers check the size before indexing.
  static std::vector<double> Centroid(dv_Handle body) {
    int is_set = 0;
    double p[3] = {0, 0, 0};
    if (dv_GetBodyGravityPoint(body, &is_set, p) != 0 || is_set != 1) return {};
    return {p[0], p[1], p[2]};
  }

  // Passed by address to every STEP2VOD, so a test's changes to it must come before the reader is
  // built.
  ko_QnStepToGavOpt options_;
};

// A part with one property of every kind the dispatch knows, and a raw material it is made from.
const char* const kPartProperties =
    "#1=PRODUCT('P1','Part','',());\n"
    "#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
    "#3=PRODUCT_DEFINITION('design','',#2,$);\n"
    "#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
    "#5=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.CENTI.,.METRE.));\n"
    "#6=DERIVED_UNIT_ELEMENT(#5,3.);\n"
    "#7=DERIVED_UNIT((#6));\n"
    "#8=MEASURE_REPRESENTATION_ITEM('volume measure',VOLUME_MEASURE(1000.),#7);\n"
    "#9=REPRESENTATION('volume',(#8),$);\n"
    "#10=PROPERTY_DEFINITION('geometric validation property','',#4);\n"
    "#11=PROPERTY_DEFINITION_REPRESENTATION(#10,#9);\n"
    // Not recognised: names are compared exactly.
    "#12=MEASURE_REPRESENTATION_ITEM('volume measure',VOLUME_MEASURE(5.),$);\n"
    "#13=REPRESENTATION('Volume',(#12),$);\n"
    "#14=PROPERTY_DEFINITION('geometric validation property','',#4);\n"
    "#15=PROPERTY_DEFINITION_REPRESENTATION(#14,#13);\n"
    "#16=DERIVED_UNIT_ELEMENT(#5,2.);\n"
    "#17=DERIVED_UNIT((#16));\n"
    "#18=MEASURE_REPRESENTATION_ITEM('surface area measure',AREA_MEASURE(2.),#17);\n"
    "#19=REPRESENTATION('area',(#18),$);\n"
    "#20=PROPERTY_DEFINITION('geometric validation property','',#4);\n"
    "#21=PROPERTY_DEFINITION_REPRESENTATION(#20,#19);\n"
    // The centroid in inches, in a body whose geometry is in inches too.
    "#22=(CONVERSION_BASED_UNIT('INCH',#23)LENGTH_UNIT()NAMED_UNIT(#24));\n"
    "#23=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#25);\n"
    "#24=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
    "#25=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
    "#26=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#22))"
    "REPRESENTATION_CONTEXT('',''));\n"
    "#27=CARTESIAN_POINT('centre point',(1.,2.,-3.));\n"
    "#28=REPRESENTATION('centroid',(#27),#26);\n"
    "#29=PROPERTY_DEFINITION('geometric validation property','',#4);\n"
    "#30=PROPERTY_DEFINITION_REPRESENTATION(#29,#28);\n"
    // 7.85 g/cm3 with the length element first.
    "#31=(MASS_UNIT()NAMED_UNIT(*)SI_UNIT($,.GRAM.));\n"
    "#32=DERIVED_UNIT_ELEMENT(#5,-3.);\n"
    "#33=DERIVED_UNIT_ELEMENT(#31,1.);\n"
    "#34=DERIVED_UNIT((#32,#33));\n"
    "#35=MEASURE_REPRESENTATION_ITEM('density measure',POSITIVE_RATIO_MEASURE(7.85),#34);\n"
    "#36=REPRESENTATION('density',(#35),$);\n"
    "#37=PROPERTY_DEFINITION('material_property','',#4);\n"
    "#38=PROPERTY_DEFINITION_REPRESENTATION(#37,#36);\n"
    // User attributes in the older form: one item each.
    "#40=VALUE_REPRESENTATION_ITEM('ratio',NUMERIC_MEASURE(2.5));\n"
    "#41=VALUE_REPRESENTATION_ITEM('pieces',COUNT_MEASURE(3.));\n"
    "#42=DESCRIPTIVE_REPRESENTATION_ITEM('Bool','YES');\n"
    "#43=DESCRIPTIVE_REPRESENTATION_ITEM('bool','no');\n"
    "#44=DESCRIPTIVE_REPRESENTATION_ITEM('finish','matt');\n"
    "#45=MEASURE_REPRESENTATION_ITEM('gap',LENGTH_MEASURE(2.),#22);\n"
    "#46=REPRESENTATION('attributes',(#40,#41,#42,#43,#44,#45),$);\n"
    "#47=PROPERTY_DEFINITION('attributes','user defined attribute',#3);\n"
    "#48=PROPERTY_DEFINITION_REPRESENTATION(#47,#46);\n"
    // The raw material: its product names the material.
    "#50=PRODUCT('AMS 5613','Greek Ascoloy','',());\n"
    "#51=PRODUCT_DEFINITION_FORMATION('','',#50);\n"
    "#52=PRODUCT_DEFINITION('raw','',#51,$);\n"
    "#53=MAKE_FROM_USAGE_OPTION('','make from','',#3,#52,1,'',$);\n";

// Worked values: 1000 cm3 is 1000 × 1000 = 1e6 mm3; 2 cm2 is 200 mm2; 7.85 g/cm3 is 0.00785 g/mm3;
// the 2 inch gap becomes 50.8. The item in the representation named 'Volume' (5.) must not change
// the volume.
TEST_F(PropertyLoading, PartPropertiesAreDispatchedByRepresentationNameInMillimetres) {
  StepSnippet snippet(kPartProperties);
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  dv_Handle body = NewBody(1);
  // The body's geometry is declared in inches, so the centroid read in inches is held as given and
  // is converted only when the kernel writes the file.
  dv_SetBodyOrgUnit(body, kInch);
  MessageCapture messages;
  // snippet[4] is the part's product definition shape, whose properties are dispatched.
  // snippet[52] is the raw material's definition, whose product name becomes the material.
  reader.LoadItemProperties(snippet[4], snippet[52], body);
  // Every kind in the snippet, the ignored 'Volume' included, must load without any message.
  EXPECT_EQ(messages.Text(), "");

  EXPECT_DOUBLE_EQ(Volume(body), 1000.0 * 1000.0);  // cm3 to mm3; "Volume" is not read
  EXPECT_DOUBLE_EQ(Area(body), 200.0);
  EXPECT_DOUBLE_EQ(Density(body), 7.85 / 1000.0);  // g/mm3
  EXPECT_EQ(Material(body), "Greek Ascoloy");
  // Held in the body's inches until the kernel writes it, then millimetres.
  ExpectPoint(Centroid(body), {1, 2, -3});
  // The first field follows the value's kind, as the expected list shows: 0 for text, 1 for a
  // count, 2 for a number or a length, 3 for a bool. 'YES' and 'no' become "1" and "0" whatever
  // the case of the text.
  EXPECT_EQ(AttributesOf(body), (std::vector<Attribute>{{2, "ratio", "2.5", "number"},
                                                        {1, "pieces", "3", "number"},
                                                        {3, "Bool", "1", "bool"},
                                                        {3, "bool", "0", "bool"},
                                                        {0, "finish", "matt", "text"},
                                                        {2, "gap", "50.8", "number"}}));
  TestFolder folder;
  // A round trip through a written file: the body read back shows what the kernel actually stored.
  ASSERT_EQ(GavRoundTrip(folder.Path("part.gav")), 0);
  dv_Handle back = nullptr;
  ASSERT_EQ(dv_GetModelFirstBody(dv_GetModel(), &back), 0);
  // The inch centroid (1, 2, -3) is stored in millimetres as (25.4, 50.8, -76.2).
  ExpectPoint(Centroid(back), {kInch, 2 * kInch, -3 * kInch});
  EXPECT_DOUBLE_EQ(Volume(back), 1.0e6);
}

// With all four switches off, the same snippet leaves every getter at its sentinel: -1, an empty
// material, an unset centroid and no attributes.
TEST_F(PropertyLoading, OptionsSwitchEachKindOff) {
  StepSnippet snippet(kPartProperties);
  options_.ConvertMassProperty = false;
  options_.ConvertDensity = false;
  options_.XConvertMaterial = false;
  options_.XConvertUserProperty = false;
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  dv_Handle body = NewBody(1);
  reader.LoadItemProperties(snippet[4], snippet[52], body);
  EXPECT_EQ(Volume(body), -1);  // never set
  EXPECT_EQ(Density(body), -1);
  EXPECT_EQ(Material(body), "");
  EXPECT_TRUE(Centroid(body).empty());
  EXPECT_TRUE(AttributesOf(body).empty());
}

// The volume is given as a MASS_MEASURE, which the loader cannot read as a volume. The test checks
// that this costs only that property: one error is logged and the density beside it still arrives.
TEST_F(PropertyLoading, FailedValidationPropertyCostsNothingElse) {
  StepSnippet snippet(
      "#1=PRODUCT_DEFINITION('design','',$,$);\n"
      "#2=PRODUCT_DEFINITION_SHAPE('','',#1);\n"
      "#3=PROPERTY_DEFINITION('geometric validation property','',#2);\n"
      "#4=REPRESENTATION('',(#5),$);\n"
      "#5=MEASURE_REPRESENTATION_ITEM('volume measure',MASS_MEASURE(5.),$);\n"
      "#6=PROPERTY_DEFINITION_REPRESENTATION(#3,#4);\n"
      "#7=MEASURE_REPRESENTATION_ITEM('density measure',POSITIVE_RATIO_MEASURE(0.5),$);\n"
      "#8=REPRESENTATION('density',(#7),$);\n"
      "#9=PROPERTY_DEFINITION('material_property','',#2);\n"
      "#10=PROPERTY_DEFINITION_REPRESENTATION(#9,#8);\n");
  options_.CalcMassProperty = 2;
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  // Both entry points are run: LoadProductProperties on an assembly and LoadItemProperties on a
  // body. They must give the same message and the same density.
  for (bool product : {false, true}) {
    dv_Handle element = product ? NewAssembly(1) : NewBody(1);
    MessageCapture messages;
    if (product)
      EXPECT_NO_THROW(reader.LoadProductProperties(snippet[1], element));
    else
      EXPECT_NO_THROW(reader.LoadItemProperties(snippet[2], nullptr, element));
    EXPECT_EQ(messages.Text(), "ERROR  : Cannot read Geometric Validation Property of 'volume measure'.\n");
    double density = 0;
    if (product)
      dv_GetAssemblyDensity(element, &density);
    else
      dv_GetBodyDensity(element, &density);
    // 0.5 comes with no unit, so it is stored unchanged.
    EXPECT_EQ(density, 0.5);
  }
}

// ---- Corpus ------------------------------------------------------------------------------------

std::string SharedFile(const std::string& relative) {
  // An absent or non-regular file yields an empty string, which callers report through
  // SHARED_DATA_ABSENT.
  const std::filesystem::path path = pellam_test::SharedDir() / relative;
  return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file in binary. A stream that failed to open yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Declares var_path and var by token pasting. An absent file is reported with its full shared path
// before the design is read.
#define OPEN_SHARED(var, relative)                                                     \
  const std::string var##_path = SharedFile(relative);                                 \
  if (var##_path.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / relative; \
  ReadDesign var(ReadFile(var##_path))

TEST_F(PropertyLoading, CorpusPlainPropertiesOfPartAndSolid) {
  OPEN_SHARED(design, "corpus/nist/nist_ctc_02_asme1_rc.stp");
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  dv_Handle body = NewBody(1);
  // design[20769] is the part's shape; no raw material is passed.
  reader.LoadItemProperties(design[20769], nullptr, body);
  ExpectNear(Volume(body), 4.710152747498E7);
  ExpectNear(Area(body), 2.486265124614E6);
  const std::vector<double> c = Centroid(body);
  ASSERT_EQ(c.size(), 3u);
  ExpectNear(c[0], -8.769661434340E-4);
  ExpectNear(c[1], 3.586349444541E2);
  ExpectNear(c[2], -1.781588021156E2);

  dv_Handle volume = AddVolume(body, 0, true, -1, 0, nullptr);
  // The solid's own properties go onto the volume. Its area differs from the part's (2.48185e6
  // against 2.48627e6), so each level must keep its own figure.
  reader.LoadSolidProperties(design[20700], volume);
  double value = 0;
  dv_GetVolumeVolume(volume, &value);
  ExpectNear(value, 4.710152747498E7);
  dv_GetVolumeSurfaceArea(volume, &value);
  ExpectNear(value, 2.481847636045E6);
}

TEST_F(PropertyLoading, FixtureAssemblyValidationPropertiesInEverySchema) {
  // The same assembly written in three schemas must give the same figures.
  for (const char* schema : {"ap203", "ap214", "ap242"}) {
    SCOPED_TRACE(schema);
    const std::string path = SharedFile(std::string("fixtures-occt/") + schema + "/valprops.stp");
    if (path.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / "fixtures-occt" / schema / "valprops.stp";
    ReadDesign design(ReadFile(path));
    // The root: the product definition no assembly usage places.
    RoseObject* root = nullptr;
    // The root is a definition that relates some usage but is related by none. If several match,
    // the last one found wins.
    for (RoseObject* definition : design.design()->instancesOf("product_definition")) {
      RosePtrList users;
      STEPUtil::GetUsedin(definition, "next_assembly_usage_occurrence", "related_product_definition", &users);
      RosePtrList children;
      STEPUtil::GetUsedin(definition, "next_assembly_usage_occurrence", "relating_product_definition", &children);
      if (users.size() == 0 && children.size() > 0) root = definition;
    }
    ASSERT_NE(root, nullptr);
    // The figures must not depend on CalcMassProperty. The model is cleared and a fresh reader is
    // made for each value, so the first pass cannot feed the second.
    for (long calc : {0L, 2L}) {
      dv_clrall();
      options_.CalcMassProperty = calc;
      STEP2VOD reader(&options_);
      reader.Converters.Properties = ReaderPropertyConverters();
      dv_Handle assembly = NewAssembly(1);
      reader.LoadProductProperties(root, assembly);
      double volume = 0, area = 0, point[3] = {0, 0, 0};
      int is_set = 0;
      dv_GetAssemblyVolume(assembly, &volume);
      dv_GetAssemblySurfaceArea(assembly, &area);
      dv_GetAssemblyGravityPoint(assembly, &is_set, point);
      ExpectNear(volume, 40261.9467106, 1e-6);  // the manifest's figures
      ExpectNear(area, 18534.1591448, 1e-6);
      EXPECT_EQ(is_set, 1);
      ExpectNear(point[0], 48.795828216822);
      ExpectNear(point[1], 29.929774051698);
      ExpectNear(point[2], 5.113856080238);
    }
  }
}

TEST_F(PropertyLoading, CorpusInchFileReachesTheGavFileInMillimetres) {
  OPEN_SHARED(design, "corpus/nist/nist_ftc_07_asme1_ap242-e2.stp");
  options_.CalcMassProperty = 2;
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  // As the shape loader does: the units of the part's shape, recorded on the body.
  double& length = reader.Geometry.Units.LengthUnitFactor;
  // Mirrors the shape loader: the context's length unit, 25.4 mm for this inch file, is written
  // through the reference into the reader's LengthUnitFactor and then onto the body.
  length = reader.LoadContextUnits(design[8], 0.0).length_mm;
  ASSERT_DOUBLE_EQ(length, kInch);
  dv_Handle body = NewBody(1);
  dv_SetBodyOrgUnit(body, length);
  MessageCapture messages;
  reader.LoadItemProperties(design[15], nullptr, body);
  // The inertias and the density are plain numbers; the mass is a measure the attributes cannot hold.
  EXPECT_EQ(messages.Text(), "ERROR  : Cannot convert UDA 'Mass'.\n");
  const std::vector<Attribute> attributes = AttributesOf(body);
  ASSERT_EQ(attributes.size(), 15u);
  EXPECT_EQ(attributes[0], (Attribute{2, "Density", "1000", "number"}));

  TestFolder folder;
  ASSERT_EQ(GavRoundTrip(folder.Path("ftc07.gav")), 0);
  dv_Handle back = nullptr;
  ASSERT_EQ(dv_GetModelFirstBody(dv_GetModel(), &back), 0);
  // The file's figures are in inches, so volume is scaled by 25.4³, area by 25.4² and each
  // centroid coordinate by 25.4 once written in millimetres.
  ExpectNear(Volume(back), 105.34209 * kInch * kInch * kInch);
  ExpectNear(Area(back), 606.626874 * kInch * kInch);
  const std::vector<double> c = Centroid(back);
  ASSERT_EQ(c.size(), 3u);
  ExpectNear(c[0], 0.0302177316 * kInch);
  ExpectNear(c[1], -2.5415861506 * kInch);
  ExpectNear(c[2], 0.00138317 * kInch);
}

TEST_F(PropertyLoading, CorpusValidationPropertiesKeepTheWettedAreaApart) {
  struct Case {
    const char* file;
    // The number of the shape whose properties are loaded in that file.
    std::uint32_t shape;
    double volume, area, centre[3];
  };
  const Case cases[] = {
      {"corpus/nist/nist_ctc_02_asme1_ap242-e2.stp",
       21867,
       47106788.0321802,
       2480624.4791306,
       {-0.00415567842900755, 358.620787544608, -178.169662485763}},
      {"corpus/nist/nist_stc_08_asme1_ap242-e3.stp",
       11488,
       503592.175239539,
       191687.873141661,
       {2.53109307374693, -0.0591847313749045, 25.3789167065934}},
  };
  // Set once for every case. The model is cleared inside the loop so each file starts empty.
  options_.CalcMassProperty = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = SharedFile(c.file);
    if (path.empty()) SHARED_DATA_ABSENT() << pellam_test::SharedDir() / c.file;
    ReadDesign design(ReadFile(path));
    dv_clrall();
    STEP2VOD reader(&options_);
    reader.Converters.Properties = ReaderPropertyConverters();
    dv_Handle body = NewBody(1);
    reader.LoadItemProperties(design[c.shape], nullptr, body);
    ExpectNear(Volume(body), c.volume);
    ExpectNear(Area(body), c.area);  // not added to the independent surface area
    const std::vector<double> centre = Centroid(body);
    ASSERT_EQ(centre.size(), 3u);
    for (int k = 0; k < 3; ++k) ExpectNear(centre[k], c.centre[k]);
  }
}

TEST_F(PropertyLoading, CorpusUserAttributesAndRawMaterialDensity) {
  {
    OPEN_SHARED(design, "corpus/nist/nist_ctc_04_asme1_ap242-e1.stp");
    STEP2VOD reader(&options_);
    reader.Converters.Properties = ReaderPropertyConverters();
    dv_Handle body = NewBody(1);
    MessageCapture messages;
    reader.LoadItemProperties(design[12], nullptr, body);
    // Searched rather than compared whole, because this file's attributes may bring other messages
    // besides the expected error.
    EXPECT_NE(messages.Text().find("ERROR  : Cannot convert UDA 'Mass'.\n"), std::string::npos);
    const std::vector<Attribute> attributes = AttributesOf(body);
    ASSERT_GE(attributes.size(), 4u);
    EXPECT_EQ(std::vector<Attribute>(attributes.begin(), attributes.begin() + 4),
              (std::vector<Attribute>{{0, "Modeled By", "Lipman", "text"},
                                      {0, "CAGE Code", "64JW1", "text"},
                                      {0, "Company", "NIST", "text"},
                                      {2, "Density", "1000", "number"}}));
  }
  OPEN_SHARED(design, "corpus/stepcode/dm1-id-214.stp");
  STEP2VOD reader(&options_);
  reader.Converters.Properties = ReaderPropertyConverters();
  dv_Handle body = NewBody(2);
  // design[546] is the raw material whose product names the material and carries the density.
  reader.LoadItemProperties(design[119], design[546], body);
  // Pounds per cubic inch as g/mm3: 0.4536 kg a pound, 2.54 cm an inch.
  ExpectNear(Density(body), 0.285230375059732 * 453.6 / (kInch * kInch * kInch));
  EXPECT_EQ(Material(body), "Greek Ascoloy");
}

// A kind the options ask for without its converter is an error naming it;
// with every converter set nothing is said.
TEST(ReaderConverters, MissingOneIsAnError) {
  // Each case switches on one option and names the start of the error expected while that kind's
  // converter is absent. The property cases give only the message's prefix, since find is used.
  const struct {
    void (*ask)(ko_QnStepToGavOpt&);
    const char* error;
  } cases[] = {
      {[](ko_QnStepToGavOpt& o) { o.XConvertLocator = true; }, "ERROR  : No PMI converter: PMI is not read.\n"},
      {[](ko_QnStepToGavOpt& o) { o.CalcMassProperty = 2; }, "ERROR  : No property converter:"},
      {[](ko_QnStepToGavOpt& o) { o.XConvertUserProperty = true; }, "ERROR  : No property converter:"},
      {[](ko_QnStepToGavOpt& o) { o.XConvertView = true; }, "ERROR  : No view converter: saved views are not read.\n"},
  };
  for (const auto& c : cases) {
    ko_QnStepToGavOpt options;
    c.ask(options);
    STEP2VOD reader(&options);
    {
      MessageCapture messages;
      reader.ReportMissingConverters();
      EXPECT_NE(messages.Text().find(c.error), std::string::npos) << c.error << messages.Text();
    }
    // With all three converter sets assigned, the same options must produce no message.
    reader.Converters = {ReaderPmiConverters(), ReaderPropertyConverters(), ReaderViewConverters()};
    MessageCapture messages;
    reader.ReportMissingConverters();
    EXPECT_EQ(messages.Text(), "") << c.error;
  }
  // Default options ask for nothing, so even a reader with no converters reports nothing.
  ko_QnStepToGavOpt nothing_asked;
  STEP2VOD reader(&nothing_asked);
  MessageCapture messages;
  reader.ReportMissingConverters();
  EXPECT_EQ(messages.Text(), "");
}

}  // namespace
