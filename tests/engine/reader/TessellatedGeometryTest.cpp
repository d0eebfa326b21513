// Tessellated geometry into the kernel's polygon sets: vertex and triangle
// counts equal the file's, and the polygon sets' area equals the area of the
// same triangles computed from the file's coordinates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "KernelLists.h"
#include "MessageCapture.h"
#include "core/STEPUtilQueries.h"
#include "dravon/dravon.h"
#include "dravon/g3.h"

namespace {

using namespace brep_test;
using Point = std::array<double, 3>;

double TriangleArea(const Point& a, const Point& b, const Point& c) {
  const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

struct TessellationTotals {
  long vertices = 0;
  long triangles = 0;
  long faces = 0;
  long coloured_faces = 0;  // styled themselves or through their solid or shell
  double area = 0.0;        // mm2
};

std::vector<std::vector<long>> IntegerLists(RoseObject* item, const char* attribute) {
  std::vector<std::vector<long>> out;
  const RoseAggregate* lists = item->getAggregate(attribute);
  for (std::size_t i = 0; lists != nullptr && i < lists->size(); ++i) {
    const RoseAggregate* list = lists->getAggregate(i);
    std::vector<long> values;
    for (std::size_t k = 0; list != nullptr && k < list->size(); ++k)
      values.push_back(static_cast<long>(list->getInteger(k)));
    out.push_back(values);
  }
  return out;
}

// The file's side, read straight from the entities: each tessellated item of
// a shape representation, its coordinates lists once, its triangles listed,
// in strips (every other one turned) and in fans. mm_per_unit: the file's length unit.
TessellationTotals CountInFile(RoseDesign* design, double mm_per_unit) {
  TessellationTotals totals;
  std::set<RoseObject*> items_seen;
  for (RoseObject* representation : design->instancesOf("shape_representation")) {
    const RoseAggregate* items = representation->getAggregate("items");
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      RoseObject* item = items->getObject(i);
      if (item == nullptr || !item->isa("tessellated_item") || !items_seen.insert(item).second) continue;
      std::vector<RoseObject*> faces;
      if (item->isa("tessellated_solid") || item->isa("tessellated_shell")) {
        const RoseAggregate* members = item->getAggregate("items");
        for (std::size_t k = 0; members != nullptr && k < members->size(); ++k) faces.push_back(members->getObject(k));
      } else {
        faces.push_back(item);
      }
      // The points the item's triangles use, each once per list: points no
      // triangle names make no vertex.
      std::set<std::pair<RoseObject*, long>> points_used;
      const bool item_styled = STEPUtil::FindUserOfType(item, "styled_item") != nullptr;
      for (RoseObject* face : faces) {
        if (item_styled || STEPUtil::FindUserOfType(face, "styled_item") != nullptr) ++totals.coloured_faces;
        RoseObject* coordinates = face->getObject("coordinates");
        const RoseAggregate* positions = coordinates ? coordinates->getAggregate("position_coords") : nullptr;
        if (positions == nullptr) continue;
        const RoseAggregate* index = face->getAggregate("pnindex");
        const auto point = [&](long k) {
          if (index != nullptr && index->size() > 0) k = static_cast<long>(index->getInteger(k - 1));
          if (points_used.insert({coordinates, k}).second) ++totals.vertices;
          const RoseAggregate* p = positions->getAggregate(k - 1);
          return Point{p->getReal(0) * mm_per_unit, p->getReal(1) * mm_per_unit, p->getReal(2) * mm_per_unit};
        };
        std::vector<std::array<long, 3>> triangles;
        for (const auto& t : IntegerLists(face, "triangles")) triangles.push_back({t[0], t[1], t[2]});
        for (const auto& strip : IntegerLists(face, "triangle_strips"))
          for (std::size_t j = 0; j + 2 < strip.size(); ++j)
            triangles.push_back({strip[j], strip[j + 1], strip[j + 2]});
        for (const auto& fan : IntegerLists(face, "triangle_fans"))
          for (std::size_t j = 1; j + 1 < fan.size(); ++j) triangles.push_back({fan[0], fan[j], fan[j + 1]});
        for (const auto& t : triangles) {
          if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;  // strip restarts
          ++totals.triangles;
          totals.area += TriangleArea(point(t[0]), point(t[1]), point(t[2]));
        }
        ++totals.faces;
      }
    }
  }
  return totals;
}

// The kernel's side, as a GAV reader meets it: every polygon representation
// of the model's bodies once their occurrence trees are bodies.
TessellationTotals CountInKernel() {
  TessellationTotals totals;
  g3_CnvOccTreeToV2AssemblyAll(0);
  for (dv_Handle body : Listed(dv_GetModelAllBody, dv_GetModel())) {
    for (dv_Handle rep : Listed(g3_GetBodyAllCompRep, body)) {
      dv_Handle polygons = g3_CastCompRepToPolygonRep(rep);
      if (polygons == nullptr) continue;
      for (dv_Handle volume : Listed(g3_GetPolygonRepAllVolume, polygons)) {
        dv_Handle set = nullptr;
        if (g3_GetPolygonVolumePolygonSet(volume, &set) != 0) continue;
        for (dv_Handle face : Listed(g3_GetPolygonVolumeAllFace, volume)) {
          ++totals.faces;
          dv_ColorRecord colour;
          if (g3_GetPolygonFaceColor(face, &colour) == 0) ++totals.coloured_faces;
        }
        int count = 0;
        g3_Index* indices = nullptr;
        g3_GetPolygonSetAllVertexIndex(set, &count, &indices);
        totals.vertices += count;
        dv_free(&indices);
        g3_GetPolygonSetAllPolygonIndex(set, &count, &indices);
        for (int p = 0; p < count; ++p) {
          std::vector<Point> corners;
          int uses = 0;
          g3_Index* vertex_uses = nullptr;
          g3_GetPolygonSetAllTVertexIndexInLoop(set, indices[p], 1, &uses, &vertex_uses);
          for (int u = 0; u < uses; ++u) {
            g3_Index vertex = 0;
            Point xyz{};
            g3_GetPolygonSetTVertexVertexIndex(set, indices[p], 1, vertex_uses[u], &vertex);
            g3_GetPolygonSetVertexCoord(set, vertex, xyz.data());
            corners.push_back(xyz);
          }
          dv_free(&vertex_uses);
          EXPECT_EQ(corners.size(), 3u);
          if (corners.size() != 3) continue;
          ++totals.triangles;
          totals.area += TriangleArea(corners[0], corners[1], corners[2]);
        }
        dv_free(&indices);
      }
    }
  }
  return totals;
}

struct TessellatedCase {
  const char* name;
  const char* file;
  double mm_per_unit;
  long faces;
};

void PrintTo(const TessellatedCase& c, std::ostream* out) { *out << c.name; }

class TessellatedGeometry : public ::testing::TestWithParam<TessellatedCase> {};

TEST_P(TessellatedGeometry, PolygonSetsHoldTheFilesTriangles) {
  const TessellatedCase& c = GetParam();
  const std::string path = SharedDir() + "/" + c.file;
  if (!std::ifstream(path).good()) SHARED_DATA_ABSENT() << path;
  LoadedDesign design(path);
  ASSERT_NE(design.design(), nullptr);
  const TessellationTotals expected = CountInFile(design.design(), c.mm_per_unit);
  EXPECT_EQ(expected.faces, c.faces);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  bool as_polygons = false;
  {
    dv_Handle body = EmptyModelWithBody();
    ASSERT_NE(body, nullptr);
    RosePtrList list;
    for (RoseObject* representation : design.design()->instancesOf("shape_representation")) list.add(representation);
    reader.LoadShapeRepresentation(list, nullptr, body, "tessellated", nullptr, &as_polygons, UnitsInForce(reader));
  }
  EXPECT_TRUE(as_polygons);
  const TessellationTotals got = CountInKernel();
  EXPECT_EQ(got.faces, expected.faces);
  EXPECT_EQ(got.coloured_faces, expected.coloured_faces);
  EXPECT_EQ(got.vertices, expected.vertices);
  EXPECT_EQ(got.triangles, expected.triangles);
  EXPECT_NEAR(got.area, expected.area, 1e-9 * expected.area);
  EXPECT_GT(expected.area, 0.0);
  RecordProperty("vertices", std::to_string(got.vertices));
  RecordProperty("triangles", std::to_string(got.triangles));
  RecordProperty("area_mm2", std::to_string(got.area));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, TessellatedGeometry,
    ::testing::Values(TessellatedCase{"BrlcadTessellated", "corpus/brlcad/ap242_tessellated.stp", 1.0, 8},
                      TessellatedCase{"NistFtc08Tessellated", "corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp", 1.0,
                                      273}),
    [](const ::testing::TestParamInfo<TessellatedCase>& info) { return std::string(info.param.name); });

// A faceted solid beside a placement: a 4 x 4 square face with a triangular
// hole, and a triangle sharing the square's corner (0,0,0) whose bound runs
// against its loop. The faces are not a closed solid; it does not matter here.
const char* const kFacetedSolid =
    "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#4)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#2,#3,#5)) REPRESENTATION_CONTEXT('',''));\n"
    "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#3=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#5=(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT());\n"
    "#4=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#2,'distance_accuracy_value','');\n"
    "#10=FACETED_BREP_SHAPE_REPRESENTATION('',(#11,#20),#1);\n"
    "#11=AXIS2_PLACEMENT_3D('',#30,$,$);\n"
    "#20=FACETED_BREP('',#21);\n"
    "#21=CLOSED_SHELL('',(#22,#23));\n"
    "#22=FACE('',(#24,#25));\n"
    "#23=FACE('',(#26));\n"
    "#24=FACE_OUTER_BOUND('',#40,.T.);\n"
    "#25=FACE_BOUND('',#41,.T.);\n"
    "#26=FACE_OUTER_BOUND('',#42,.F.);\n"
    "#40=POLY_LOOP('',(#30,#31,#32,#33));\n"
    "#41=POLY_LOOP('',(#34,#35,#36));\n"
    "#42=POLY_LOOP('',(#30,#37,#38));\n"
    "#30=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#31=CARTESIAN_POINT('',(4.,0.,0.));\n"
    "#32=CARTESIAN_POINT('',(4.,4.,0.));\n"
    "#33=CARTESIAN_POINT('',(0.,4.,0.));\n"
    "#34=CARTESIAN_POINT('',(1.,1.,0.));\n"
    "#35=CARTESIAN_POINT('',(2.,3.,0.));\n"
    "#36=CARTESIAN_POINT('',(3.,1.,0.));\n"
    "#37=CARTESIAN_POINT('',(0.,-2.,0.));\n"
    "#38=CARTESIAN_POINT('',(-2.,0.,0.));\n";

struct PolygonSetSummary {
  int volumes = 0;
  int vertices = 0;
  std::vector<int> loops_per_polygon;
  std::vector<double> signed_z_areas;  // of each polygon's outer loop, seen from +z
};

PolygonSetSummary Summarise() {
  PolygonSetSummary out;
  g3_CnvOccTreeToV2AssemblyAll(0);
  for (dv_Handle body : Listed(dv_GetModelAllBody, dv_GetModel()))
    for (dv_Handle rep : Listed(g3_GetBodyAllCompRep, body)) {
      dv_Handle polygons = g3_CastCompRepToPolygonRep(rep);
      if (polygons == nullptr) continue;
      for (dv_Handle volume : Listed(g3_GetPolygonRepAllVolume, polygons)) {
        ++out.volumes;
        dv_Handle set = nullptr;
        if (g3_GetPolygonVolumePolygonSet(volume, &set) != 0) continue;
        int count = 0;
        g3_Index* indices = nullptr;
        g3_GetPolygonSetAllVertexIndex(set, &count, &indices);
        out.vertices += count;
        dv_free(&indices);
        g3_GetPolygonSetAllPolygonIndex(set, &count, &indices);
        for (int p = 0; p < count; ++p) {
          int loops = 0;
          g3_Index* loop_list = nullptr;
          g3_GetPolygonSetAllLoopIndexInPolygon(set, indices[p], &loops, &loop_list);
          dv_free(&loop_list);
          out.loops_per_polygon.push_back(loops);
          int uses = 0;
          g3_Index* vertex_uses = nullptr;
          g3_GetPolygonSetAllTVertexIndexInLoop(set, indices[p], 1, &uses, &vertex_uses);
          std::vector<Point> ring;
          for (int u = 0; u < uses; ++u) {
            g3_Index vertex = 0;
            Point xyz{};
            g3_GetPolygonSetTVertexVertexIndex(set, indices[p], 1, vertex_uses[u], &vertex);
            g3_GetPolygonSetVertexCoord(set, vertex, xyz.data());
            ring.push_back(xyz);
          }
          dv_free(&vertex_uses);
          double area = 0.0;
          for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            area += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]) / 2.0;
          out.signed_z_areas.push_back(area);
        }
        dv_free(&indices);
      }
    }
  return out;
}

