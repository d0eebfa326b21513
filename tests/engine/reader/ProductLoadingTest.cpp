// Products, assemblies and external files read into the kernel model: names,
// placements, visibility, the product-name filter, referenced files that are
// missing or reference each other, and designs without products.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "KernelLists.h"
#include "KernelShapes.h"
#include "MessageCapture.h"
#include "TestFolder.h"
#include "core/STEPUtilUnits.h"
#include "dravon/dravon.h"
#include "dravon/g3.h"
#include "reader/STEP2VOD.h"

namespace {

// ---- STEP text of small designs ------------------------------------------------------------

std::string StepFile(const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('t','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Contexts and units shared by every design (#1 .. #9).
const char* const kContexts =
    "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
    "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
    "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) REPRESENTATION_CONTEXT('',''));\n"
    "#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#6=CARTESIAN_POINT('',(0.,0.,0.));\n#7=DIRECTION('',(0.,0.,1.));\n#8=DIRECTION('',(1.,0.,0.));\n"
    "#9=AXIS2_PLACEMENT_3D('',#6,#7,#8);\n";

// A product numbered from n: product n, its definition n+2, shape representation n+5
// holding the placement #9 and any further items.
std::string Product(int n, const std::string& id, const std::string& items = "") {
  auto ref = [n](int k) { return "#" + std::to_string(n + k); };
  return ref(0) + "=PRODUCT('" + id + "','" + id + "','',(#2));\n" + ref(1) + "=PRODUCT_DEFINITION_FORMATION('','',#" +
         std::to_string(n) + ");\n" + ref(2) + "=PRODUCT_DEFINITION('design',''," + ref(1) + ",#3);\n" + ref(3) +
         "=PRODUCT_DEFINITION_SHAPE('',''," + ref(2) + ");\n" + ref(4) + "=SHAPE_DEFINITION_REPRESENTATION(" + ref(3) +
         "," + ref(5) + ");\n" + ref(5) + "=SHAPE_REPRESENTATION('',(#9" + items + "),#4);\n";
}

// A usage numbered from n of child (a product numbered from c) in parent (p),
// placed by an item-defined transformation from #9 to a placement at (x, y, z)
// turned a quarter about z.
// The usage's name and reference designator are empty unless given ($ for none).
std::string Usage(int n, int p, int c, const std::string& id, double x, double y, double z,
                  const std::string& name = "", const std::string& designator = "$") {
  auto ref = [n](int k) { return "#" + std::to_string(n + k); };
  const std::string origin = "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")";
  return ref(0) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + id + "','" + name + "',''," + "#" + std::to_string(p + 2) +
         ",#" + std::to_string(c + 2) + "," + designator + ");\n" + ref(1) + "=PRODUCT_DEFINITION_SHAPE('',''," +
         ref(0) + ");\n" + ref(2) + "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + ref(3) + "," + ref(1) + ");\n" +
         ref(3) + "=(REPRESENTATION_RELATIONSHIP('',''," + "#" + std::to_string(c + 5) + ",#" + std::to_string(p + 5) +
         ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + ref(4) + ") SHAPE_REPRESENTATION_RELATIONSHIP());\n" +
         ref(4) + "=ITEM_DEFINED_TRANSFORMATION('',''," + "#9," + ref(5) + ");\n" + ref(5) + "=AXIS2_PLACEMENT_3D(''," +
         ref(6) + ",#7," + ref(7) + ");\n" + ref(6) + "=CARTESIAN_POINT(''," + origin + ");\n" + ref(7) +
         "=DIRECTION('',(0.,1.,0.));\n";
}

// A document naming a file, referenced by the product definition of the product numbered p.
std::string Document(int n, int p, const std::string& file) {
  auto ref = [n](int k) { return "#" + std::to_string(n + k); };
  return ref(0) + "=DOCUMENT_FILE('" + file + "','',$," + ref(1) + ",'',$);\n" + ref(1) + "=DOCUMENT_TYPE('');\n" +
         ref(2) + "=APPLIED_DOCUMENT_REFERENCE(" + ref(0) + ",'',(#" + std::to_string(p + 2) + "));\n";
}

// A document whose id is no file name, referenced by the product definition of
// the product numbered p, its file named by the external source of an
// identification assignment: typed as an identifier, or an untyped string.
std::string SourcedDocument(int n, int p, const std::string& source) {
  auto ref = [n](int k) { return "#" + std::to_string(n + k); };
  return ref(0) + "=DOCUMENT_FILE('DOC-" + std::to_string(n) + "','',$," + ref(1) + ",'',$);\n" + ref(1) +
         "=DOCUMENT_TYPE('');\n" + ref(2) + "=APPLIED_DOCUMENT_REFERENCE(" + ref(0) + ",'',(#" + std::to_string(p + 2) +
         "));\n" + ref(3) + "=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('1'," + ref(4) + "," + ref(5) + ",(" + ref(0) +
         "));\n" + ref(4) + "=IDENTIFICATION_ROLE('external document id and location',$);\n" + ref(5) +
         "=EXTERNAL_SOURCE(" + source + ");\n";
}

// ---- The kernel model ------------------------------------------------------------------------

struct Placed {
  std::string instance;
  std::string element;  // body or assembly name
  double origin[3];
  int visible;
};

std::vector<Placed> Children(dv_Handle assembly) {
  std::vector<Placed> out;
  int count = 0;
  dv_Handle* instances = nullptr;
  if (dv_GetAssemblyInstance(assembly, &count, &instances) != 0) return out;
  for (int i = 0; i < count; ++i) {
    Placed placed{};
    dv_GetInstanceName(instances[i], &placed.instance);
    int kind = -1;
    dv_Handle element = nullptr;
    dv_GetContent(instances[i], &kind, &element);
    if (kind == dv_KindAssembly) {
      dv_GetAssemblyName(element, &placed.element);
    } else {
      dv_GetBodyName(element, &placed.element);
    }
    double m[16];
    dv_GetInstanceMatrix44(instances[i], m);
    placed.origin[0] = m[3];
    placed.origin[1] = m[7];
    placed.origin[2] = m[11];
    dv_GetInstanceDispAttr(instances[i], 1, &placed.visible);
    out.push_back(placed);
  }
  dv_free(&instances);
  return out;
}

std::vector<dv_Handle> Tops() {
  int count = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&count, &tops);
  std::vector<dv_Handle> out(tops, tops + count);
  dv_free(&tops);
  return out;
}

std::vector<std::string> BodyNames() {
  std::vector<std::string> names;
  for (dv_Handle body : Listed(dv_GetModelAllBody, dv_GetModel())) {
    std::string name;
    dv_GetBodyName(body, &name);
    names.push_back(name);
  }
  return names;
}

class ProductLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dv_clrall();
    options_.SkipHealing = true;
  }
  void TearDown() override { dv_clrall(); }

  long Read(const std::string& path) {
    STEP2VOD reader(&options_);
    CaptureConsole();
    const long result = reader.Read(path).code();
    console_ = GetCapturedConsole();
    return result;
  }

  TestFolder folder_;
  ko_QnStepToGavOpt options_;
  std::string console_;
};

TEST_F(ProductLoading, AssemblyPlacesEachUsageWithItsNameAndPlacement) {
  const std::string path =
      folder_.Write("asm.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(20, "PART") +
                                        Usage(30, 10, 20, "first", 10, 0, 0) + Usage(40, 10, 20, "second", 0, 20, 0)));
  ASSERT_EQ(Read(path), 0);
  const std::vector<dv_Handle> tops = Tops();
  ASSERT_EQ(tops.size(), 1u);
  const std::vector<Placed> children = Children(tops[0]);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].instance, "first");
  EXPECT_EQ(children[1].instance, "second");
  EXPECT_EQ(children[0].element, "PART");
  EXPECT_DOUBLE_EQ(children[0].origin[0], 10.0);
  EXPECT_DOUBLE_EQ(children[1].origin[1], 20.0);
  EXPECT_EQ(children[0].visible, 1);
  // One part, read once, placed twice.
  EXPECT_EQ(BodyNames(), std::vector<std::string>{"PART"});
}

// An item-defined transformation carries its first item onto its second, and
// the representation holding the first item is the one placed, whichever of
// the two the relationship names first: a child at its own (0, 0, 0) placed
// by the parent's placement at (10, 0, 0) stands at 10 in every order.
TEST_F(ProductLoading, UsagePlacementFollowsTheItemsOfItsTransformation) {
  const struct {
    const char* name;
    const char* representations;  // rep_1, rep_2
    const char* items;            // transform_item_1, transform_item_2
  } cases[] = {
      {"child first", "#25,#15", "#81,#80"},
      {"parent first, its item first", "#15,#25", "#80,#81"},
      {"parent first, the child's item first", "#15,#25", "#81,#80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dv_clrall();
    const std::string data =
        std::string(kContexts) + Product(10, "TOP", ",#80") + Product(20, "PART", ",#81") +
        "#30=NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','','',#12,#22,$);\n#31=PRODUCT_DEFINITION_SHAPE('','',#30);\n"
        "#32=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#33,#31);\n#33=(REPRESENTATION_RELATIONSHIP('',''," +
        c.representations +
        ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#34) SHAPE_REPRESENTATION_RELATIONSHIP());\n"
        "#34=ITEM_DEFINED_TRANSFORMATION('',''," +
        c.items +
        ");\n"
        "#80=AXIS2_PLACEMENT_3D('',#82,#7,#8);\n#81=AXIS2_PLACEMENT_3D('',#6,#7,#8);\n"
        "#82=CARTESIAN_POINT('',(10.,0.,0.));\n";
    ASSERT_EQ(Read(folder_.Write("order.stp", StepFile(data))), 0);
    const std::vector<Placed> children = Children(Tops().at(0));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_DOUBLE_EQ(children[0].origin[0], 10.0);
  }
}

// An assembly that is a second definition of its part's product places the
// part where its usages say, and nothing more: the part is not the
// assembly's own shape.
TEST_F(ProductLoading, AssemblyOfThePartsOwnProductPlacesOnlyItsUsages) {
  const std::string path =
      folder_.Write("same_product.stp",
                    StepFile(std::string(kContexts) + Product(10, "TURBINE") +
                             "#40=PRODUCT_DEFINITION('assembly','',#11,#3);\n#41=PRODUCT_DEFINITION_SHAPE('','',#40);\n"
                             "#42=SHAPE_DEFINITION_REPRESENTATION(#41,#43);\n#43=SHAPE_REPRESENTATION('',(#9),#4);\n" +
                             Usage(50, 38, 10, "first", 10, 0, 0) + Usage(60, 38, 10, "second", 0, 20, 0)));
  ASSERT_EQ(Read(path), 0);
  const std::vector<dv_Handle> tops = Tops();
  ASSERT_EQ(tops.size(), 1u);
  const std::vector<Placed> children = Children(tops[0]);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].instance, "first");
  EXPECT_EQ(children[1].instance, "second");
  EXPECT_EQ(children[1].element, "TURBINE");
}

// Lone parts are read before assemblies, so an assembly listed before a lone
// part and the same design as a writer lays it out (every part, then the
// assemblies) give the bodies in one order.
TEST_F(ProductLoading, LonePartsAreReadBeforeAssembliesWhateverTheFileOrder) {
  const std::string assembly_first =
      folder_.Write("assembly_first.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(20, "PART") +
                                                   Usage(30, 10, 20, "first", 0, 0, 0) + Product(50, "LONE")));
  const std::string parts_first =
      folder_.Write("parts_first.stp", StepFile(std::string(kContexts) + Product(10, "PART") + Product(20, "LONE") +
                                                Product(50, "TOP") + Usage(60, 50, 10, "first", 0, 0, 0)));
  for (const std::string& path : {assembly_first, parts_first}) {
    dv_clrall();
    ASSERT_EQ(Read(path), 0) << path;
    EXPECT_EQ(BodyNames(), (std::vector<std::string>{"LONE", "PART"})) << path;
    ASSERT_EQ(Tops().size(), 1u) << path;
  }
}

// A datum plane of a geometric set is bounded by the box of the model read so far. That box is
// kept between the parts and must take in each part read: every plane reaches over the parts
// before it and its own part's points.
TEST_F(ProductLoading, EachPartsLoosePlaneSpansTheModelReadSoFar) {
  // A geometric set of two points and the datum plane z = 0 in the part numbered from n.
  auto part = [](int n, const std::string& id, const char* a, const char* b) {
    auto ref = [n](int k) { return "#" + std::to_string(n + k); };
    return Product(n, id, "," + ref(6)) + ref(6) + "=GEOMETRIC_SET('',(" + ref(7) + "," + ref(8) + "," + ref(9) +
           "));\n" + ref(7) + "=CARTESIAN_POINT('',(" + a + ",0.));\n" + ref(8) + "=CARTESIAN_POINT('',(" + b +
           ",0.));\n" + ref(9) + "=PLANE('Datum Plane 1',#9);\n";
  };
  const std::string path =
      folder_.Write("loose.stp", StepFile(std::string(kContexts) + part(10, "P1", "0.,0.", "10.,10.") +
                                          part(20, "P2", "20.,-5.", "25.,0.") + part(30, "P3", "-30.,5.", "-20.,6.")));
  ASSERT_EQ(Read(path), 0);
  // Extent along x and y of each body's plane, in the order the parts were read.
  const std::vector<std::array<double, 4>> expected = {{0, 0, 10, 10}, {0, -5, 25, 10}, {-30, -5, 25, 10}};
  const std::vector<dv_Handle> bodies = Listed(dv_GetModelAllBody, dv_GetModel());
  ASSERT_EQ(bodies.size(), expected.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i + 1));
    const std::vector<dv_Handle> planes = Listed(dv_GetAllIsoTSur, bodies[i]);
    ASSERT_EQ(planes.size(), 1u);
    const std::array<double, 6> box = ControlPointBox(planes[0]);
    const double extent[4] = {box[0], box[1], box[3], box[4]};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(extent[k], expected[i][k], 1e-9) << "value " << k;
  }
}

