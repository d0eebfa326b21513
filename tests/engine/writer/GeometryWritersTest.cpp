// The geometry writers on small kernel models made here: isolated wires and
// surfaces, and faceted bodies, inspected in the design they write.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../core/MessageCapture.h"
#include "WriterDesign.h"
#include "dravon/g3_polygon.h"
#include "geometry/STEPPoint.h"
#include "nimbrel/analytic.h"
#include "nimbrel/curve.h"
#include "nimbrel/surface.h"
#include "writer/VOD2STEP.h"

namespace {

constexpr double kPi = 3.141592653589793;

const double kOrigin[3] = {0, 0, 0}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

class GeometryWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    dv_clrall();
    dv_SetDefaultTolerance();
    dv_addbdy(1, -1, 1, &body_);
  }
  void TearDown() override { dv_clrall(); }

  // An isolated edge on a kernel curve from start to end.
  dv_Handle AddEdge(NbcHandle nurbs, const double start[3], const double end[3], int id, int layer = 1,
                    const dv_ColorBlock* colour = nullptr) {
    dv_Handle curve = nullptr, edge = nullptr, a = nullptr, b = nullptr;
    dv_crecrv2(layer, 1, 1, colour, 1, 1, 0, nurbs, &curve);
    nwFreNbs(&nurbs);
    dv_creedg(id, curve, &edge);
    dv_addvtx(id + 1, 1, 1, 1, 1, -1, start, &a);
    b = a;
    if (end[0] != start[0] || end[1] != start[1] || end[2] != start[2]) dv_addvtx(id + 2, 1, 1, 1, 1, -1, end, &b);
    dv_AttachVertexToEdge(edge, a, b);
    return edge;
  }

  // An isolated straight edge from the origin to (0, 0, 7).
  dv_Handle AddStraightEdge(int id, int layer = 1, const dv_ColorBlock* colour = nullptr) {
    AcHandle line = nullptr;
    const double end[3] = {0, 0, 7};
    ac_CreateLine(kOrigin, kZ, 0.0, 7.0, &line);
    NbcHandle straight = nullptr;
    gm_CnvLineToNURB(line, &straight);
    nfFreGeo(&line);
    return AddEdge(straight, kOrigin, end, id, layer, colour);
  }

  // An isolated trimmed surface with that reference status; a plain
  // b-spline one when bare (its analytic kind left to be recognised).
  void AddSurface(AcHandle analytic, bool plane, int status, int id, bool bare = false) {
    NbfHandle nurbs = nullptr;
    if (plane)
      gm_CnvPlaneToNURB(analytic, &nurbs);
    else
      gm_CnvCylinderToNURB(0, 1, analytic, &nurbs);
    nfFreGeo(&analytic);
    if (bare) ac_SetNbfType(nurbs, kNbfNone);
    dv_Handle surface = nullptr, trimmed = nullptr;
    dv_cresrf(1, 1, 1, -1, 1, nurbs, &surface);
    nfFreNbf(&nurbs);
    dv_cretsr(id, surface, &trimmed);
    dv_SetTSurReferenceStatus(trimmed, status);
  }

  std::vector<RoseObject*> Of(const char* type) const { return design_.design()->instancesOf(type); }

  WriterDesign design_;
  ko_QnGavToStepOpt options_;
  dv_Handle body_ = nullptr;
};

TEST_F(GeometryWriters, AClosedIsolatedEdgeIsWrittenWholeAndAnOpenOneTrimmed) {
  AcHandle circle = nullptr;
  ac_CreateCircle(kOrigin, kX, kY, 5.0, 0.0, 2 * kPi, &circle);
  NbcHandle full = nullptr;
  gm_CnvCircleToNURB(circle, &full);
  nfFreGeo(&circle);
  const double on_circle[3] = {5, 0, 0};
  AddEdge(full, on_circle, on_circle, 10);
  AddStraightEdge(20);

  VOD2STEP writer(&options_, nullptr, nullptr);
  std::vector<dv_Handle> handles;
  stp_geometric_curve_set* set = writer.ConvertIsolatedWires(body_, &handles);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->name(), "wire");
  EXPECT_EQ(set->elements()->size(), 2u);
  EXPECT_EQ(handles.size(), 2u);
  // The circle is not trimmed at one point twice.
  EXPECT_EQ(Of("circle").size(), 1u);
  ASSERT_EQ(Of("trimmed_curve").size(), 1u);
  EXPECT_TRUE(rose_cast<stp_trimmed_curve>(Of("trimmed_curve")[0])->basis_curve()->isa("line"));
}

