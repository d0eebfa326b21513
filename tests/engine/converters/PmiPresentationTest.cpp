// The PMI presentation's pieces: width classes, style groups, and the
// tessellated sets written for polylines and polygons.
#include <gtest/gtest.h>

#include "StepSnippet.h"
#include "converters/STPmiKinds.h"
#include "converters/STPmiGeometricPresentation.h"
#include "converters/STPmiStyle.h"
#include "writer/VOD2STEP.h"

namespace {

TEST(PmiPresentation, WidthClassesAtTheirBounds) {
  const std::pair<double, int> cases[] = {{0.1, 1},   {0.115, 1}, {0.1151, 2}, {0.325, 5}, {0.65, 9},
                                          {0.85, 10}, {2.45, 15}, {2.46, 16},  {50.0, 16}};
  for (const auto& [width, expected] : cases) EXPECT_EQ(PmiLineWidthClass(width), expected) << width;
  EXPECT_EQ(STPmiGeometricPresentation::GetLineWidthClass(stp_size_select(), 1.0), 1);
}

TEST(PmiPresentation, StylesGroupWithinAColourTolerance) {
  std::vector<STPmiGeometricPresentation> presentations(4);
  const double base[4] = {0.5, 0.5, 0.5, 1.0};
  const double near[4] = {0.5 + 1e-7, 0.5, 0.5, 1.0};
  const double apart[4] = {0.5 + 1e-5, 0.5, 0.5, 1.0};
  presentations[0].SetStyle(base, 1, 3);
  presentations[1].SetStyle(near, 1, 3);
  presentations[2].SetStyle(apart, 1, 3);
  presentations[3].SetStyle(base, 2, 3);
  std::vector<int> group;
  int count = 0;
  GroupGeomStyles(presentations, &group, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(group[0], group[1]);
  EXPECT_NE(group[0], group[2]);
  EXPECT_NE(group[3], group[0]);
}

TEST(PmiPresentation, PolygonFansNameEachCornerOnceAndPolylinesOnly) {
  StepSnippet snippet("");
  STPmiRefPlane plane;
  plane.Normal[2] = 1.0;
  STPmiGeometricPresentation polylines_only;
  polylines_only.Polylines.resize(2);
  polylines_only.Polylines[0].Points = {{0, 0, 0}, {1, 0, 0}};
  polylines_only.Polylines[1].Points = {{1, 0, 0}, {1, 1, 0}};
  stp_tessellated_curve_set* curves = nullptr;
  stp_complex_triangulated_surface_set* surfaces = nullptr;
  ASSERT_EQ(polylines_only.CreateStpTessGeomSet(plane, "note", &curves, &surfaces), 0);
  ASSERT_NE(curves, nullptr);
  EXPECT_EQ(surfaces, nullptr);
  // The corner the two polylines share is written once.
  EXPECT_EQ(curves->coordinates()->npoints(), 3);
  EXPECT_EQ(curves->line_strips()->get(1)->get(0), 2);
  STPmiGeometricPresentation lines_back;
  ASSERT_EQ(lines_back.GetGeometry(curves, plane, false, 1.0), 0);
  ASSERT_EQ(lines_back.Polylines.size(), 2u);
  EXPECT_EQ(lines_back.Polylines[1].Points, polylines_only.Polylines[1].Points);

  // A square and a triangle on its side: the fans name the square's four
  // corners and the triangle's three, in order, each point written once and
  // one normal for the flat set; they read back as the same polygons.
  STPmiGeometricPresentation filled;
  filled.Polygons.resize(2);
  filled.Polygons[0].Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  filled.Polygons[0].Indices = {0, 1, 2, 3};
  filled.Polygons[1].Points = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
  filled.Polygons[1].Indices = {0, 1, 2};
  ASSERT_EQ(filled.CreateStpTessGeomSet(plane, "note", &curves, &surfaces), 0);
  EXPECT_EQ(curves, nullptr);
  ASSERT_NE(surfaces, nullptr);
  EXPECT_EQ(surfaces->coordinates()->npoints(), 5);
  EXPECT_EQ(surfaces->pnmax(), 5);
  EXPECT_EQ(surfaces->pnindex()->size(), 0u);
  EXPECT_EQ(surfaces->normals()->size(), 1u);
  ASSERT_EQ(surfaces->triangle_fans()->size(), 2u);
  EXPECT_EQ(surfaces->triangle_fans()->get(0)->size(), 4u);
  const ListOfInteger* triangle = surfaces->triangle_fans()->get(1);
  EXPECT_EQ((std::vector<std::int64_t>{triangle->get(0), triangle->get(1), triangle->get(2)}),
            (std::vector<std::int64_t>{2, 5, 3}));
  STPmiGeometricPresentation back;
  ASSERT_EQ(back.GetGeometry(surfaces, plane, false, 1.0), 0);
  ASSERT_EQ(back.Polygons.size(), 2u);
  EXPECT_EQ(back.Polygons[0].Points, filled.Polygons[0].Points);
  EXPECT_EQ(back.Polygons[1].Points, filled.Polygons[1].Points);

  // A set off the plane of the normal gets no normal.
  filled.Polygons[1].Points[1] = {2, 0, 1};
  ASSERT_EQ(filled.CreateStpTessGeomSet(plane, "note", &curves, &surfaces), 0);
  ASSERT_NE(surfaces, nullptr);
  EXPECT_EQ(surfaces->normals()->size(), 0u);
}

// A polygon set of one triangle, (1,1,1) (2,1,1) (2,2,1).
dv_Handle OneTriangle() {
  dv_Handle set = nullptr;
  if (g3_CreateDefaultPolygonSet(2, &set) != 0) return nullptr;
  const double corners[3][3] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}};
  g3_Index indices[3];
  for (int i = 0; i < 3; ++i)
    if (g3_AddDefaultPolygonSetVertex(set, corners[i], &indices[i]) != 0) return nullptr;
  return g3_AddDefaultPolygonSetPolygon(set, 3, indices, nullptr, nullptr) == 0 ? set : nullptr;
}