// The occurrence's id names the instance (its name when the id is blank or a
// bare sequence number), then its reference designator.
TEST_F(ProductLoading, InstanceNameComesFromIdThenNameThenDesignator) {
  struct Case {
    const char* id;
    const char* name;
    const char* designator;
    const char* expected;
  };
  const Case cases[] = {
      {"A11", "SUB:1", "'R1'", "A11"}, {"3", "SUB:3", "'R1'", "SUB:3"}, {"5", "", "'R1'", "5"},
      {" ", "SUB:1", "'R1'", "SUB:1"}, {"", "", "'R1'", "R1"},          {"", "", "$", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("id '") + c.id + "' name '" + c.name + "' designator " + c.designator);
    dv_clrall();
    const std::string path =
        folder_.Write("names.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(20, "PART") +
                                            Usage(30, 10, 20, c.id, 1, 0, 0, c.name, c.designator)));
    ASSERT_EQ(Read(path), 0);
    const std::vector<dv_Handle> tops = Tops();
    ASSERT_EQ(tops.size(), 1u);
    const std::vector<Placed> children = Children(tops[0]);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].instance, c.expected);
  }
}

// A part named after its product's id keeps a name that says something else
// beside it, with the id, as its part name and number; the name's text is
// decoded in the ISO 8859 part it selects.
TEST_F(ProductLoading, ProductNameBesideItsIdIsKept) {
  std::string part = Product(20, "P-100");
  part.replace(part.find("'P-100','P-100'"), 15, "'P-100','\\PE\\\\S\\=\\S\\U\\S\\b'");
  const std::string path = folder_.Write(
      "named.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + part + Usage(30, 10, 20, "u", 0, 0, 0)));
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(BodyNames(), std::vector<std::string>{"P-100"});
  int count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  ASSERT_EQ(count, 1);
  std::string number, name;
  EXPECT_EQ(dv_GetPartNumberProperty(bodies[0], &number), 0);
  EXPECT_EQ(dv_GetPartNameProperty(bodies[0], &name), 0);
  dv_free(&bodies);
  EXPECT_EQ(number, "P-100");
  EXPECT_EQ(name, "\xD0\x9D\xD0\xB5\xD1\x82");
}

TEST_F(ProductLoading, InvisibleOccurrenceAndProductNameFilter) {
  std::string data = std::string(kContexts) + Product(10, "TOP") + Product(20, "SHOWN") + Product(50, "OTHER") +
                     Usage(30, 10, 20, "a", 1, 0, 0) + Usage(40, 10, 50, "b", 2, 0, 0) + "#60=INVISIBILITY((#15));\n";
  const std::string path = folder_.Write("filter.stp", StepFile(data));
  ASSERT_EQ(Read(path), 0);
  std::vector<Placed> children = Children(Tops().at(0));
  ASSERT_EQ(children.size(), 2u);
  // The invisibility names the parent's representation of both relationships.
  EXPECT_EQ(children[0].visible, 0);

  dv_clrall();
  std::snprintf(options_.ConvertStepProductName, sizeof options_.ConvertStepProductName, "shown");
  ASSERT_EQ(Read(path), 0);
  children = Children(Tops().at(0));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].element, "SHOWN");
}

TEST_F(ProductLoading, MappedItemPlacesTheOriginOnTheTarget) {
  // The child's shape is mapped with its origin at (5, 0, 0) onto a target at (15, 0, 0):
  // the child moves by 10, not by 20.
  std::string data = std::string(kContexts) + Product(10, "TOP", ",#70") + Product(20, "PART") +
                     "#60=REPRESENTATION_MAP(#61,#25);\n#61=AXIS2_PLACEMENT_3D('',#62,#7,#8);\n"
                     "#62=CARTESIAN_POINT('',(5.,0.,0.));\n#70=MAPPED_ITEM('moved',#60,#71);\n"
                     "#71=AXIS2_PLACEMENT_3D('',#72,#7,#8);\n#72=CARTESIAN_POINT('',(15.,0.,0.));\n";
  const std::string path = folder_.Write("mapped.stp", StepFile(data));
  ASSERT_EQ(Read(path), 0);
  const std::vector<Placed> children = Children(Tops().at(0));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].instance, "moved");
  EXPECT_DOUBLE_EQ(children[0].origin[0], 10.0);
}

// Mapped items of a part may place plain geometry, no other product's shape:
// the geometry is read once and placed by each of them.
TEST_F(ProductLoading, MappedItemsOfPlainGeometryPlaceItsCopies) {
  std::string data = std::string(kContexts) + Product(10, "PART", ",#70,#73") +
                     "#60=REPRESENTATION_MAP(#9,#61);\n"
                     "#61=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('pin',(#9,#62),#4);\n"
                     "#62=GEOMETRIC_SET('',(#63));\n#63=CARTESIAN_POINT('',(1.,2.,3.));\n"
                     "#70=MAPPED_ITEM('left',#60,#71);\n#71=AXIS2_PLACEMENT_3D('',#72,#7,#8);\n"
                     "#72=CARTESIAN_POINT('',(10.,0.,0.));\n"
                     "#73=MAPPED_ITEM('right',#60,#74);\n#74=AXIS2_PLACEMENT_3D('',#75,#7,#8);\n"
                     "#75=CARTESIAN_POINT('',(20.,0.,0.));\n";
  const std::string path = folder_.Write("mapped_geometry.stp", StepFile(data));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(messages.Text().find("not read"), std::string::npos) << messages.Text();
  const std::vector<dv_Handle> tops = Tops();
  ASSERT_EQ(tops.size(), 1u);
  const std::vector<Placed> children = Children(tops[0]);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].instance, "left");
  EXPECT_EQ(children[1].instance, "right");
  EXPECT_EQ(children[0].element, "pin");
  EXPECT_DOUBLE_EQ(children[0].origin[0], 10.0);
  EXPECT_DOUBLE_EQ(children[1].origin[0], 20.0);
  // One body, with its point, placed twice.
  EXPECT_EQ(BodyNames(), std::vector<std::string>{"pin"});
  dv_Handle point = nullptr;
  EXPECT_EQ(dv_ckvxid(63, &point), 0);
}

