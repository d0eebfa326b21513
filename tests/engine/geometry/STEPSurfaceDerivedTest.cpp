// Surfaces built from other geometry: rectangular trimmed, curve-bounded,
// extrusion, revolution, offset and replica surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "StepSnippet.h"
#include "SurfaceTestSupport.h"
#include "geometry/STEPCurve.h"

using namespace surface_test;

namespace {

// A plane through the origin with the standard frame (#5), and a bilinear
// b-spline over [0, 4] x [0, 1] (#6): (u / 2, v, 0).
const std::string kBases =
    "#21=CARTESIAN_POINT('',(0.,0.,0.));#22=DIRECTION('',(0.,0.,1.));#23=DIRECTION('',(1.,0.,0.));"
    "#24=AXIS2_PLACEMENT_3D('',#21,#22,#23);#5=PLANE('',#24);\n"
    "#31=CARTESIAN_POINT('',(0.,0.,0.));#32=CARTESIAN_POINT('',(0.,1.,0.));#33=CARTESIAN_POINT('',(2.,0.,0.));"
    "#34=CARTESIAN_POINT('',(2.,1.,0.));#6=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#31,#32),(#33,#34)),"
    ".UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,4.),(0.,1.),.UNSPECIFIED.);\n";

NbfHandle Read(GeometryReading& reading, const StepSnippet& step, std::uint32_t id, bool same_sense = true) {
  STEPSurface surface(reading, step[id], same_sense, nullptr, nullptr, 127, false);
  return surface.TakeSurface();
}

struct Owned {
  NbfHandle s;
  explicit Owned(NbfHandle h) : s(h) {}
  ~Owned() { nfFreNbf(&s); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

TEST(STEPSurfaceTrimmed, PlaneIsReadOverExactlyItsTrims) {
  GeometryReading reading;
  StepSnippet step(kBases + "#10=RECTANGULAR_TRIMMED_SURFACE('',#5,1.,3.,-2.,5.,.T.,.T.);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  EXPECT_TRUE(HasCorners(s.s, {Vec{1, -2, 0}, Vec{3, -2, 0}, Vec{1, 5, 0}, Vec{3, 5, 0}}, 1e-12));
}

TEST(STEPSurfaceTrimmed, BSplineIsCutAtItsTrimsAndTransposedOnceForAReversedSense) {
  GeometryReading reading;
  StepSnippet step(kBases + "#10=RECTANGULAR_TRIMMED_SURFACE('',#6,1.,3.,0.25,0.75,.T.,.T.);");
  Owned same(Read(reading, step, 10));
  Owned reversed(Read(reading, step, 10, false));
  ASSERT_NE(same.s, nullptr);
  ASSERT_NE(reversed.s, nullptr);
  const Range r = RangeOf(same.s);
  EXPECT_NEAR(r.u0, 1, 1e-12);
  EXPECT_NEAR(r.u1, 3, 1e-12);
  EXPECT_NEAR(r.v0, 0.25, 1e-12);
  EXPECT_NEAR(r.v1, 0.75, 1e-12);
  EXPECT_LT(Gap(At(same.s, 2, 0.5), Vec{1, 0.5, 0}), 1e-12);
  const Range t = RangeOf(reversed.s);
  EXPECT_NEAR(t.u0, 0.25, 1e-12);
  EXPECT_NEAR(t.v1, 3, 1e-12);
  EXPECT_LT(Gap(At(reversed.s, 0.5, 2), Vec{1, 0.5, 0}), 1e-12);
}

// u1 > u2 with usense true on a cylinder is the piece across the seam.
TEST(STEPSurfaceTrimmed, CylinderTrimAcrossTheSeamInDegrees) {
  GeometryReading reading = ReadingIn(1.0, kDegree);
  const std::string cylinder = kBases + "#7=CYLINDRICAL_SURFACE('',#24,2.);";
  StepSnippet step(cylinder +
                   "#10=RECTANGULAR_TRIMMED_SURFACE('',#7,270.,90.,0.,1.,.T.,.T.);"
                   "#11=RECTANGULAR_TRIMMED_SURFACE('',#7,90.,270.,0.,1.,.T.,.T.);");
  Owned across(Read(reading, step, 10));
  Owned plain(Read(reading, step, 11));
  ASSERT_NE(across.s, nullptr);
  ASSERT_NE(plain.s, nullptr);
  Sample(across.s, 9, [](const Vec& p, const Vec&) {
    EXPECT_NEAR(std::hypot(p[0], p[1]), 2, 1e-9);
    EXPECT_GE(p[0], -1e-9);
  });
  Sample(plain.s, 9, [](const Vec& p, const Vec&) { EXPECT_LE(p[0], 1e-9); });
  EXPECT_TRUE(HasCorners(across.s, {Vec{0, -2, 0}, Vec{0, 2, 0}, Vec{0, -2, 1}, Vec{0, 2, 1}}, 1e-9));
}

TEST(STEPSurfaceTrimmed, ConeTrimIsMeasuredFromThePlacement) {
  GeometryReading reading;
  // Radius 1 at the placement, 45 degrees: the apex lies 1 below it; v in [0, 10].
  StepSnippet step(kBases +
                   "#7=CONICAL_SURFACE('',#24,1.,0.7853981633974483);"
                   "#10=RECTANGULAR_TRIMMED_SURFACE('',#7,0.,3.141592653589793,0.,10.,.T.,.T.);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  double z_min = 1e300, z_max = -1e300;
  Sample(s.s, 9, [&](const Vec& p, const Vec&) {
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1 + p[2], 1e-9);
    z_min = std::min(z_min, p[2]);
    z_max = std::max(z_max, p[2]);
  });
  EXPECT_NEAR(z_min, 0, 1e-9);
  EXPECT_NEAR(z_max, 10, 1e-9);
}

TEST(STEPSurfaceOffset, PlaneOffsetToEitherSide) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#10=OFFSET_SURFACE('',#5,-2.,.F.);#11=OFFSET_SURFACE('',#5,0.00001,.F.);"
                   "#12=OFFSET_SURFACE('',#6,3.,.F.);");
  Owned below(Read(reading, step, 10));
  Owned same(Read(reading, step, 11));
  Owned above(Read(reading, step, 12, false));
  ASSERT_NE(below.s, nullptr);
  ASSERT_NE(same.s, nullptr);
  ASSERT_NE(above.s, nullptr);
  Sample(below.s, 5, [](const Vec& p, const Vec&) { EXPECT_NEAR(p[2], -2, 1e-6); });
  Sample(same.s, 5, [](const Vec& p, const Vec&) { EXPECT_EQ(p[2], 0); });
  Sample(above.s, 5, [](const Vec& p, const Vec& n) {
    EXPECT_NEAR(p[2], 3, 1e-6);
    EXPECT_LT(n[2], 0);  // reversed sense
  });
}

// A rational basis is approximated by a polynomial one before it is offset.
TEST(STEPSurfaceOffset, CylinderOffsetOutwards) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#7=CYLINDRICAL_SURFACE('',#24,5.);"
                   "#8=RECTANGULAR_TRIMMED_SURFACE('',#7,0.,1.5,0.,2.,.T.,.T.);#10=OFFSET_SURFACE('',#8,1.,.F.);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  Sample(s.s, 7, [](const Vec& p, const Vec&) {
    EXPECT_NEAR(std::hypot(p[0], p[1]), 6, 1e-3);
    EXPECT_GE(std::atan2(p[1], p[0]), -1e-6);
    EXPECT_LE(std::atan2(p[1], p[0]), 1.5 + 1e-6);
  });
}