// An edge's line takes its ends from its vertices: one shorter than the
// body's uncertainty (0.01 mm) gets a vector of magnitude 1, which readers
// take for a direction where they take one of 1e-9 for none. A line trimmed
// by its parameters (an isolated wire) keeps the segment's length.
TEST_F(GeometryWriters, AnEdgesLineShorterThanTheUncertaintyHasAVectorOfOne) {
  struct Case {
    double length;
    double magnitude;
  };
  const Case cases[] = {{1e-9, 1.0}, {1e-6, 1.0}, {5e-3, 1.0}, {0.02, 0.02}, {7.0, 7.0}};
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const double start[3] = {1e3, 1e3, 1e3};
    const double end[3] = {1e3 + c.length, 1e3, 1e3};
    AcHandle line = nullptr;
    ASSERT_EQ(ac_CreateLine(start, kX, 0.0, end[0] - start[0], &line), 0);
    NbcHandle straight = nullptr;
    gm_CnvLineToNURB(line, &straight);
    nfFreGeo(&line);
    const dv_Handle edge = AddEdge(straight, start, end, id += 10);

    VOD2STEP writer(&options_, nullptr, nullptr);
    stp_edge_curve* written = writer.ConvertEdge(edge, nullptr, nullptr);
    ASSERT_NE(written, nullptr);
    auto* as_line = rose_cast<stp_line>(written->edge_geometry());
    ASSERT_NE(as_line, nullptr);
    EXPECT_NEAR(as_line->dir()->magnitude(), c.magnitude, 1e-9 * c.magnitude);
    double from[3];
    STEPPoint::GetCoordinates(as_line->pnt(), from, 0.0);
    EXPECT_DOUBLE_EQ(from[0], start[0]);
  }
  const std::size_t edge_lines = Of("line").size();
  std::vector<dv_Handle> handles;
  VOD2STEP writer(&options_, nullptr, nullptr);
  ASSERT_NE(writer.ConvertIsolatedWires(body_, &handles), nullptr);
  // In a curve set no vertex bounds a line: one whose ends lie within the
  // point tolerance is written as its b-spline, which keeps its extent, the
  // others as lines trimmed at their ends.
  double tolerance = 0.0;
  dv_GetTolByIndex(0, &tolerance);
  std::vector<double> short_lengths;
  for (const Case& c : cases)
    if (c.length <= tolerance) short_lengths.push_back(c.length);
  ASSERT_FALSE(short_lengths.empty());
  EXPECT_EQ(Of("line").size(), edge_lines + std::size(cases) - short_lengths.size());
  EXPECT_EQ(Of("trimmed_curve").size(), std::size(cases) - short_lengths.size());
  const std::vector<RoseObject*> bsplines = Of("b_spline_curve_with_knots");
  ASSERT_EQ(bsplines.size(), short_lengths.size());
  for (std::size_t k = 0; k < bsplines.size(); ++k) {
    const ListOfstp_cartesian_point* points = rose_cast<stp_b_spline_curve>(bsplines[k])->control_points_list();
    ASSERT_EQ(points->size(), 2u);
    double a[3], b[3];
    STEPPoint::GetCoordinates(points->get(0), a, 0.0);
    STEPPoint::GetCoordinates(points->get(1), b, 0.0);
    EXPECT_NEAR(b[0] - a[0], short_lengths[k], 1e-12) << k;
  }
}

