// Presentation styles, per-part file stems, plain properties and assembly
// instances as the writer puts them into its design.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../core/MessageCapture.h"
#include "TestFolder.h"
#include "WriterDesign.h"
#include "core/DisplayAttributes.h"
#include "core/STEPUtilPlacements.h"
#include "nimbrel/analytic.h"
#include "nimbrel/curve.h"
#include "writer/ExternalFileNames.h"
#include "writer/PresentationNames.h"
#include "writer/VOD2STEP.h"

namespace {

// A straight curve from the origin along z, as the kernel's curves hold it.
NbcHandle ZLineAsNurbs(double length) {
  const double start[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
  AcHandle line = nullptr;
  ac_CreateLine(start, axis, 0.0, length, &line);
  NbcHandle nurbs = nullptr;
  gm_CnvLineToNURB(line, &nurbs);
  nfFreGeo(&line);
  return nurbs;
}

// A loose edge along z from the origin, numbered id, its vertices id + 1
// and id + 2, its curve (which it returns) on a layer.
dv_Handle AddLooseEdge(int id, double length = 7.0, int layer = 1) {
  const double start[3] = {0, 0, 0}, end[3] = {0, 0, length};
  NbcHandle nurbs = ZLineAsNurbs(length);
  dv_Handle curve = nullptr, edge = nullptr, a = nullptr, b = nullptr;
  dv_crecrv2(layer, 1, 1, nullptr, 1, 1, 0, nurbs, &curve);
  nwFreNbs(&nurbs);
  dv_creedg(id, curve, &edge);
  dv_addvtx(id + 1, 1, 1, 1, 1, -1, start, &a);
  dv_addvtx(id + 2, 1, 1, 1, 1, -1, end, &b);
  dv_AttachVertexToEdge(edge, a, b);
  return curve;
}

// The kernel's model written under these options into a scratch folder, as
// the text of the file.
std::string WrittenText(const ko_QnGavToStepOpt& options) {
  TestFolder folder;
  WorkingFolder inside(folder.path());
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    EXPECT_EQ(writer.Write("out.stp").code(), 0);
  }
  return folder.Read("out.stp");
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ExternalFileNames, StemsStayPlainFileNamesInsideTheFolder) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Bolt", "Bolt"},
      {"  Nut", "Nut"},
      {"", "unnamed_"},
      {"   ", "unnamed_"},
      {"../x", ".._x"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"C:x", "C_x"},
      {"..", "__"},
      {".", "_"},
      {"con", "_con"},
      {"LPT1.part", "_LPT1.part"},
      {"tab\there", "tab_here"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExternalFileStem(c.name, false), c.stem) << c.name;
  // The ASCII form keeps no backslash of its encoded runs.
  const std::string japanese = ExternalFileStem("\xE9\x83\xA8\xE5\x93\x81", true);
  EXPECT_EQ(japanese.find('\\'), std::string::npos) << japanese;
  EXPECT_EQ(japanese.find('/'), std::string::npos) << japanese;
  EXPECT_FALSE(japanese.empty());
  // A long name is cut to a stem a file name can hold, never inside a character.
  EXPECT_EQ(ExternalFileStem(std::string(400, 'n'), false), std::string(200, 'n'));
  EXPECT_EQ(ExternalFileStem(std::string(199, 'n') + "\xE9\x83\xA8", false), std::string(199, 'n'));
}

TEST(ExternalFileNames, StemsAreUniqueWithoutRegardToCase) {
  std::map<std::string, int> registry = {{"", 1}, {"assy", 1}};
  std::vector<std::string> stems;
  for (const char* stem : {"Bolt", "Bolt", "Nut", "Assy", "unnamed_", "unnamed_", "bolt", "part_8100", "part_8100"})
    stems.push_back(UniqueFileStem(stem, registry));
  // A stem's own last digits stay apart from the number added.
  EXPECT_EQ(stems, (std::vector<std::string>{"Bolt", "Bolt1", "Nut", "Assy1", "unnamed_", "unnamed_1", "bolt2",
                                             "part_8100", "part_8100_1"}));
}