// A form feature's explicit geometry (the volume of a hole) is the feature's,
// not material of the part: it stays out of the body and is named.
TEST_F(ProductLoading, AFormFeaturesGeometryIsNotThePartsShape) {
  std::string data = std::string(kContexts) + Product(10, "PART", ",#50") +
                     "#50=GEOMETRIC_SET('',(#51));\n#51=CARTESIAN_POINT('',(7.,0.,0.));\n"
                     "#40=(CHARACTERIZED_OBJECT(' ','') FEATURE_DEFINITION() INSTANCED_FEATURE() "
                     "SHAPE_ASPECT('hole','MFHOLE',#13,.T.));\n"
                     "#41=PRODUCT_DEFINITION_SHAPE(' ',' ',#40);\n#42=SHAPE_DEFINITION_REPRESENTATION(#41,#43);\n"
                     "#43=SHAPE_REPRESENTATION('explicit geometry branch',(#44),#4);\n"
                     "#44=GEOMETRIC_SET('',(#45));\n#45=CARTESIAN_POINT('',(1.,2.,3.));\n";
  const std::string path = folder_.Write("feature.stp", StepFile(data));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  dv_Handle point = nullptr;
  EXPECT_EQ(dv_ckvxid(51, &point), 0);
  EXPECT_NE(dv_ckvxid(45, &point), 0);
  EXPECT_NE(messages.Text().find("1 GEOMETRIC_SET in SHAPE_REPRESENTATION #43 not read (#44)"), std::string::npos)
      << messages.Text();
}

// Supplemental geometry gives its datums; a construction sketch in it is no
// datum and no shape of the part, so it is named as not read.
TEST_F(ProductLoading, ASketchInSupplementalGeometryIsNamedAsNotRead) {
  std::string data = std::string(kContexts) + Product(10, "PART", ",#50") +
                     "#50=GEOMETRIC_SET('',(#51));\n#51=CARTESIAN_POINT('',(7.,0.,0.));\n"
                     "#40=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('supplemental geometry',(#41,#42),#4);\n"
                     "#41=AXIS2_PLACEMENT_3D('CSYS',#6,#7,#8);\n"
                     "#42=GEOMETRIC_CURVE_SET('Sketch.1',(#43));\n#43=POLYLINE('Line.1',(#6,#51));\n"
                     "#44=CONSTRUCTIVE_GEOMETRY_REPRESENTATION_RELATIONSHIP('supplemental geometry','',#15,#40);\n";
  const std::string path = folder_.Write("sketch.stp", StepFile(data));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  EXPECT_NE(messages.Text().find("1 GEOMETRIC_CURVE_SET in CONSTRUCTIVE_GEOMETRY_REPRESENTATION #40 not read (#42)"),
            std::string::npos)
      << messages.Text();
  EXPECT_EQ(messages.Text().find("AXIS2_PLACEMENT_3D in"), std::string::npos) << messages.Text();
}

TEST_F(ProductLoading, MissingReferencedFileIsReportedAndTheRestRead) {
  folder_.Write("a.stp", StepFile(std::string(kContexts) + Product(10, "FROM_A")));
  const std::string path = folder_.Write(
      "main.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(20, "A") + Product(50, "B") +
                           Usage(30, 10, 20, "ua", 1, 0, 0) + Usage(40, 10, 50, "ub", 2, 0, 0) +
                           Document(60, 20, "a.stp") + Document(70, 50, "missing.stp")));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  EXPECT_NE(messages.Text().find("Externally referenced STEP file \"missing.stp\" not found"), std::string::npos)
      << messages.Text();
  const std::vector<Placed> children = Children(Tops().at(0));
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].element, "FROM_A");  // the referenced file's body
  EXPECT_EQ(children[1].element, "B");       // the part's own shape
  // The external file's root is no top-level assembly of its own.
  EXPECT_EQ(Tops().size(), 1u);
}

// The external source of a document names its file as an identifier or as
// an untyped string: either way the file is read.
TEST_F(ProductLoading, ExternalSourceNamesTheFileTypedOrNot) {
  folder_.Write("a.stp", StepFile(std::string(kContexts) + Product(10, "FROM_A")));
  for (const char* source : {"IDENTIFIER('a.stp')", "'a.stp'"}) {
    SCOPED_TRACE(source);
    dv_clrall();
    const std::string path =
        folder_.Write("main.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(20, "A") +
                                           Usage(30, 10, 20, "ua", 1, 0, 0) + SourcedDocument(60, 20, source)));
    MessageCapture messages;
    ASSERT_EQ(Read(path), 0);
    const std::vector<Placed> children = Children(Tops().at(0));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].element, "FROM_A") << messages.Text();
  }
}

// A part whose shape is linked to a representation of a kind outside the
// reader's schema (CSG) says which one it leaves out. Beside an empty shape
// representation the part is read, empty; as its only shape, nothing is
// read and the read fails rather than give an empty model.
TEST_F(ProductLoading, AShapeOfAKindNotReadIsNamedInAWarning) {
  const std::string csg =
      "#20=PROPERTY_DEFINITION_REPRESENTATION(#13,#21);\n"
      "#21=CSG_SHAPE_REPRESENTATION('',(#22),#4);\n#22=CSG_SOLID('',#23);\n"
      "#23=BLOCK('',#9,1.,2.,3.);\n";
  std::string alone = Product(10, "P");
  alone.erase(alone.find("#14=SHAPE_DEFINITION_REPRESENTATION"));
  const struct {
    const char* name;
    std::string product;
    int result;
  } cases[] = {{"beside", Product(10, "P"), 0}, {"alone", alone, 501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dv_clrall();
    const std::string path =
        folder_.Write(std::string(c.name) + ".stp", StepFile(std::string(kContexts) + c.product + csg));
    MessageCapture messages;
    EXPECT_EQ(Read(path), c.result);
    EXPECT_NE(messages.Text().find("Representation of a kind the reader does not know #21 (csg_shape_representation) "
                                   "is not read"),
              std::string::npos)
        << messages.Text();
    EXPECT_EQ(messages.Text().find("Nothing could be read from the input STEP file") != std::string::npos,
              c.result != 0)
        << messages.Text();
  }
}

// A FIFO named as a referenced file is not waited on: it is a file that
// cannot be read, whose place an empty part named after it takes.
TEST_F(ProductLoading, AReferencedFifoIsNotRead) {
  ASSERT_EQ(::mkfifo(folder_.Path("fifo.stp").c_str(), 0600), 0);
  const std::string path =
      folder_.Write("main.stp", StepFile(std::string(kContexts) + Product(10, "TOP") + Product(50, "B") +
                                         Usage(40, 10, 50, "ub", 2, 0, 0) + Document(70, 50, "fifo.stp")));
  ASSERT_EQ(Read(path), 0);
  const std::vector<Placed> children = Children(Tops().at(0));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].element, "fifo.stp");
}