// Loads the design's representation #10 into a fresh body, as the product
// loader does; true when it went in as polygons.
bool LoadRepresentationTen(const LoadedDesign& design, const char* name, long poly_loop_mode = -1) {
  ko_QnStepToGavOpt options;
  if (poly_loop_mode >= 0) options.ConvertPolyLoop = poly_loop_mode;
  STEP2VOD reader(&options);
  dv_Handle body = EmptyModelWithBody();
  RosePtrList list;
  list.add(design[10]);
  bool as_polygons = false;
  reader.LoadShapeRepresentation(list, nullptr, body, name, nullptr, &as_polygons, UnitsInForce(reader));
  return as_polygons;
}

// Supplemental geometry has no place among the body's polygons, which are
// its shape: a tessellated shell there is left out with a warning naming it.
TEST(SupplementalTessellatedGeometry, IsLeftOutWithAWarningNamingIt) {
  auto design = LoadedDesign::FromText(
      "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('',''));\n"
      "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#10=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('supplemental geometry',(#11,#14),#1);\n"
      "#11=AXIS2_PLACEMENT_3D('',#15,$,$);\n"
      "#12=COORDINATES_LIST('',3,((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));\n"
      "#13=TRIANGULATED_FACE('',#12,0,(),$,(),((1,2,3)));\n"
      "#14=TESSELLATED_SHELL('plane',(#13),$);\n"
      "#15=CARTESIAN_POINT('',(0.,0.,0.));\n");
  ASSERT_NE(design->design(), nullptr);
  MessageCapture messages;
  EXPECT_FALSE(LoadRepresentationTen(*design, "supplemental"));
  EXPECT_EQ(Summarise().volumes, 0);
  EXPECT_NE(messages.Text().find("Supplemental tessellated geometry #14 (tessellated_shell) is not read"),
            std::string::npos)
      << messages.Text();
}