TEST_F(GeometryWriters, NoEmptySetIsWritten) {
  VOD2STEP writer(&options_, nullptr, nullptr);
  std::vector<dv_Handle> handles;
  EXPECT_EQ(writer.ConvertIsolatedWires(body_, &handles), nullptr);
  EXPECT_EQ(writer.ConvertIsolatedSurfaces(body_, nullptr, &handles), nullptr);
  EXPECT_EQ(writer.ConvertIsolatedFaces(body_, &handles), nullptr);

  // A datum axis goes to the supplemental geometry; the wire set it leaves
  // without elements is not made.
  options_.ConvertDatumAxis = true;
  dv_SetEdgeReferenceStatus(AddStraightEdge(10), 1);
  EXPECT_EQ(writer.ConvertIsolatedWires(body_, &handles), nullptr);
  EXPECT_TRUE(Of("geometric_curve_set").empty());
  EXPECT_TRUE(handles.empty());
}

// The edges the model marks are datum axes whatever the option says, so that
// a round trip keeps its axes; the option makes every straight isolated edge
// one besides. A name the model holds for the edge is written.
TEST_F(GeometryWriters, DatumAxesAreTheModelsOwnOrEveryStraightEdgeWhenAsked) {
  options_.ConvertLayer = 1;

  struct Case {
    long protocol;
    bool datum_axes;           // the option
    bool marked;               // by the model
    const char* note;          // the name the model holds, or null
    const char* wire;          // the curve in the wire set, or null
    const char* supplemental;  // the curve among the supplemental geometry, or null
  };
  const Case cases[] = {
      {3, false, false, nullptr, "Isolated Curve 1", nullptr},
      {3, true, false, nullptr, nullptr, "Datum Axis 1"},
      {3, false, true, nullptr, nullptr, "Datum Axis 1"},
      {1, false, false, nullptr, "Isolated Curve 1", nullptr},
      {1, true, false, nullptr, "Datum Axis 1", nullptr},
      {1, false, true, nullptr, "Datum Axis 1", nullptr},
      {3, false, true, "A1", nullptr, "A1"},
      {4, false, false, "Cut edge", "Cut edge", nullptr},
      {1, false, true, "A1", "A1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AP" << c.protocol << (c.datum_axes ? " with datum axes" : "")
                                    << (c.marked ? " marked" : "") << (c.note != nullptr ? c.note : ""));
    TearDown();
    SetUp();
    const dv_ColorBlock blue{1, 0.2, 0.4, 0.6};
    dv_Handle edge = AddStraightEdge(10, 5, &blue);
    if (c.marked) dv_SetEdgeReferenceStatus(edge, 1);
    dv_Handle note = nullptr;
    if (c.note != nullptr) {
      // A key note names the entity kind, not the curve: passed over.
      dv_Handle key = nullptr;
      ASSERT_EQ(dv_CreateNote(1, &edge, &key), 0);
      dv_AddNoteProperty(key, "IGES_KEY", "#12");
      dv_AddNoteProperty(key, "ID", "curve");
      ASSERT_EQ(dv_CreateNote(1, &edge, &note), 0);
      dv_AddNoteProperty(note, "ID", c.note);
    }
    WriterDesign design;
    options_.Protocol = c.protocol;
    options_.ConvertDatumAxis = c.datum_axes;
    VOD2STEP writer(&options_, nullptr, nullptr);
    auto* shape = stp_shape_representation::create();
    std::vector<dv_Handle> handles;
    writer.MarkDatumAxes(body_);
    writer.ConvertIsolatedSurfaces(body_, shape, &handles);
    stp_geometric_curve_set* set = writer.ConvertIsolatedWires(body_, &handles);
    if (c.wire == nullptr) {
      EXPECT_EQ(set, nullptr);
    } else {
      ASSERT_NE(set, nullptr);
      ASSERT_EQ(set->elements()->size(), 1u);
      EXPECT_STREQ(set->elements()->get(0)._curve()->name(), c.wire);
    }
    const auto supplemental = design.design()->instancesOf("constructive_geometry_representation");
    ASSERT_EQ(supplemental.size(), c.supplemental != nullptr ? 1u : 0u);
    if (c.supplemental != nullptr) {
      auto* items = rose_cast<stp_representation>(supplemental[0])->items();
      ASSERT_EQ(items->size(), 1u);
      EXPECT_STREQ(items->get(0)->name(), c.supplemental);
    }
    if (c.protocol == 1) continue;  // the first edition has no styles or layers
    // Its colour and layer go with the curve wherever it is written.
    const auto styled = design.design()->instancesOf("styled_item");
    ASSERT_EQ(styled.size(), 1u);
    const auto layers = design.design()->instancesOf("presentation_layer_assignment");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_STREQ(rose_cast<stp_presentation_layer_assignment>(layers[0])->name(), "5");
    const auto colours = design.design()->instancesOf("colour_rgb");
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_DOUBLE_EQ(rose_cast<stp_colour_rgb>(colours[0])->blue(), 0.6);
  }
}