// Offsets of the elementary surfaces and of extruded lines and circles, each
// judged against the exact surface it must be: f(p) = 0 on it, and the
// offset's normal along +-grad f as the basis's is. The frame is #24
// (origin, z up); a cone of radius 5 and semi-angle 0.3 rad has its apex at
// z = -5 / tan(0.3). f null: no surface (the radius offset to nothing).
struct OffsetCase {
  const char* what;
  const char* basis;  // entity #40
  double distance;
  double z_low, z_high;  // the face's box along z (x, y within 60); equal for no box
  std::function<double(const Vec&)> f;
  int normal_sign;  // of the normal along grad f
  int type;         // the kernel's analytic type kept; -1 none asked
};

double Across(const Vec& p) { return std::hypot(p[0], p[1]); }

const double kConeTan = std::tan(0.3), kConeCos = std::cos(0.3);

const OffsetCase kOffsetCases[] = {
    {"cylinder outwards", "CYLINDRICAL_SURFACE('',#24,5.)", 1, 0, 0, [](const Vec& p) { return Across(p) - 6; }, 1,
     kNbfCylinder},
    {"cylinder inwards", "CYLINDRICAL_SURFACE('',#24,5.)", -2, 0, 0, [](const Vec& p) { return Across(p) - 3; }, 1,
     kNbfCylinder},
    {"cylinder shrunk to its axis", "CYLINDRICAL_SURFACE('',#24,5.)", -5, 0, 0, nullptr, 1, -1},
    {"cylinder shrunk past its axis", "CYLINDRICAL_SURFACE('',#24,5.)", -7, 0, 0, nullptr, 1, -1},
    {"sphere outwards", "SPHERICAL_SURFACE('',#24,5.)", 2, 0, 0, [](const Vec& p) { return Norm(p) - 7; }, 1,
     kNbfSphere},
    {"sphere inwards", "SPHERICAL_SURFACE('',#24,5.)", -3, 0, 0, [](const Vec& p) { return Norm(p) - 2; }, 1,
     kNbfSphere},
    {"sphere shrunk to its centre", "SPHERICAL_SURFACE('',#24,5.)", -5, 0, 0, nullptr, 1, -1},
    {"torus tube grown", "TOROIDAL_SURFACE('',#24,10.,3.)", 1, 0, 0,
     [](const Vec& p) { return std::hypot(Across(p) - 10, p[2]) - 4; }, 1, kNbfTorus},
    {"torus tube shrunk", "TOROIDAL_SURFACE('',#24,10.,3.)", -2, 0, 0,
     [](const Vec& p) { return std::hypot(Across(p) - 10, p[2]) - 1; }, 1, kNbfTorus},
    {"torus tube shrunk to its circle", "TOROIDAL_SURFACE('',#24,10.,3.)", -3, 0, 0, nullptr, 1, -1},
    {"cone outwards, face above the apex", "CONICAL_SURFACE('',#24,5.,0.3)", 2, 0, 10,
     [](const Vec& p) { return Across(p) - (5 + 2 / kConeCos + p[2] * kConeTan); }, 1, kNbfCone},
    {"cone inwards, face above the apex", "CONICAL_SURFACE('',#24,5.,0.3)", -2, 0, 10,
     [](const Vec& p) { return Across(p) - (5 - 2 / kConeCos + p[2] * kConeTan); }, 1, kNbfCone},
    {"cone outwards, face on the nappe below the apex", "CONICAL_SURFACE('',#24,5.,0.3)", 2, -40, -25,
     [](const Vec& p) { return Across(p) + (5 - 2 / kConeCos + p[2] * kConeTan); }, 1, kNbfCone},
    {"cone read whole", "CONICAL_SURFACE('',#24,5.,0.3)", 2, 0, 0,
     [](const Vec& p) { return Across(p) - (5 + 2 / kConeCos + p[2] * kConeTan); }, 1, kNbfCone},
    {"extruded circle, along its normal", "SURFACE_OF_LINEAR_EXTRUSION('',#41,#44)", 1, 0, 0,
     [](const Vec& p) { return Across(p) - 6; }, 1, -1},
    {"extruded circle, against its normal", "SURFACE_OF_LINEAR_EXTRUSION('',#41,#45)", 1, 0, 0,
     [](const Vec& p) { return Across(p) - 4; }, -1, -1},
    {"extruded circle shrunk to its axis", "SURFACE_OF_LINEAR_EXTRUSION('',#41,#44)", -5, 0, 0, nullptr, 1, -1},
    {"extruded line", "SURFACE_OF_LINEAR_EXTRUSION('',#43,#44)", 2, 0, 0, [](const Vec& p) { return -p[1] - 2; }, 1,
     -1},
};