TEST(PresentationNames, Tables) {
  EXPECT_STREQ(GetPreDefinedColourName(1), "red");
  EXPECT_STREQ(GetPreDefinedColourName(8), "white");
  EXPECT_STREQ(GetPreDefinedColourName(0), "");
  EXPECT_STREQ(GetMarkerName(6), "x");
  EXPECT_STREQ(GetMarkerName(7), "dot");
  const double grey[3] = {0.5, 0.5, 0.5}, dark[3] = {0.1, 0.2, 0.49};
  EXPECT_EQ(ColourClass(grey), 8);
  EXPECT_EQ(ColourClass(dark), 7);
  EXPECT_STREQ(ClassColourName(0), "black");
  EXPECT_DOUBLE_EQ(CurveStyleWidth(3), 0.4);
  EXPECT_DOUBLE_EQ(CurveStyleWidth(7), 0.2);
  EXPECT_DOUBLE_EQ(CurveStyleWidth(-1), 0.2);
}

TEST(PresentationStyles, SharedPerRecordAndNamedAsTheRecommendedPracticesAsk) {
  ko_QnGavToStepOpt options;
  options.Protocol = 3;
  WriterDesign design;
  VOD2STEP writer(&options, nullptr, nullptr);

  const double green[3] = {0.0000005, 1.0, 0.0};
  stp_colour_rgb* colour = writer.GetColour(green);
  ASSERT_NE(colour, nullptr);
  EXPECT_STREQ(colour->name(), "green");
  EXPECT_DOUBLE_EQ(colour->red(), 0.0000005);
  EXPECT_EQ(writer.GetColour(green), colour);
  const double none[3] = {-1.0, -1.0, -1.0};
  EXPECT_EQ(writer.GetColour(none), nullptr);
  EXPECT_TRUE(writer.Styles.ColourCache.empty() || writer.Styles.ColourCache.size() == 1);

  ko_QnDispAtrr face;
  face.Red = face.Green = face.Blue = 0.5;
  ko_QnDispAtrr on_layer = face;
  on_layer.Layer = 4;
  VOD2STEP::StyleSet* first = writer.GetSurfaceStyle(face, false);
  EXPECT_EQ(writer.GetSurfaceStyle(face, false), first);
  EXPECT_NE(writer.GetSurfaceStyle(on_layer, false), first);
  EXPECT_EQ(writer.Styles.FillAreaCache.size(), 1u);
  ko_QnDispAtrr colourless;
  EXPECT_EQ(writer.GetSurfaceStyle(colourless, false), nullptr);
  EXPECT_NE(writer.GetSurfaceStyle(colourless, true), nullptr);

  ko_QnDispAtrr curve;
  curve.LineType = 0;
  writer.GetCurveStyle(curve);
  ko_QnDispAtrr point;
  point.LineType = 99;  // no marker of the table
  writer.GetPointStyle(point);
  EXPECT_EQ(writer.GetCurveFont(0), nullptr);
  EXPECT_EQ(&writer.GetCurveWidth(17), &writer.GetCurveWidth(17));

  const std::string text = design.Text();
  // No pre-defined font, colour or marker without a name.
  EXPECT_EQ(text.find("CURVE_FONT('')"), std::string::npos);
  EXPECT_EQ(text.find("DRAUGHTING_PRE_DEFINED_COLOUR('')"), std::string::npos);
  EXPECT_EQ(text.find("PRE_DEFINED_MARKER('')"), std::string::npos);
  EXPECT_EQ(Count(text, "MARKER_TYPE(.DOT.)"), 1);
  EXPECT_EQ(Count(text, "DRAUGHTING_PRE_DEFINED_COLOUR('white')"), 1) << "one class-8 set for both grey records";
  EXPECT_EQ(Count(text, "COLOUR_RGB("), 2);
}