TEST_F(ProductLoading, ReferenceCycleStopsWithAWarning) {
  // a.stp places b.stp, which places a.stp again.
  folder_.Write("a.stp", StepFile(std::string(kContexts) + Product(10, "A_TOP") + Product(20, "B_PART") +
                                  Usage(30, 10, 20, "to_b", 1, 0, 0) + Document(60, 20, "b.stp")));
  folder_.Write("b.stp", StepFile(std::string(kContexts) + Product(10, "B_TOP") + Product(20, "A_PART") +
                                  Usage(30, 10, 20, "to_a", 1, 0, 0) + Document(60, 20, "a.stp")));
  MessageCapture messages;
  ASSERT_EQ(Read(folder_.Path("a.stp")), 0);
  EXPECT_NE(messages.Text().find("reference cycle"), std::string::npos) << messages.Text();
  const std::vector<dv_Handle> tops = Tops();
  ASSERT_EQ(tops.size(), 1u);
  const std::vector<Placed> children = Children(tops[0]);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].element, "B_TOP");
}

// What a read leaves in the kernel model: each top assembly's children, then the bodies.
std::string ModelSummary() {
  std::string summary;
  for (dv_Handle top : Tops()) summary += "unit " + std::to_string(STEPUtil::GetElementLengthUnit(top)) + "; ";
  for (dv_Handle top : Tops())
    for (const Placed& child : Children(top))
      summary += child.instance + ">" + child.element + "@" + std::to_string(child.origin[0]) + "," +
                 std::to_string(child.origin[1]) + " v" + std::to_string(child.visible) + "; ";
  for (const std::string& name : BodyNames()) summary += name + "; ";
  return summary;
}

// Nothing of one read is left for the next in the same process: reading a
// file after another one (itself, or one in other units), after the model is
// cleared, gives the same model as reading it alone.
TEST_F(ProductLoading, ASecondReadInTheProcessGivesTheSameModel) {
  folder_.Write("part.stp", StepFile(std::string(kContexts) + Product(10, "FROM_FILE")));
  std::string inch_contexts = kContexts;
  const std::string millimetre = "#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));";
  inch_contexts.replace(inch_contexts.find(millimetre), millimetre.size(),
                        "#5=(CONVERSION_BASED_UNIT('INCH',#97) LENGTH_UNIT() NAMED_UNIT(#96));\n"
                        "#96=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
                        "#97=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#98);\n"
                        "#98=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));");
  const std::string assembly = Product(10, "TOP") + Product(20, "PART") + Usage(30, 10, 20, "first", 10, 0, 0) +
                               Usage(40, 10, 20, "second", 0, 20, 0);
  const std::string inch_path = folder_.Write("inch.stp", StepFile(inch_contexts + assembly));
  const struct {
    const char* name;
    std::string data;
    bool after_inch_file;  // read before: the inch file, else the file itself
  } cases[] = {
      {"assembly.stp", std::string(kContexts) + assembly, false},
      {"referencing.stp",
       std::string(kContexts) + Product(10, "TOP") + Product(20, "A") + Usage(30, 10, 20, "ua", 1, 0, 0) +
           Document(60, 20, "part.stp"),
       false},
      {"millimetre.stp", std::string(kContexts) + assembly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dv_clrall();
    const std::string path = folder_.Write(c.name, StepFile(c.data));
    dv_clrall();
    ASSERT_EQ(Read(path), 0);
    const std::string alone = ModelSummary();
    ASSERT_FALSE(Tops().empty());
    dv_clrall();
    ASSERT_EQ(Read(c.after_inch_file ? inch_path : path), 0);
    if (c.after_inch_file) {
      EXPECT_NE(ModelSummary(), alone);  // the inch file is read in its own unit
    }
    dv_clrall();
    ASSERT_EQ(Read(path), 0);
    EXPECT_EQ(ModelSummary(), alone);
  }
}

// A context without an uncertainty of its own takes the default, never the
// uncertainty of a file read earlier in the process.
TEST_F(ProductLoading, AReadInheritsNoUncertaintyFromAnEarlierOne) {
  std::string tolerant_contexts = kContexts;
  const std::string units = "GLOBAL_UNIT_ASSIGNED_CONTEXT((#5))";
  tolerant_contexts.replace(tolerant_contexts.find(units), units.size(),
                            "GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#99)) " + units);
  tolerant_contexts += "#99=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.005),#5,'distance_accuracy_value','');\n";
  const std::string plain = folder_.Write("plain.stp", StepFile(std::string(kContexts) + Product(10, "PART")));
  const std::string tolerant = folder_.Write("tolerant.stp", StepFile(tolerant_contexts + Product(10, "PART")));
  auto tolerance_after_reading = [&](const std::string& path) {
    dv_clrall();
    EXPECT_EQ(Read(path), 0);
    double tolerance_mm = 0.0;
    dv_GetModelTolCoincOrg(dv_GetModel(), &tolerance_mm);
    return tolerance_mm;
  };
  const double alone = tolerance_after_reading(plain);
  EXPECT_DOUBLE_EQ(tolerance_after_reading(tolerant), 0.005);
  EXPECT_DOUBLE_EQ(tolerance_after_reading(plain), alone);
}

// The protocol a read records is its own file's, whatever an earlier read found.
TEST_F(ProductLoading, EachReadRecordsItsOwnProtocol) {
  auto with_schema = [](const std::string& schema) {
    std::string text = StepFile(std::string(kContexts) + Product(10, "PART"));
    const std::string ap214 = "AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }";
    return text.replace(text.find(ap214), ap214.size(), schema);
  };
  const struct {
    const char* file;
    const char* schema;
    int version;
  } reads[] = {{"ap242.stp", "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF", 242},
               {"ap203.stp", "CONFIG_CONTROL_DESIGN", 203}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.file);
    dv_clrall();
    ASSERT_EQ(Read(folder_.Write(r.file, with_schema(r.schema))), 0);
    int version = 0;
    int edition = 0;
    int spare1 = 0;
    int spare2 = 0;
    dv_GetModelOrgFileVer(dv_GetModel(), &version, &edition, &spare1, &spare2);
    EXPECT_EQ(version, r.version);
  }
}

TEST_F(ProductLoading, DesignWithoutProductsGivesOneBodyNamedAfterTheFile) {
  const std::string path =
      folder_.Write("bare.stp", StepFile(std::string(kContexts) + "#10=SHAPE_REPRESENTATION('',(#9),#4);\n"));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  EXPECT_NE(messages.Text().find("No \"product\" defined in STEP file"), std::string::npos) << messages.Text();
  EXPECT_EQ(BodyNames(), std::vector<std::string>{"bare"});
  dv_Handle body = nullptr;
  dv_GetModelFirstBody(dv_GetModel(), &body);
  std::string native;
  dv_GetNativeFileName(body, &native);
  EXPECT_EQ(native, path);

  dv_clrall();
  const std::string empty = folder_.Write("empty.stp", StepFile(kContexts));
  ASSERT_EQ(Read(empty), 0);
  EXPECT_TRUE(BodyNames().empty());
}