TEST(STEPSurfaceOffset, OffsetOfAnElementaryOrExtrudedSurfaceIsExact) {
  for (const OffsetCase& c : kOffsetCases) {
    SCOPED_TRACE(c.what);
    GeometryReading reading;
    StepSnippet step(kBases +
                     "#41=CIRCLE('',#24,5.);#42=VECTOR('',#23,1.);#43=LINE('',#21,#42);"
                     "#44=VECTOR('',#22,10.);#46=DIRECTION('',(0.,0.,-1.));#45=VECTOR('',#46,10.);"
                     "#40=" +
                     c.basis + ";#10=OFFSET_SURFACE('',#40," + std::to_string(c.distance) + ",.F.);");
    const double low[3] = {-60, -60, c.z_low};
    const double high[3] = {60, 60, c.z_high};
    const bool box = c.z_low < c.z_high;
    STEPSurface surface(reading, step[10], true, box ? low : nullptr, box ? high : nullptr, 127, box);
    Owned s(surface.TakeSurface());
    if (!c.f) {
      EXPECT_EQ(s.s, nullptr);
      continue;
    }
    ASSERT_NE(s.s, nullptr);
    if (c.type >= 0) {
      int type = -1;
      ac_GetNbfType(s.s, &type);
      EXPECT_EQ(type, c.type);
    }
    Sample(s.s, 9, [&](const Vec& p, const Vec& n) {
      EXPECT_NEAR(c.f(p), 0, 1e-9);
      if (Norm(n) < 1e-9) return;  // a pole
      const double h = 1e-6;
      const Vec grad{(c.f({p[0] + h, p[1], p[2]}) - c.f({p[0] - h, p[1], p[2]})) / (2 * h),
                     (c.f({p[0], p[1] + h, p[2]}) - c.f({p[0], p[1] - h, p[2]})) / (2 * h),
                     (c.f({p[0], p[1], p[2] + h}) - c.f({p[0], p[1], p[2] - h})) / (2 * h)};
      EXPECT_NEAR(Dot(n, grad) / (Norm(n) * Norm(grad)), c.normal_sign, 1e-6);
    });
  }
}

// A trim of an offset cone is in the basis's parameters: its v, a height on
// the basis, lies d sin(a) lower on the offset.
TEST(STEPSurfaceOffset, TrimmedOffsetConeKeepsTheBasisParameters) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#40=CONICAL_SURFACE('',#24,5.,0.3);#41=OFFSET_SURFACE('',#40,2.,.F.);"
                   "#10=RECTANGULAR_TRIMMED_SURFACE('',#41,0.,1.,1.,4.,.T.,.T.);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  const double shift = 2 * std::sin(0.3);
  double z_min = 1e300, z_max = -1e300;
  Sample(s.s, 9, [&](const Vec& p, const Vec&) {
    EXPECT_NEAR(Across(p), 5 + 2 / kConeCos + p[2] * kConeTan, 1e-9);
    EXPECT_GE(std::atan2(p[1], p[0]), -1e-9);
    EXPECT_LE(std::atan2(p[1], p[0]), 1 + 1e-9);
    z_min = std::min(z_min, p[2]);
    z_max = std::max(z_max, p[2]);
  });
  EXPECT_NEAR(z_min, 1 - shift, 1e-9);
  EXPECT_NEAR(z_max, 4 - shift, 1e-9);
}

