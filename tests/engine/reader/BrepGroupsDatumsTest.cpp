// Groups of converted items into kernel feature groups, and the supplemental
// geometry of constructive geometry representations: datum planes and
// coordinate systems.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "KernelShapes.h"

namespace {

using namespace brep_test;

const char* kContext =
    "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#93)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#91,#92)) REPRESENTATION_CONTEXT('mm',''));\n"
    "#91=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#92=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#93=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#91,'distance_accuracy_value','');\n";

// Two triangles of the square [0, 10]^2 (z = 0) sharing the diagonal #41,
// each in a surface model of its own shape representation (#88, #89).
const char* kTwoTriangles =
    "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(10.,0.,0.));\n"
    "#12=CARTESIAN_POINT('',(0.,10.,0.));\n#13=CARTESIAN_POINT('',(10.,10.,0.));\n"
    "#20=VERTEX_POINT('',#10);\n#21=VERTEX_POINT('',#11);\n#22=VERTEX_POINT('',#12);\n#23=VERTEX_POINT('',#13);\n"
    "#30=DIRECTION('',(1.,0.,0.));\n#31=DIRECTION('',(-0.70710678118654752,0.70710678118654752,0.));\n"
    "#32=DIRECTION('',(0.,-1.,0.));\n#33=DIRECTION('',(0.,1.,0.));\n#34=DIRECTION('',(-1.,0.,0.));\n"
    "#35=DIRECTION('',(0.,0.,1.));\n"
    "#40=EDGE_CURVE('',#20,#21,#50,.T.);\n#41=EDGE_CURVE('',#21,#22,#51,.T.);\n"
    "#42=EDGE_CURVE('',#22,#20,#52,.T.);\n#43=EDGE_CURVE('',#21,#23,#53,.T.);\n"
    "#44=EDGE_CURVE('',#23,#22,#54,.T.);\n"
    "#50=LINE('',#10,#60);\n#51=LINE('',#11,#61);\n#52=LINE('',#12,#62);\n#53=LINE('',#11,#63);\n"
    "#54=LINE('',#13,#64);\n"
    "#60=VECTOR('',#30,10.);\n#61=VECTOR('',#31,14.142135623730951);\n#62=VECTOR('',#32,10.);\n"
    "#63=VECTOR('',#33,10.);\n#64=VECTOR('',#34,10.);\n"
    "#70=ORIENTED_EDGE('',*,*,#40,.T.);\n#71=ORIENTED_EDGE('',*,*,#41,.T.);\n#72=ORIENTED_EDGE('',*,*,#42,.T.);\n"
    "#73=EDGE_LOOP('',(#70,#71,#72));\n#74=FACE_OUTER_BOUND('',#73,.T.);\n"
    "#75=ORIENTED_EDGE('',*,*,#43,.T.);\n#76=ORIENTED_EDGE('',*,*,#44,.T.);\n#77=ORIENTED_EDGE('',*,*,#41,.F.);\n"
    "#78=EDGE_LOOP('',(#75,#76,#77));\n#79=FACE_OUTER_BOUND('',#78,.T.);\n"
    "#80=PLANE('',#81);\n#81=AXIS2_PLACEMENT_3D('',#10,#35,#30);\n"
    "#82=ADVANCED_FACE('f1',(#74),#80,.T.);\n#83=ADVANCED_FACE('f2',(#79),#80,.T.);\n"
    "#84=OPEN_SHELL('',(#82));\n#85=OPEN_SHELL('',(#83));\n"
    "#86=SHELL_BASED_SURFACE_MODEL('',(#84));\n#87=SHELL_BASED_SURFACE_MODEL('',(#85));\n"
    "#88=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('a',(#86),#90);\n"
    "#89=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('b',(#87),#90);\n";

// Feature groups of a body by name, each the set of its elements.
std::map<std::string, std::set<dv_Handle>> GroupsOf(dv_Handle body) {
  std::map<std::string, std::set<dv_Handle>> groups;
  int count = 0;
  dv_Handle* list = nullptr;
  if (dv_GetBodyFeatureGroups(body, &count, &list) != 0) return groups;
  for (int i = 0; i < count; ++i) {
    std::string name;
    int n = 0;
    dv_Handle* elements = nullptr;
    if (dv_GetFeatureGroupData(list[i], &name, &n, &elements) != 0) continue;
    EXPECT_EQ(groups.count(name), 0u) << "group \"" << name << "\" made twice in one body";
    groups[name].insert(elements, elements + n);
    EXPECT_EQ(groups[name].size(), static_cast<std::size_t>(n)) << "an element listed twice in \"" << name << "\"";
    dv_free(&elements);
  }
  dv_free(&list);
  return groups;
}

// Faces (kind 6) and edges (kind 2) of a body by id, found by walking its volumes.
std::map<std::pair<int, int>, dv_Handle> FacesAndEdges(dv_Handle body) {
  std::map<std::pair<int, int>, dv_Handle> found;
  const auto add = [&found](int kind, dv_Handle element) {
    int id = 0;
    if (dv_getidx(element, &id) == 0) found[{kind, id}] = element;
  };
  int volumes = 0;
  dv_Handle* volume = nullptr;
  dv_GetAllVolume(body, &volumes, &volume);
  for (int v = 0; v < volumes; ++v) {
    int shells = 0;
    dv_Handle* shell = nullptr;
    dv_GetVolAllShell(volume[v], &shells, &shell);
    for (int s = 0; s < shells; ++s) {
      int uses = 0;
      dv_Handle* use = nullptr;
      dv_GetShellAllTFace(shell[s], &uses, &use);
      for (int u = 0; u < uses; ++u) {
        dv_Handle face = nullptr;
        dv_GetTFaceFace(use[u], &face);
        add(6, face);
        int loops = 0;
        dv_Handle* loop = nullptr;
        dv_GetFaceAllLoop(face, &loops, &loop);
        for (int l = 0; l < loops; ++l) {
          dv_Handle first = nullptr, at = nullptr;
          dv_GetLoopFirstUvc(loop[l], &first);
          for (at = first; at != nullptr;) {
            dv_Handle edge = nullptr;
            dv_GetUvcEdge(at, &edge);
            add(2, edge);
            dv_Handle next = nullptr;
            if (dv_GetUvcNextInLoop(at, &next) != 0 || next == first) break;
            at = next;
          }
        }
        dv_free(&loop);
      }
      dv_free(&use);
    }
    dv_free(&shell);
  }
  dv_free(&volume);
  return found;
}

// Each group lands in the body its converted items were made in: one group
// per body when the items span two; an item named twice counts once; items
// that were not converted make no group; names reach the kernel as UTF-8.
TEST(Groups, EachBodyGetsTheGroupOfItsOwnConvertedItems) {
  auto design =
      LoadedDesign::FromText(std::string(kContext) + kTwoTriangles +
                             "#100=GROUP('caf\\X\\E9','');\n#101=APPLIED_GROUP_ASSIGNMENT(#100,(#82,#40));\n"
                             "#102=GROUP('both','');\n#103=APPLIED_GROUP_ASSIGNMENT(#102,(#82,#83,#82));\n"
                             "#104=GROUP('unconverted','');\n#105=APPLIED_GROUP_ASSIGNMENT(#104,(#10,#81));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  options.ConvertGroup = true;
  STEP2VOD reader(&options);
  const std::vector<dv_Handle> bodies = LoadEachShapeRepresentation(&reader);
  ASSERT_EQ(bodies.size(), 2u);
  reader.LoadGroups();

  auto first_body = FacesAndEdges(bodies[0]);
  auto second_body = FacesAndEdges(bodies[1]);
  const dv_Handle f1 = first_body[{6, 82}];
  const dv_Handle e40 = first_body[{2, 40}];
  const dv_Handle f2 = second_body[{6, 83}];
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(e40, nullptr);
  ASSERT_NE(f2, nullptr);
  const std::map<std::string, std::set<dv_Handle>> first = {{"caf\xC3\xA9", {f1, e40}}, {"both", {f1}}};
  const std::map<std::string, std::set<dv_Handle>> second = {{"both", {f2}}};
  EXPECT_EQ(GroupsOf(bodies[0]), first);
  EXPECT_EQ(GroupsOf(bodies[1]), second);
}

// ---- Closed shells --------------------------------------------------------------------------------

// A closed shell is a solid's boundary only in a solid: in a surface model it
// stays a surface (written back as one), as other readers take it.
TEST(ClosedShells, MakeASolidOnlyInsideASolid) {
  for (const bool in_solid : {false, true}) {
    SCOPED_TRACE(in_solid ? "manifold_solid_brep" : "shell_based_surface_model");
    const std::string holder =
        in_solid ? "#121=MANIFOLD_SOLID_BREP('',#120);\n#122=ADVANCED_BREP_SHAPE_REPRESENTATION('c',(#121),#90);\n"
                 : "#121=SHELL_BASED_SURFACE_MODEL('',(#120));\n"
                   "#122=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('c',(#121),#90);\n";
    auto design =
        LoadedDesign::FromText(std::string(kContext) + kTwoTriangles + "#120=CLOSED_SHELL('',(#82,#83));\n" + holder);
    ASSERT_NE(design->design(), nullptr);
    ko_QnStepToGavOpt options;
    STEP2VOD reader(&options);
    const TopologyCounts counts = CountTopology({LoadAllShapeRepresentations(&reader)});
    EXPECT_EQ(counts.shells, 3);
    EXPECT_EQ(counts.solids, in_solid ? 1 : 0);
  }
}

// ---- Datum planes and coordinate systems ---------------------------------------------------------

// The same context in inches (#90), and one in millimetres (#190).
const char* kInchContext =
    "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#93)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#91,#92)) REPRESENTATION_CONTEXT('in',''));\n"
    "#91=(CONVERSION_BASED_UNIT('INCH',#94) LENGTH_UNIT() NAMED_UNIT(#95));\n"
    "#92=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#93=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#91,'distance_accuracy_value','');\n"
    "#94=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#96);\n"
    "#95=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
    "#96=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#190=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#193)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#96,#92)) REPRESENTATION_CONTEXT('mm',''));\n"
    "#193=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#96,'distance_accuracy_value','');\n";

// A plane at z = 5 with the axes of the model, and a coordinate system at
// (1, 2, 3) whose x axis leans 45 degrees, beside the two triangles; their
// representation (#110) is given the context of the case.
const char* kDatums =
    "#111=PLANE('datum',#112);\n#112=AXIS2_PLACEMENT_3D('',#114,#35,#30);\n"
    "#114=CARTESIAN_POINT('',(0.,0.,5.));\n"
    "#113=AXIS2_PLACEMENT_3D('CS \\X\\E9',#115,#35,#116);\n#115=CARTESIAN_POINT('',(1.,2.,3.));\n"
    "#116=DIRECTION('',(1.,1.,0.));\n";

struct DatumCase {
  const char* name;
  long plane_mode;  // ConvertDatumPlane
  bool coordinate_systems;
  int planes;          // datum planes in the body
  double plane_lo[2];  // extent of the plane's surface along the model's x and y, body units
  double plane_hi[2];
  int axes;
  bool inch_model = false;         // the triangles in inches
  bool millimetre_datums = false;  // the datums' representation in millimetres
};

const DatumCase kDatumCases[] = {
    {"NoPlane", 0, true, 0, {0, 0}, {0, 0}, 1},
    {"UnboundedPlane", 1, true, 1, {-1e6, -1e6}, {1e6, 1e6}, 1},
    // Bounded by the model's box: the triangles span [0, 10]^2.
    {"PlaneBoundedByTheModel", 2, true, 1, {0, 0}, {10, 10}, 1},
    {"NoCoordinateSystem", 1, false, 1, {-1e6, -1e6}, {1e6, 1e6}, 0},
    // The kernel's model box is in millimetres, the body in inches.
    {"PlaneBoundedByAnInchModel", 2, true, 1, {0, 0}, {10, 10}, 1, true},
    // Millimetre datums in an inch body are scaled into it.
    {"MillimetreDatumsInAnInchModel", 2, true, 1, {0, 0}, {10, 10}, 1, true, true},
};

class Datums : public ::testing::TestWithParam<DatumCase> {};

TEST_P(Datums, PlanesAndCoordinateSystemsFollowTheirOptions) {
  const DatumCase& c = GetParam();
  auto design = LoadedDesign::FromText(std::string(c.inch_model ? kInchContext : kContext) + kTwoTriangles + kDatums +
                                       "#110=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('datums',(#111,#113)," +
                                       (c.millimetre_datums ? "#190);\n" : "#90);\n"));
  // Lengths of the datums' representation in the body's unit.
  const double datum_scale = c.millimetre_datums ? 1.0 / 25.4 : 1.0;
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  options.ConvertDatumPlane = c.plane_mode;
  options.ConvertDatumCoordinateSystem = c.coordinate_systems;
  STEP2VOD reader(&options);
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  EXPECT_EQ(CountTopology({body}).faces, 2);

  // Datum planes: free trimmed surfaces marked as datum planes, on the plane z = 5.
  int count = 0;
  dv_Handle* tsurs = nullptr;
  ASSERT_EQ(dv_GetAllIsoTSur(body, &count, &tsurs), 0);
  std::vector<dv_Handle> planes;
  for (int i = 0; i < count; ++i) {
    int status = 0;
    dv_GetTSurReferenceStatus(tsurs[i], &status);
    EXPECT_EQ(status, 1) << "only datum planes are free trimmed surfaces here";
    planes.push_back(tsurs[i]);
  }
  dv_free(&tsurs);
  ASSERT_EQ(static_cast<int>(planes.size()), c.planes);
  if (c.planes == 1) {
    const std::array<double, 6> box = ControlPointBox(planes[0]);
    for (int m = 0; m < 2; ++m) {
      EXPECT_NEAR(box[m], c.plane_lo[m], 1e-9) << "axis " << m;
      EXPECT_NEAR(box[3 + m], c.plane_hi[m], 1e-9) << "axis " << m;
    }
    EXPECT_NEAR(box[2], 5.0 * datum_scale, 1e-9);
    EXPECT_NEAR(box[5], 5.0 * datum_scale, 1e-9);
  }

  // Coordinate systems: origin, orthonormal axes from the placement, UTF-8 name.
  dv_Handle* axes = nullptr;
  ASSERT_EQ(dv_GetAllAxisInBody(body, &count, &axes), 0);
  ASSERT_EQ(count, c.axes);
  if (count == 1) {
    double origin[3], x[3], y[3], z[3];
    dv_GetAxisOrigin(axes[0], origin);
    dv_GetAxisVector(axes[0], 0, x);
    dv_GetAxisVector(axes[0], 1, y);
    dv_GetAxisVector(axes[0], 2, z);
    const double r = std::sqrt(0.5);
    const double d = datum_scale;
    const double expected[4][3] = {{d, 2 * d, 3 * d}, {r, r, 0}, {-r, r, 0}, {0, 0, 1}};
    const double* got[4] = {origin, x, y, z};
    for (int v = 0; v < 4; ++v)
      for (int m = 0; m < 3; ++m) EXPECT_NEAR(got[v][m], expected[v][m], 1e-12) << "vector " << v << " " << m;
    std::string name;
    dv_GetAxisName(axes[0], &name);
    EXPECT_EQ(name, "CS \xC3\xA9");
  }
  dv_free(&axes);
}

INSTANTIATE_TEST_SUITE_P(Options, Datums, ::testing::ValuesIn(kDatumCases),
                         [](const ::testing::TestParamInfo<DatumCase>& info) { return info.param.name; });

// Unstyled datums read after an invisible, red surface model stay visible
// and colourless: the style of the item read before them is not theirs, and
// a writer puts other items before them than the source did.
TEST(Datums, UnstyledDatumsTakeNoStyleFromTheItemReadBefore) {
  auto design =
      LoadedDesign::FromText(std::string(kContext) + kTwoTriangles + kDatums +
                             "#130=STYLED_ITEM('',(#131),#87);\n#131=PRESENTATION_STYLE_ASSIGNMENT((#132,#138));\n"
                             "#132=SURFACE_STYLE_USAGE(.BOTH.,#133);\n#133=SURFACE_SIDE_STYLE('',(#134));\n"
                             "#134=SURFACE_STYLE_FILL_AREA(#135);\n#135=FILL_AREA_STYLE('',(#136));\n"
                             "#136=FILL_AREA_STYLE_COLOUR('',#137);\n#137=COLOUR_RGB('',1.,0.,0.);\n"
                             "#138=CURVE_STYLE('',$,POSITIVE_LENGTH_MEASURE(0.1),#137);\n#139=INVISIBILITY((#130));\n"
                             "#110=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('datums',(#111,#113),#90);\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  options.ConvertDatumPlane = 1;
  options.ConvertDatumCoordinateSystem = true;
  STEP2VOD reader(&options);
  const dv_Handle body = LoadAllShapeRepresentations(&reader);

  int count = 0;
  dv_Handle* axes = nullptr;
  ASSERT_EQ(dv_GetAllAxisInBody(body, &count, &axes), 0);
  ASSERT_EQ(count, 1);
  int visible = -1, has_colour = -1;
  double rgb[3];
  EXPECT_EQ(dv_GetAxisAttribute(axes[0], 2, &visible), 0);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(dv_GetAxisMaterialColorRgb(axes[0], rgb, &has_colour), 0);
  EXPECT_EQ(has_colour, 0);
  dv_free(&axes);

  dv_Handle* tsurs = nullptr;
  ASSERT_EQ(dv_GetAllIsoTSur(body, &count, &tsurs), 0);
  ASSERT_EQ(count, 1);
  dv_Handle plane = nullptr;
  ASSERT_EQ(dv_GetTSurSurface(tsurs[0], &plane), 0);
  dv_free(&tsurs);
  visible = has_colour = -1;
  EXPECT_EQ(dv_GetSurfDispAttr(plane, 1, &visible), 0);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(dv_GetSurfMaterialColorRgb(plane, rgb, &has_colour), 0);
  EXPECT_EQ(has_colour, 0);
}

}  // namespace