// A point's marker_colour is mandatory in every schema, a curve's curve_colour
// everywhere but AP242 (where Open CASCADE still needs it): a colourless
// element gets one plain colour entity, which the reader takes as no colour.
TEST(PresentationStyles, ColourlessCurvesAndPointsGetAPlainColour) {
  for (const long protocol : {2L, 3L, 4L}) {
    SCOPED_TRACE(protocol);
    ko_QnGavToStepOpt options;
    options.Protocol = protocol;
    WriterDesign design;
    VOD2STEP writer(&options, nullptr, nullptr);
    const ko_QnDispAtrr colourless;
    writer.GetPointStyle(colourless);
    writer.GetCurveStyle(colourless);
    ko_QnDispAtrr dashed;
    dashed.LineType = 2;
    writer.GetCurveStyle(dashed);
    const std::string text = design.Text();
    EXPECT_EQ(Count(text, "=COLOUR();"), 1) << text;
    std::smatch colour;
    ASSERT_TRUE(std::regex_search(text, colour, std::regex("#(\\d+)=COLOUR\\(\\);"))) << text;
    const std::string plain = "#" + colour[1].str();
    EXPECT_EQ(Count(text, "POINT_STYLE("), 1);
    EXPECT_EQ(Count(text, plain + ");"), 3) << text;
    EXPECT_EQ(Count(text, ",$);"), 0) << text;

    DisplayAttributes block;
    const std::unique_ptr<RoseDesign> back = design.ReadBack();
    EXPECT_EQ(STEPUtil::ConvertColour(back->findById(std::stoul(colour[1].str())), &block), -1);
    EXPECT_EQ(block.HasRgb, 0);
  }
}

TEST(PresentationStyles, HiddenItemsAreListedOnceAndOnlyWhenAsked) {
  for (const long visibility : {0L, 1L}) {
    ko_QnGavToStepOpt options;
    options.ConvertVisibility = visibility;
    WriterDesign design;
    VOD2STEP writer(&options, nullptr, nullptr);
    stp_cartesian_point* point = STEPUtil::NewCartesianPoint(0, 0, 0, "");
    ko_QnDispAtrr record;
    record.Red = 1.0;
    record.Green = record.Blue = 0.0;
    writer.AddStyledItem(point, writer.GetPointStyle(record), 0, false, false);
    writer.AddStyledItem(point, writer.GetPointStyle(record), 0, false, true);  // never invisible
    writer.AddStyledItem(nullptr, writer.GetPointStyle(record), 0, false, false);
    const std::string text = design.Text();
    EXPECT_EQ(Count(text, "STYLED_ITEM("), 2);
    EXPECT_EQ(Count(text, "INVISIBILITY("), visibility) << visibility;
  }
}