TEST(STEPSurfaceReplica, ParentIsMappedByTheTransformation) {
  GeometryReading reading;
  // Scale 2, origin (10, 0, 0), axes turned a quarter about z.
  StepSnippet step(kBases +
                   "#40=CARTESIAN_POINT('',(10.,0.,0.));#41=DIRECTION('',(0.,1.,0.));#42=DIRECTION('',(-1.,0.,0.));"
                   "#43=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',#41,#42,#40,2.,#22);"
                   "#10=SURFACE_REPLICA('',#6,#43);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  // Parent point (u / 2, v, 0) goes to (10 - 2 v, u, 0).
  EXPECT_LT(Gap(At(s.s, 2, 0.5), Vec{9, 2, 0}), 1e-12);
}

TEST(STEPSurfaceReplica, BoxUnderARotationIsCoveredWhole) {
  GeometryReading reading;
  // Turned by 45 degrees about z: the two corners of the box map onto the
  // parent's x axis, and only the eight corners together bound the box.
  StepSnippet step(kBases +
                   "#40=CARTESIAN_POINT('',(0.,0.,0.));#41=DIRECTION('',(1.,1.,0.));#42=DIRECTION('',(-1.,1.,0.));"
                   "#43=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',#41,#42,#40,1.,#22);"
                   "#10=SURFACE_REPLICA('',#5,#43);");
  const double box[6] = {-1, -1, -1, 1, 1, 1};
  STEPSurface surface(reading, step[10], true, box, box + 3, 127, true);
  ASSERT_NE(surface.GetSurface(), nullptr);
  // The four box corners in the plane project inside the surface.
  for (const Vec& corner : {Vec{-1, -1, 0}, Vec{1, -1, 0}, Vec{-1, 1, 0}, Vec{1, 1, 0}}) {
    double u = 0, v = 0, distance = 1;
    Vec foot{};
    ASSERT_EQ(nfPrjPnt(nullptr, surface.GetSurface(), corner.data(), &u, &v, foot.data(), &distance), 0);
    EXPECT_LT(distance, 1e-9);
  }
}

TEST(STEPSurfaceReplica, ParentKeepsTheCallersSurfaceTypeMask) {
  GeometryReading reading;
  const std::string net =
      "#51=CARTESIAN_POINT('',(0.,0.,0.));#52=CARTESIAN_POINT('',(0.,1.,0.));#53=CARTESIAN_POINT('',(1.,0.,0.));"
      "#54=CARTESIAN_POINT('',(1.,1.,0.));#8=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#51,#52),(#53,#54)),"
      ".CYLINDRICAL_SURF.,.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);";
  StepSnippet step(kBases + net +
                   "#40=CARTESIAN_POINT('',(0.,0.,0.));#43=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#40,$,$);"
                   "#10=SURFACE_REPLICA('',#8,#43);");
  // The cylinder bit is off in the caller's mask: the parent is no cylinder either.
  for (const int mask : {1, 127}) {
    STEPSurface surface(reading, step[10], true, nullptr, nullptr, mask, false);
    ASSERT_NE(surface.GetSurface(), nullptr);
    int tag = 0;
    ac_GetNbfType(surface.GetSurface(), &tag);
    EXPECT_EQ(tag, mask == 1 ? kNbfNone : kNbfCylinder) << mask;
  }
}

// The offset of a circle of radius 46 turned about z, its centre r0 from the
// axis in the plane y = 0: the turn of the concentric circle whose radius is
// 46 plus the distance, outward where the circle runs so that the normal
// points away from its centre (circle axis -y) and inward otherwise. A circle
// crossing the axis (r0 < 46) is read as its sheet on the centre's side.
struct OffsetTurnedCircle {
  const char* what;
  double centre;         // r0, mm from the axis
  double distance;       // the offset's, mm
  double axis_y;         // the circle's axis: (0, axis_y, 0)
  double offset_radius;  // expected; 0: no surface
};

const OffsetTurnedCircle kOffsetTurnedCircles[] = {
    {"crossing the axis, outward", 20, 5, -1, 51},
    {"crossing the axis, negative distance", 20, -5, -1, 41},
    {"crossing the axis, circle run the other way", 20, 5, 1, 41},
    {"touching the axis", 46, 5, -1, 51},
    {"clear of the axis", 60, 5, -1, 51},
    {"clear of the axis, negative distance", 60, -5, -1, 41},
    {"centred on the axis: a sphere twice over, either normal", 0, 5, -1, 0},
};

TEST(STEPSurfaceOffset, OffsetOfATurnedCircleIsTheTurnOfTheOffsetCircle) {
  for (const OffsetTurnedCircle& c : kOffsetTurnedCircles) {
    SCOPED_TRACE(c.what);
    GeometryReading reading;
    char text[600];
    std::snprintf(text, sizeof text,
                  "#41=CARTESIAN_POINT('',(%.17g,0.,0.));#42=DIRECTION('',(0.,%.17g,0.));"
                  "#43=AXIS2_PLACEMENT_3D('',#41,#42,#23);#44=CIRCLE('',#43,46.);"
                  "#45=AXIS1_PLACEMENT('',#21,#22);#46=SURFACE_OF_REVOLUTION('',#44,#45);"
                  "#10=OFFSET_SURFACE('',#46,%.17g,.F.);",
                  c.centre, c.axis_y, c.distance);
    StepSnippet step(kBases + text);
    Owned s(Read(reading, step, 10));
    if (c.offset_radius == 0) {
      EXPECT_EQ(s.s, nullptr);
      continue;
    }
    ASSERT_NE(s.s, nullptr);
    const double r = c.offset_radius, r0 = c.centre;
    double farthest = 0;
    Sample(s.s, 9, [&](const Vec& p, const Vec& n) {
      const double across = std::hypot(p[0], p[1]);
      const double off_sheet =
          std::min(std::fabs(std::hypot(across - r0, p[2]) - r), std::fabs(std::hypot(across + r0, p[2]) - r));
      EXPECT_LT(off_sheet, 1e-9);
      if (across > farthest + 1e-9) {
        farthest = across;
        // The offset's normal is the basis's: away from the circle's centre
        // when the circle runs with axis -y.
        const double radial = (n[0] * p[0] + n[1] * p[1]) / (across * Norm(n));
        EXPECT_NEAR(radial, -c.axis_y, 1e-9);
      }
    });
    EXPECT_NEAR(farthest, r0 + r, 1e-9);
  }
}

// The offset of a turned profile under a face's box, which tells the sheet
// the face lies on where the profile crosses the axis: a line (through
// (x0, 0, 0) along (slope, 0, 1)) moves parallel to itself, a circle (radius
// 46 about (x0, 0, 0), axis -y) grows or shrinks, each by the sheet's side.
struct OffsetOnASheet {
  const char* what;
  bool circle;
  double x0, slope, distance;
  double box_radius, box_low, box_high;  // the face's box: |x|, |y| <= radius, z in [low, high]
  double expected;  // circle: offset radius; line: signed shift of the line along (1, 0, -slope)/|.| ; 0: none
};

const OffsetOnASheet kOffsetsOnASheet[] = {
    {"circle crossing the axis, face on the inner sheet", true, 20, 0, 5, 21, -20.5, 20.5, 41},
    {"circle crossing the axis, face on the inner sheet, negative distance", true, 20, 0, -5, 31, -20.5, 20.5, 51},
    {"circle crossing the axis, face on the outer sheet", true, 20, 0, 5, 67, -20, 20, 51},
    {"circle crossing the axis, box that fits either sheet: not read", true, 20, 0, 5, 40, -20, 20, 0},
    {"circle clear of the axis, any box", true, 60, 0, -5, 101, -20, 20, 41},
    {"line parallel to the axis (a cylinder), inwards", false, 20, 0, -5, 20, -15, 15, -5},
    {"line clear of the axis (a cone)", false, 20, 0.3, 3, 25, -15, 15, 3},
    {"line crossing the axis, face above the crossing", false, 10, 1, 3, 41, 10, 30, 3},
    {"line crossing the axis, face below it: the other sheet", false, 10, 1, 3, 31, -40, -20, -3},
    {"line crossing the axis, face across the crossing: not read", false, 10, 1, 3, 21, -20, 10, 0},
};

TEST(STEPSurfaceOffset, OffsetOfATurnedProfileFollowsTheSheetOfTheFace) {
  for (const OffsetOnASheet& c : kOffsetsOnASheet) {
    SCOPED_TRACE(c.what);
    GeometryReading reading;
    char text[700];
    const double n = std::hypot(c.slope, 1.0);
    if (c.circle)
      std::snprintf(text, sizeof text,
                    "#41=CARTESIAN_POINT('',(%.17g,0.,0.));#42=DIRECTION('',(0.,-1.,0.));"
                    "#43=AXIS2_PLACEMENT_3D('',#41,#42,#23);#44=CIRCLE('',#43,46.);",
                    c.x0);
    else
      std::snprintf(text, sizeof text,
                    "#41=CARTESIAN_POINT('',(%.17g,0.,0.));#42=DIRECTION('',(%.17g,0.,%.17g));"
                    "#43=VECTOR('',#42,1.);#44=LINE('',#41,#43);",
                    c.x0, c.slope / n, 1.0 / n);
    StepSnippet step(kBases + text +
                     "#45=AXIS1_PLACEMENT('',#21,#22);#46=SURFACE_OF_REVOLUTION('',#44,#45);"
                     "#10=OFFSET_SURFACE('',#46," +
                     std::to_string(c.distance) + ",.F.);");
    const double low[3] = {-c.box_radius, -c.box_radius, c.box_low};
    const double high[3] = {c.box_radius, c.box_radius, c.box_high};
    STEPSurface surface(reading, step[10], true, low, high, 127, true);
    Owned s(surface.TakeSurface());
    if (c.expected == 0) {
      EXPECT_EQ(s.s, nullptr);
      continue;
    }
    ASSERT_NE(s.s, nullptr);
    // Each point, at its signed distance r from the axis in its own plane,
    // lies on the expected profile for one sign of r.
    Sample(s.s, 9, [&](const Vec& p, const Vec&) {
      const double r = std::hypot(p[0], p[1]);
      double off = 1e300;
      for (double signed_r : {r, -r}) {
        const double d = c.circle ? std::fabs(std::hypot(signed_r - c.x0, p[2]) - c.expected)
                                  : std::fabs(((signed_r - c.x0) * 1.0 - p[2] * c.slope) / n - c.expected);
        off = std::min(off, d);
      }
      EXPECT_LT(off, 1e-9);
    });
  }
}

// The offset of a turned ellipse (semi-axes 20 along x and 12, about
// (40, 0, 0), axis -y) or of a quadratic Bezier arc bulging away from the
// axis, which no line or circle describes: the turn of the offset profile,
// closed round the axis like its basis, each point at the signed distance
// from the profile (outwards positive) within the uncertainty. An offset past
// the ellipse's tightest bend (radius 7.2) would fold: not read.
struct OffsetTurnedCurve {
  const char* what;
  bool ellipse;
  double distance;
  bool read;
};

const OffsetTurnedCurve kOffsetTurnedCurves[] = {
    {"ellipse, outwards", true, 1, true},
    {"ellipse, inwards", true, -1, true},
    {"ellipse, inwards by most of its tightest bend", true, -7, true},
    {"ellipse, inwards past its tightest bend", true, -8, false},
    {"Bezier arc, outwards", false, 1, true},
    {"Bezier arc, inwards", false, -2, true},
};

// The profile at t in [0, 1] as (distance from the axis, height) and its
// tangent.
void ProfileAt(bool ellipse, double t, double rz[2], double tangent[2]) {
  if (ellipse) {
    const double a = 2 * kPi * t;
    rz[0] = 40 + 20 * std::cos(a);
    rz[1] = 12 * std::sin(a);
    tangent[0] = -20 * std::sin(a);
    tangent[1] = 12 * std::cos(a);
    return;
  }
  const double p[3][2] = {{30, -20}, {45, 0}, {30, 20}};
  for (int k = 0; k < 2; ++k) {
    rz[k] = (1 - t) * (1 - t) * p[0][k] + 2 * t * (1 - t) * p[1][k] + t * t * p[2][k];
    tangent[k] = 2 * (1 - t) * (p[1][k] - p[0][k]) + 2 * t * (p[2][k] - p[1][k]);
  }
}

// Signed distance of (r, z) from the profile: to the nearest of a fine
// sampling, refined by golden sections; the sign that of the normal
// (tangent turned a quarter clockwise).
double SignedDistance(bool ellipse, double r, double z) {
  const auto gap = [&](double t) {
    double rz[2], tangent[2];
    ProfileAt(ellipse, t, rz, tangent);
    return std::hypot(r - rz[0], z - rz[1]);
  };
  constexpr int kSamples = 4000;
  int best = 0;
  for (int i = 1; i <= kSamples; ++i)
    if (gap(static_cast<double>(i) / kSamples) < gap(static_cast<double>(best) / kSamples)) best = i;
  double lo = std::max(0.0, (best - 1.0) / kSamples), hi = std::min(1.0, (best + 1.0) / kSamples);
  const double golden = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 100; ++i) {
    const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    if (gap(a) < gap(b))
      hi = b;
    else
      lo = a;
  }
  double rz[2], tangent[2];
  ProfileAt(ellipse, (lo + hi) / 2, rz, tangent);
  const double side = (r - rz[0]) * tangent[1] - (z - rz[1]) * tangent[0];
  return side < 0 ? -gap((lo + hi) / 2) : gap((lo + hi) / 2);
}