// Items sharing one coordinates list (a whole model's points) each take only
// the points their triangles use: 10 items of one triangle over 1,000 points
// make 30 vertices, not 10,000.
TEST(TessellatedGeometryShared, ACoordinatesListSharedByItemsGivesEachOnlyItsPoints) {
  std::string points;
  for (int p = 0; p < 1000; ++p)
    points += std::string(p > 0 ? "," : "") + "(" + std::to_string(p % 40) + ".," + std::to_string(p / 40) + ".,0.)";
  std::string text =
      "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('',''));\n"
      "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#12=COORDINATES_LIST('',1000,(" +
      points + "));\n";
  std::string items;
  for (int k = 0; k < 10; ++k) {
    const int a = 1 + 41 * k;  // (a, a+1, a+40): half a unit square
    text += "#" + std::to_string(20 + k) + "=TRIANGULATED_FACE('',#12,0,(),$,(),((" + std::to_string(a) + "," +
            std::to_string(a + 1) + "," + std::to_string(a + 40) + ")));\n";
    items += std::string(k > 0 ? "," : "") + "#" + std::to_string(20 + k);
  }
  text += "#10=TESSELLATED_SHAPE_REPRESENTATION('',(" + items + "),#1);\n";
  auto design = LoadedDesign::FromText(text);
  ASSERT_NE(design->design(), nullptr);
  LoadRepresentationTen(*design, "tessellated");
  const TessellationTotals got = CountInKernel();
  EXPECT_EQ(got.faces, 10);
  EXPECT_EQ(got.triangles, 10);
  EXPECT_EQ(got.vertices, 30);
  EXPECT_NEAR(got.area, 10 * 0.5, 1e-12);
}