TEST_F(GeometryWriters, DatumPlaneOptionLeavesOtherSurfacesAndAnUnplanarDatumPlaneIsKept) {
  AcHandle plane = nullptr, cylinder = nullptr, other = nullptr;
  ac_CreatePlane(kOrigin, kX, kY, kZ, 0, 10, 0, 10, &plane);
  ac_CreateCylinder(kOrigin, kX, kY, kZ, 3.0, 0, 2 * kPi, 0, 10, &cylinder);
  ac_CreatePlane(kOrigin, kX, kZ, kY, 0, 4, 0, 4, &other);
  AddSurface(plane, true, 1, 10);      // datum plane
  AddSurface(cylinder, false, 1, 11);  // datum plane that is not planar
  AddSurface(other, true, 0, 12);      // isolated surface

  for (const bool datum_planes : {false, true}) {
    SCOPED_TRACE(datum_planes);
    WriterDesign design;
    options_.ConvertDatumPlane = datum_planes;
    VOD2STEP writer(&options_, nullptr, nullptr);
    auto* shape = stp_shape_representation::create();
    std::vector<dv_Handle> handles;
    stp_geometric_set* set = writer.ConvertIsolatedSurfaces(body_, shape, &handles);
    ASSERT_NE(set, nullptr);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < set->elements()->size(); ++i)
      names.push_back(set->elements()->get(i)._surface()->name());
    const std::vector<std::string> expected_set = datum_planes
                                                      ? std::vector<std::string>{"Datum Plane 2", "Isolated Surface 1"}
                                                      : std::vector<std::string>{"Isolated Surface 1"};
    EXPECT_EQ(names, expected_set);
    const auto supplemental = design.design()->instancesOf("constructive_geometry_representation");
    EXPECT_EQ(supplemental.size(), datum_planes ? 1u : 0u);
  }
}