TEST(STEPSurfaceOffset, OffsetOfATurnedCurveIsTheTurnOfItsOffsetWithinTheUncertainty) {
  constexpr double kUncertainty = 1e-4;
  for (const OffsetTurnedCurve& c : kOffsetTurnedCurves) {
    SCOPED_TRACE(c.what);
    GeometryReading reading;
    reading.Units.UnitPointTolerance = kUncertainty;
    reading.Units.UnitApproximateTolerance = kUncertainty / 2;
    const std::string profile =
        c.ellipse ? "#41=CARTESIAN_POINT('',(40.,0.,0.));#42=DIRECTION('',(0.,-1.,0.));"
                    "#43=AXIS2_PLACEMENT_3D('',#41,#42,#23);#44=ELLIPSE('',#43,20.,12.);"
                  : "#41=CARTESIAN_POINT('',(30.,0.,-20.));#42=CARTESIAN_POINT('',(45.,0.,0.));"
                    "#43=CARTESIAN_POINT('',(30.,0.,20.));#44=B_SPLINE_CURVE_WITH_KNOTS('',2,(#41,#42,#43),"
                    ".UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);";
    StepSnippet step(kBases + profile +
                     "#45=AXIS1_PLACEMENT('',#21,#22);#46=SURFACE_OF_REVOLUTION('',#44,#45);"
                     "#10=OFFSET_SURFACE('',#46," +
                     std::to_string(c.distance) + ",.F.);");
    Owned s(Read(reading, step, 10));
    if (!c.read) {
      EXPECT_EQ(s.s, nullptr);
      continue;
    }
    ASSERT_NE(s.s, nullptr);
    // A revolution, periodic round the axis (and along a closed profile),
    // keeps the basis's seams: a fitted patch would cut the face at its own.
    int tag = 0, u_periodic = 0, v_periodic = 0;
    ac_GetNbfType(s.s, &tag);
    EXPECT_EQ(tag, kNbfRevolution);
    gm_CheckNbfPeriodic(nullptr, kUncertainty, s.s, &u_periodic, &v_periodic);
    EXPECT_EQ(u_periodic, 1);
    EXPECT_EQ(v_periodic, c.ellipse ? 1 : 0);
    Sample(s.s, 31, [&](const Vec& p, const Vec&) {
      EXPECT_NEAR(SignedDistance(c.ellipse, std::hypot(p[0], p[1]), p[2]), c.distance, kUncertainty);
    });
  }
}