// A sphere face bounded by one vertex (#60 .. #67).
const char* const kBallFace =
    "#60=CARTESIAN_POINT('',(0.,0.,0.));\n#61=CARTESIAN_POINT('',(0.,0.,5.));\n#62=VERTEX_POINT('',#61);\n"
    "#63=VERTEX_LOOP('',#62);\n#64=FACE_BOUND('',#63,.T.);\n#65=AXIS2_PLACEMENT_3D('',#60,$,$);\n"
    "#66=SPHERICAL_SURFACE('',#65,5.);\n#67=ADVANCED_FACE('',(#64),#66,.T.);\n";

// Once a solid is converted its geometry is given back to the system, which
// changes nothing read: a product sharing the solid's representation places
// the same body, free curves read whole, and the census at the end still
// sees an item listed beside the solid as a part of it.
TEST_F(ProductLoading, ConvertedGeometryGoesAndNothingReadChanges) {
  const std::string sphere =
      std::string(kBallFace) + "#68=CLOSED_SHELL('',(#67));\n#69=MANIFOLD_SOLID_BREP('ball',#68);\n";
  const std::string data = std::string(kContexts) + Product(10, "BALL", ",#69,#62") + sphere + Product(20, "TWIN") +
                           "#30=SHAPE_DEFINITION_REPRESENTATION(#23,#15);\n";
  MessageCapture messages;
  ASSERT_EQ(Read(folder_.Write("ball.stp", StepFile(data))), 0);
  EXPECT_EQ(messages.Text().find("not read"), std::string::npos) << messages.Text();
  EXPECT_EQ(BodyNames(), (std::vector<std::string>{"BALL", "TWIN"}));
  int count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  ASSERT_EQ(count, 2);
  int volumes[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) dv_GetBodyMaxElementIndex(bodies[i], 9, &volumes[i]);
  dv_free(&bodies);
  EXPECT_EQ(volumes[0], 0);
  EXPECT_LT(volumes[1], 0) << "the twin places the ball's body, it reads no solid of its own";
}

// A surface model of one sphere face (#60 .. #69).
const std::string kBallSurface =
    std::string(kBallFace) + "#68=OPEN_SHELL('',(#67));\n#69=SHELL_BASED_SURFACE_MODEL('ball',(#68));\n";

// A triangle bounded by a poly loop (#60 .. #65).
const char* const kPolyLoopFace =
    "#60=CARTESIAN_POINT('',(0.,0.,0.));\n#61=CARTESIAN_POINT('',(4.,0.,0.));\n#62=CARTESIAN_POINT('',(0.,4.,0.));\n"
    "#63=POLY_LOOP('',(#60,#61,#62));\n#64=FACE_OUTER_BOUND('',#63,.T.);\n#65=FACE('',(#64));\n";

// A circle about #60 (#60, #65, #66).
const char* const kCircle =
    "#60=CARTESIAN_POINT('',(0.,0.,0.));\n#65=AXIS2_PLACEMENT_3D('',#60,$,$);\n#66=CIRCLE('',#65,5.);\n";

// Shape items no cache answers a second reach for, each #69 over #60 .. #68,
// with #60 below it alone.
struct ItemKind {
  const char* name;
  std::string data;
};
std::vector<ItemKind> ItemsWithoutACache() {
  return {
      {"a surface model", kBallSurface},
      {"isolated faces",
       std::string(kBallFace) + "#68=OPEN_SHELL('',(#67));\n#69=SHELL_BASED_SURFACE_MODEL('isolated_face',(#68));\n"},
      {"a geometric set",
       std::string(kCircle) + "#61=CARTESIAN_POINT('',(0.,0.,5.));\n#69=GEOMETRIC_SET('',(#61,#66));\n"},
      {"a wireframe", std::string(kCircle) + "#61=CARTESIAN_POINT('',(5.,0.,0.));\n#62=VERTEX_POINT('',#61);\n"
                                             "#67=EDGE_CURVE('',#62,#62,#66,.T.);\n#68=CONNECTED_EDGE_SET('',(#67));\n"
                                             "#69=EDGE_BASED_WIREFRAME_MODEL('',(#68));\n"},
      {"a bare curve",
       "#60=CARTESIAN_POINT('',(0.,0.,0.));\n#65=AXIS2_PLACEMENT_3D('',#60,$,$);\n#69=CIRCLE('',#65,5.);\n"},
      {"poly-loop faces read as polygons",
       std::string(kPolyLoopFace) + "#68=OPEN_SHELL('',(#65));\n#69=SHELL_BASED_SURFACE_MODEL('mesh',(#68));\n"},
      {"a faceted solid read as polygons",
       std::string(kPolyLoopFace) + "#68=CLOSED_SHELL('',(#65));\n#69=FACETED_BREP('mesh',#68);\n"},
      {"a tessellated shell",
       "#60=COORDINATES_LIST('',3,((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));\n"
       "#61=TRIANGULATED_FACE('',#60,0,(),$,(),((1,2,3)));\n"
       "#69=TESSELLATED_SHELL('mesh',(#61),$);\n"},
  };
}

// What each body of the model holds: volumes, faces, edges and polygon vertices.
std::vector<std::string> BodyContents() {
  std::vector<std::string> contents;
  for (dv_Handle body : Listed(dv_GetModelAllBody, dv_GetModel())) {
    int volumes = 0, faces = 0, edges = 0, polygon_vertices = 0;
    dv_GetBodyVolumeNum(body, &volumes);
    dv_GetBodyFaceNum(body, &faces);
    dv_GetBodyEdgeNum(body, &edges);
    for (dv_Handle rep : Listed(g3_GetBodyAllCompRep, body)) {
      dv_Handle polygons = g3_CastCompRepToPolygonRep(rep);
      if (polygons == nullptr) continue;
      for (dv_Handle volume : Listed(g3_GetPolygonRepAllVolume, polygons)) {
        dv_Handle set = nullptr;
        int vertices = 0;
        g3_Index* indices = nullptr;
        if (g3_GetPolygonVolumePolygonSet(volume, &set) == 0 &&
            g3_GetPolygonSetAllVertexIndex(set, &vertices, &indices) == 0)
          polygon_vertices += vertices;
        dv_free(&indices);
      }
    }
    contents.push_back("volumes " + std::to_string(volumes) + ", faces " + std::to_string(faces) + ", edges " +
                       std::to_string(edges) + ", polygon vertices " + std::to_string(polygon_vertices));
  }
  return contents;
}