// Alone in a geometric set a surface has no loops to bound it: a flat
// b-spline stays one rather than becoming an unbounded plane, and so does a
// plane patch; datum planes and unbounded planes stay planes.
TEST_F(GeometryWriters, AnIsolatedSurfaceKeepsItsExtent) {
  AcHandle patch = nullptr, plane = nullptr, datum = nullptr, unbounded = nullptr;
  ac_CreatePlane(kOrigin, kX, kY, kZ, 0, 10, 0, 20, &patch);
  ac_CreatePlane(kOrigin, kY, kZ, kX, 0, 4, 0, 4, &plane);
  ac_CreatePlane(kOrigin, kZ, kX, kY, 0, 4, 0, 4, &datum);
  AddSurface(patch, true, 0, 10, true);
  AddSurface(plane, true, 0, 11);
  AddSurface(datum, true, 1, 12);
  ac_CreateInfinitePlane(kOrigin, kX, kY, kZ, &unbounded);
  NbfHandle nurbs = nullptr;
  gm_CnvInfPlaneToNURB(unbounded, &nurbs);
  nfFreGeo(&unbounded);
  dv_Handle surface = nullptr, trimmed = nullptr;
  dv_cresrf(1, 1, 1, -1, 1, nurbs, &surface);
  nfFreNbf(&nurbs);
  dv_cretsr(13, surface, &trimmed);

  options_.Protocol = 1;  // the datum plane among the isolated surfaces
  options_.ConvertDatumPlane = true;
  VOD2STEP writer(&options_, nullptr, nullptr);
  std::vector<dv_Handle> handles;
  stp_geometric_set* set = writer.ConvertIsolatedSurfaces(body_, stp_shape_representation::create(), &handles);
  ASSERT_NE(set, nullptr);
  std::vector<std::string> kinds;
  for (std::size_t i = 0; i < set->elements()->size(); ++i) {
    stp_surface* written = set->elements()->get(i)._surface();
    kinds.push_back(std::string(written->name()) + ": " + written->domain()->name());
  }
  const std::vector<std::string> expected = {"Isolated Surface 1: b_spline_surface_with_knots",
                                             "Isolated Surface 2: b_spline_surface_with_knots", "Datum Plane 1: plane",
                                             "Isolated Surface 3: plane"};
  EXPECT_EQ(kinds, expected);
}

// A face without loops is its whole surface: bounded by a vertex loop when
// the surface is closed, refused with its name otherwise.
TEST_F(GeometryWriters, AFaceWithoutLoopsIsWrittenOnlyOnAClosedSurface) {
  struct Case {
    const char* name;
    bool written;
  };
  const Case cases[] = {{"sphere", true}, {"torus", true}, {"half sphere", false}, {"plane", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.name;
    AcHandle analytic = nullptr;
    NbfHandle nurbs = nullptr;
    if (kind == "plane") {
      ac_CreatePlane(kOrigin, kX, kY, kZ, 0, 10, 0, 10, &analytic);
      gm_CnvPlaneToNURB(analytic, &nurbs);
    } else if (kind == "torus") {
      ac_CreateTorus(kOrigin, kX, kY, kZ, 10.0, 2.0, 0, 2 * kPi, 0, 2 * kPi, &analytic);
      gm_CnvTorusToNURB(0, 1, analytic, &nurbs);
    } else {
      ac_CreateSphere(kOrigin, kX, kY, kZ, 5.0, 0, kind == "sphere" ? 2 * kPi : kPi, 0, kPi, &analytic);
      gm_CnvSphereToNURB(0, 1, analytic, &nurbs);
    }
    nfFreGeo(&analytic);
    ASSERT_NE(nurbs, nullptr);
    dv_Handle surface = nullptr, trimmed = nullptr, face = nullptr;
    dv_cresrf(1, 1, 1, -1, 1, nurbs, &surface);
    nfFreNbf(&nurbs);
    dv_cretsr(100, surface, &trimmed);
    dv_addfac3(nullptr, trimmed, 77, 1, 1, 1, 1, 1, nullptr, &face);

    WriterDesign design;
    MessageCapture messages;
    VOD2STEP writer(&options_, nullptr, nullptr);
    dv_Handle written_surface = nullptr;
    stp_advanced_face* made = writer.ConvertFace(face, 1, "", &written_surface);
    if (!c.written) {
      EXPECT_EQ(made, nullptr);
      EXPECT_NE(messages.Text().find("a face without loops on a surface that is not closed id=   77"),
                std::string::npos)
          << messages.Text();
      EXPECT_TRUE(design.design()->instancesOf("advanced_face").empty());
      continue;
    }
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->bounds()->size(), 1u);
    auto* loop = rose_cast<stp_vertex_loop>(made->bounds()->get(0)->bound());
    ASSERT_NE(loop, nullptr);
    // The vertex lies on the surface.
    double xyz[3];
    STEPPoint::GetCoordinates(
        rose_cast<stp_cartesian_point>(rose_cast<stp_vertex_point>(loop->loop_vertex())->vertex_geometry()), xyz, 0.0);
    const double radius = std::hypot(xyz[0], xyz[1], xyz[2]);
    if (kind == "sphere") {
      EXPECT_NEAR(radius, 5.0, 1e-9);
    } else {
      EXPECT_NEAR(std::hypot(std::hypot(xyz[0], xyz[1]) - 10.0, xyz[2]), 2.0, 1e-9);
    }
    EXPECT_TRUE(design.ReadBack() != nullptr);
  }
}

