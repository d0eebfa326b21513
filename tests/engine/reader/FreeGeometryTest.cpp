// Wireframe and isolated geometry: the points, curves and surfaces of the
// geometric sets and wireframe models of real files reach the kernel as free
// vertices, edges and surfaces, with their styles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "KernelLists.h"
#include "core/STEPUtilQueries.h"
#include "dravon/dravon.h"

namespace {

using namespace brep_test;

// What the file holds for the free-geometry loaders: the elements of the
// geometric sets of its shape representations (annotation and draughting
// structures excluded) and the edges of its wireframe models.
struct FreeCounts {
  int points = 0;
  int curves = 0;
  int surfaces = 0;
  int styled_curves = 0;  // curves with a style of their own or of their set
};

// Tallies, from the STEP data alone, what the free-geometry loaders should produce. Items are
// deduplicated across representations through seen, so an item listed by two representations
// counts once. Elements are deduplicated across sets through elements_seen. The code tests each
// representation with isa for the wireframe subtype, so it expects instancesOf to return subtypes
// as well.
FreeCounts CountInFile(RoseDesign* design) {
  FreeCounts counts;
  std::set<RoseObject*> seen;
  std::set<RoseObject*> elements_seen;
  for (RoseObject* object : design->instancesOf("shape_representation")) {
    auto* representation = rose_cast<stp_representation>(object);
    const SetOfstp_representation_item* items = representation->items();
    const bool wireframe = object->isa("edge_based_wireframe_shape_representation");
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      RoseObject* item = items->getObject(i);
      // Null items are skipped, as are items already counted under an earlier representation.
      if (item == nullptr || !seen.insert(item).second) continue;
      // The edges of all connected edge sets of a model go into one std::set, so a shared edge
      // counts once. For example, two sets of three edges that share one edge give 5 curves, not
      // 6. Wireframe edges add no points and no styled curves.
      if (wireframe && item->isa("edge_based_wireframe_model")) {
        const auto* model = rose_cast<stp_edge_based_wireframe_model>(item);
        std::set<RoseObject*> edges;
        // A model without a boundary list adds nothing to the count.
        for (std::size_t s = 0; model->ebwm_boundary() && s < model->ebwm_boundary()->size(); ++s)
          for (std::size_t e = 0; e < model->ebwm_boundary()->get(s)->ces_edges()->size(); ++e)
            edges.insert(model->ebwm_boundary()->get(s)->ces_edges()->getObject(e));
        counts.curves += static_cast<int>(edges.size());
        continue;
      }
      // In a wireframe representation only its wireframe models count. Elsewhere only geometric
      // sets count, and any other item is passed over.
      if (wireframe || !item->isa("geometric_set")) continue;
      // A styled_item on the set itself makes every curve of the set count as styled, even a curve
      // that has no style of its own.
      const bool set_styled = STEPUtil::FindUserOfType(item, "styled_item") != nullptr;
      const SetOfstp_geometric_set_select* elements = rose_cast<stp_geometric_set>(item)->elements();
      for (std::size_t e = 0; e < elements->size(); ++e) {
        RoseObject* element = elements->get(e).object();
        // elements_seen spans all sets, so an element listed in two sets is counted once, under
        // the first set that lists it.
        if (element == nullptr || !elements_seen.insert(element).second) continue;
        // The three type checks are independent. An element that is none of these kinds, such as a
        // placement, adds nothing.
        if (element->isa("point")) ++counts.points;
        if (element->isa("surface")) ++counts.surfaces;
        if (element->isa("curve")) {
          ++counts.curves;
          if (set_styled || STEPUtil::FindUserOfType(element, "styled_item") != nullptr) ++counts.styled_curves;
        }
      }
    }
  }
  return counts;
}