// Polygon faces keep a layer's number only: a layer named by a word goes on
// layer 0, and the warning names it, once; one named "-1" (no number) is not
// kept, and said so.
TEST(TessellatedLayers, ANameThePolygonsCannotKeepIsNamedInAWarning) {
  auto design = LoadedDesign::FromText(
      "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('',''));\n"
      "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
      "#10=TESSELLATED_SHAPE_REPRESENTATION('',(#14),#1);\n"
      "#12=COORDINATES_LIST('',3,((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,1.)));\n"
      "#13=TRIANGULATED_FACE('',#12,0,(),$,(),((1,2,3)));\n"
      "#15=TRIANGULATED_FACE('',#12,0,(),$,(),((1,2,4)));\n"
      "#17=TRIANGULATED_FACE('',#12,0,(),$,(),((2,3,4)));\n"
      "#14=TESSELLATED_SHELL('',(#13,#15,#17),$);\n"
      "#16=PRESENTATION_LAYER_ASSIGNMENT('D\\X\\E9faut','',(#13,#15));\n"
      "#18=PRESENTATION_LAYER_ASSIGNMENT('-1','',(#17));\n");
  ASSERT_NE(design->design(), nullptr);
  const ScopedLayerConversion layers(-1);
  MessageCapture messages;
  LoadRepresentationTen(*design, "layered");
  const std::string warning =
      "Layer \"D\xC3\xA9"
      "faut\" of polygon faces is kept as layer 0: the model holds only the numbers of their layers";
  const std::size_t first = messages.Text().find(warning);
  EXPECT_NE(first, std::string::npos) << messages.Text();
  EXPECT_EQ(messages.Text().find(warning, first + 1), std::string::npos) << messages.Text();
  EXPECT_NE(messages.Text().find(
                "Layer \"-1\" of polygon faces is not kept: the model holds only the numbers of their layers"),
            std::string::npos)
      << messages.Text();
}