// An item no cache answers for is given back once read only when nothing but
// its part's shape leads to it, as a second reach would read it again.
TEST_F(ProductLoading, AnItemWithoutACacheGoesOnlyWhereOnePartAloneReachesIt) {
  const std::string ball = Product(10, "BALL", ",#69");
  const struct {
    const char* name;
    std::string data;
    bool once;
  } cases[] = {
      {"one part", ball, true},
      {"a part placed twice in an assembly",
       ball + Product(20, "TOP") + Usage(30, 20, 10, "a", 0, 0, 0) + Usage(40, 20, 10, "b", 9, 0, 0), true},
      {"a representation the part's shape relates",
       Product(10, "BALL") + "#80=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#69),#4);\n"
                             "#81=SHAPE_REPRESENTATION_RELATIONSHIP('','',#15,#80);\n",
       true},
      {"a second product's shape too", ball + Product(20, "TWIN") + "#30=SHAPE_DEFINITION_REPRESENTATION(#23,#15);\n",
       false},
      {"two representations", ball + Product(20, "OTHER", ",#69"), false},
      {"a representation of no product, mapped",
       "#80=SHAPE_REPRESENTATION('',(#69),#4);\n#81=REPRESENTATION_MAP(#9,#80);\n#82=MAPPED_ITEM('',#81,#9);\n" +
           Product(20, "HOLDER", ",#82"),
       false},
      {"an assembly's own shape", ball + Product(20, "PART") + Usage(30, 10, 20, "a", 0, 0, 0), false},
  };
  for (const ItemKind& kind : ItemsWithoutACache()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      dv_clrall();
      RoseDesign* design =
          rose_context().readDesign(folder_.Write("model.stp", StepFile(kContexts + c.data + kind.data)));
      ASSERT_NE(design, nullptr);
      design->buildBackPointers();
      EXPECT_EQ(ProductWalk::ReachedByOnePartAlone(design->findById(69)), c.once);
      RoseDesign* previous = rose_context().currentDesign();
      rose_context().currentDesign(design);
      {
        MessageCapture messages;
        STEP2VOD reader(&options_);
        reader.LoadProducts("model");
      }
      rose_context().currentDesign(previous);
      EXPECT_EQ(design->findById(60) == nullptr, c.once) << "given back";
      EXPECT_NE(design->findById(69), nullptr) << "the item itself stays";
      rose_context().deleteDesign(design);
    }
  }
}

// Items given back or kept, every body reads what the part alone reads: an
// item two products reach, or one part placed twice.
TEST_F(ProductLoading, AnItemWithoutACacheReachedTwiceReadsTheSame) {
  const struct {
    const char* name;
    std::string data;
    std::vector<std::string> bodies;
  } cases[] = {
      {"two products",
       Product(10, "BALL", ",#69") + Product(20, "TWIN") + "#30=SHAPE_DEFINITION_REPRESENTATION(#23,#15);\n",
       {"BALL", "TWIN"}},
      {"two usages",
       Product(10, "BALL", ",#69") + Product(20, "TOP") + Usage(30, 20, 10, "a", 0, 0, 0) +
           Usage(40, 20, 10, "b", 9, 0, 0),
       {"BALL"}},
  };
  for (const ItemKind& kind : ItemsWithoutACache()) {
    SCOPED_TRACE(kind.name);
    dv_clrall();
    ASSERT_EQ(Read(folder_.Write("alone.stp", StepFile(kContexts + Product(10, "BALL", ",#69") + kind.data))), 0);
    const std::vector<std::string> alone = BodyContents();
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NE(alone[0], "volumes 0, faces 0, edges 0, polygon vertices 0");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      dv_clrall();
      MessageCapture messages;
      ASSERT_EQ(Read(folder_.Write("model.stp", StepFile(kContexts + c.data + kind.data))), 0);
      EXPECT_EQ(messages.Text().find("not read"), std::string::npos) << messages.Text();
      EXPECT_EQ(BodyNames(), c.bodies);
      EXPECT_EQ(BodyContents(), std::vector<std::string>(c.bodies.size(), alone[0]));
    }
  }
}

// What the model has no place for is named, one warning per kind with its
// count: an element on two layers keeps one, an assembly instance keeps no
// layer or colour of its own, a placement among the shape's items is its
// frame, a shell's style and its layer through the style stay off it (its
// own layer its faces keep, by number or by name), a face keeps one
// side's colour, a face's surface no layer, and a coordinate system or
// geometry no representation holds is not read (nor counted on two layers).
// An annotation placed by a mapped item is no instance.
TEST_F(ProductLoading, PresentationTheModelCannotHoldIsNamed) {
  std::string data = std::string(kContexts) + Product(10, "TOP", ",#70") + Product(20, "PART", ",#50,#127") +
                     "#50=GEOMETRIC_SET('',(#51));\n#51=CARTESIAN_POINT('',(7.,0.,0.));\n"
                     "#127=SHELL_BASED_SURFACE_MODEL('',(#120,#125,#126));\n"
                     "#60=REPRESENTATION_MAP(#9,#25);\n#70=MAPPED_ITEM('placed',#60,#71);\n"
                     "#71=AXIS2_PLACEMENT_3D('',#72,#7,#8);\n#72=CARTESIAN_POINT('',(15.,0.,0.));\n"
                     "#100=STYLED_ITEM('',(#101),#70);\n#101=PRESENTATION_STYLE_ASSIGNMENT((#102));\n"
                     "#102=SURFACE_STYLE_USAGE(.BOTH.,#103);\n#103=SURFACE_SIDE_STYLE('',(#104));\n"
                     "#104=SURFACE_STYLE_FILL_AREA(#105);\n#105=FILL_AREA_STYLE('',(#106));\n"
                     "#106=FILL_AREA_STYLE_COLOUR('',#107);\n#107=COLOUR_RGB('',1.,0.,0.);\n"
                     "#108=STYLED_ITEM('',(#101),#9);\n#109=STYLED_ITEM('',(#101),#120);\n"
                     "#110=PRESENTATION_LAYER_ASSIGNMENT('1','',(#51,#70,#9,#109));\n"
                     "#111=PRESENTATION_LAYER_ASSIGNMENT('2','',(#51));\n"
                     "#120=OPEN_SHELL('',(#121));\n#121=ADVANCED_FACE('',(),#122,.T.);\n#122=PLANE('',#9);\n"
                     // A styled mapped item of a draughting model places an annotation, no instance.
                     "#130=DRAUGHTING_MODEL('',(#131,#132),#4);\n#131=MAPPED_ITEM('',#60,#71);\n"
                     "#132=STYLED_ITEM('',(#101),#131);\n"
                     // The face's plane and a shell on a layer named by its number, and a shell on a
                     // named layer, which the shells' faces keep; the face red on one side, yellow on the other.
                     "#112=PRESENTATION_LAYER_ASSIGNMENT('3','',(#122,#125));\n#125=OPEN_SHELL('',(#121));\n"
                     "#113=PRESENTATION_LAYER_ASSIGNMENT('SHELLS','',(#126));\n#126=OPEN_SHELL('',(#121));\n"
                     "#140=STYLED_ITEM('',(#141),#121);\n#141=PRESENTATION_STYLE_ASSIGNMENT((#142));\n"
                     "#142=SURFACE_STYLE_USAGE(.POSITIVE.,#103);\n#143=STYLED_ITEM('',(#144),#121);\n"
                     "#144=PRESENTATION_STYLE_ASSIGNMENT((#145));\n#145=SURFACE_STYLE_USAGE(.NEGATIVE.,#146);\n"
                     "#146=SURFACE_SIDE_STYLE('',(#147));\n#147=SURFACE_STYLE_FILL_AREA(#148);\n"
                     "#148=FILL_AREA_STYLE('',(#149));\n#149=FILL_AREA_STYLE_COLOUR('',#150);\n"
                     "#150=COLOUR_RGB('',1.,1.,0.);\n"
                     // A coordinate system no representation holds, styled and on two layers.
                     "#160=AXIS2_PLACEMENT_3D('csys',#72,#7,#8);\n#161=STYLED_ITEM('',(#101),#160);\n"
                     "#162=PRESENTATION_LAYER_ASSIGNMENT('4','',(#160));\n"
                     "#163=PRESENTATION_LAYER_ASSIGNMENT('5','',(#160));\n"
                     // An edge no face bounds, in no representation, its curve styled and on a layer.
                     "#170=LINE('',#72,#171);\n#171=VECTOR('',#7,1.);\n#172=VERTEX_POINT('',#72);\n"
                     "#173=EDGE_CURVE('',#172,#172,#170,.T.);\n#174=STYLED_ITEM('',(#101),#170);\n"
                     "#175=PRESENTATION_LAYER_ASSIGNMENT('6','',(#170));\n";
  const std::string path = folder_.Write("presentation.stp", StepFile(data));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  for (const char* told : {"Elements on more than one layer keep one of them: 1 (#51)",
                           "Layers of assembly instances (mapped items) not kept: 1 (#70)",
                           "Colours of assembly instances (mapped items) not kept: 1 (#70)",
                           "Colours and layers of placements among shape items (frames, no coordinate systems) not "
                           "kept: 1 (#9)",
                           "Colours and layers of shells not kept, their faces show the colour: 1 (#120)",
                           "Layers of geometry under faces and edges not kept: 1 (#122)",
                           "Colours of the second side of faces not kept, both sides show one colour: 1 (#121)",
                           "Coordinate systems in no representation not read, their colours and layers with them: "
                           "1 (#160)",
                           "Geometry in no representation not read, its colours and layers with it: 1 (#170)"})
    EXPECT_NE(messages.Text().find(told), std::string::npos) << told << "\n" << messages.Text();
}