TEST(STEPSurfaceCycles, SelfReferencesGiveNoSurface) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#40=CARTESIAN_POINT('',(0.,0.,0.));#43=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#40,$,$);"
                   "#10=OFFSET_SURFACE('',#10,1.,.F.);"
                   "#11=SURFACE_REPLICA('',#12,#43);#12=OFFSET_SURFACE('',#11,1.,.F.);"
                   "#13=RECTANGULAR_TRIMMED_SURFACE('',#13,0.,1.,0.,1.,.T.,.T.);"
                   "#14=CURVE_BOUNDED_SURFACE('',#14,(),.F.);");
  for (std::uint32_t id : {10u, 11u, 12u, 13u, 14u}) {
    Owned s(Read(reading, step, id));
    EXPECT_EQ(s.s, nullptr) << id;
    EXPECT_TRUE(reading.SurfacesInProgress.empty());
    EXPECT_EQ(reading.NestingDepth, 0);
  }
}

// Extrusions of the segment (0, 0, 0) .. (2, 0, 0) along z.
// The segment (0, 0, z) .. (2, 0, z) extruded along +z.
std::string Extrusion(const char* magnitude, const char* z = "0.") {
  return std::string("#61=CARTESIAN_POINT('',(0.,0.,") + z + "));#62=CARTESIAN_POINT('',(2.,0.," + z +
         "));"
         "#63=B_SPLINE_CURVE_WITH_KNOTS('',1,(#61,#62),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);"
         "#64=DIRECTION('',(0.,0.,1.));#65=VECTOR('',#64," +
         magnitude + ");#10=SURFACE_OF_LINEAR_EXTRUSION('',#63,#65);";
}

TEST(STEPSurfaceExtrusion, RunsOverTheExtrusionVectorWhateverItsLength) {
  GeometryReading reading;
  for (const auto& [magnitude, height] : {std::pair{"0.5", 0.5}, std::pair{"20.", 20.0}}) {
    StepSnippet step(Extrusion(magnitude));
    Owned s(Read(reading, step, 10));
    ASSERT_NE(s.s, nullptr);
    EXPECT_TRUE(HasCorners(s.s, {Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{0, 0, height}, Vec{2, 0, height}}, 1e-12))
        << magnitude;
  }
}

TEST(STEPSurfaceExtrusion, RectangularTrimTakesSTEPParameters) {
  GeometryReading reading;
  StepSnippet step(Extrusion("0.5") + "#11=RECTANGULAR_TRIMMED_SURFACE('',#10,0.25,0.75,1.,3.,.T.,.T.);");
  Owned s(Read(reading, step, 11));
  ASSERT_NE(s.s, nullptr);
  EXPECT_TRUE(HasCorners(s.s, {Vec{0.5, 0, 0.5}, Vec{1.5, 0, 0.5}, Vec{0.5, 0, 1.5}, Vec{1.5, 0, 1.5}}, 1e-12));
  // STEP (u, v) is the NURBS's (u, v).
  EXPECT_LT(Gap(At(s.s, 0.5, 2), Vec{1, 0, 1}), 1e-12);
}

TEST(STEPSurfaceExtrusion, RectangularTrimIsExactUnderAFaceBox) {
  GeometryReading reading;
  StepSnippet step(Extrusion("0.5") + "#11=RECTANGULAR_TRIMMED_SURFACE('',#10,0.25,0.75,0.2,0.6,.T.,.T.);");
  const double box[6] = {0, -1, -5, 2, 1, 5};
  STEPSurface surface(reading, step[11], true, box, box + 3, 127, true);
  ASSERT_NE(surface.GetSurface(), nullptr);
  EXPECT_TRUE(HasCorners(surface.GetSurface(), {Vec{0.5, 0, 0.1}, Vec{1.5, 0, 0.1}, Vec{0.5, 0, 0.3}, Vec{1.5, 0, 0.3}},
                         1e-12));
}