PolygonSetSummary LoadFacetedSolid(long mode, const std::string& text = kFacetedSolid) {
  auto design = LoadedDesign::FromText(text);
  EXPECT_NE(design->design(), nullptr);
  EXPECT_TRUE(LoadRepresentationTen(*design, "faceted", mode));
  return Summarise();
}

// Without polygons and without poly loops as edges, the solid's faces are
// left out: its volume stays empty, and the warning names the solid.
TEST(FacetedSolidAsPolygons, LeftOutWithAWarningWhenNeitherPolygonsNorEdgesAreWanted) {
  auto design = LoadedDesign::FromText(kFacetedSolid);
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  options.ConvertPolyLoop = 0;
  STEP2VOD reader(&options);
  dv_Handle body = EmptyModelWithBody();
  RosePtrList list;
  list.add((*design)[10]);
  bool as_polygons = false;
  MessageCapture messages;
  reader.LoadShapeRepresentation(list, nullptr, body, "faceted", nullptr, &as_polygons, UnitsInForce(reader));
  EXPECT_FALSE(as_polygons);
  EXPECT_EQ(CountTopology({body}).faces, 0);
  EXPECT_NE(messages.Text().find("faceted_brep #20"), std::string::npos) << messages.Text();
}

TEST(FacetedSolidAsPolygons, PolygonsWithHolesKeepTheirLoops) {
  const PolygonSetSummary s = LoadFacetedSolid(2);
  // One volume for the solid; the placement beside it gets none.
  EXPECT_EQ(s.volumes, 1);
  // The shared corner is one vertex.
  EXPECT_EQ(s.vertices, 9);
  EXPECT_EQ(s.loops_per_polygon, (std::vector<int>{2, 1}));
  ASSERT_EQ(s.signed_z_areas.size(), 2u);
  EXPECT_NEAR(s.signed_z_areas[0], 16.0, 1e-12);
  // The triangle's loop runs clockwise and its bound against it: the polygon
  // turns counter-clockwise, as the face does.
  EXPECT_NEAR(s.signed_z_areas[1], 2.0, 1e-12);
}

// A surface model of poly-loop faces (as open meshes are written) is read
// as the faceted solid is, into a polygon volume per shell.
TEST(FacetedSolidAsPolygons, ASurfaceModelOfPolyLoopFacesIsReadSoToo) {
  std::string text = kFacetedSolid;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"FACETED_BREP_SHAPE_REPRESENTATION",
                                                                     "MANIFOLD_SURFACE_SHAPE_REPRESENTATION"},
                                 {"#20=FACETED_BREP('',#21)", "#20=SHELL_BASED_SURFACE_MODEL('',(#21))"},
                                 {"CLOSED_SHELL", "OPEN_SHELL"}})
    text.replace(text.find(from), from.size(), to);
  const PolygonSetSummary s = LoadFacetedSolid(2, text);
  EXPECT_EQ(s.volumes, 1);
  EXPECT_EQ(s.vertices, 9);
  EXPECT_EQ(s.loops_per_polygon, (std::vector<int>{2, 1}));
}

TEST(FacetedSolidAsPolygons, TrianglesCoverEachFaceInItsWinding) {
  const PolygonSetSummary s = LoadFacetedSolid(3);
  EXPECT_EQ(s.volumes, 1);
  EXPECT_EQ(s.vertices, 9);
  // 4 + 3 - 2 + 2 triangles for the holed square, one for the triangle.
  ASSERT_EQ(s.signed_z_areas.size(), 8u);
  double square = 0.0;
  for (int t = 0; t < 7; ++t) {
    EXPECT_GE(s.signed_z_areas[t], 0.0) << t;
    square += s.signed_z_areas[t];
  }
  EXPECT_NEAR(square, 16.0 - 2.0, 1e-12);
  EXPECT_NEAR(s.signed_z_areas[7], 2.0, 1e-12);
}