// A style over-riding, for one solid, the style of the mapped item that
// presents its part's whole shape is the solid's own: its curve colour stays
// on the solid's edges. The mapped item's own colour has no place and is named.
TEST_F(ProductLoading, AStyleOverRidingAPresentedShapesStyleColoursTheSolid) {
  const std::string ball =
      "#40=CARTESIAN_POINT('',(0.,0.,50.));\n#41=VERTEX_POINT('',#40);\n#42=CARTESIAN_POINT('',(0.,0.,-50.));\n"
      "#43=VERTEX_POINT('',#42);\n#44=DIRECTION('',(0.,1.,0.));\n#45=DIRECTION('',(0.,-1.,0.));\n"
      "#46=AXIS2_PLACEMENT_3D('',#6,#44,#7);\n#47=CIRCLE('',#46,50.);\n#48=EDGE_CURVE('',#41,#43,#47,.T.);\n"
      "#49=AXIS2_PLACEMENT_3D('',#6,#45,#7);\n#50=CIRCLE('',#49,50.);\n#51=EDGE_CURVE('',#41,#43,#50,.T.);\n"
      "#52=ORIENTED_EDGE('',*,*,#48,.T.);\n#53=ORIENTED_EDGE('',*,*,#51,.F.);\n#54=EDGE_LOOP('',(#52,#53));\n"
      "#55=FACE_OUTER_BOUND('',#54,.T.);\n#56=SPHERICAL_SURFACE('',#9,50.);\n#57=ADVANCED_FACE('',(#55),#56,.T.);\n"
      "#58=ORIENTED_EDGE('',*,*,#51,.T.);\n#59=ORIENTED_EDGE('',*,*,#48,.F.);\n#60=EDGE_LOOP('',(#58,#59));\n"
      "#61=FACE_OUTER_BOUND('',#60,.T.);\n#62=ADVANCED_FACE('',(#61),#56,.T.);\n#63=CLOSED_SHELL('',(#57,#62));\n"
      "#69=MANIFOLD_SOLID_BREP('ball',#63);\n";
  const std::string presented =
      "#70=REPRESENTATION_MAP(#9,#15);\n#71=MAPPED_ITEM('',#70,#9);\n"
      "#72=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#71,#73,#78),#4);\n"
      "#73=STYLED_ITEM('',(#74),#71);\n#74=PRESENTATION_STYLE_ASSIGNMENT((#75));\n"
      "#75=CURVE_STYLE('',#76,0.2,#77);\n#76=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');\n"
      "#77=DRAUGHTING_PRE_DEFINED_COLOUR('red');\n#78=OVER_RIDING_STYLED_ITEM('',(#79),#69,#73);\n"
      "#79=PRESENTATION_STYLE_ASSIGNMENT((#80));\n#80=CURVE_STYLE('',#76,0.2,#81);\n"
      "#81=DRAUGHTING_PRE_DEFINED_COLOUR('green');\n";
  const std::string data = std::string(kContexts) + Product(10, "BALL", ",#69") + ball + presented;
  MessageCapture messages;
  ASSERT_EQ(Read(folder_.Write("presented.stp", StepFile(data))), 0);
  EXPECT_NE(messages.Text().find("Colours of assembly instances (mapped items) not kept: 1 (#71)"), std::string::npos)
      << messages.Text();
  for (int id : {48, 51}) {
    SCOPED_TRACE(id);
    dv_Handle edge = nullptr, curve = nullptr;
    ASSERT_EQ(dv_ckegid(id, &edge), 0);
    double rgb[3] = {-1, -1, -1};
    int coloured = 0;
    ASSERT_EQ(dv_GetEdgeCurve(edge, &curve), 0);
    ASSERT_EQ(dv_GetCurveMaterialColorRgb(curve, rgb, &coloured), 0);
    EXPECT_TRUE(coloured);
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), (std::vector<double>{0., 1., 0.}));
  }
}

// Without layers or styles beyond what the model holds nothing is said.
TEST_F(ProductLoading, PresentationTheModelHoldsIsNotNamed) {
  std::string data = std::string(kContexts) + Product(20, "PART", ",#50") +
                     "#50=GEOMETRIC_SET('',(#51));\n#51=CARTESIAN_POINT('',(7.,0.,0.));\n"
                     "#110=PRESENTATION_LAYER_ASSIGNMENT('1','',(#51));\n";
  const std::string path = folder_.Write("plain.stp", StepFile(data));
  MessageCapture messages;
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(messages.Text().find("not kept"), std::string::npos) << messages.Text();
  EXPECT_EQ(messages.Text().find("keep one"), std::string::npos) << messages.Text();
  EXPECT_EQ(messages.Text().find("in no representation"), std::string::npos) << messages.Text();
}

}  // namespace
