/*
 * Tests the STEPUtil placement and transform helpers by writing small STEP texts, parsing them
 * with StepSnippet, fetching instances by id and checking the frames, 4x4 matrices and vectors the
 * helpers return. A frame is 12 doubles whose first nine are the x, y and z axes, three each. A
 * matrix maps a column vector through fkMtxPrd, so its first three columns hold those axes and its
 * fourth holds the origin. Helper functions build placement text with Placement and check frames
 * with ExpectRigidFrame. The final test checks that STEPUtil::New* instances land in the snippet's
 * design.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "core/STEPUtilPlacements.h"
#include "ferrik/Ferrik.h"

namespace {

// Default tolerance for ExpectVector; tests pass a looser or tighter bound where they need one.
constexpr double kEps = 1e-12;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Checks each of the three components separately, so a failure reports which coordinate is off.
void ExpectVector(const double* actual, double x, double y, double z, double eps = kEps) {
  EXPECT_NEAR(actual[0], x, eps);
  EXPECT_NEAR(actual[1], y, eps);
  EXPECT_NEAR(actual[2], z, eps);
}

// Orthonormal and right-handed: x . y = 0, |x| = |y| = |z| = 1, x cross y = z.
void ExpectRigidFrame(const double* frame) {
  // The frame is read as three consecutive triples: x axis, y axis, z axis.
  const double* x = frame;
  const double* y = frame + 3;
  const double* z = frame + 6;
  EXPECT_NEAR(Dot(x, x), 1.0, 1e-12);
  EXPECT_NEAR(Dot(y, y), 1.0, 1e-12);
  EXPECT_NEAR(Dot(z, z), 1.0, 1e-12);
  EXPECT_NEAR(Dot(x, y), 0.0, 1e-12);
  EXPECT_NEAR(Dot(x, z), 0.0, 1e-12);
  // These three checks are the components of x cross y, which must equal z for the frame to be
  // right-handed.
  EXPECT_NEAR(x[1] * y[2] - x[2] * y[1], z[0], 1e-12);
  EXPECT_NEAR(x[2] * y[0] - x[0] * y[2], z[1], 1e-12);
  EXPECT_NEAR(x[0] * y[1] - x[1] * y[0], z[2], 1e-12);
}

// Emits four entities: the point at id+1, the axis at id+2, the ref_direction at id+3 and the
// placement at id. Callers space ids by 10 so that blocks never collide. A null axis or ref still
// writes its DIRECTION line with a default value, but the placement refers to it as "$" instead.
std::string Placement(int id, const double* origin, const double* axis, const double* ref) {
  auto triple = [](const double* v) {
    char text[128];
    // %.17g prints enough digits for a double to parse back to the same value, so the random
    // inputs reach the parser unchanged.
    std::snprintf(text, sizeof text, "(%.17g,%.17g,%.17g)", v[0], v[1], v[2]);
    return std::string(text);
  };
  std::string lines = "#" + std::to_string(id + 1) + "=CARTESIAN_POINT(''," + triple(origin) + ");\n";
  lines += "#" + std::to_string(id + 2) + "=DIRECTION(''," + (axis ? triple(axis) : "(0.,0.,1.)") + ");\n";
  lines += "#" + std::to_string(id + 3) + "=DIRECTION(''," + (ref ? triple(ref) : "(1.,0.,0.)") + ");\n";
  lines += "#" + std::to_string(id) + "=AXIS2_PLACEMENT_3D(''," + "#" + std::to_string(id + 1) + "," +
           (axis ? "#" + std::to_string(id + 2) : "$") + "," + (ref ? "#" + std::to_string(id + 3) : "$") + ");\n";
  return lines;
}

TEST(STEPUtilPlacements, PlacementMapsItsAxesAndOrigin) {
  // A fixed seed keeps the 40 random placements, and so any failure, reproducible.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  std::string lines;
  std::vector<std::array<double, 9>> inputs;
  for (int i = 0; i < 40; ++i) {
    std::array<double, 9> v;
    for (double& c : v) c = coordinate(random);
    inputs.push_back(v);
    // Ids run 10, 20, ..., 400, and each block takes ids i to i+3.
    lines += Placement(10 * (i + 1), v.data(), v.data() + 3, v.data() + 6);
  }
  StepSnippet step(lines);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const auto* placement = step.Get<stp_axis2_placement_3d>(10 * (i + 1));
    ASSERT_NE(placement, nullptr);
    double frame[12], matrix[16];
    STEPUtil::GetPlacementMatrix(placement, frame);
    ExpectRigidFrame(frame);
    const double* given_axis = inputs[i].data() + 3;
    const double length = std::sqrt(Dot(given_axis, given_axis));
    // z must be the normalised axis; for example an axis of (3,0,4) would give (0.6,0,0.8).
    ExpectVector(frame + 6, given_axis[0] / length, given_axis[1] / length, given_axis[2] / length);
    // x lies in the plane of the axis and the ref_direction, on the ref_direction's side.
    EXPECT_GT(Dot(frame, inputs[i].data() + 6), 0.0);

    STEPUtil::GetPlacementTransform(placement, matrix);
    const double basis[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int k = 0; k < 4; ++k) {
      double image[4];
      // Multiplying by the k-th unit vector picks out column k: columns 0 to 2 must equal the
      // frame axes, and column 3 the location.
      fkMtxPrd(4, 4, 1, matrix, basis[k], image);
      if (k < 3)
        ExpectVector(image, frame[3 * k], frame[3 * k + 1], frame[3 * k + 2]);
      else
        ExpectVector(image, inputs[i][0], inputs[i][1], inputs[i][2], 1e-12);
      // The fourth component must stay exactly 0 for directions and 1 for the origin, so the
      // bottom row is 0,0,0,1.
      EXPECT_EQ(image[3], basis[k][3]);
    }
    double back[12];
    STEPUtil::MatrixToFrame(matrix, back);
    // Exact equality: MatrixToFrame must give back the frame bit for bit.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(back[k], frame[k]);
  }
}

TEST(STEPUtilPlacements, DefaultAndNearlySquareReferenceDirections) {
  const double origin[3] = {5, -7, 11};
  const double far_origin[3] = {-300, 20, 1};
  const double z[3] = {0, 0, 1};
  const double x_axis[3] = {1, 0, 0};
  const double y_axis[3] = {0, 1, 0};
  const double diagonal[3] = {1, 1, 0};
  const double skew[3] = {1, 2, 3};
  const double near_square[3] = {1, 0, 0.005};
  const double off_square[3] = {1, 0, 0.01};
  const double parallel[3] = {0, 0, 2};
  StepSnippet step(Placement(10, origin, x_axis, nullptr) + Placement(20, origin, y_axis, nullptr) +
                   Placement(30, origin, z, near_square) + Placement(40, origin, z, off_square) +
                   Placement(50, origin, diagonal, nullptr) + Placement(60, origin, skew, nullptr) +
                   Placement(70, far_origin, skew, nullptr) + Placement(80, origin, z, parallel) +
                   Placement(90, origin, nullptr, nullptr));
  // Expected x axis for each placement id. For id 50 the default (1,0,0) loses its part along the
  // axis (1,1,0)/sqrt2, leaving (1/2,-1/2,0), which normalises to (sqrt1/2,-sqrt1/2,0). For id 10
  // that default is parallel to the axis, so y is used instead.
  const struct {
    int id;
    double x[3];
  } cases[] = {
      {10, {0, 1, 0}},                   // axis along x: the y axis is projected
      {20, {1, 0, 0}}, {30, {1, 0, 0}},  // a ref_direction off square by less than half a degree is still made square
      {40, {1, 0, 0}}, {50, {M_SQRT1_2, -M_SQRT1_2, 0}},  // (1,0,0) made square to the axis
      {80, {1, 0, 0}},                                    // a ref_direction along the axis counts as absent
      {90, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    double frame[12];
    STEPUtil::GetPlacementMatrix(step.Get<stp_axis2_placement_3d>(c.id), frame);
    ExpectRigidFrame(frame);
    ExpectVector(frame, c.x[0], c.x[1], c.x[2]);
  }
  // Without a ref_direction the x axis depends on the axis only, never on the location.
  double here[12], there[12];
  // Placements 60 and 70 share the axis skew and differ only in location.
  STEPUtil::GetPlacementMatrix(step.Get<stp_axis2_placement_3d>(60), here);
  STEPUtil::GetPlacementMatrix(step.Get<stp_axis2_placement_3d>(70), there);
  ExpectRigidFrame(here);
  ExpectVector(here, there[0], there[1], there[2]);
  EXPECT_NEAR(Dot(here, skew), 0.0, 1e-12);
}

TEST(STEPUtilPlacements, OtherPlacementsAndVectors) {
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(1.,2.));\n"
      "#2=DIRECTION('',(0.,-3.));\n"
      "#3=AXIS2_PLACEMENT_2D('',#1,#2);\n"
      "#4=AXIS2_PLACEMENT_2D('',#1,$);\n"
      "#5=CARTESIAN_POINT('',(1.,2.,3.));\n"
      "#6=DIRECTION('',(0.,3.,4.));\n"
      "#7=AXIS1_PLACEMENT('',#5,#6);\n"
      "#8=AXIS1_PLACEMENT('',#5,$);\n"
      "#9=VECTOR('',#6,10.);\n"
      "#10=DIRECTION('',(2.));\n");
  double origin[3], x[3], y[3], z[3];
  // A 2D placement lies in z=0: the origin gets z 0, the ref (0,-3) normalises to x (0,-1,0), and
  // y is z cross x, (1,0,0).
  STEPUtil::GetAxis2Placement2DFrame(step.Get<stp_axis2_placement_2d>(3), origin, x, y, z);
  ExpectVector(origin, 1, 2, 0);
  ExpectVector(x, 0, -1, 0);
  ExpectVector(y, 1, 0, 0);
  ExpectVector(z, 0, 0, 1);
  // #4 has no ref_direction, so read through the select it falls back to the world x and y axes.
  stp_axis2_placement select(RoseValue::ref(step[4]));
  STEPUtil::GetPlacement(select, origin, x, y, z);
  ExpectVector(x, 1, 0, 0);
  ExpectVector(y, 0, 1, 0);

  // The axis (0,3,4) has length 5, so it normalises to (0,0.6,0.8).
  STEPUtil::GetAxis1Placement(step.Get<stp_axis1_placement>(7), origin, z);
  ExpectVector(origin, 1, 2, 3);
  ExpectVector(z, 0, 0.6, 0.8);
  // A missing axis defaults to +z.
  STEPUtil::GetAxis1Placement(step.Get<stp_axis1_placement>(8), origin, z);
  ExpectVector(z, 0, 0, 1);
  // The magnitude 10 times the normalised (0,0.6,0.8) gives (0,6,8).
  STEPUtil::GetVector(step.Get<stp_vector>(9), x);
  ExpectVector(x, 0, 6, 8);
  // A direction with the single ratio 2 comes back as (1,0,0).
  STEPUtil::GetDirection(step.Get<stp_direction>(10), x);
  ExpectVector(x, 1, 0, 0);
  // A null direction must leave the output untouched, so a marker is planted first.
  x[0] = 42;
  STEPUtil::GetDirection(nullptr, x);
  EXPECT_EQ(x[0], 42);

  // #7 is an axis1_placement inside an axis2_placement select; the helper must report a message
  // naming axis2_placement.
  MessageCapture messages;
  STEPUtil::GetPlacement(stp_axis2_placement(RoseValue::ref(step[7])), origin, x, y, z);
  EXPECT_NE(messages.Text().find("axis2_placement"), std::string::npos);
}

TEST(STEPUtilPlacements, ItemDefinedTransformationMapsTheFirstItemOntoTheSecond) {
  const double o1[3] = {10, 0, -5}, a1[3] = {0, 1, 1}, r1[3] = {1, 0, 0};
  const double o2[3] = {-3, 8, 2}, a2[3] = {1, 2, -1}, r2[3] = {0, 1, 2};
  const double o0[3] = {0, 0, 0}, a0[3] = {0, 0, 1}, r0[3] = {1, 0, 0};
  // Placements 10 and 20 are general and 30 is the identity. #903 points at #11, the
  // CARTESIAN_POINT of placement 10, and #904 carries no items.
  StepSnippet step(Placement(10, o1, a1, r1) + Placement(20, o2, a2, r2) + Placement(30, o0, a0, r0) +
                   "#900=ITEM_DEFINED_TRANSFORMATION('','',#10,#20);\n"
                   "#901=ITEM_DEFINED_TRANSFORMATION('','',#20,#10);\n"
                   "#902=ITEM_DEFINED_TRANSFORMATION('','',#30,#20);\n"
                   "#903=ITEM_DEFINED_TRANSFORMATION('','',#11,#20);\n"
                   "#904=FUNCTIONALLY_DEFINED_TRANSFORMATION('','');\n");
  const auto transform = [&](int id, double* matrix) {
    STEPUtil::GetTransform(stp_transformation(RoseValue::ref(step[id])), matrix);
  };
  double m1[16], m2[16], t[16], back[16], product[16];
  STEPUtil::GetPlacementTransform(step.Get<stp_axis2_placement_3d>(10), m1);
  STEPUtil::GetPlacementTransform(step.Get<stp_axis2_placement_3d>(20), m2);

  transform(900, t);
  // T times M1 must equal M2, so T works out as M2 times the inverse of M1.
  fkMtxPrd(4, 4, 4, t, m1, product);  // T carries frame 1 onto frame 2
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], m2[k], 1e-12) << k;
  transform(901, back);
  fkMtxPrd(4, 4, 4, t, back, product);  // and the reverse transformation undoes it
  // Indices 0, 5, 10 and 15 are the diagonal of a row-major 4x4, so the product must be the
  // identity.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], k % 5 == 0 ? 1.0 : 0.0, 1e-12) << k;

  // Mapping from the identity frame makes T equal M2 itself.
  transform(902, t);  // from the identity placement: the second item's own matrix
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(t[k], m2[k], 1e-15) << k;
  double frame[12];
  STEPUtil::GetTransformMatrix(stp_transformation(RoseValue::ref(step[902])), frame);
  double placement_frame[12];
  STEPUtil::GetPlacementMatrix(step.Get<stp_axis2_placement_3d>(20), placement_frame);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(frame[k], placement_frame[k], 1e-15);

  MessageCapture messages;
  // The point is read as an identity frame, so the result again equals M2, and a message naming
  // representation_item is expected.
  transform(903, t);  // a point is no placement: identity in its place, and one message
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(t[k], m2[k], 1e-15) << k;
  // A functionally defined transformation yields the identity matrix and its own message.
  transform(904, t);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(t[k], k % 5 == 0 ? 1.0 : 0.0);
  const std::string text = messages.Text();
  EXPECT_NE(text.find("representation_item"), std::string::npos) << text;
  EXPECT_NE(text.find("functionally_defined_transformation"), std::string::npos) << text;

  // ComposeTransforms on placements 10 and 20 must match the frame of M1 times M2.
  STEPUtil::ComposeTransforms(step.Get<stp_axis2_placement_3d>(10), step.Get<stp_axis2_placement_3d>(20), frame);
  fkMtxPrd(4, 4, 4, m1, m2, product);
  double expected[12];
  STEPUtil::MatrixToFrame(product, expected);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(frame[k], expected[k], 1e-12);
}

TEST(STEPUtilPlacements, TransformationOperatorsScaleAndDefaultTheirAxes) {
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(1.,2.,3.));\n"
      "#2=DIRECTION('',(0.,1.,0.));\n"
      "#3=DIRECTION('',(-1.,0.,0.));\n"
      "#4=DIRECTION('',(0.,0.,1.));\n"
      "#5=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',#2,#3,#1,2.,#4);\n"
      "#6=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#1,$,$);\n"
      "#7=DIRECTION('',(1.,0.,0.));\n"
      "#8=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#1,0.5,#7);\n"
      "#9=CARTESIAN_POINT('',(4.,5.));\n"
      "#10=DIRECTION('',(0.,2.));\n"
      "#11=CARTESIAN_TRANSFORMATION_OPERATOR('','','',#10,$,#9,3.);\n");
  // Maps a point as a homogeneous column through the operator's matrix; the fourth component must
  // stay exactly 1.
  const auto map = [&](int id, const double* point, double* image) {
    double matrix[16];
    STEPUtil::GetTransformationOperatorMatrix(step.Get<stp_cartesian_transformation_operator>(id), matrix);
    const double homogeneous[4] = {point[0], point[1], point[2], 1.0};
    double mapped[4];
    fkMtxPrd(4, 4, 1, matrix, homogeneous, mapped);
    EXPECT_EQ(mapped[3], 1.0);
    std::copy(mapped, mapped + 3, image);
  };
  const double p[3] = {1, 1, 1};
  double image[3];
  // With axis1 (0,1,0), axis2 (-1,0,0), axis3 (0,0,1) and scale 2, (1,1,1) goes to 2*(-1,1,1) plus
  // the origin (1,2,3), giving (-1,4,5).
  map(5, p, image);  // rotation by 90 degrees about z, scale 2, then the origin
  ExpectVector(image, 1 - 2, 2 + 2, 3 + 2);
  map(6, p, image);  // no axes, no scale: a translation
  ExpectVector(image, 2, 3, 4);
  // With axes (y, z, x) the point (1,1,1) keeps its direction, so only the scale 0.5 and the
  // origin show.
  map(8, p, image);  // axis3 along x: axis1 defaults to y, axis2 to the rest; scale 0.5
  ExpectVector(image, 1 + 0.5, 2 + 0.5, 3 + 0.5);
  const double q[3] = {1, 0, 0};
  // The 2D axis1 (0,2) normalises to y, so (1,0,0) goes to 3*(0,1,0) plus the origin (4,5,0),
  // giving (4,8,0).
  map(11, q, image);  // a 2D operator (two-coordinate origin): axis1 along y, scale 3
  ExpectVector(image, 4, 8, 0);

  double matrix[16];
  // A null operator gives the identity matrix.
  STEPUtil::GetTransformationOperatorMatrix(nullptr, matrix);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(matrix[k], k % 5 == 0 ? 1.0 : 0.0);
}

TEST(STEPUtilPlacements, PlanesDirectionsAndBoxes) {
  const double plane_point[3] = {0, 0, 2};
  const double normal[3] = {0, 0, 1};
  const double point[3] = {3, 4, 7};
  double projected[3], distance = 0;
  // The point lies 5 above the plane z=2 along the normal, and the reported distance is -5, so the
  // sign is the plane's side seen from the point.
  STEPUtil::ProjectPointOnPlane(plane_point, normal, point, projected, &distance);
  ExpectVector(projected, 3, 4, 2);
  EXPECT_EQ(distance, -5);

  const struct {
    double d[3];
    double expected[3];
  } perpendicular[] = {
      {{0, 1, 1}, {1, 0, 0}}, {{1, 0, 1}, {0, 1, 0}}, {{1, 1, 0}, {0, 0, 1}}, {{1e-13, 1, 1}, {1, 0, 0}}};
  for (const auto& c : perpendicular) {
    double out[3];
    STEPUtil::GetPerpendicularDirection(nullptr, c.d, out);
    ExpectVector(out, c.expected[0], c.expected[1], c.expected[2]);
  }
  const double origin[3] = {1, 2, 3};
  const double d[3] = {2.0 / 3, 2.0 / 3, 1.0 / 3};
  double out[3];
  STEPUtil::GetPerpendicularDirection(origin, d, out);
  EXPECT_NEAR(Dot(out, d), 0.0, 1e-12);
  EXPECT_NEAR(Dot(out, out), 1.0, 1e-12);
  // The same d with a null origin gives the zero vector, whereas with an origin the result is a
  // unit vector perpendicular to d.
  STEPUtil::GetPerpendicularDirection(nullptr, d, out);
  ExpectVector(out, 0, 0, 0);

  const double box[6] = {0, 0, 0, 1, 2, 3};
  double corners[24];
  STEPUtil::GetBoxCorners(box, corners);
  // Corner order: the min corner, then the three corners that move one coordinate (x, y, z), then
  // the three that move two (xy, xz, yz), then the max corner.
  const double expected[24] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 0, 1, 0, 3, 0, 2, 3, 1, 2, 3};
  for (int k = 0; k < 24; ++k) EXPECT_EQ(corners[k], expected[k]);
  double lo = 0, hi = 0;
  const double along[3] = {0, 0, 1};
  // Box z runs from 0 to 3; measured along +z from z=2 that is -2 to 1, and from z=1 in the next
  // call -1 to 2.
  STEPUtil::GetBoxExtentAlongDirection(box, box + 3, plane_point + 0, along, &lo, &hi);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 1);
  const double from[3] = {0, 0, 1};
  STEPUtil::GetBoxExtentAlongDirection(box, box + 3, from, along, &lo, &hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 2);
}

TEST(STEPUtilPlacements, NewInstancesGoIntoTheCurrentDesign) {
  StepSnippet step("#1=CARTESIAN_POINT('',(0.,0.,0.));");
  stp_cartesian_point* point = STEPUtil::NewCartesianPoint(1, 2, 3, "p");
  stp_direction* direction = STEPUtil::NewDirection(0, 0, 5, nullptr);
  stp_axis2_placement_3d* placement = STEPUtil::NewAxis2Placement3D(point, direction, nullptr, "frame");
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(point->design(), step.design());
  EXPECT_STREQ(point->name(), "p");
  EXPECT_EQ(point->coordinates()->get(2), 3);
  // The ratios are stored as given, so 5 stays 5.
  EXPECT_EQ(direction->direction_ratios()->get(2), 5);  // not normalised
  EXPECT_STREQ(placement->name(), "frame");
  EXPECT_EQ(placement->axis(), direction);
  EXPECT_EQ(placement->ref_direction(), nullptr);
  // The parsed point plus the three new instances make four.
  EXPECT_EQ(step.design()->instanceCount(), 4u);
}

}  // namespace