TEST(FacetedSolidAsPolygons, AMissingPointOfALoopIsLeftOut) {
  // The hole's loop names an instance the file does not hold: the hole keeps
  // its three points, and no vertex index 0 reaches the kernel.
  std::string text = kFacetedSolid;
  const std::string hole = "#41=POLY_LOOP('',(#34,#35,#36));";
  text.replace(text.find(hole), hole.size(), "#41=POLY_LOOP('',(#34,#99,#35,#36));");
  for (const long mode : {2L, 3L}) {
    const PolygonSetSummary s = LoadFacetedSolid(mode, text);
    EXPECT_EQ(s.vertices, 9) << mode;
    EXPECT_EQ(s.signed_z_areas.size(), mode == 2 ? 2u : 8u) << mode;
  }
}

// A face a shell lists again is the same face: read once, as b-rep and as
// polygons, with a warning naming it (listed 100,000 times it once cost
// minutes and a file growing with every repeat).
TEST(ClosedShell, AFaceListedAgainIsReadOnce) {
  {
    SCOPED_TRACE("as b-rep");
    const std::string text =
        ("#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('',''));\n"
         "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
         "#10=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#20),#1);\n#20=MANIFOLD_SOLID_BREP('',#21);\n"
         "#21=CLOSED_SHELL('',(#60,#60,#60));\n"
         "#30=CARTESIAN_POINT('',(0.,0.,0.));\n#31=CARTESIAN_POINT('',(4.,0.,0.));\n"
         "#32=CARTESIAN_POINT('',(0.,4.,0.));\n#33=VERTEX_POINT('',#30);\n#34=VERTEX_POINT('',#31);\n"
         "#35=VERTEX_POINT('',#32);\n#36=DIRECTION('',(1.,0.,0.));\n#37=DIRECTION('',(0.,1.,0.));\n"
         "#38=DIRECTION('',(-0.7071067811865476,0.7071067811865476,0.));\n#39=VECTOR('',#36,1.);\n"
         "#40=VECTOR('',#37,1.);\n#41=VECTOR('',#38,1.);\n#42=LINE('',#30,#39);\n#43=LINE('',#31,#41);\n"
         "#44=LINE('',#30,#40);\n#45=EDGE_CURVE('',#33,#34,#42,.T.);\n#46=EDGE_CURVE('',#34,#35,#43,.T.);\n"
         "#47=EDGE_CURVE('',#33,#35,#44,.T.);\n#48=ORIENTED_EDGE('',*,*,#45,.T.);\n"
         "#49=ORIENTED_EDGE('',*,*,#46,.T.);\n#50=ORIENTED_EDGE('',*,*,#47,.F.);\n"
         "#51=EDGE_LOOP('',(#48,#49,#50));\n#52=FACE_OUTER_BOUND('',#51,.T.);\n#53=DIRECTION('',(0.,0.,1.));\n"
         "#54=AXIS2_PLACEMENT_3D('',#30,#53,#36);\n#55=PLANE('',#54);\n#60=ADVANCED_FACE('',(#52),#55,.T.);\n");
    auto design = LoadedDesign::FromText(text);
    ASSERT_NE(design->design(), nullptr);
    MessageCapture messages;
    LoadRepresentationTen(*design, "brep");
    EXPECT_EQ(CountTopology(Listed(dv_GetModelAllBody, dv_GetModel())).faces, 1);
    EXPECT_NE(messages.Text().find("WARNING: Face #60 is listed more than once in #21; it is read once"),
              std::string::npos)
        << messages.Text();
  }
  {
    SCOPED_TRACE("as polygons");
    std::string text = kFacetedSolid;
    const std::string shell = "#21=CLOSED_SHELL('',(#22,#23));";
    text.replace(text.find(shell), shell.size(), "#21=CLOSED_SHELL('',(#22,#23,#22,#22));");
    MessageCapture messages;
    EXPECT_EQ(LoadFacetedSolid(2, text).loops_per_polygon, (std::vector<int>{2, 1}));
    EXPECT_NE(messages.Text().find("WARNING: Face #22 is listed more than once"), std::string::npos) << messages.Text();
  }
}

}  // namespace