// Only what the kernel holds is written: an area never computed is not a
// measured 0, and a density of 0 is no positive ratio.
TEST(PlainProperties, OnlyValuesTheKernelHoldsAreWritten) {
  const struct {
    long protocol;
    double density;
    std::vector<const char*> written;
    std::vector<const char*> absent;
  } cases[] = {
      {3, 0.0, {"'volume of B'", "'material name of B'", "'steel'"}, {"surface area", "centroid", "density"}},
      {3, 7.85e-3, {"'volume of B'", "'density of B'", "POSITIVE_RATIO_MEASURE(0.00785)"}, {"surface area"}},
      {1, 7.85e-3, {}, {"volume of", "density of", "material name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    dv_clrall();
    dv_Handle body = nullptr;
    ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
    ASSERT_EQ(dv_SetBodyVolume(body, 125.0), 0);
    ASSERT_EQ(dv_SetBodyDensity(body, c.density), 0);
    ASSERT_EQ(dv_SetMaterialProperty(body, "steel"), 0);
    ko_QnGavToStepOpt options;
    options.Protocol = c.protocol;
    options.ConvertMassProperty = options.ConvertDensity = options.XConvertMaterial = true;
    WriterDesign design;
    VOD2STEP writer(&options, nullptr, nullptr);
    auto* shape = stp_product_definition_shape::create();
    writer.ExportBodyProperties(body, "B", shape, writer.GetGeometricContext(body, 0.01));
    const std::string text = design.Text();
    for (const char* expected : c.written) EXPECT_NE(text.find(expected), std::string::npos) << expected;
    for (const char* unexpected : c.absent) EXPECT_EQ(text.find(unexpected), std::string::npos) << unexpected;
  }
  dv_clrall();
}

// A volume's properties hang on a shape aspect of the body's shape, which is
// product-definitional (a LOGICAL the schemas make mandatory).
TEST(PlainProperties, AVolumesAspectIsPartOfTheProductShape) {
  dv_clrall();
  dv_Handle body = nullptr, volume = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  ASSERT_EQ(dv_addvol2(body, 1, 1, 1, 1, 1, -1, -1, "", &volume), 0);
  ASSERT_EQ(dv_SetVolumeVolume(volume, 8.0), 0);
  ko_QnGavToStepOpt options;
  options.Protocol = 3;
  options.ConvertMassProperty = true;
  WriterDesign design;
  VOD2STEP writer(&options, nullptr, nullptr);
  auto* shape = stp_product_definition_shape::create();
  writer.ExportSolidProperties(volume, "V", STEPUtil::NewCartesianPoint(0, 0, 0, ""), shape,
                               writer.GetGeometricContext(body, 0.01));
  const std::string text = design.Text();
  EXPECT_EQ(Count(text, "SHAPE_ASPECT('','solid data associated with V',#1,.T.);"), 1) << text;
  dv_clrall();
}

// Products belong to the "part" category through a relationship, except under
// AP203's second edition, whose schema has no such relationship.
TEST(WriterProducts, CategoryRelationshipOnlyWhereTheSchemaHasIt) {
  const struct {
    long protocol;
    long file_version;
    long external_reference;
    int relationships;
  } cases[] = {{1, 0, 0, 1}, {1, 0, 1, 0}, {2, 2, 0, 0}, {3, 1, 0, 1}, {4, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol * 100 + c.file_version * 10 + c.external_reference);
    dv_clrall();
    dv_Handle body = nullptr;
    ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
    ko_QnGavToStepOpt options;
    options.Protocol = c.protocol;
    options.FileVersion = c.file_version;
    options.ExternalReference = c.external_reference;
    WriterDesign design;
    VOD2STEP writer(&options, nullptr, nullptr);
    std::string name = "B";
    if (c.protocol == 1)
      writer.CreateProductWithApprovals(body, 10, name, nullptr);
    else
      writer.CreateProduct(body, 10, name, nullptr);
    const std::string text = design.Text();
    EXPECT_EQ(Count(text, "PRODUCT_CATEGORY_RELATIONSHIP("), c.relationships);
    EXPECT_EQ(Count(text, "PRODUCT_CATEGORY('part'"), c.relationships);
    EXPECT_EQ(Count(text, "PRODUCT_RELATED_PRODUCT_CATEGORY('detail'"), 1);
  }
  dv_clrall();
}

// The product's name is the part name the model holds, else the body's name,
// never its part number: the number goes to the id alone.
TEST(WriterProducts, TheNameIsThePartNameOrTheBodysNameAndTheIdThePartNumber) {
  const struct {
    bool system_properties;
    const char* number;
    const char* part_name;
    const char* product;
  } cases[] = {
      {true, "P-100", "", "PRODUCT('P-100','Bracket'"},
      {true, "P-100", "Bracket B", "PRODUCT('P-100','Bracket B'"},
      {true, "", "", "PRODUCT('Bracket','Bracket'"},
      {false, "P-100", "Bracket B", "PRODUCT('Bracket','Bracket'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    dv_clrall();
    dv_Handle body = nullptr;
    ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
    dv_SetPartNumberProperty(body, c.number);
    dv_SetPartNameProperty(body, c.part_name);
    ko_QnGavToStepOpt options;
    options.XConvertSystemProperty = c.system_properties;
    for (const long protocol : {1L, 3L}) {
      options.Protocol = protocol;
      WriterDesign design;
      VOD2STEP writer(&options, nullptr, nullptr);
      std::string name = "Bracket";
      if (protocol == 1)
        writer.CreateProductWithApprovals(body, 10, name, nullptr);
      else
        writer.CreateProduct(body, 10, name, nullptr);
      EXPECT_EQ(Count(design.Text(), c.product), 1) << design.Text();
    }
  }
  dv_clrall();
}

// The representation named by rep_1 of each placing relationship, and whether
// the component or the instance placement comes first.
std::vector<std::string> FirstRepresentations(const std::string& text) {
  std::vector<std::string> names;
  const std::regex relationship("REPRESENTATION_RELATIONSHIP\\('',\\s*'',\\s*#(\\d+),");
  for (std::sregex_iterator i(text.begin(), text.end(), relationship), end; i != end; ++i) {
    const std::regex representation("#" + (*i)[1].str() + "\\s*=\\s*SHAPE_REPRESENTATION\\('([^']*)'");
    std::smatch match;
    names.push_back(std::regex_search(text, match, representation) ? match[1].str() : "?");
  }
  return names;
}

// Two instances of one part: its representation goes first (the component
// side, as readers expect) unless the old expression is asked for, and it is
// hidden only when no instance of it is shown.
TEST(WriterAssemblies, InstancesPlaceTheComponentAndHideOnlyWhatIsHiddenEverywhere) {
  const struct {
    bool old_expression;
    int hidden_instances;
    int invisibility;
    std::vector<std::string> first;
  } cases[] = {
      {false, 0, 0, {"PART", "PART"}},
      {false, 1, 0, {"PART", "PART"}},
      {false, 2, 1, {"PART", "PART"}},
      {true, 0, 0, {"TOP", "TOP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hidden_instances) + (c.old_expression ? " old" : ""));
    dv_clrall();
    dv_Handle part = nullptr, top = nullptr;
    ASSERT_EQ(dv_addbdy(1, -1, -1, &part), 0);
    ASSERT_EQ(dv_SetBodyName(part, "PART"), 0);
    ASSERT_EQ(dv_CreateAssembly(1, -1, -1, "TOP", &top), 0);
    for (int i = 0; i < 2; ++i) {
      const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0 * i, 0, 0};
      dv_Handle instance = nullptr;
      ASSERT_EQ(dv_CreateAssemblyInstance(i + 1, part, ("i" + std::to_string(i)).c_str(), placement, &instance), 0);
      ASSERT_EQ(dv_AttachAssemblyInstance(top, instance), 0);
      if (i < c.hidden_instances) {
        ASSERT_EQ(dv_SetInstanceDispAttr(instance, 1, 0), 0);
      }
    }
    ASSERT_EQ(dv_AttachAssemblyToModel(top), 0);
    ko_QnGavToStepOpt options;
    options.Protocol = 3;
    options.UseOldAssemblyExpression = c.old_expression;
    const std::string text = WrittenText(options);
    EXPECT_EQ(Count(text, "NEXT_ASSEMBLY_USAGE_OCCURRENCE("), 2);
    EXPECT_EQ(Count(text, "PRODUCT('PART'"), 1);
    EXPECT_EQ(Count(text, "INVISIBILITY("), c.invisibility);
    EXPECT_EQ(FirstRepresentations(text), c.first);
  }
  dv_clrall();
}

// A body placed in its assembly as the reader keeps an assembly's own shape
// (of the assembly's name, unnamed, where the assembly is, nowhere else) is
// written into the assembly's shape: no product and no occurrence of its own,
// its wireframe related to the assembly's shape representation. Any other
// body so placed stays a part, an empty one too.
TEST(WriterAssemblies, AnAssemblysOwnShapeIsWrittenIntoItsShape) {
  const struct {
    const char* what;
    const char* body_name;
    const char* instance_name;
    double x;
    int instances;
    int top_products;  // PRODUCT('TOP' ...
    int occurrences;
    bool in_assembly_shape;
    bool empty = false;
  } cases[] = {
      {"own shape", "TOP", "", 0.0, 1, 1, 1, true},     {"named instance", "TOP", "i", 0.0, 1, 2, 2, false},
      {"moved", "TOP", "", 5.0, 1, 2, 2, false},        {"another name", "SHAPE", "", 0.0, 1, 1, 2, false},
      {"placed twice", "TOP", "", 0.0, 2, 2, 3, false}, {"empty", "TOP", "", 0.0, 1, 2, 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dv_clrall();
    dv_Handle top = nullptr, part = nullptr, own = nullptr, instance = nullptr;
    ASSERT_EQ(dv_CreateAssembly(1, -1, -1, "TOP", &top), 0);
    ASSERT_EQ(dv_addbdy(1, -1, -1, &part), 0);
    ASSERT_EQ(dv_SetBodyName(part, "PART"), 0);
    const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 20, 0};
    ASSERT_EQ(dv_CreateAssemblyInstance(1, part, "p", moved, &instance), 0);
    ASSERT_EQ(dv_AttachAssemblyInstance(top, instance), 0);
    ASSERT_EQ(dv_addbdy(2, -1, -1, &own), 0);
    ASSERT_EQ(dv_SetBodyName(own, c.body_name), 0);
    if (!c.empty) AddLooseEdge(10);
    for (int i = 0; i < c.instances; ++i) {
      const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, c.x, 0, 0};
      ASSERT_EQ(dv_CreateAssemblyInstance(2 + i, own, c.instance_name, placement, &instance), 0);
      ASSERT_EQ(dv_AttachAssemblyInstance(top, instance), 0);
    }
    ASSERT_EQ(dv_AttachAssemblyToModel(top), 0);
    dv_SetDefaultTolerance();
    ko_QnGavToStepOpt options;
    options.Protocol = 3;
    const std::string text = WrittenText(options);
    EXPECT_EQ(Count(text, "PRODUCT('TOP'"), c.top_products) << text;
    EXPECT_EQ(Count(text, "NEXT_ASSEMBLY_USAGE_OCCURRENCE("), c.occurrences) << text;
    // The assembly's shape is where the part's occurrence places it; a
    // plain relationship from it holds the wireframe.
    std::smatch placing;
    ASSERT_TRUE(std::regex_search(
        text, placing,
        std::regex(
            "REPRESENTATION_RELATIONSHIP\\('',\\s*'',\\s*#\\d+,\\s*#(\\d+)\\)REPRESENTATION_RELATIONSHIP_WITH")));
    const std::regex holding("=SHAPE_REPRESENTATION_RELATIONSHIP\\('',\\s*'',\\s*#" + placing[1].str() +
                             ",\\s*#(\\d+)\\)");
    std::smatch held;
    EXPECT_EQ(std::regex_search(text, held, holding), c.in_assembly_shape) << text;
    if (c.in_assembly_shape) {
      EXPECT_NE(text.find("#" + held[1].str() + "=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION"),
                std::string::npos);
    }
  }
  dv_clrall();
}

// Nothing of one write is left for the next in the same process: the same
// model written twice, one file per part, gives the same files both times.
TEST(WriterAssemblies, ASecondWriteInTheProcessWritesTheSameFiles) {
  dv_clrall();
  dv_Handle top = nullptr;
  ASSERT_EQ(dv_CreateAssembly(1, -1, -1, "TOP", &top), 0);
  for (int i = 0; i < 2; ++i) {
    dv_Handle part = nullptr;
    ASSERT_EQ(dv_addbdy(i + 1, -1, -1, &part), 0);
    ASSERT_EQ(dv_SetBodyName(part, ("PART" + std::to_string(i)).c_str()), 0);
    // An edge, so that the part has a file of its own.
    AddLooseEdge(10 * (i + 1));
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0 * i, 0, 0};
    dv_Handle instance = nullptr;
    ASSERT_EQ(dv_CreateAssemblyInstance(i + 1, part, ("i" + std::to_string(i)).c_str(), placement, &instance), 0);
    ASSERT_EQ(dv_AttachAssemblyInstance(top, instance), 0);
  }
  ASSERT_EQ(dv_AttachAssemblyToModel(top), 0);
  dv_SetDefaultTolerance();
  ko_QnGavToStepOpt options;
  options.Protocol = 3;
  options.ExternalReference = 1;

  std::vector<std::map<std::string, std::string>> writes;  // file name -> text without the time stamp
  for (int write = 0; write < 2; ++write) {
    TestFolder folder;
    WorkingFolder inside(folder.path());
    {
      VOD2STEP writer(&options, nullptr, nullptr);
      ASSERT_EQ(writer.Write("out.stp").code(), 0);
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      files[name] = std::regex_replace(folder.Read(entry.path()), std::regex("'\\d{4}-\\d\\d-\\d\\dT[^']*'"), "''");
    }
    writes.push_back(files);
  }
  std::vector<std::string> names[2];
  for (int write = 0; write < 2; ++write)
    for (const auto& file : writes[write]) names[write].push_back(file.first);
  EXPECT_EQ(names[0], (std::vector<std::string>{"PART0.stp", "PART1.stp", "out.stp"}));
  ASSERT_EQ(names[1], names[0]);
  for (const auto& [name, text] : writes[0]) EXPECT_EQ(writes[1][name], text) << name;
  dv_clrall();
}

// Layers of one number and different texts are written apart; an element
// without a text joins the first, whose text describes a layer begun without
// one. AP203 first edition writes no layer, style, coordinate system or
// plain property and says once what it left out.
TEST(LayersAndStyles, LayersKeepTheirTextsAndTheFirstEditionCountsWhatItLeavesOut) {
  dv_clrall();
  dv_SetDefaultTolerance();
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  ASSERT_EQ(dv_SetBodyName(body, "PART"), 0);
  const dv_ColorBlock red{1, 1.0, 0.0, 0.0};
  const struct {
    const char* layer_text;
    const dv_ColorBlock* colour;
    int visible;
  } edges[] = {{nullptr, nullptr, 0}, {"Walls", &red, 1}, {"Doors", nullptr, 1}};
  int id = 10;
  for (const auto& e : edges) {
    const double start[3] = {0, 0, 0}, end[3] = {0, 0, 7.0 + id};
    NbcHandle nurbs = ZLineAsNurbs(end[2]);
    dv_Handle curve = nullptr, edge = nullptr, a = nullptr, b = nullptr;
    ASSERT_EQ(dv_crecrv2(1, e.visible, 1, e.colour, 1, 1, 0, nurbs, &curve), 0);
    nwFreNbs(&nurbs);
    if (e.layer_text != nullptr) dv_SetCurveLayerText(curve, e.layer_text);
    dv_creedg(id, curve, &edge);
    dv_addvtx(id + 1, 1, 1, 1, 1, -1, start, &a);
    dv_addvtx(id + 2, 1, 1, 1, 1, -1, end, &b);
    dv_AttachVertexToEdge(edge, a, b);
    id += 10;
  }
  // A coordinate system (on no layer) and a volume to write as a property.
  const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  dv_Handle axis = nullptr;
  ASSERT_EQ(dv_CreateAxis2(90, body, 0, -1, 1, 0, 1, -1, 1, "CSYS", origin, x, y, z, &axis), 0);
  ASSERT_EQ(dv_SetBodyVolume(body, 125.0), 0);

  for (const long protocol : {3L, 1L}) {
    SCOPED_TRACE(protocol);
    ko_QnGavToStepOpt options;
    options.Protocol = protocol;
    options.ConvertMassProperty = true;
    TestFolder folder;
    WorkingFolder inside(folder.path());
    MessageCapture messages;
    {
      VOD2STEP writer(&options, nullptr, nullptr);
      ASSERT_EQ(writer.Write("out.stp").code(), 0);
    }
    const std::string text = folder.Read("out.stp");
    const std::string told = messages.Text();
    const std::string left_out =
        "AP203 first edition holds no presentation, coordinate systems or plain properties; left out: colours 1, "
        "layers 2, other styles 1 (hidden elements, line types and widths), coordinate systems 1, elements with "
        "properties 1\n";
    if (protocol == 1) {
      EXPECT_EQ(Count(text, "PRESENTATION_LAYER_ASSIGNMENT("), 0);
      EXPECT_EQ(Count(text, "STYLED_ITEM("), 0);
      EXPECT_EQ(Count(text, "'CSYS'"), 0);
      EXPECT_EQ(Count(text, "PROPERTY_DEFINITION("), 0);
      EXPECT_EQ(Count(told, left_out), 1) << told;
      continue;
    }
    EXPECT_EQ(Count(told, "AP203 first edition"), 0) << told;
    EXPECT_EQ(Count(text, "AXIS2_PLACEMENT_3D('CSYS'"), 1);
    EXPECT_GE(Count(text, "PROPERTY_DEFINITION("), 1);
    const std::regex layer("PRESENTATION_LAYER_ASSIGNMENT\\('1','(\\w+)',\\(([^)]*)\\)");
    std::map<std::string, int> layers;  // text -> items
    for (auto it = std::sregex_iterator(text.begin(), text.end(), layer); it != std::sregex_iterator(); ++it)
      layers[(*it)[1]] = Count((*it)[2], "#");
    EXPECT_EQ(layers, (std::map<std::string, int>{{"Doors", 1}, {"Walls", 2}}));
  }
  dv_clrall();
}

// A layer is named by its number, or by the text its elements keep when that
// text reads as the layer's number: the name the layer had in the file read.
// Elements on no layer number are on the layer their text names ("-5", a
// name that gives no number) or describes, and on none without a text.
TEST(LayersAndStyles, ALayerTakesTheNameItsTextHolds) {
  const struct {
    int layer;
    const char* text;
    const char *name, *description;
  } cases[] = {{0, "TARGETS", "TARGETS", "TARGETS"}, {1, "001", "001", "001"},
               {257, "Layer257", "257", "Layer257"}, {3, "3", "3", "3"},
               {5, nullptr, "5", "Layer 5"},         {-1, "-5", "-5", "-5"},
               {-1, "Layer -1", "-1", "Layer -1"}};
  dv_clrall();
  dv_SetDefaultTolerance();
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  int id = 10;
  for (const auto& c : cases) {
    dv_Handle curve = AddLooseEdge(id, 1.0 + id, c.layer);
    ASSERT_NE(curve, nullptr);
    if (c.text != nullptr) dv_SetCurveLayerText(curve, c.text);
    id += 10;
  }
  ASSERT_NE(AddLooseEdge(id, 1.0 + id, -1), nullptr);
  ko_QnGavToStepOpt options;
  options.Protocol = 3;
  const std::string text = WrittenText(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(Count(text, std::string("PRESENTATION_LAYER_ASSIGNMENT('") + c.name + "','" + c.description + "',("), 1)
        << text;
  }
  EXPECT_EQ(Count(text, "PRESENTATION_LAYER_ASSIGNMENT("), static_cast<int>(std::size(cases))) << text;
  dv_clrall();
}

}  // namespace