TEST(STEPSurfaceExtrusion, FaceBoxBoundsTheExtent) {
  GeometryReading reading;
  StepSnippet step(Extrusion("20."));
  const double box[6] = {0, -1, -3, 2, 1, 4};
  STEPSurface surface(reading, step[10], false, box, box + 3, 127, true);
  ASSERT_NE(surface.GetSurface(), nullptr);
  double z_min = 1e300, z_max = -1e300;
  Sample(surface.GetSurface(), 5, [&](const Vec& p, const Vec&) {
    z_min = std::min(z_min, p[2]);
    z_max = std::max(z_max, p[2]);
  });
  EXPECT_NEAR(z_min, -3, 1e-12);
  EXPECT_NEAR(z_max, 4, 1e-12);
}

// The writer puts the profile at the start of the extent it was read over:
// reading that back under the same face box must give the same surface, or
// each round trip lengthens the extrusion. The profile may lie outside the box.
TEST(STEPSurfaceExtrusion, ProfileMovedAlongTheVectorReadsTheSameSurfaceUnderAFaceBox) {
  const double box[6] = {0, -1, -3, 2, 1, 4};
  for (const auto& [magnitude, z] : {std::pair{"20.", "0."}, std::pair{"7.", "-3."}, std::pair{"1.", "-10."}}) {
    StepSnippet step(Extrusion(magnitude, z));
    GeometryReading reading;
    STEPSurface surface(reading, step[10], true, box, box + 3, 127, true);
    ASSERT_NE(surface.GetSurface(), nullptr) << z;
    EXPECT_TRUE(HasCorners(surface.GetSurface(), {Vec{0, 0, -3}, Vec{2, 0, -3}, Vec{0, 0, 4}, Vec{2, 0, 4}}, 1e-12))
        << z;
  }
}

// A vector that covers the face box (to the point tolerance, 0.001) is the
// extent, however much longer (as a free-form surface taken for an extrusion
// is written, over its whole length); otherwise the box is.
TEST(STEPSurfaceExtrusion, VectorCoveringTheFaceBoxIsTheExtent) {
  const struct {
    const char* magnitude;
    double box_z[2];
    double z[2];
  } cases[] = {
      {"5.", {1, 4}, {0, 5}}, {"5.", {-0.0004, 5.0004}, {0, 5}}, {"50.", {1, 4}, {0, 50}},
      {"5.", {1, 6}, {1, 6}}, {"5.", {-0.002, 4}, {-0.002, 4}},
  };
  for (const auto& c : cases) {
    StepSnippet step(Extrusion(c.magnitude));
    GeometryReading reading;
    const double box[6] = {0, -1, c.box_z[0], 2, 1, c.box_z[1]};
    STEPSurface surface(reading, step[10], true, box, box + 3, 127, true);
    ASSERT_NE(surface.GetSurface(), nullptr) << c.magnitude;
    EXPECT_TRUE(HasCorners(surface.GetSurface(),
                           {Vec{0, 0, c.z[0]}, Vec{2, 0, c.z[0]}, Vec{0, 0, c.z[1]}, Vec{2, 0, c.z[1]}}, 1e-12))
        << c.magnitude << " over " << c.box_z[0] << " .. " << c.box_z[1];
  }
}

// Revolution of the segment (3, 0, 0) .. (3, 0, 5) about z.
const std::string kRevolution =
    "#61=CARTESIAN_POINT('',(3.,0.,0.));#62=CARTESIAN_POINT('',(3.,0.,5.));"
    "#63=B_SPLINE_CURVE_WITH_KNOTS('',1,(#61,#62),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);"
    "#64=AXIS1_PLACEMENT('',#21,#22);#10=SURFACE_OF_REVOLUTION('',#63,#64);";

TEST(STEPSurfaceRevolution, TurnsItsProfileWithTheNormalOfItsSense) {
  GeometryReading reading;
  StepSnippet step(kBases + kRevolution);
  Owned same(Read(reading, step, 10));
  Owned reversed(Read(reading, step, 10, false));
  ASSERT_NE(same.s, nullptr);
  ASSERT_NE(reversed.s, nullptr);
  for (NbfHandle s : {same.s, reversed.s}) {
    const int expected = s == same.s ? 1 : -1;
    double z_max = 0;
    Sample(s, 7, [&](const Vec& p, const Vec& n) {
      EXPECT_NEAR(std::hypot(p[0], p[1]), 3, 1e-9);
      z_max = std::max(z_max, p[2]);
      const double radial = (n[0] * p[0] + n[1] * p[1]) / (3 * Norm(n));
      EXPECT_NEAR(radial, expected, 1e-9);
    });
    EXPECT_NEAR(z_max, 5, 1e-9);
  }
}

TEST(STEPSurfaceRevolution, RectangularTrimTurnsThroughItsAngles) {
  GeometryReading reading = ReadingIn(1.0, kDegree);
  StepSnippet step(kBases + kRevolution + "#11=RECTANGULAR_TRIMMED_SURFACE('',#10,0.,90.,0.,0.5,.T.,.T.);");
  Owned s(Read(reading, step, 11));
  ASSERT_NE(s.s, nullptr);
  EXPECT_TRUE(HasCorners(s.s, {Vec{3, 0, 0}, Vec{0, 3, 0}, Vec{3, 0, 2.5}, Vec{0, 3, 2.5}}, 1e-9));
}

TEST(STEPSurfaceRevolution, ProfileThroughTheAxisFindsARadialDirection) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#61=CARTESIAN_POINT('',(-1.,0.,0.));#62=CARTESIAN_POINT('',(1.,0.,0.));"
                   "#63=B_SPLINE_CURVE_WITH_KNOTS('',1,(#61,#62),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);"
                   "#64=AXIS1_PLACEMENT('',#21,#22);#10=SURFACE_OF_REVOLUTION('',#63,#64);");
  Owned s(Read(reading, step, 10));
  ASSERT_NE(s.s, nullptr);
  Sample(s.s, 5, [](const Vec& p, const Vec&) {
    EXPECT_NEAR(p[2], 0, 1e-12);
    EXPECT_LE(std::hypot(p[0], p[1]), 1 + 1e-12);
  });
}