// Counts the same quantities in the kernel body: isolated vertices, isolated edges and the edges
// whose curves carry a colour. It also counts isolated trimmed surfaces (other than datum planes)
// and isolated faces, so it can be compared field by field with CountInFile.
FreeCounts CountInKernel(dv_Handle body) {
  FreeCounts counts;
  counts.points = static_cast<int>(Listed(dv_GetAllIsoVertex, body).size());
  for (dv_Handle edge : Listed(dv_GetAllIsoEdge, body)) {
    ++counts.curves;
    dv_Handle curve = nullptr;
    double rgb[3];
    int coloured = 0;
    // An edge is styled only when both calls succeed and its curve reports a material colour. A
    // failed call counts the edge as unstyled.
    if (dv_GetEdgeCurve(edge, &curve) == 0 && dv_GetCurveMaterialColorRgb(curve, rgb, &coloured) == 0 && coloured)
      ++counts.styled_curves;
  }
  // Datum planes are trimmed surfaces too; they come from constructive
  // geometry, not from geometric sets.
  for (dv_Handle trimmed : Listed(dv_GetAllIsoTSur, body)) {
    dv_Handle surface = nullptr;
    int status = 0;
    // The return value is ignored, so if this call fails, status stays 0 and the trimmed surface
    // is counted.
    dv_GetTSurReferenceStatus(trimmed, &status);
    // Only a reference surface (status 1) whose underlying surface can be read is left out. Any
    // other trimmed surface counts as free geometry.
    if (status != 1 || dv_GetTSurSurface(trimmed, &surface) != 0) ++counts.surfaces;
  }
  // Curve-bounded surfaces arrive as faces rather than trimmed surfaces, so the file's surface
  // count equals the trimmed surfaces plus these faces.
  counts.surfaces += static_cast<int>(Listed(dv_GetAllIsoFace, body).size());
  return counts;
}

// One file of the parameterised test, with the counts CountInFile must find in it.
struct FreeCase {
  const char* name;
  const char* file;  // below the shared folder
  int points, curves, surfaces;
  // Added to the file's curve count to give the expected kernel count. For NistStc08, 128 + 5
  // gives 133 isolated edges.
  int bare_curves = 0;  // edges of curves outside geometric sets, straight in a representation
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const FreeCase& c, std::ostream* out) { *out << c.name; }

class FreeGeometry : public ::testing::TestWithParam<FreeCase> {};

// Checks in two stages. The file's own counts must match the case, which pins down the data. Then
// the kernel's counts must match the file's counts.
TEST_P(FreeGeometry, PointsCurvesSurfacesAndStylesOfTheFile) {
  const FreeCase& c = GetParam();
  const std::string path = SharedDir() + "/" + c.file;
  // When the shared file can't be opened, SHARED_DATA_ABSENT is invoked with its path before any
  // loading is tried.
  if (!std::ifstream(path).good()) SHARED_DATA_ABSENT() << path;
  LoadedDesign design(path);
  ASSERT_NE(design.design(), nullptr);
  const FreeCounts expected = CountInFile(design.design());
  EXPECT_EQ(expected.points, c.points);
  EXPECT_EQ(expected.curves, c.curves);
  EXPECT_EQ(expected.surfaces, c.surfaces);

  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const FreeCounts got = CountInKernel(LoadAllShapeRepresentations(&reader));
  EXPECT_EQ(got.points, expected.points);
  // Bare curves in a representation become kernel edges that CountInFile never sees, because it
  // reads only geometric sets and wireframe models.
  EXPECT_EQ(got.curves, expected.curves + c.bare_curves);
  EXPECT_EQ(got.surfaces, expected.surfaces);
  // Styled counts have no column in FreeCase; the file alone decides them.
  EXPECT_EQ(got.styled_curves, expected.styled_curves);
}

// The lambda names each instance after FreeCase::name, so names must stay unique and be valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    FixturesAndCorpus, FreeGeometry,
    ::testing::Values(FreeCase{"WireAp203", "fixtures-occt/ap203/wire.stp", 0, 7, 0},
                      FreeCase{"WireAp214", "fixtures-occt/ap214/wire.stp", 0, 7, 0},
                      FreeCase{"WireAp242", "fixtures-occt/ap242/wire.stp", 0, 7, 0},
                      FreeCase{"PointsAp203", "fixtures-occt/ap203/points.stp", 4, 0, 0},
                      FreeCase{"PointsAp214", "fixtures-occt/ap214/points.stp", 4, 0, 0},
                      FreeCase{"PointsAp242", "fixtures-occt/ap242/points.stp", 4, 0, 0},
                      FreeCase{"NistCtc02", "corpus/nist/nist_ctc_02_asme1_ap242-e2.stp", 84, 115, 0},
                      FreeCase{"NistCtc03", "corpus/nist/nist_ctc_03_asme1_ap242-e2.stp", 7, 86, 0},
                      FreeCase{"NistStc07", "corpus/nist/nist_stc_07_asme1_ap242-e3.stp", 4, 3, 0},
                      // Two bare composite curves: a rectangle (#1636), and two circles of
                      // two arcs each (#1635), which cannot be one curve and is read by segment.
                      FreeCase{"NistStc08", "corpus/nist/nist_stc_08_asme1_ap242-e3.stp", 15, 128, 0, 5},
                      FreeCase{"NistCtc04Wireframe", "corpus/nist/nist_ctc_04_asme1_ap242-e1.stp", 43, 17, 0},
                      FreeCase{"NistFtc08Wireframe", "corpus/nist/nist_ftc_08_asme1_ap242-e1.stp", 46, 136, 0},
                      FreeCase{"BrlcadWireframe", "corpus/brlcad/ap214_wireframe.stp", 0, 2, 0}),
    [](const ::testing::TestParamInfo<FreeCase>& info) { return std::string(info.param.name); });