// The points of one polygon volume and its polygons (1-based vertex lists),
// all in one face.
struct Mesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<g3_Index>> polygons;
};

// A body of a named component with one polygon representation, a volume per mesh.
dv_Handle AddPolygonVolumes(const std::vector<Mesh>& meshes, const char* name = nullptr) {
  dv_Handle model3 = nullptr, component = nullptr, rep = nullptr, tree = nullptr;
  g3_GetModel(dv_GetModel(), &model3);
  g3_CreateComponent(model3, 3, &component);
  if (name != nullptr) g3_SetComponentName(component, name);
  g3_CreatePolygonRep(component, &rep);
  g3_CreateComponentOccTree(component, rep, &tree);
  g3_AttachModelOccTree(model3, tree);
  for (const Mesh& mesh : meshes) {
    dv_Handle volume = nullptr, set = nullptr;
    g3_CreatePolygonRepVolume(rep, &volume);
    g3_InitializePolygonVolumeByDefaultPolygonSet(volume, 2, &set);
    for (const auto& point : mesh.points) {
      g3_Index vertex = 0;
      g3_AddDefaultPolygonSetVertex(set, point.data(), &vertex);
    }
    std::vector<g3_Index> made;
    for (const auto& polygon : mesh.polygons) {
      g3_Index index = 0;
      g3_AddDefaultPolygonSetPolygon(set, static_cast<int>(polygon.size()), polygon.data(), nullptr, &index);
      made.push_back(index);
    }
    g3_Index group = 0;
    g3_AddDefaultPolygonSetPolygonGroup(set, static_cast<int>(made.size()), made.data(), &group);
    dv_Handle face = nullptr;
    g3_CreatePolygonVolumeFace(volume, group, &face);
  }
  g3_CnvOccTreeToV2AssemblyAll(0);
  int count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
  dv_Handle body = count > 0 ? bodies[count - 1] : nullptr;
  dv_free(&bodies);
  return body;
}

dv_Handle AddPolygons(const std::vector<std::array<double, 3>>& points,
                      const std::vector<std::vector<g3_Index>>& polygons) {
  return AddPolygonVolumes({{points, polygons}});
}