// The writer takes a graphic element's drawing in model coordinates: 3D
// points as they stand, 2D ones placed through the annotation's plane, so
// that the sets written need no placement of their own.
TEST(PmiPresentation, WriterDrawingIsInModelCoordinates) {
  dv_clrall();
  dv_Handle body = nullptr, annotation = nullptr, plane = nullptr, element = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  ASSERT_EQ(g3_CreateAnnotation(100, body, &annotation), 0);
  ASSERT_EQ(g3_CreateAnnotation(1, body, &plane), 0);
  ASSERT_EQ(g3_CreateAnnotation(12, body, &element), 0);
  const double origin[3] = {0, 0, 5}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
  g3_SetRefPlaneOrigin(plane, origin);
  g3_SetRefPlaneU(plane, u);
  g3_SetRefPlaneV(plane, v);
  ASSERT_EQ(g3_SetAnnRefPlane(annotation, plane), 0);
  const double line3d[6] = {1, 2, 3, 4, 5, 6};
  const double line2d[4] = {1, 2, 3, 4};
  ASSERT_EQ(g3_AddAnnRaw3DPolyline(element, line3d, 6), 0);
  ASSERT_EQ(g3_AddAnnRaw2DPolyline(element, line2d, 4), 0);
  const dv_Handle set = OneTriangle();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(g3_SetAnnRawPolygonSet(element, set), 0);

  STPmiGeometricPresentation presentation;
  presentation.SetPolyline(annotation, element, true);
  presentation.SetPolyline(annotation, element, false);
  presentation.SetPolygon(element);
  ASSERT_EQ(presentation.Polylines.size(), 2u);
  EXPECT_EQ(presentation.Polylines[0].Points, (std::vector<PmiPoint>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(presentation.Polylines[1].Points, (std::vector<PmiPoint>{{0, 1, 7}, {0, 3, 9}}));
  ASSERT_EQ(presentation.Polygons.size(), 1u);
  EXPECT_EQ(presentation.Polygons[0].Points, (std::vector<PmiPoint>{{1, 1, 1}, {2, 1, 1}, {2, 2, 1}}));
  dv_clrall();
}

// Annotations that list one graphic element, or one polygon set, again: each
// is drawn once in the write, for the first annotation that lists it, and the
// repeats are counted for the run's warning.
TEST(PmiPresentation, AGraphicElementListedAgainIsDrawnOnce) {
  dv_clrall();
  dv_Handle body = nullptr, first = nullptr, second = nullptr, element = nullptr, other = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, -1, &body), 0);
  ASSERT_EQ(g3_CreateAnnotation(100, body, &first), 0);
  ASSERT_EQ(g3_CreateAnnotation(100, body, &second), 0);
  ASSERT_EQ(g3_CreateAnnotation(12, body, &element), 0);
  ASSERT_EQ(g3_CreateAnnotation(12, body, &other), 0);
  const dv_Handle set = OneTriangle();
  ASSERT_NE(set, nullptr);
  // Both elements draw the one triangle; the second adds a line of its own.
  ASSERT_EQ(g3_SetAnnRawPolygonSet(element, set), 0);
  ASSERT_EQ(g3_SetAnnRawPolygonSet(other, set), 0);
  const double line[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(g3_AddAnnRaw3DPolyline(other, line, 6), 0);
  ASSERT_EQ(g3_SetGraphicDataElem(first, &element, 1), 0);
  const dv_Handle both[2] = {element, other};
  ASSERT_EQ(g3_SetGraphicDataElem(second, both, 2), 0);

  ko_QnGavToStepOpt options;
  VOD2STEP writer(&options, nullptr, nullptr);
  STPmiNoteConverter converter;
  converter.Writer = &writer;
  std::vector<STPmiGeometricPresentation> drawn;
  converter.Annotation = first;
  ASSERT_EQ(converter.GetPmiGeometry(&drawn), 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Polygons.size(), 1u);
  drawn.clear();
  converter.Annotation = second;
  ASSERT_EQ(converter.GetPmiGeometry(&drawn), 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Polylines.size(), 1u);
  EXPECT_TRUE(drawn[0].Polygons.empty());
  EXPECT_EQ(writer.Written.PmiGraphicsListedAgain, 2);
  dv_clrall();
}

}  // namespace