// Millimetre context (#1) for the snippets.
const char* const kContext =
    "#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#4)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#2,#3,#5)) REPRESENTATION_CONTEXT('',''));\n"
    "#2=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#3=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#5=(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT());\n"
    "#4=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#2,'distance_accuracy_value','');\n";

// Two points (one with a ring marker), a polyline, a datum plane without a
// colour and a curve-bounded triangle.
const char* const kGeometricSet =
    "#10=GEOMETRICALLY_BOUNDED_SURFACE_SHAPE_REPRESENTATION('',(#11),#1);\n"
    "#11=GEOMETRIC_SET('',(#12,#13,#14,#20,#30));\n"
    "#12=CARTESIAN_POINT('p1',(0.,0.,0.));\n"
    "#13=CARTESIAN_POINT('p2',(1.,2.,3.));\n"
    "#14=POLYLINE('',(#15,#18));\n"
    "#15=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#18=CARTESIAN_POINT('',(10.,0.,0.));\n"
    "#16=DIRECTION('',(1.,0.,0.));\n"
    "#17=DIRECTION('',(0.,0.,1.));\n"
    "#20=PLANE('Datum Plane A',#21);\n"
    "#21=AXIS2_PLACEMENT_3D('',#15,#17,#16);\n"
    "#30=CURVE_BOUNDED_SURFACE('',#31,(#32),.F.);\n"
    "#31=PLANE('',#21);\n"
    "#32=OUTER_BOUNDARY_CURVE('',(#33,#38,#39),.U.);\n"
    "#33=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#34);\n"
    "#38=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#44);\n"
    "#39=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#45);\n"
    "#34=POLYLINE('',(#35,#36));\n"
    "#44=POLYLINE('',(#36,#37));\n"
    "#45=POLYLINE('',(#37,#35));\n"
    "#35=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#36=CARTESIAN_POINT('',(5.,0.,0.));\n"
    "#37=CARTESIAN_POINT('',(0.,5.,0.));\n"
    "#40=STYLED_ITEM('',(#41),#12);\n"
    "#41=PRESENTATION_STYLE_ASSIGNMENT((#42));\n"
    "#42=POINT_STYLE('',MARKER_TYPE(.RING.),POSITIVE_LENGTH_MEASURE(1.),#43);\n"
    "#43=COLOUR_RGB('',0.6,0.576,0.75);\n";

// Returns display attribute 3 of the vertex's point, or -1 when the vertex has no point or the
// attribute call leaves marker untouched.
int PointMarker(dv_Handle vertex) {
  dv_Handle point = nullptr;
  int marker = -1;
  if (dv_GetVertexPoint(vertex, &point) == 0) dv_GetPointDispAttr(point, 3, &marker);
  return marker;
}

