/*
 * Exercises the plane, transform, bounding box, mesh, surface planarity and unit scale APIs with
 * small hand-computed cases. Sheet is a test surface that supplies only validity, domain and
 * evaluation, so IsPlanar works from an explicit height function. Each test is independent.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs/BoundingBox.h"
#include "opennurbs/Mesh.h"
#include "opennurbs/Plane.h"
#include "opennurbs/Surface.h"
#include "opennurbs/Xform.h"

namespace {

TEST(Plane, FramesNormalsAndClosestPoints) {
  ON_Plane plane;
  // The x axis (2, 0, 0) is normalised and the y axis (1, 5, 0) loses its x part, leaving the unit
  // frame checked below.
  ASSERT_TRUE(plane.CreateFromFrame({1, 2, 3}, {2, 0, 0}, {1, 5, 0}));
  EXPECT_EQ(plane.xaxis, ON_3dVector(1, 0, 0));
  EXPECT_EQ(plane.yaxis, ON_3dVector(0, 1, 0));
  EXPECT_EQ(plane.Normal(), ON_3dVector(0, 0, 1));
  EXPECT_EQ(plane.ClosestPointTo({7, -4, 10}), ON_3dPoint(7, -4, 3));
  // The plane z = 3 has equation 0x + 0y + 1z - 3 = 0, so the constant term is -3.
  EXPECT_DOUBLE_EQ(plane.plane_equation[3], -3);

  // Normal (0, 3, 4) has length 5 and is normalised to (0, 0.6, 0.8).
  ASSERT_TRUE(plane.CreateFromNormal({0, 0, 5}, {0, 3, 4}));
  EXPECT_TRUE(plane.IsValid());
  EXPECT_NEAR((plane.Normal() - ON_3dVector(0, 0.6, 0.8)).Length(), 0, 1e-15);
  const ON_3dPoint foot = plane.ClosestPointTo({0, 3, 9});  // 5 along the normal
  // (0, 3, 9) - (0, 0, 5) = (0, 3, 4) is exactly 5 times the unit normal, so its foot is the
  // origin (0, 0, 5).
  EXPECT_NEAR(foot.DistanceTo({0, 0, 5}), 0, 1e-12);
  EXPECT_NEAR(plane.DistanceTo({0, 3, 9}), 5, 1e-12);

  const ON_Plane before = plane;
  // A zero normal and parallel frame axes are refused, and the failed calls leave the origin as it
  // was.
  EXPECT_FALSE(plane.CreateFromNormal({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(plane.CreateFromFrame({0, 0, 0}, {1, 1, 0}, {2, 2, 0}));
  EXPECT_EQ(plane.origin, before.origin);
}

TEST(Xform, InverseProductAndTranspose) {
  const double m[4][4] = {{0, -1, 0, 5}, {1, 0, 0, -2}, {0, 0, 2, 1}, {0, 0, 0, 1}};
  const ON_Xform x(m);
  // Rows act on (1, 2, 3, 1): x = -2 + 5 = 3, y = 1 - 2 = -1, z = 6 + 1 = 7.
  EXPECT_EQ(x * ON_3dPoint(1, 2, 3), ON_3dPoint(3, -1, 7));
  // A vector takes w = 0, so the translation column is ignored.
  EXPECT_EQ(x * ON_3dVector(1, 2, 3), ON_3dVector(-2, 1, 6));
  EXPECT_TRUE((x * x.Inverse()).IsIdentity(1e-15));
  // The upper 3 x 3 block, a quarter turn about z with z doubled, has determinant 2.
  EXPECT_DOUBLE_EQ(x.Determinant(), 2);
  ON_Xform t = x;
  t.Transpose();
  // Transposing moves the translation 5 from row 0 into row 3.
  EXPECT_EQ(t[3][0], 5);
  EXPECT_EQ(t[0][3], 0);
  ON_Xform singular(1.0);
  singular[2][2] = 0;
  // Zeroing a diagonal entry of the identity leaves a matrix with no inverse.
  EXPECT_FALSE(singular.Invert());
  EXPECT_EQ(ON_Xform::ScaleTransformation(2) * ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 6));
}

TEST(BoundingBox, SetUnionScale) {
  ON_BoundingBox box;
  EXPECT_FALSE(box.IsValid());
  ASSERT_TRUE(box.Set({1, 5, -1}, true));  // an empty box takes the point
  // Growing with (-2, 6, 0) lowers min x and raises max y and z.
  box.Set({-2, 6, 0}, true);
  EXPECT_EQ(box.m_min, ON_3dPoint(-2, 5, -1));
  EXPECT_EQ(box.m_max, ON_3dPoint(1, 6, 0));
  // Union takes the component-wise minimum and maximum of both boxes.
  box.Union(ON_BoundingBox({0, 0, 0}, {3, 1, 1}));
  EXPECT_EQ(box.m_min, ON_3dPoint(-2, 0, -1));
  EXPECT_EQ(box.m_max, ON_3dPoint(3, 6, 1));
  box.Union(ON_BoundingBox());  // nothing
  EXPECT_EQ(box.m_max, ON_3dPoint(3, 6, 1));
  // Scale multiplies coordinates about the world origin, not the box centre: min (-2, 0, -1)
  // becomes (-1, 0, -0.5).
  box.Scale(0.5);
  EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, -0.5));
  // A negative factor swaps which corner is smaller; the box re-sorts them to min (-3, -6, -1) and
  // max (2, 0, 1) and stays valid.
  box.Scale(-2);
  EXPECT_TRUE(box.IsValid());
  EXPECT_EQ(box.m_min, ON_3dPoint(-3, -6, -1));
  EXPECT_EQ(box.Center(), ON_3dPoint(-0.5, -3, 0));
  // An unset point cannot be added.
  EXPECT_FALSE(box.Set(ON_3dPoint::UnsetPoint, true));
}

TEST(Mesh, CountsAndValidity) {
  ON_Mesh mesh;
  EXPECT_FALSE(mesh.IsValid());
  // Vertices (i, i^2, 0) for i from 0 to 4.
  for (int i = 0; i < 5; ++i) mesh.AppendVertex({double(i), double(i * i), 0});
  // The first argument of SetQuad and SetTriangle is the face index.
  mesh.SetQuad(0, 0, 1, 2, 3);
  mesh.SetTriangle(1, 2, 3, 4);
  mesh.SetTriangle(2, 0, 2, 4);
  EXPECT_TRUE(mesh.IsValid());
  EXPECT_EQ(mesh.VertexCount(), 5);
  EXPECT_EQ(mesh.FaceCount(), 3);
  EXPECT_EQ(mesh.TriangleCount(), 2);
  EXPECT_EQ(mesh.QuadCount(), 1);
  // Face 3 is a fourth face, and it refers to a vertex past the five that exist.
  mesh.SetTriangle(3, 0, 1, 5);
  EXPECT_FALSE(mesh.IsValid());  // vertex 5 does not exist
  // A triangle repeating vertex 0 also makes the mesh invalid.
  mesh.SetTriangle(3, 0, 0, 1);
  EXPECT_FALSE(mesh.IsValid());
  // A negative face index is refused.
  EXPECT_FALSE(mesh.SetTriangle(-1, 0, 1, 2));
  EXPECT_EQ(ON_Mesh::Cast(static_cast<ON_Geometry*>(&mesh)), &mesh);
}

// z = slope_u u + slope_v v + bend u^2 over [0, 10] x [0, 10].
class Sheet : public ON_Surface {
 public:
  Sheet(double slope_u, double slope_v, double bend) : su_(slope_u), sv_(slope_v), bend_(bend) {}
  bool IsValid() const override { return true; }
  ON_Interval Domain(int) const override { return {0, 10}; }
  // Heights are exact, so with bend zero the points lie precisely on a plane.
  ON_3dPoint PointAt(double u, double v) const override { return {u, v, su_ * u + sv_ * v + bend_ * u * u}; }

 private:
  double su_, sv_, bend_;
};

TEST(Surface, PlanarTestWithinZeroTolerance) {
  ON_Plane plane;
  // z = 2u - 3v has gradient (2, -3, -1), so the plane's normal is parallel to (-2, 3, 1) up to
  // sign.
  EXPECT_TRUE(Sheet(2, -3, 0).IsPlanar(&plane, ON_ZERO_TOLERANCE));
  EXPECT_NEAR(std::fabs(plane.Normal() * ON_3dVector(-2, 3, 1).UnitVector()), 1, 1e-12);
  // The bend term reaches 1e-4 at u = 10, far above zero tolerance but under 1e-3.
  EXPECT_FALSE(Sheet(2, -3, 1e-6).IsPlanar(nullptr, ON_ZERO_TOLERANCE));
  EXPECT_TRUE(Sheet(2, -3, 1e-6).IsPlanar(nullptr, 1e-3));
  const ON_PlaneSurface rectangle(ON_Plane({0, 0, 1}, ON_3dVector(1, 1, 1)), {0, 2}, {0, 3});
  ASSERT_TRUE(rectangle.IsPlanar(&plane));
  EXPECT_EQ(plane.origin, ON_3dPoint(0, 0, 1));
  const ON_Geometry* geometry = &rectangle;
  EXPECT_NE(ON_Surface::Cast(geometry), nullptr);
}

TEST(Units, ScalesBetweenEveryUnitSystemTheDocumentsUse) {
  using ON::LengthUnitSystem;
  // Each case pairs an unsigned unit number with the length of one such unit in millimetres.
  struct Case {
    unsigned value;
    double millimetres;
  };
  const Case cases[] = {{2, 1},
                        {3, 10},
                        {4, 1000},
                        {5, 1e6},
                        {6, 2.54e-5},
                        {7, 0.0254},
                        {8, 25.4},
                        {9, 304.8},
                        {10, 1609344},
                        {12, 1e-7},
                        {13, 1e-6},
                        {14, 100},
                        {15, 1e4},
                        {16, 1e5},
                        {17, 1e9},
                        {18, 1e12},
                        {19, 914.4},
                        {22, 1852000},
                        {24, 9.4607304725808e18}};
  for (const Case& c : cases) {
    const LengthUnitSystem unit = ON::LengthUnitSystemFromUnsigned(c.value);
    // Converting back gives the same value, so each listed number names a unit.
    EXPECT_EQ(static_cast<unsigned>(unit), c.value);
    // Document units per millimetre.
    EXPECT_NEAR(ON::UnitScale(LengthUnitSystem::Millimeters, unit) * c.millimetres, 1, 1e-12) << c.value;
    // The reverse scale uses a relative tolerance because the lengths range from 1e-7 to about
    // 1e19.
    EXPECT_NEAR(ON::UnitScale(unit, LengthUnitSystem::Millimeters), c.millimetres, c.millimetres * 1e-12);
  }
  EXPECT_EQ(ON::UnitScale(LengthUnitSystem::Inches, LengthUnitSystem::Inches), 1);
  // A number no unit uses maps to None.
  EXPECT_EQ(ON::LengthUnitSystemFromUnsigned(200), LengthUnitSystem::None);
  // A conversion involving None gives a factor of 1.
  EXPECT_EQ(ON::UnitScale(LengthUnitSystem::None, LengthUnitSystem::CustomUnits), 1);
}

}  // namespace