TEST_F(GeometryWriters, FacetedPlanesFollowTheLoopAndOnlyClosedMeshesAreBreps) {
  options_.ConvertPolygon = true;
  // An L, counter-clockwise, whose first three points turn clockwise at a
  // concave corner: the plane's normal still follows the loop (+z). A
  // two-point polygon bounds nothing.
  const dv_Handle open =
      AddPolygons({{-2, 0, 0}, {0, 0, 0}, {0, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}, {{1, 2, 3, 4, 5, 6}, {1, 2}});
  ASSERT_NE(open, nullptr);
  VOD2STEP writer(&options_, nullptr, nullptr);
  auto* definition = stp_product_definition::create();
  writer.ConvertPolygonRepresentations(open, "L Shape", definition, nullptr);
  ASSERT_EQ(Of("face_surface").size(), 1u);
  for (RoseObject* loop : Of("poly_loop")) EXPECT_GE(loop->getAggregate("polygon")->size(), 3u);
  auto* plane = rose_cast<stp_plane>(rose_cast<stp_face_surface>(Of("face_surface")[0])->face_geometry());
  ASSERT_NE(plane, nullptr);
  const ListOfDouble* axis = plane->position()->axis()->direction_ratios();
  EXPECT_NEAR(axis->get(2), 1.0, 1e-12);
  // One open face is a surface model, not a faceted brep.
  EXPECT_TRUE(Of("faceted_brep").empty());
  EXPECT_EQ(Of("shell_based_surface_model").size(), 1u);

  // A closed tetrahedron is a faceted brep.
  const dv_Handle closed =
      AddPolygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}});
  writer.ConvertPolygonRepresentations(closed, "T Shape", definition, nullptr);
  ASSERT_EQ(Of("faceted_brep").size(), 1u);
  EXPECT_STREQ(rose_cast<stp_faceted_brep>(Of("faceted_brep")[0])->name(), "Polygon 2");
  // Each outward normal points away from the centre.
  for (RoseObject* object : Of("face_surface")) {
    auto* face = rose_cast<stp_face_surface>(object);
    if (std::string(face->name()) != "Polygon 2") continue;
    auto* position = rose_cast<stp_plane>(face->face_geometry())->position();
    double location[3], normal[3];
    STEPPoint::GetCoordinates(position->location(), location, 0.0);
    for (int k = 0; k < 3; ++k) normal[k] = position->axis()->direction_ratios()->get(k);
    const double centre[3] = {0.25, 0.25, 0.25};
    double outward = 0.0;
    for (int k = 0; k < 3; ++k) outward += (location[k] - centre[k]) * normal[k];
    EXPECT_GT(outward, 0.0);
  }
}