TEST(FreeGeometry, GeometricSetOfPointsCurveAndSurfaces) {
  auto design = LoadedDesign::FromText(std::string(kContext) + kGeometricSet);
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const dv_Handle body = LoadAllShapeRepresentations(&reader);

  // Points keep their instance numbers; only the styled one has a marker (a circle).
  ASSERT_EQ(Listed(dv_GetAllIsoVertex, body).size(), 2u);
  dv_Handle styled = nullptr;
  dv_Handle plain = nullptr;
  // Vertices are looked up by the instance numbers of the two points, #12 (styled) and #13
  // (plain).
  ASSERT_EQ(dv_ckvxid(12, &styled), 0);
  ASSERT_EQ(dv_ckvxid(13, &plain), 0);
  EXPECT_EQ(PointMarker(styled), 5);
  EXPECT_NE(PointMarker(plain), 5);
  // Its colour as the file gives it, not rounded to the percent of a colour number.
  dv_Handle marked = nullptr;
  ASSERT_EQ(dv_GetVertexPoint(styled, &marked), 0);
  double marker_rgb[3] = {0, 0, 0};
  int has_colour = 0;
  ASSERT_EQ(dv_GetPointMaterialColorRgb(marked, marker_rgb, &has_colour), 0);
  EXPECT_EQ(has_colour, 1);
  // The green channel is compared exactly, so any quantisation of 0.576 would fail here.
  EXPECT_DOUBLE_EQ(marker_rgb[1], 0.576);

  // The polyline's edge is numbered above every instance number of the file,
  // so that no edge read later under its instance number is taken for it.
  ASSERT_EQ(Listed(dv_GetAllIsoEdge, body).size(), 1u);
  // 45 is the highest instance number in the snippet (#45), so no edge may take any number from 1
  // to 45.
  for (int id = 1; id <= 45; ++id) {
    dv_Handle edge = nullptr;
    EXPECT_NE(dv_ckegid(id, &edge), 0) << "edge numbered " << id;
  }

  // The datum plane: reference status 1 and no colour, as it has none.
  const std::vector<dv_Handle> planes = Listed(dv_GetAllIsoTSur, body);
  ASSERT_EQ(planes.size(), 1u);
  int status = 0;
  // The return value is ignored, so if the call fails, status stays 0 and the expectation below
  // fails.
  dv_GetTSurReferenceStatus(planes[0], &status);
  EXPECT_EQ(status, 1);
  dv_Handle surface = nullptr;
  ASSERT_EQ(dv_GetTSurSurface(planes[0], &surface), 0);
  double rgb[3];
  // coloured starts at 1, so the test passes only if the call actively reports no colour.
  int coloured = 1;
  dv_GetSurfMaterialColorRgb(surface, rgb, &coloured);
  EXPECT_EQ(coloured, 0);

  // The curve-bounded surface: a face with one outer loop of three edges.
  const std::vector<dv_Handle> faces = Listed(dv_GetAllIsoFace, body);
  ASSERT_EQ(faces.size(), 1u);
  int loop_count = 0;
  dv_Handle* loops = nullptr;
  ASSERT_EQ(dv_GetFaceAllLoop(faces[0], &loop_count, &loops), 0);
  ASSERT_EQ(loop_count, 1);
  int type = -1;
  dv_GetLoopType(loops[0], &type);
  // Type 0 is what the kernel gives this single boundary loop.
  EXPECT_EQ(type, 0);
  int uses = 0;
  dv_Handle first = nullptr;
  // Walks the loop's uses until it returns to the first or a call fails. The cap of 10 stops a
  // walk that never closes; the triangle's three segments give 3.
  if (dv_GetLoopFirstUvc(loops[0], &first) == 0 && first != nullptr) {
    dv_Handle at = first;
    do {
      ++uses;
    } while (dv_GetUvcNextInLoop(at, &at) == 0 && at != nullptr && at != first && uses < 10);
  }
  EXPECT_EQ(uses, 3);
  // The loop array returned by dv_GetFaceAllLoop is released here.
  dv_free(&loops);
}

// LoadGeometricSet with a filter loads only the element of that instance number, and 99 matches
// none. Points go straight into the body as vertices, while curves and surfaces wait in the
// reader's pending lists.
TEST(FreeGeometry, FilterTakesTheOneElementOfThatNumber) {
  auto design = LoadedDesign::FromText(std::string(kContext) + kGeometricSet);
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  auto* set = rose_cast<stp_geometric_set>((*design)[11]);
  for (const long filter : {13L, 14L, 20L, 99L}) {
    // The kernel and the pending lists are reset on each pass, because the reader is reused.
    // Otherwise elements from the previous filter would be counted again.
    dv_clrall();
    dv_Handle body = nullptr;
    ASSERT_EQ(dv_addbdy(1, 0, 0, &body), 0);
    reader.FreeGeometry.PendingCurves.clear();
    reader.FreeGeometry.PendingSurfaces.clear();
    reader.LoadGeometricSet(set, body, filter);
    EXPECT_EQ(Listed(dv_GetAllIsoVertex, body).size(), filter == 13 ? 1u : 0u) << filter;
    EXPECT_EQ(reader.FreeGeometry.PendingCurves.size(), filter == 14 ? 1u : 0u) << filter;
    EXPECT_EQ(reader.FreeGeometry.PendingSurfaces.size(), filter == 20 ? 1u : 0u) << filter;
  }
}

