/*
 * Tests the STEP point helpers on both sides. On the writing side, CreatePoint, CreateDirection,
 * CreateVector and the placement builders draw on caches held in a GeometryWriting. On the reading
 * side, GetCoordinates, LoadPoint and ExtendBox resolve a CARTESIAN_POINT, a POINT_REPLICA chain,
 * or a point on a curve or surface through a GeometryReading. Written instances collect in the
 * WriterDesign's design, so the tests count them, check their order and read the whole file back.
 * The tests require each LoadPoint call to leave reading.PointsBeingLoaded empty, whether it
 * loads, meets a cycle or is refused.
 */
#include "geometry/STEPPoint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "WriterDesign.h"
#include "geometry/GeometryReading.h"

namespace {

// Reads coordinate i of a written or parsed point, so single components can be checked.
double Coordinate(const stp_cartesian_point* point, std::size_t i) { return point->coordinates()->get(i); }

TEST(STEPPoint, PointsAreSharedByExactCoordinates) {
  GeometryWriting writing;
  WriterDesign writer;
  const double a[3] = {1, 2, 3};
  // b differs from a only by 1e-10 in z; the cache matches exact coordinates, so b gets its own
  // point rather than first.
  const double b[3] = {1, 2, 3.0000000001};
  stp_cartesian_point* first = STEPPoint::CreatePoint(writing, a, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(STEPPoint::CreatePoint(writing, a, nullptr), first);
  EXPECT_NE(STEPPoint::CreatePoint(writing, b, nullptr), first);
  EXPECT_STREQ(first->name(), "");
  EXPECT_EQ(first->coordinates()->size(), 3u);

  // With a counter the point is made outside the cache: the counter goes from 4 to 5 and the name
  // takes the new value, "Isolated Point 5".
  std::uint64_t counter = 4;
  stp_cartesian_point* isolated = STEPPoint::CreatePoint(writing, a, &counter);
  EXPECT_NE(isolated, first);
  EXPECT_STREQ(isolated->name(), "Isolated Point 5");
  EXPECT_EQ(counter, 5u);
  EXPECT_EQ(STEPPoint::CreatePoint(writing, a, nullptr), first);  // the isolated point did not enter the cache

  // A NaN coordinate still finds its own cached entry on the second call, and the entry for a
  // stays intact.
  const double nan_point[3] = {std::nan(""), 0, 0};
  stp_cartesian_point* odd = STEPPoint::CreatePoint(writing, nan_point, nullptr);
  EXPECT_EQ(STEPPoint::CreatePoint(writing, nan_point, nullptr), odd);
  EXPECT_EQ(STEPPoint::CreatePoint(writing, a, nullptr), first);

  // After ClearPointCache, a makes a new point, while the direction created afterwards stays
  // shared until ClearCaches empties that cache as well.
  writing.ClearPointCache();
  const double up[3] = {0, 0, 5};
  stp_direction* direction = STEPPoint::CreateDirection(writing, up);
  EXPECT_NE(STEPPoint::CreatePoint(writing, a, nullptr), first);
  EXPECT_EQ(STEPPoint::CreateDirection(writing, up), direction);
  writing.ClearCaches();
  EXPECT_NE(STEPPoint::CreateDirection(writing, up), direction);
  // A null coordinate array yields no point.
  EXPECT_EQ(STEPPoint::CreatePoint(writing, nullptr, nullptr), nullptr);
}

TEST(STEPPoint, DirectionsAreUnitVectorsSnappedAndShared) {
  GeometryWriting writing;
  WriterDesign writer;
  // (0,0,5) must normalise to the unit z, and (1e-13,1,0) must snap to exactly (0,1,0).
  const double long_z[3] = {0, 0, 5};
  const double unit_z[3] = {0, 0, 1};
  const double almost_y[3] = {1e-13, 1, 0};
  // A 1e-7 vector is too short to count as a direction.
  const double tiny[3] = {1e-7, 0, 0};
  stp_direction* z = STEPPoint::CreateDirection(writing, long_z);
  ASSERT_NE(z, nullptr);
  // (0,0,5) is normalised to (0,0,1) before the lookup, so both inputs share one instance.
  EXPECT_EQ(STEPPoint::CreateDirection(writing, unit_z), z);
  EXPECT_EQ(z->direction_ratios()->get(2), 1.0);
  stp_direction* y = STEPPoint::CreateDirection(writing, almost_y);
  EXPECT_EQ(y->direction_ratios()->get(0), 0.0);
  EXPECT_EQ(y->direction_ratios()->get(1), 1.0);
  // A vector with no direction gives no direction instance, never (0,0,0).
  const std::size_t before = writer.design()->instanceCount();
  EXPECT_EQ(STEPPoint::CreateDirection(writing, tiny), nullptr);
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(STEPPoint::CreateVector(writing, zero), nullptr);
  // The unchanged instance count shows that refusing the short direction and the zero vector
  // leaves no stray instances behind.
  EXPECT_EQ(writer.design()->instanceCount(), before);

  // (0,3,4) has length 5, so the vector gets magnitude 5 and orientation (0,0.6,0.8).
  const double v[3] = {0, 3, 4};
  stp_vector* vector = STEPPoint::CreateVector(writing, v);
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->magnitude(), 5.0);
  EXPECT_EQ(vector->orientation()->direction_ratios()->get(1), 0.6);
  EXPECT_NE(STEPPoint::CreateVector(writing, v), vector);  // vectors are not shared
}

TEST(STEPPoint, PlacementsAreBuiltInFileOrder) {
  GeometryWriting writing;
  WriterDesign writer;
  const double location[3] = {1, 2, 3};
  const double axis[3] = {0, 0, 2};
  const double ref[3] = {3, 0, 0};
  // Expected file order: axis direction, reference direction, the placement itself, then its
  // location point.
  stp_axis2_placement_3d* placement = STEPPoint::CreateAxis2Placement3D(writing, location, axis, ref, "frame");
  ASSERT_NE(placement, nullptr);
  const auto& instances = writer.design()->instances();
  ASSERT_EQ(instances.size(), 4u);
  EXPECT_EQ(instances[0], placement->axis());
  EXPECT_EQ(instances[1], placement->ref_direction());
  EXPECT_EQ(instances[2], placement);
  EXPECT_EQ(instances[3], placement->location());
  EXPECT_STREQ(placement->name(), "frame");
  EXPECT_STREQ(STEPPoint::CreateAxis2Placement3D(writing, location, axis, ref, nullptr)->name(), "");
  // A 3D placement needs its axis; without one nothing is made.
  EXPECT_EQ(STEPPoint::CreateAxis2Placement3D(writing, location, nullptr, ref, nullptr), nullptr);

  const double other[3] = {7, 8, 9};
  // The axis1 placement reuses the cached (0,0,1) direction of the frame above, and its location
  // is the point (7,8,9).
  stp_axis1_placement* axis1 = STEPPoint::CreateAxis1Placement(writing, other, axis);
  EXPECT_EQ(axis1->axis(), placement->axis());
  EXPECT_EQ(Coordinate(axis1->location(), 2), 9.0);

  // CreateAxis2Placement picks the 3D form when an axis is given and the 2D form when the axis is
  // null.
  stp_axis2_placement select3 = STEPPoint::CreateAxis2Placement(writing, location, axis, ref);
  ASSERT_TRUE(select3.is_axis2_placement_3d());
  EXPECT_EQ(select3._axis2_placement_3d()->location(), placement->location());

  // A 2D placement gets two-coordinate children, as its dimension requires.
  stp_axis2_placement select2 = STEPPoint::CreateAxis2Placement(writing, location, nullptr, ref);
  ASSERT_TRUE(select2.is_axis2_placement_2d());
  const stp_axis2_placement_2d* flat = select2._axis2_placement_2d();
  // The location (1,2,3) is cut to (1,2), and the reference (3,0,0) becomes the unit (1,0).
  ASSERT_EQ(flat->location()->coordinates()->size(), 2u);
  EXPECT_EQ(Coordinate(flat->location(), 1), 2.0);
  ASSERT_EQ(flat->ref_direction()->direction_ratios()->size(), 2u);
  EXPECT_EQ(flat->ref_direction()->direction_ratios()->get(0), 1.0);

  const double uv[2] = {0.25, 0.75};
  // UV points take no GeometryWriting and carry the name UV2D; the same uv makes a second
  // instance, so they are not shared.
  stp_cartesian_point* uv_point = STEPPoint::CreateUVPoint(uv);
  EXPECT_STREQ(uv_point->name(), "UV2D");
  EXPECT_EQ(uv_point->coordinates()->size(), 2u);
  EXPECT_NE(STEPPoint::CreateUVPoint(uv), uv_point);

  // What the writer made reads back.
  const std::string text = RoseP21Writer::writeString(*writer.design());
  RoseReadResult read = RoseP21Reader::readBuffer(text, "back");
  ASSERT_NE(read.design, nullptr);
  // The serialized design must read back with zero errors; on failure the first error is printed.
  EXPECT_EQ(read.errors, 0u) << read.firstError;
}

TEST(STEPPoint, CoordinatesAndPositions) {
  GeometryReading reading;
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(1.,2.));\n"
      "#2=CARTESIAN_POINT('',(1.,2.,3.,4.));\n"
      "#3=DIRECTION('',(0.,1.,0.));\n"
      "#4=DIRECTION('',(0.,0.,1.));\n"
      "#5=CARTESIAN_POINT('',(10.,0.,0.));\n"
      "#6=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',#3,$,#5,2.,#4);\n"
      "#7=POINT_REPLICA('',#2,#6);\n"
      "#8=POINT_REPLICA('',#7,#6);\n"
      "#9=POINT_REPLICA('',#9,#6);\n"
      "#10=POINT_REPLICA('',#11,#6);\n"
      "#11=POINT_REPLICA('',#10,#6);\n"
      "#12=PLANE('',$);\n"
      "#13=DEGENERATE_PCURVE('',#12,$);\n"
      "#14=EVALUATED_DEGENERATE_PCURVE('',#12,$,#1);\n"
      "#15=VERTEX_POINT('',#1);\n"
      "#16=VECTOR('',#17,1.);\n"
      "#17=DIRECTION('',(1.,0.,0.));\n"
      "#18=LINE('',#19,#16);\n"
      "#19=CARTESIAN_POINT('',(1.,2.,3.));\n"
      "#20=POINT_ON_CURVE('',#18,0.5);\n"
      "#21=AXIS2_PLACEMENT_3D('',#19,#4,#3);\n"
      "#22=PLANE('',#21);\n"
      "#23=POINT_ON_SURFACE('',#22,0.5,0.25);\n"
      "#24=POINT_ON_CURVE('',$,1.);\n"
      "#25=POINT_ON_SURFACE('',$,1.,2.);\n");
  // GetCoordinates fills three values. A 2D point gets z = 0, and only the first three of #2's
  // four coordinates are used. A factor of 25.4 multiplies each coordinate, while the factors -1
  // and 0 leave the coordinates as stored.
  double out[3] = {9, 9, 9};
  STEPPoint::GetCoordinates(step.Get<stp_cartesian_point>(1), out, -1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 0);  // a 2D point lies in z = 0
  STEPPoint::GetCoordinates(step.Get<stp_cartesian_point>(2), out, 25.4);
  EXPECT_EQ(out[0], 25.4);
  EXPECT_EQ(out[2], 3 * 25.4);
  STEPPoint::GetCoordinates(step.Get<stp_cartesian_point>(2), out, 0);
  EXPECT_EQ(out[2], 3);

  // Each case gives an id, the expected LoadPoint result (0 loaded, 1 refused) and the position.
  // For #7 the operator maps x to (0,1,0), y to z cross x = (-1,0,0) and z to (0,0,1), scales by 2
  // and adds (10,0,0): (1,2,3) becomes 2(-2,1,3)+(10,0,0) = (6,2,6). #8 applies it again to
  // (6,2,6), giving (6,12,12).
  const struct {
    int id;
    int result;
    double xyz[3];
  } cases[] = {
      {2, 0, {1, 2, 3}},
      {7, 0, {10 - 4, 2, 6}},           // rotated a quarter turn about z, doubled, moved by 10 in x
      {8, 0, {10 - 4, 2 * 6 - 0, 12}},  // a replica of a replica
      {9, 1, {}},                       // its own parent
      {10, 1, {}},                      // a cycle of two
      {13, 1, {}},                      // a degenerate pcurve without a point
      {14, 0, {1, 2, 0}},
      {15, 1, {}},              // a vertex is no point
      {20, 0, {1.5, 2, 3}},     // on a line, at its parameter
      {23, 0, {0.75, 2.5, 3}},  // on a plane whose x axis is y: origin + u x + v (z cross x)
      {24, 1, {}},              // no basis curve
      {25, 1, {}},              // no basis surface
  };
  // Messages are captured so that the text naming degenerate_pcurve can be checked after the loop.
  MessageCapture messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    double position[3] = {0, 0, 0};
    EXPECT_EQ(STEPPoint::LoadPoint(reading, step[c.id], position), c.result);
    if (c.result == 0) {
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(position[i], c.xyz[i], 1e-9) << position[0] << " " << position[1] << " " << position[2];
    }
    // After every case, the two cycles included, the set of points under load must be empty again.
    EXPECT_TRUE(reading.PointsBeingLoaded.empty());
  }
  EXPECT_NE(messages.Text().find("degenerate_pcurve"), std::string::npos);
  // A null instance is refused with 1.
  EXPECT_EQ(STEPPoint::LoadPoint(reading, nullptr, out), 1);

  // The box is min x, y, z then max x, y, z, starting inverted so that the first point loaded sets
  // both bounds.
  double box[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  // #9 cannot be loaded, so the box keeps its starting values.
  STEPPoint::ExtendBox(reading, step[9], box);
  EXPECT_EQ(box[0], DBL_MAX);
  STEPPoint::ExtendBox(reading, step[2], box);
  STEPPoint::ExtendBox(reading, step[1], box);
  // #2 gives (1,2,3) and #1 gives (1,2,0), so the box spans z from 0 to 3.
  const double expected[6] = {1, 2, 0, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], expected[i]);
}

TEST(STEPPoint, LongReplicaChainsAreRefused) {
  GeometryReading reading;
  // Operator #2 has only an origin at (0,0,0). #3 replicates #1 and each later #i replicates #i-1,
  // so #i sits i-2 replicas deep.
  std::string lines =
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#1,$,$);\n";
  const int depth = 100000;
  for (int i = 3; i < depth; ++i)
    lines += "#" + std::to_string(i) + "=POINT_REPLICA('',#" + std::to_string(i - 1 == 2 ? 1 : i - 1) + ",#2);\n";
  StepSnippet step(lines);
  double out[3];
  // #10 is 8 replicas deep and loads, while #99999 is 99997 deep and is refused; the refusal must
  // still unwind the set of points under load.
  EXPECT_EQ(STEPPoint::LoadPoint(reading, step[10], out), 0);
  EXPECT_EQ(STEPPoint::LoadPoint(reading, step[depth - 1], out), 1);
  EXPECT_TRUE(reading.PointsBeingLoaded.empty());
}

}  // namespace