TEST(STEPSurfaceRevolution, UnreadableProfileReports3003) {
  GeometryReading reading;
  MessageCapture messages;
  // Offset curves are not read.
  StepSnippet step(kBases + kRevolution +
                   "#65=OFFSET_CURVE_3D('',#63,1.,.F.,#23);#11=SURFACE_OF_REVOLUTION('',#65,#64);");
  Owned s(Read(reading, step, 11));
  EXPECT_EQ(s.s, nullptr);
  EXPECT_NE(messages.Text().find("ERROR  : STEPSurface: Invalid revolved surface\n"), std::string::npos)
      << messages.Text();
}

// Squares of the plane #5 as polylines; the outer one (0..10) is listed third.
std::string Square(int id, double lo, double hi, const char* kind) {
  std::string s;
  const double xy[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  for (int i = 0; i < 4; ++i)
    s += "#" + std::to_string(id + i) + "=CARTESIAN_POINT('',(" + std::to_string(xy[i][0]) + "," +
         std::to_string(xy[i][1]) + ",0.));";
  s += "#" + std::to_string(id + 4) + "=POLYLINE('',(#" + std::to_string(id) + ",#" + std::to_string(id + 1) + ",#" +
       std::to_string(id + 2) + ",#" + std::to_string(id + 3) + ",#" + std::to_string(id) + "));";
  s += "#" + std::to_string(id + 5) + "=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#" + std::to_string(id + 4) + ");";
  s += "#" + std::to_string(id + 6) + "=" + kind + "('',(#" + std::to_string(id + 5) + "),.F.);\n";
  return s;
}

TEST(STEPSurfaceCurveBounded, OuterBoundaryComesFirstAndBoundsTheBasis) {
  GeometryReading reading;
  StepSnippet step(kBases + Square(100, 1, 2, "BOUNDARY_CURVE") + Square(200, 3, 4, "BOUNDARY_CURVE") +
                   Square(300, 0, 10, "OUTER_BOUNDARY_CURVE") +
                   "#10=CURVE_BOUNDED_SURFACE('',#5,(#106,#206,#306),.F.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  ASSERT_EQ(surface.GetBoundaryCount(), 3);
  EXPECT_EQ(surface.GetBoundaryCurve(0)->GetEntity(), step[306]);
  EXPECT_EQ(surface.GetBoundaryCurve(3), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_NE(surface.GetBoundaryCurve(i)->GetCurve(), nullptr);
  EXPECT_TRUE(HasCorners(surface.GetSurface(), {Vec{0, 0, 0}, Vec{10, 0, 0}, Vec{0, 10, 0}, Vec{10, 10, 0}}, 1e-9));
}

TEST(STEPSurfaceCurveBounded, WithoutAConvertedBoundaryTheBasisKeepsItsDefaults) {
  GeometryReading reading;
  StepSnippet step(kBases +
                   "#61=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,$);#62=BOUNDARY_CURVE('',(#61),.F.);"
                   "#10=CURVE_BOUNDED_SURFACE('',#5,(#62),.F.);");
  STEPSurface surface(reading, step[10], true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  EXPECT_EQ(surface.GetBoundaryCount(), 1);
  EXPECT_TRUE(HasCorners(surface.GetSurface(), {Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{1, 1, 0}}, 1e-12));
}

// A pcurve on the b-spline #6 from (u, v) = (0, 0) to (4, 0), that is from
// (0, 0, 0) to (2, 0, 0), as a boundary, an extruded and a revolved profile:
// the curves a surface reads get the reader of the surfaces under pcurves.
TEST(STEPSurfaceCurves, PcurvesInASurfaceAreReadOnTheirBasis) {
  GeometryReading reading;
  MessageCapture messages;
  StepSnippet step(kBases +
                   "#81=CARTESIAN_POINT('',(0.,0.));#82=CARTESIAN_POINT('',(4.,0.));#83=POLYLINE('',(#81,#82));"
                   "#84=PARAMETRIC_REPRESENTATION_CONTEXT('','');#85=DEFINITIONAL_REPRESENTATION('',(#83),#84);"
                   "#86=PCURVE('',#6,#85);\n"
                   "#87=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#86);#88=BOUNDARY_CURVE('',(#87),.F.);"
                   "#10=CURVE_BOUNDED_SURFACE('',#6,(#88),.F.);\n"
                   "#89=VECTOR('',#22,5.);#11=SURFACE_OF_LINEAR_EXTRUSION('',#86,#89);\n"
                   "#90=AXIS1_PLACEMENT('',#21,#22);#12=SURFACE_OF_REVOLUTION('',#86,#90);\n");
  {
    STEPSurface bounded(reading, step[10], true, nullptr, nullptr, 127, false);
    ASSERT_EQ(bounded.GetBoundaryCount(), 1);
    const STEPCurve* boundary = bounded.GetBoundaryCurve(0);
    ASSERT_NE(boundary->GetCurve(), nullptr) << messages.Text();
    double start[3], end[3];
    boundary->GetStartPoint(start);
    boundary->GetEndPoint(end);
    EXPECT_LT(Gap({start[0], start[1], start[2]}, {0, 0, 0}), 1e-9);
    EXPECT_LT(Gap({end[0], end[1], end[2]}, {2, 0, 0}), 1e-9);
  }
  Owned extrusion(Read(reading, step, 11));
  ASSERT_NE(extrusion.s, nullptr) << messages.Text();
  EXPECT_TRUE(HasCorners(extrusion.s, {Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{0, 0, 5}, Vec{2, 0, 5}}, 1e-9));
  Owned revolution(Read(reading, step, 12));
  ASSERT_NE(revolution.s, nullptr) << messages.Text();
  Sample(revolution.s, 5, [](const Vec& p, const Vec&) {
    EXPECT_NEAR(p[2], 0, 1e-9);
    EXPECT_LE(std::hypot(p[0], p[1]), 2 + 1e-9);
  });
}

}  // namespace