// Two trimmed curves in a constructive geometry representation, read one after the other. The
// style read for the first must not carry over to the second.
TEST(FreeGeometry, CurveWithoutStyleTakesNoneFromTheCurveBefore) {
  // Two datum axes: the first styled red, the second with no style at all.
  auto design = LoadedDesign::FromText(std::string(kContext) +
                                       "#10=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('',(#11,#12),#1);\n"
                                       "#11=TRIMMED_CURVE('A',#13,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(10.)),.T.,"
                                       ".PARAMETER.);\n"
                                       "#12=TRIMMED_CURVE('B',#13,(PARAMETER_VALUE(20.)),(PARAMETER_VALUE(30.)),.T.,"
                                       ".PARAMETER.);\n"
                                       "#13=LINE('',#14,#15);\n"
                                       "#14=CARTESIAN_POINT('',(0.,0.,0.));\n"
                                       "#15=VECTOR('',#16,1.);\n"
                                       "#16=DIRECTION('',(1.,0.,0.));\n"
                                       "#20=STYLED_ITEM('',(#21),#11);\n"
                                       "#21=PRESENTATION_STYLE_ASSIGNMENT((#22));\n"
                                       "#22=CURVE_STYLE('',$,POSITIVE_LENGTH_MEASURE(0.5),#23);\n"
                                       "#23=COLOUR_RGB('',1.,0.,0.);\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const dv_Handle body = LoadAllShapeRepresentations(&reader);
  const std::vector<dv_Handle> edges = Listed(dv_GetAllIsoEdge, body);
  ASSERT_EQ(edges.size(), 2u);
  int coloured_edges = 0;
  for (dv_Handle edge : edges) {
    int status = 0;
    dv_GetEdgeReferenceStatus(edge, &status);
    EXPECT_EQ(status, 1);  // datum axes
    dv_Handle curve = nullptr;
    double rgb[3];
    int coloured = 0;
    if (dv_GetEdgeCurve(edge, &curve) == 0 && dv_GetCurveMaterialColorRgb(curve, rgb, &coloured) == 0 && coloured)
      ++coloured_edges;
  }
  // Exactly one coloured edge: the styled axis #11 only.
  EXPECT_EQ(coloured_edges, 1);
}

// The representations of these instance numbers read into the body of an
// empty model; null when there is no body.
dv_Handle LoadRepresentations(STEP2VOD* reader, LoadedDesign& design, std::initializer_list<std::uint32_t> numbers) {
  // A null body returns at once, so callers only have to test the result.
  dv_Handle body = EmptyModelWithBody();
  if (body == nullptr) return nullptr;
  RosePtrList list;
  // The representations are read together, in the order given. The next test relies on this: the
  // first one sets the body's unit.
  for (std::uint32_t number : numbers) list.add(design[number]);
  reader->LoadShapeRepresentation(list, nullptr, body, "body", nullptr, nullptr, UnitsInForce(*reader));
  return body;
}

TEST(FreeGeometry, GeometryOfALaterRepresentationIsScaledIntoTheBodysUnit) {
  // The body's first representation is in millimetres; a geometric set in
  // metres follows: its point, line and plane land in millimetres.
  auto design =
      LoadedDesign::FromText(std::string(kContext) +
                             "#6=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#7,#3,#5)) "
                             "REPRESENTATION_CONTEXT('',''));\n"
                             "#7=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.));\n"
                             "#9=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#8),#1);\n"
                             "#8=GEOMETRIC_SET('',(#19));\n"
                             "#19=CARTESIAN_POINT('',(5.,0.,0.));\n"
                             "#10=GEOMETRICALLY_BOUNDED_SURFACE_SHAPE_REPRESENTATION('',(#11),#6);\n"
                             "#11=GEOMETRIC_SET('',(#13,#14,#30));\n"
                             "#13=CARTESIAN_POINT('',(1.,2.,3.));\n"
                             "#14=POLYLINE('',(#15,#18));\n"
                             "#15=CARTESIAN_POINT('',(0.,0.,0.));\n"
                             "#18=CARTESIAN_POINT('',(2.,0.,0.));\n"
                             "#16=DIRECTION('',(1.,0.,0.));\n"
                             "#17=DIRECTION('',(0.,0.,1.));\n"
                             "#21=AXIS2_PLACEMENT_3D('',#15,#17,#16);\n"
                             "#30=CURVE_BOUNDED_SURFACE('',#31,(#32),.F.);\n"
                             "#31=PLANE('',#21);\n"
                             "#32=OUTER_BOUNDARY_CURVE('',(#33,#37,#38),.U.);\n"
                             "#37=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#39);\n"
                             "#38=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#40);\n"
                             "#39=POLYLINE('',(#35,#36));\n"
                             "#40=POLYLINE('',(#36,#15));\n"
                             "#33=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#34);\n"
                             "#34=POLYLINE('',(#15,#35));\n"
                             "#35=CARTESIAN_POINT('',(3.,0.,0.));\n"
                             "#36=CARTESIAN_POINT('',(0.,3.,0.));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  // #9 is in millimetres (context #1) and comes first; #10 is in metres (context #6).
  dv_Handle body = LoadRepresentations(&reader, *design, {9, 10});
  ASSERT_NE(body, nullptr);

  dv_Handle point = nullptr;
  double xyz[3] = {0, 0, 0};
  ASSERT_EQ(dv_ckvxid(13, &point), 0);
  dv_GetVertexGeometry(point, xyz);
  // 1 m and 3 m become 1000 mm and 3000 mm.
  EXPECT_DOUBLE_EQ(xyz[0], 1000.0);
  EXPECT_DOUBLE_EQ(xyz[2], 3000.0);
  const std::vector<dv_Handle> edges = Listed(dv_GetAllIsoEdge, body);
  ASSERT_EQ(edges.size(), 1u);
  dv_Handle end = nullptr;
  ASSERT_EQ(dv_GetEdgeEndVertex(edges[0], &end), 0);
  dv_GetVertexGeometry(end, xyz);
  // A tolerance is used because the end vertex comes from the scaled curve.
  EXPECT_NEAR(xyz[0], 2000.0, 1e-6);
  // The triangle's loop: its corners in millimetres too.
  const std::vector<dv_Handle> faces = Listed(dv_GetAllIsoFace, body);
  ASSERT_EQ(faces.size(), 1u);
  int loop_count = 0;
  dv_Handle* loops = nullptr;
  ASSERT_EQ(dv_GetFaceAllLoop(faces[0], &loop_count, &loops), 0);
  ASSERT_EQ(loop_count, 1);
  std::set<std::array<double, 3>> corners;
  dv_Handle first = nullptr;
  dv_GetLoopFirstUvc(loops[0], &first);
  dv_free(&loops);
  dv_Handle use = first;
  // Visits each use's edge start vertex. The cap of 10 stops a loop that never returns to its
  // first use.
  for (int guard = 0; use != nullptr && guard < 10; ++guard) {
    dv_Handle edge = nullptr;
    dv_Handle start = nullptr;
    if (dv_GetUvcEdge(use, &edge) == 0 && dv_GetEdgeStartVertex(edge, &start) == 0) {
      dv_GetVertexGeometry(start, xyz);
      // Coordinates are rounded so the std::set compares exact corners despite scaling error.
      corners.insert({std::round(xyz[0]), std::round(xyz[1]), std::round(xyz[2])});
    }
    // Stops when the next use can't be read or the walk is back at the first use.
    if (dv_GetUvcNextInLoop(use, &use) != 0 || use == first) break;
  }
  // The triangle's corners (0,0), (3,0) and (0,3) in metres, scaled to millimetres.
  EXPECT_EQ(corners, (std::set<std::array<double, 3>>{{0, 0, 0}, {3000, 0, 0}, {0, 3000, 0}}));
}

// The "ID" notes on the element, in their order.
std::vector<std::string> NoteNames(dv_Handle element) {
  // Returns an empty list when the element has no notes or the call fails. Notes without an "ID"
  // property are skipped.
  std::vector<std::string> names;
  int count = 0;
  dv_Handle* notes = nullptr;
  if (dv_GetElementNote(element, &count, &notes) != 0) return names;
  for (int i = 0; i < count && notes != nullptr; ++i) {
    int found = 0;
    std::string id;
    if (dv_GetNoteProperty(notes[i], "ID", &found, &id) == 0 && found != 0) names.push_back(id);
  }
  dv_free(&notes);
  return names;
}

// A named curve keeps its name on its edge (an isolated curve and a datum
// axis alike); an empty or single-blank name leaves the edge unnamed.
TEST(FreeGeometry, NamedCurvesKeepTheirNamesOnTheirEdges) {
  auto design = LoadedDesign::FromText(
      std::string(kContext) +
      "#9=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#8),#1);\n"
      "#8=GEOMETRIC_SET('',(#11,#12,#13));\n"
      "#11=POLYLINE('Edge A',(#15,#18));\n"
      "#12=POLYLINE('',(#15,#19));\n"
      "#13=POLYLINE(' ',(#18,#19));\n"
      "#15=CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#18=CARTESIAN_POINT('',(2.,0.,0.));\n"
      "#19=CARTESIAN_POINT('',(0.,2.,0.));\n"
      "#20=CONSTRUCTIVE_GEOMETRY_REPRESENTATION('',(#21),#1);\n"
      "#21=TRIMMED_CURVE('Datum Axis 1',#22,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(10.)),.T.,.PARAMETER.);\n"
      "#22=LINE('',#15,#23);\n"
      "#23=VECTOR('',#24,1.);\n"
      "#24=DIRECTION('',(0.,0.,1.));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  dv_Handle body = LoadRepresentations(&reader, *design, {9, 20});
  ASSERT_NE(body, nullptr);
  std::multiset<std::string> names;
  int unnamed = 0;
  const std::vector<dv_Handle> edges = Listed(dv_GetAllIsoEdge, body);
  // Three polylines from the set plus the datum axis make four edges.
  ASSERT_EQ(edges.size(), 4u);
  for (dv_Handle edge : edges) {
    const std::vector<std::string> on_edge = NoteNames(edge);
    if (on_edge.empty()) ++unnamed;
    names.insert(on_edge.begin(), on_edge.end());
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"Datum Axis 1", "Edge A"}));
  // #12 with '' and #13 with ' ' are the two unnamed edges.
  EXPECT_EQ(unnamed, 2);
}

// A placement in a geometric set is a coordinate system with its name and
// layer, as one in supplemental geometry is.
TEST(FreeGeometry, APlacementInAGeometricSetIsACoordinateSystem) {
  auto design = LoadedDesign::FromText(std::string(kContext) +
                                       "#9=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#8),#1);\n"
                                       "#8=GEOMETRIC_SET('',(#11));\n"
                                       "#11=AXIS2_PLACEMENT_3D('CSYS A',#15,#16,#17);\n"
                                       "#15=CARTESIAN_POINT('',(1.,2.,3.));\n"
                                       "#16=DIRECTION('',(0.,0.,1.));\n"
                                       "#17=DIRECTION('',(1.,0.,0.));\n"
                                       "#20=PRESENTATION_LAYER_ASSIGNMENT('7','axes',(#11));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  // Layer conversion is set up with the options' default layer number before the reader is built,
  // and lasts for the test's scope.
  const ScopedLayerConversion layers(options.DefaultLayerNumber);
  STEP2VOD reader(&options);
  dv_Handle body = LoadRepresentations(&reader, *design, {9});
  ASSERT_NE(body, nullptr);
  int count = 0;
  dv_Handle* axes = nullptr;
  ASSERT_EQ(dv_GetAllAxisInBody(body, &count, &axes), 0);
  ASSERT_EQ(count, 1);
  std::string name;
  dv_GetAxisName(axes[0], &name);
  EXPECT_EQ(name, "CSYS A");
  double origin[3] = {0, 0, 0};
  dv_GetAxisOrigin(axes[0], origin);
  EXPECT_DOUBLE_EQ(origin[1], 2.0);
  int layer = -1;
  EXPECT_EQ(dv_GetAxisLayer(axes[0], &layer), 0);
  // A numeric layer name becomes the layer number, and the description becomes its text: '7' with
  // 'axes' gives 7 and "axes".
  EXPECT_EQ(layer, 7);
  char* text = nullptr;
  ASSERT_EQ(dv_GetAxisLayerText(axes[0], &text), 0);
  EXPECT_STREQ(text, "axes");
  dv_free(&text);
  dv_free(&axes);
}

// The elements of a set on a layer are on it, as they show the set's colour,
// unless they are on a layer of their own.
TEST(FreeGeometry, TheElementsOfASetOnALayerAreOnIt) {
  auto design = LoadedDesign::FromText(std::string(kContext) +
                                       "#9=GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(#8),#1);\n"
                                       "#8=GEOMETRIC_SET('wire set',(#13,#14));\n"
                                       "#13=CARTESIAN_POINT('',(1.,2.,3.));\n"
                                       "#14=POLYLINE('',(#15,#18));\n"
                                       "#15=CARTESIAN_POINT('',(0.,0.,0.));\n"
                                       "#18=CARTESIAN_POINT('',(2.,0.,0.));\n"
                                       "#20=PRESENTATION_LAYER_ASSIGNMENT('wire layer','zero thickness curve',(#8));\n"
                                       "#21=PRESENTATION_LAYER_ASSIGNMENT('7','own',(#13));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  const ScopedLayerConversion layers(options.DefaultLayerNumber);
  STEP2VOD reader(&options);
  dv_Handle body = LoadRepresentations(&reader, *design, {9});
  ASSERT_NE(body, nullptr);
  const std::vector<dv_Handle> edges = Listed(dv_GetAllIsoEdge, body);
  const std::vector<dv_Handle> vertices = Listed(dv_GetAllIsoVertex, body);
  ASSERT_EQ(edges.size(), 1u);
  ASSERT_EQ(vertices.size(), 1u);
  dv_Handle curve = nullptr;
  ASSERT_EQ(dv_GetEdgeCurve(edges[0], &curve), 0);
  int layer = -1;
  char* text = nullptr;
  EXPECT_EQ(dv_GetCurveLayer(curve, &layer), 0);
  // A non-numeric layer name gives layer 0, with the name itself as text: 'wire layer' gives 0 and
  // "wire layer".
  EXPECT_EQ(layer, 0);
  ASSERT_EQ(dv_GetCurveLayerText(curve, &text), 0);
  EXPECT_STREQ(text, "wire layer");
  dv_free(&text);
  EXPECT_EQ(dv_GetVertexLayer(vertices[0], &layer), 0);
  // The point's own assignment, '7' with 'own', takes precedence over the set's layer.
  EXPECT_EQ(layer, 7);
  ASSERT_EQ(dv_GetVertexLayerText(vertices[0], &text), 0);
  EXPECT_STREQ(text, "own");
  dv_free(&text);
}

// A geometric set is read whatever kind of shape representation holds it: a
// wireframe in a surface representation is the shape, not a stray item.
TEST(FreeGeometry, AGeometricSetIsReadInEveryKindOfShapeRepresentation) {
  // Each kind gets a fresh design, options and reader, so no state carries over from one kind to
  // the next.
  for (const char* kind : {"ADVANCED_BREP_SHAPE_REPRESENTATION", "MANIFOLD_SURFACE_SHAPE_REPRESENTATION",
                           "EDGE_BASED_WIREFRAME_SHAPE_REPRESENTATION", "FACETED_BREP_SHAPE_REPRESENTATION",
                           "SHELL_BASED_WIREFRAME_SHAPE_REPRESENTATION",
                           "GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION", "SHAPE_REPRESENTATION"}) {
    SCOPED_TRACE(kind);
    // A GEOMETRIC_CURVE_SET is used here, so the set subtype must be read like a plain geometric
    // set.
    auto design = LoadedDesign::FromText(std::string(kContext) + "#9=" + kind + "('',(#8),#1);\n" +
                                         "#8=GEOMETRIC_CURVE_SET('',(#13,#14));\n"
                                         "#13=CARTESIAN_POINT('',(1.,2.,3.));\n"
                                         "#14=POLYLINE('',(#15,#18));\n"
                                         "#15=CARTESIAN_POINT('',(0.,0.,0.));\n"
                                         "#18=CARTESIAN_POINT('',(2.,0.,0.));\n");
    ASSERT_NE(design->design(), nullptr);
    ko_QnStepToGavOpt options;
    STEP2VOD reader(&options);
    dv_Handle body = LoadRepresentations(&reader, *design, {9});
    ASSERT_NE(body, nullptr);
    const FreeCounts counts = CountInKernel(body);
    EXPECT_EQ(counts.points, 1);
    // One point and one polyline must come through whatever kind of representation holds the set.
    EXPECT_EQ(counts.curves, 1);
  }
}

}  // namespace