TEST_F(GeometryWriters, EachClosedPolygonVolumeIsABrepOfItsOwnAndPolygonsLeftOutAreNamed) {
  // A tetrahedron sharing its points, one whose faces have points of their
  // own at equal coordinates, and an open triangle: one representation.
  const Mesh shared{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}}};
  const Mesh apart{{{5, 0, 0},
                    {5, 1, 0},
                    {6, 0, 0},
                    {5, 0, 0},
                    {6, 0, 0},
                    {5, 0, 1},  //
                    {5, 0, 0},
                    {5, 0, 1},
                    {5, 1, 0},
                    {6, 0, 0},
                    {5, 1, 0},
                    {5, 0, 1}},
                   {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
  const Mesh open{{{9, 0, 0}, {10, 0, 0}, {9, 1, 0}}, {{1, 2, 3}}};
  const dv_Handle body = AddPolygonVolumes({shared, apart, open}, "mesh");
  ASSERT_NE(body, nullptr);
  auto* definition = stp_product_definition::create();
  {
    // The open triangle's face with a colour and a layer, which go with it.
    dv_Handle *reps = nullptr, *volumes = nullptr, *faces = nullptr;
    int count = 0;
    ASSERT_EQ(g3_GetBodyAllCompRep(body, &count, &reps), 0);
    ASSERT_EQ(g3_GetPolygonRepAllVolume(g3_CastCompRepToPolygonRep(reps[0]), &count, &volumes), 0);
    ASSERT_EQ(g3_GetPolygonVolumeAllFace(volumes[2], &count, &faces), 0);
    const dv_ColorBlock red{1, 1.0, 0.0, 0.0};
    g3_SetPolygonFaceColor(faces[0], &red);
    g3_SetPolygonFaceLayer(faces[0], 4);
    dv_free(&faces);
    dv_free(&volumes);
    dv_free(&reps);
    MessageCapture messages;
    VOD2STEP writer(&options_, nullptr, nullptr);
    writer.ConvertPolygonRepresentations(body, "mesh Shape", definition, nullptr);
    EXPECT_TRUE(Of("face_surface").empty());
    EXPECT_NE(messages.Text().find("The 3 polygon faces of body \"mesh\" are not written, and with them 3 polygon "
                                   "volumes, 1 face colours and 1 face layers: writing polygons as faceted breps "
                                   "(ConvertPolygon) is off"),
              std::string::npos)
        << messages.Text();
  }
  options_.ConvertPolygon = true;
  MessageCapture messages;
  VOD2STEP writer(&options_, nullptr, nullptr);
  writer.ConvertPolygonRepresentations(body, "mesh Shape", definition, nullptr);
  EXPECT_EQ(messages.Text().find("not written"), std::string::npos) << messages.Text();
  EXPECT_EQ(Of("face_surface").size(), 9u);
  ASSERT_EQ(Of("faceted_brep").size(), 2u);
  for (RoseObject* brep : Of("faceted_brep"))
    EXPECT_EQ(rose_cast<stp_faceted_brep>(brep)->outer()->cfs_faces()->size(), 4u);
  ASSERT_EQ(Of("faceted_brep_shape_representation").size(), 1u);
  EXPECT_EQ(rose_cast<stp_representation>(Of("faceted_brep_shape_representation")[0])->items()->size(), 2u);
  ASSERT_EQ(Of("open_shell").size(), 1u);
  EXPECT_EQ(rose_cast<stp_open_shell>(Of("open_shell")[0])->cfs_faces()->size(), 1u);
  EXPECT_EQ(Of("manifold_surface_shape_representation").size(), 1u);
  // Each representation reaches the product through a shape of its own.
  EXPECT_EQ(Of("shape_definition_representation").size(), 2u);
}

// A hostile model: groups that list the same polygons again, and faces that
// name the same groups again. Each polygon is written once, for the first face
// that lists it (its colour and layer with it), and the mesh stays closed.
TEST_F(GeometryWriters, APolygonListedManyTimesIsWrittenOnce) {
  const dv_Handle body = AddPolygonVolumes(
      {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}}}}, "mesh");
  ASSERT_NE(body, nullptr);
  dv_Handle volume = nullptr, set = nullptr, *reps = nullptr, *volumes = nullptr;
  int count = 0;
  ASSERT_EQ(g3_GetBodyAllCompRep(body, &count, &reps), 0);
  ASSERT_EQ(g3_GetPolygonRepAllVolume(g3_CastCompRepToPolygonRep(reps[0]), &count, &volumes), 0);
  volume = volumes[0];
  dv_free(&volumes);
  dv_free(&reps);
  ASSERT_EQ(g3_GetPolygonVolumePolygonSet(volume, &set), 0);
  const g3_Index all[4] = {1, 2, 3, 4}, some[2] = {2, 3};
  g3_Index again = 0, part = 0;
  ASSERT_EQ(g3_AddDefaultPolygonSetPolygonGroup(set, 4, all, &again), 0);
  ASSERT_EQ(g3_AddDefaultPolygonSetPolygonGroup(set, 2, some, &part), 0);
  const dv_ColorBlock green{1, 0.0, 1.0, 0.0};
  for (const g3_Index group : {part, again, part, g3_Index{1}, again}) {
    dv_Handle face = nullptr;
    ASSERT_EQ(g3_CreatePolygonVolumeFace(volume, group, &face), 0);
    g3_SetPolygonFaceColor(face, &green);
  }
  options_.ConvertPolygon = true;
  MessageCapture messages;
  VOD2STEP writer(&options_, nullptr, nullptr);
  writer.ConvertPolygonRepresentations(body, "mesh Shape", stp_product_definition::create(), nullptr);
  ASSERT_EQ(Of("faceted_brep").size(), 1u);
  EXPECT_EQ(rose_cast<stp_faceted_brep>(Of("faceted_brep")[0])->outer()->cfs_faces()->size(), 4u);
  EXPECT_EQ(Of("face_surface").size(), 4u);
  // The first face lists all four without a colour; the later ones add none.
  EXPECT_TRUE(Of("styled_item").empty());
  EXPECT_TRUE(Of("colour_rgb").empty());
  // Listed again: 2 + 4 by groups read for the first time, 2 + 4 + 4 by faces
  // naming a group read before.
  EXPECT_NE(messages.Text().find("The polygon faces of body \"mesh\" list 16 polygons again"), std::string::npos)
      << messages.Text();
}

}  // namespace
