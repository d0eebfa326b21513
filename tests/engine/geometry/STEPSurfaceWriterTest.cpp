// Kernel surfaces written as STEP surfaces, and read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "SurfaceTestSupport.h"
#include "WriterDesign.h"
#include "geometry/STEPPoint.h"

using namespace surface_test;

namespace {

// The kernel's point tolerance, the most a written analytic form may move.
constexpr double kRecognitionMm = 1e-3;

struct Owned {
  NbfHandle s = nullptr;
  Owned() = default;
  explicit Owned(NbfHandle h) : s(h) {}
  ~Owned() { nfFreNbf(&s); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// The written text read into a design of its own.
class ReadBack {
 public:
  explicit ReadBack(const std::string& text) : previous_(rose_context().currentDesign()) {
    RoseReadResult read = RoseP21Reader::readBuffer(text, "read back");
    EXPECT_EQ(read.errors, 0u) << read.firstError;
    design_ = rose_context().adoptDesign(std::move(read.design));
    rose_context().currentDesign(design_);
  }
  ~ReadBack() {
    if (design_ != nullptr) rose_context().deleteDesign(design_);
    rose_context().currentDesign(previous_);
  }
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;
  RoseObject* First(const char* type) const {
    const std::vector<RoseObject*> all = design_->instancesOf(type);
    return all.empty() ? nullptr : all.front();
  }

 private:
  RoseDesign* previous_;
  RoseDesign* design_ = nullptr;
};

const double kO[3] = {1, 2, 3}, kXa[3] = {1, 0, 0}, kYa[3] = {0, 0, -1}, kZa[3] = {0, 1, 0};

// make(&analytic), then convert(analytic, &nurbs); the analytic object is released.
template <class Make, class Conversion>
NbfHandle Convert(Make make, Conversion convert) {
  AcHandle a = nullptr;
  EXPECT_EQ(make(&a), 0);
  NbfHandle s = nullptr;
  EXPECT_EQ(convert(a, &s), 0);
  free(a);
  return s;
}

NbfHandle MakePlane() {
  return Convert([&](AcHandle* a) { return ac_CreatePlane(kO, kXa, kYa, kZa, 0, 2, 0, 3, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvPlaneToNURB(g, out); });
}
NbfHandle MakeCylinder() {
  return Convert([&](AcHandle* a) { return ac_CreateCylinder(kO, kXa, kYa, kZa, 5, 0, 2 * kPi, 0, 4, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvCylinderToNURB(0, 1, g, out); });
}
NbfHandle MakeCone() {
  return Convert([&](AcHandle* a) { return ac_CreateCone(kO, kXa, kYa, kZa, kPi / 6, 0, 2 * kPi, 2, 10, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvConeToNURB(0, 1, g, out); });
}
NbfHandle MakeSphere() {
  return Convert([&](AcHandle* a) { return ac_CreateSphere(kO, kXa, kYa, kZa, 4, 0, 2 * kPi, 0, kPi, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvSphereToNURB(0, 1, g, out); });
}
NbfHandle MakeTorus() {
  return Convert([&](AcHandle* a) { return ac_CreateTorus(kO, kXa, kYa, kZa, 10, 2, 0, 2 * kPi, 0, 2 * kPi, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvTorusToNURB(0, 1, g, out); });
}
NbfHandle MakeLemon() {
  const double c = std::acos(-3.0 / 5.0);
  return Convert([&](AcHandle* a) { return ac_CreateTorus(kO, kXa, kYa, kZa, 3, 5, 0, 2 * kPi, c, 2 * kPi - c, a); },
                 [](AcHandle g, NbfHandle* out) { return gm_CnvTorusToNURB(0, 0, g, out); });
}
// The segment (3, 0, 0) .. (4, 0, 5) turned about z.
NbfHandle MakeRevolution() {
  const double points[8] = {3, 0, 0, 1, 4, 0, 5, 1};
  const double knots[4] = {0, 0, 1, 1};
  NbcHandle profile = nullptr;
  EXPECT_EQ(nwStNURB(2, 2, points, knots, &profile), 0);
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  AcHandle a = nullptr;
  EXPECT_EQ(ac_CreateRevolution(o, x, y, z, 0, 2 * kPi, 0, 1, profile, &a), 0);
  NbfHandle s = nullptr;
  EXPECT_EQ(gm_CnvRevolutionToNURB(0, a, &s), 0);
  nfFreGeo(&a);
  nwFreNbs(&profile);
  return s;
}
// A parabolic arc y = 2x - x^2 over x in [0, 2], extruded 3 along z.
NbfHandle MakeExtrusion() {
  const double hom[24] = {0, 0, 0, 1, 0, 0, 3, 1, 1, 2, 0, 1, 1, 2, 3, 1, 2, 0, 0, 1, 2, 0, 3, 1};
  const double u[6] = {0, 0, 0, 1, 1, 1}, v[4] = {0, 0, 1, 1};
  NbfHandle s = nullptr;
  EXPECT_EQ(nfStNURB(3, 2, 3, 2, hom, u, v, &s), 0);
  return s;
}
// The same surface made by sweeping the arc along u, then transposed: the
// net is alike, but the transposition marks u as the sweep.
NbfHandle MakeTransposedExtrusion() {
  const double hom[24] = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 0, 0, 3, 1, 1, 2, 3, 1, 2, 0, 3, 1};
  const double u[4] = {0, 0, 1, 1}, v[6] = {0, 0, 0, 1, 1, 1};
  NbfHandle s = nullptr;
  EXPECT_EQ(nfStNURB(2, 3, 2, 3, hom, u, v, &s), 0);
  NbfHandle transposed = nfTrpNbf(s);
  nfFreNbf(&s);
  return transposed;
}
// A wavy bicubic patch that is no analytic surface; rational when asked.
NbfHandle MakeFreeForm(bool rational) {
  std::vector<double> hom;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double w = rational && i == 1 && j == 2 ? 2.0 : 1.0;
      const double z = (i == 1 && j == 1) ? 2.0 : (i == 2 && j == 2 ? -1.5 : 0.3 * i * j);
      hom.insert(hom.end(), {w * i, w * j, w * z, w});
    }
  const double k[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  NbfHandle s = nullptr;
  EXPECT_EQ(nfStNURB(4, 4, 4, 4, hom.data(), k, k, &s), 0);
  return s;
}

double LocalResidualPlane(const Vec& p) { return std::fabs(Local(p)[2]); }

struct RoundTrip {
  const char* name;
  NbfHandle (*make)();
  unsigned mask;
  const char* type;  // the entity written (a complex rational one counts as its b-spline type)
  std::function<double(const Vec&)> residual;
};

class SurfaceRoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SurfaceRoundTrips, WriteTheirKindAndReadBackOntoTheSameShape) {
  GeometryWriting writing;
  const RoundTrip& c = GetParam();
  Owned original(c.make());
  ASSERT_NE(original.s, nullptr);
  std::string text;
  {
    WriterDesign writer;
    MessageCapture messages(3);
    stp_surface* written =
        STEPSurface::CreateSurface(writing, original.s, c.mask, kRecognitionMm, false, false, "face", 3);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->isa(c.type)) << written->typeName();
    EXPECT_EQ(messages.Text(), "");
    text = writer.Text();
  }
  GeometryReading reading = ReadingIn(1.0, kDegree);  // angles are written in degrees
  ReadBack read(text);
  RoseObject* entity = read.First(c.type);
  ASSERT_NE(entity, nullptr);
  STEPSurface surface(reading, entity, true, nullptr, nullptr, 127, false);
  ASSERT_NE(surface.GetSurface(), nullptr);
  Sample(surface.GetSurface(), 7, [&](const Vec& p, const Vec&) { EXPECT_LT(c.residual(p), 1e-7); });
}

INSTANTIATE_TEST_SUITE_P(
    STEPSurface, SurfaceRoundTrips,
    ::testing::Values(RoundTrip{"Plane", MakePlane, 0xff, "plane", LocalResidualPlane},
                      RoundTrip{"Cylinder", MakeCylinder, 0xff, "cylindrical_surface",
                                [](const Vec& p) { return std::fabs(std::hypot(Local(p)[0], Local(p)[1]) - 5); }},
                      RoundTrip{"Cone", MakeCone, 0xff, "conical_surface",
                                [](const Vec& p) {
                                  const Vec l = Local(p);
                                  return std::fabs(std::hypot(l[0], l[1]) - l[2] * std::tan(kPi / 6));
                                }},
                      RoundTrip{"Sphere", MakeSphere, 0xff, "spherical_surface",
                                [](const Vec& p) { return std::fabs(Norm(Local(p)) - 4); }},
                      RoundTrip{"Torus", MakeTorus, 0xff, "toroidal_surface",
                                [](const Vec& p) {
                                  const Vec l = Local(p);
                                  return std::fabs(std::hypot(std::hypot(l[0], l[1]) - 10, l[2]) - 2);
                                }},
                      RoundTrip{"LemonTorus", MakeLemon, 0xff, "degenerate_toroidal_surface",
                                [](const Vec& p) {
                                  const Vec l = Local(p);
                                  return std::fabs(std::hypot(std::hypot(l[0], l[1]) + 3, l[2]) - 5);
                                }},
                      RoundTrip{"Revolution", MakeRevolution, 0xff, "surface_of_revolution",
                                [](const Vec& p) { return std::fabs(std::hypot(p[0], p[1]) - 3 - p[2] / 5); }},
                      RoundTrip{"Extrusion", MakeExtrusion, 0xff, "surface_of_linear_extrusion",
                                [](const Vec& p) {
                                  return std::fabs(p[1] - (2 * p[0] - p[0] * p[0])) + (p[2] < -1e-9 || p[2] > 3 + 1e-9);
                                }},
                      RoundTrip{"TransposedExtrusion", MakeTransposedExtrusion, 0xff, "surface_of_linear_extrusion",
                                [](const Vec& p) {
                                  return std::fabs(p[1] - (2 * p[0] - p[0] * p[0])) + (p[2] < -1e-9 || p[2] > 3 + 1e-9);
                                }},
                      RoundTrip{"CylinderWithoutRecognition", MakeCylinder, 0, "b_spline_surface_with_knots",
                                [](const Vec& p) { return std::fabs(std::hypot(Local(p)[0], Local(p)[1]) - 5); }},
                      RoundTrip{"LemonWithoutItsBit", MakeLemon, 0xdf, "b_spline_surface_with_knots",
                                [](const Vec& p) {
                                  const Vec l = Local(p);
                                  return std::fabs(std::hypot(std::hypot(l[0], l[1]) + 3, l[2]) - 5);
                                }}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// A cubic directrix through the corners of a diamond about z (half-width 3,
// one corner a quarter turn), swept 0.5 along z. It rises `rise_per_corner`
// at each corner, over `corners` corners from (3, 0).
NbfHandle MakeDiamondExtrusion(int corners, double rise_per_corner) {
  const double x[4] = {3, 0, -3, 0}, y[4] = {0, 3, 0, -3};
  std::vector<double> hom;
  for (int i = 0; i <= corners; ++i)
    for (double sweep : {0.0, 0.5}) hom.insert(hom.end(), {x[i % 4], y[i % 4], i * rise_per_corner + sweep, 1});
  const int count = corners + 1;
  std::vector<double> u(4, 0.0);
  for (int k = 1; k < count - 3; ++k) u.push_back(k);
  u.insert(u.end(), 4, count - 3.0);
  const double v[4] = {0, 0, 1, 1};
  NbfHandle s = nullptr;
  EXPECT_EQ(nfStNURB(4, 2, count, 2, hom.data(), u.data(), v, &s), 0);
  return s;
}

// Every ruling of these is the same vector, so each is an extrusion; written
// as one, it runs without end along the sweep.
TEST(STEPSurfaceWriter, AnExtrusionThatWouldCoverItselfStaysABSpline) {
  struct Case {
    const char* name;
    int corners;
    double rise_per_corner;
    const char* type;
  } cases[] = {
      // Twice round the diamond, rising 1 a turn: a thread's flank. Swept
      // without end, each turn runs over the others.
      {"winding", 8, 0.25, "b_spline_surface_with_knots"},
      // Twice round without rising: the second turn lies on the first.
      {"doubled", 8, 0.0, "b_spline_surface_with_knots"},
      // Once round, closed: the ends meet at a seam, which is no overlap.
      {"closed", 4, 0.0, "surface_of_linear_extrusion"},
      // Three quarters of a turn, rising: nothing comes back.
      {"open", 3, 0.25, "surface_of_linear_extrusion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned band(MakeDiamondExtrusion(c.corners, c.rise_per_corner));
    ASSERT_NE(band.s, nullptr);
    WriterDesign writer;
    GeometryWriting writing;
    stp_surface* written = STEPSurface::CreateSurface(writing, band.s, 0xff, kRecognitionMm, false, false, "", 0);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->isa(c.type)) << written->typeName();
    // Nothing of a refused extrusion is left in the file.
    if (!written->isa("surface_of_linear_extrusion")) {
      EXPECT_EQ(writer.Text().find("TRIMMED_CURVE"), std::string::npos);
    }
  }
}

// The turn about z through `angle` of `profile` over [0, end], which it frees.
NbfHandle Turn(NbcHandle profile, double angle, double end) {
  const double o[3] = {0, 0, 0}, xa[3] = {1, 0, 0}, ya[3] = {0, 1, 0}, za[3] = {0, 0, 1};
  AcHandle a = nullptr;
  EXPECT_EQ(ac_CreateRevolution(o, xa, ya, za, 0, angle, 0, end, profile, &a), 0);
  NbfHandle s = nullptr;
  EXPECT_EQ(gm_CnvRevolutionToNURB(0, a, &s), 0);
  nfFreGeo(&a);
  nwFreNbs(&profile);
  return s;
}

// A quarter turn about z of the quadratic profile with control points
// (x[i], 0, z[i]): x runs from the axis outwards (negative across it).
NbfHandle MakeQuarterTurn(const double x[3], const double z[3]) {
  const double points[12] = {x[0], 0, z[0], 1, x[1], 0, z[1], 1, x[2], 0, z[2], 1};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  NbcHandle profile = nullptr;
  EXPECT_EQ(nwStNURB(3, 3, points, knots, &profile), 0);
  return Turn(profile, kPi / 2, 1);
}

// A quarter turn is a revolution, but STEP's surface of revolution turns its
// profile a full turn: a profile that reaches the axis between its ends then
// meets itself, and the face's edges bound another face on it.
TEST(STEPSurfaceWriter, ARevolutionWhoseProfileReachesTheAxisStaysABSpline) {
  struct Case {
    const char* name;
    double x[3], z[3];
    const char* type;
  } cases[] = {
      // Across the axis and back (x from 3 through -1.25 to 2).
      {"crossing", {3, -5, 2}, {0, 2, 5}, "rational_b_spline_surface"},
      // Touching it halfway (x = 3 (2t - 1)^2).
      {"touching", {3, -3, 3}, {0, 2, 5}, "rational_b_spline_surface"},
      // Starting on it, as a dome's top: every turn meets there only.
      {"from the axis", {0, 3, 4}, {5, 5, 0}, "surface_of_revolution"},
      // Clear of it.
      {"clear", {3, 1, 4}, {0, 2, 5}, "surface_of_revolution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned turn(MakeQuarterTurn(c.x, c.z));
    ASSERT_NE(turn.s, nullptr);
    WriterDesign writer;
    GeometryWriting writing;
    stp_surface* written = STEPSurface::CreateSurface(writing, turn.s, 0xff, kRecognitionMm, false, false, "", 0);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->isa(c.type)) << written->typeName();
    // Nothing of a refused revolution is left in the file.
    if (!written->isa("surface_of_revolution")) {
      EXPECT_EQ(writer.Text().find("AXIS1_PLACEMENT"), std::string::npos);
      EXPECT_EQ(writer.Text().find("'profile'"), std::string::npos);
    }
  }
}

// A full turn of a rational profile in the plane y = 0: a circle of radius 46
// about (60, 0, 0) (closed) or its half from the outer to the inner equator
// (open), as a net without the circle's description.
NbfHandle MakeFullTurn(bool whole_circle) {
  const double h = std::sqrt(0.5), c = 60, r = 46;
  const double circle[36] = {(c + r),     0, 0,     1, (c + r) * h, 0, r * h,  h, c,           0, r,      1,
                             (c - r) * h, 0, r * h, h, (c - r),     0, 0,      1, (c - r) * h, 0, -r * h, h,
                             c,           0, -r,    1, (c + r) * h, 0, -r * h, h, (c + r),     0, 0,      1};
  const double knots[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  const double half_knots[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  NbcHandle profile = nullptr;
  EXPECT_EQ(whole_circle ? nwStNURB(3, 9, circle, knots, &profile) : nwStNURB(3, 5, circle, half_knots, &profile), 0);
  return Turn(profile, 2 * kPi, whole_circle ? 4 : 2);
}

// A face bounded by two circles of a closed profile alone runs across the
// profile's seam: readers take it so only when the profile says it closes.
TEST(STEPSurfaceWriter, ARevolutionsProfileIsDeclaredClosedWhenItCloses) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole circle" : "half circle");
    Owned turn(MakeFullTurn(whole));
    ASSERT_NE(turn.s, nullptr);
    WriterDesign writer;
    GeometryWriting writing;
    stp_surface* written = STEPSurface::CreateSurface(writing, turn.s, 0xff, kRecognitionMm, false, false, "", 0);
    ASSERT_NE(written, nullptr);
    const auto* revolution = rose_cast<stp_surface_of_revolution>(written);
    ASSERT_NE(revolution, nullptr) << written->typeName();
    const auto* profile = rose_cast<stp_b_spline_curve>(revolution->swept_curve());
    ASSERT_NE(profile, nullptr) << revolution->swept_curve()->typeName();
    EXPECT_EQ(profile->closed_curve(), whole ? RoseLogical::True : RoseLogical::False);
  }
}

TEST(STEPSurfaceWriter, ConeIsPlacedAtTheEndOfItsRangeWithItsAngleInDegrees) {
  GeometryWriting writing;
  Owned cone(MakeCone());
  WriterDesign writer;
  auto* written = rose_cast<stp_conical_surface>(
      STEPSurface::CreateSurface(writing, cone.s, 0xff, kRecognitionMm, false, false, "", 0));
  ASSERT_NE(written, nullptr);
  EXPECT_NEAR(written->radius(), 10 * std::tan(kPi / 6), 1e-12);
  EXPECT_NEAR(written->semi_angle(), 30, 1e-12);
  double location[3];
  STEPPoint::GetCoordinates(written->position()->location(), location, -1);
  EXPECT_LT(Gap({location[0], location[1], location[2]}, Global(0, 0, 10)), 1e-12);
}

TEST(STEPSurfaceWriter, LemonIsADegenerateTorusWithoutName) {
  GeometryWriting writing;
  Owned lemon(MakeLemon());
  WriterDesign writer;
  auto* written = rose_cast<stp_degenerate_toroidal_surface>(
      STEPSurface::CreateSurface(writing, lemon.s, 0xff, kRecognitionMm, false, false, "face", 0));
  ASSERT_NE(written, nullptr);
  EXPECT_FALSE(written->select_outer());
  EXPECT_STREQ(written->name(), "");
}

TEST(STEPSurfaceWriter, ClearedBitWritesTheFormAndSaysSoAboveDebugLevelTwo) {
  Owned cylinder(MakeCylinder());
  for (int level : {2, 3}) {
    WriterDesign writer;
    GeometryWriting writing;
    MessageCapture messages(level);
    auto* written = rose_cast<stp_b_spline_surface_with_knots>(
        STEPSurface::CreateSurface(writing, cylinder.s, 0xfb, kRecognitionMm, false, false, "", level));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->surface_form(), stp_b_spline_surface_form::cylindrical_surf);
    EXPECT_EQ(messages.Text(), level > 2 ? "STATUS : GAV Cylinder is converted to B_SPLINE_SURFACE_WITH_KNOTS\n" : "");
    auto* forced = rose_cast<stp_b_spline_surface_with_knots>(
        STEPSurface::CreateSurface(writing, cylinder.s, 0xfb, kRecognitionMm, true, false, "", 0));
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->surface_form(), stp_b_spline_surface_form::unspecified);
  }
}

TEST(STEPSurfaceWriter, FreeFormSurfacesRoundTripExactly) {
  GeometryReading reading;
  for (bool rational : {false, true}) {
    Owned original(MakeFreeForm(rational));
    std::string text;
    {
      WriterDesign writer;
      GeometryWriting writing;
      stp_surface* written =
          STEPSurface::CreateSurface(writing, original.s, 0xff, kRecognitionMm, false, false, "free", 0);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written->isa("rational_b_spline_surface"), rational);
      if (rational) {
        // The point of weight 2 is written divided by its weight.
        auto* r = rose_cast<stp_rational_b_spline_surface>(written);
        EXPECT_EQ(r->weights_data()->get(1)->get(2), 2.0);
        double p[3];
        STEPPoint::GetCoordinates(r->control_points_list()->get(1)->get(2), p, -1);
        EXPECT_EQ(p[0], 1.0);
        EXPECT_EQ(p[1], 2.0);
      }
      text = writer.Text();
    }
    ReadBack read(text);
    RoseObject* entity = read.First("b_spline_surface_with_knots");
    ASSERT_NE(entity, nullptr);
    STEPSurface surface(reading, entity, true, nullptr, nullptr, 127, false);
    ASSERT_NE(surface.GetSurface(), nullptr);
    for (double u : {0.0, 0.3, 0.7, 1.0})
      for (double v : {0.0, 0.5, 0.9})
        EXPECT_LT(Gap(At(surface.GetSurface(), u, v), At(original.s, u, v)), 1e-12) << rational;
  }
}

TEST(STEPSurfaceWriter, KnotsWithinTheToleranceOfARunsFirstKnotJoinIt) {
  std::vector<double> hom;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) hom.insert(hom.end(), {double(i), double(j), 0, 1});
  const double u[7] = {0, 0, 0, 1e-13, 1, 1, 1}, v[4] = {0, 0, 1, 1};
  Owned s;
  ASSERT_EQ(nfStNURB(3, 2, 4, 2, hom.data(), u, v, &s.s), 0);
  WriterDesign writer;
  ListOfDouble *uk = nullptr, *vk = nullptr;
  ListOfInteger *um = nullptr, *vm = nullptr;
  STEPSurface::GetKnotsAndMultiplicities(s.s, &uk, &um, &vk, &vm);
  ASSERT_EQ(uk->size(), 2u);
  EXPECT_EQ(uk->get(1), 1.0);
  EXPECT_EQ(um->get(0), 4);
  EXPECT_EQ(um->get(1), 3);
  EXPECT_EQ(vm->get(0), 2);
}

TEST(STEPSurfaceWriter, FacesShareControlPointsOfTheSamePosition) {
  GeometryWriting writing;
  Owned a(MakeFreeForm(false));
  Owned b(MakeFreeForm(false));
  WriterDesign writer;
  auto* first =
      rose_cast<stp_b_spline_surface>(STEPSurface::CreateSurface(writing, a.s, 0, kRecognitionMm, false, false, "", 0));
  auto* second =
      rose_cast<stp_b_spline_surface>(STEPSurface::CreateSurface(writing, b.s, 0, kRecognitionMm, false, false, "", 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->control_points_list()->get(2)->get(3), second->control_points_list()->get(2)->get(3));
}

}  // namespace

// A nearly flat patch (a biquadratic b-spline of 1 mm square whose middle
// bulges by a given height) is written as a plane only where the plane lies
// within the recognition tolerance of every point of it: bulges from far below
// to far above each tolerance, at the origin and far from it.
TEST(STEPSurfaceWriter, RecognitionMovesNoPointBeyondItsTolerance) {
  for (const double offset_mm : {0.0, 1e3, 1e6})
    for (const double tolerance_mm : {1e-6, 1e-4, 1e-3})
      for (const double bulge_mm : {1e-7, 5e-7, 2e-6, 2e-4, 8e-4, 2e-3}) {
        SCOPED_TRACE(::testing::Message()
                     << "at " << offset_mm << " mm, tolerance " << tolerance_mm << " mm, bulge " << bulge_mm << " mm");
        std::vector<double> hom;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            // The middle point four times the bulge up: the patch's middle
            // rises a quarter of that.
            const double z = i == 1 && j == 1 ? 4 * bulge_mm : 0.0;
            hom.insert(hom.end(), {offset_mm + 0.5 * i, offset_mm + 0.5 * j, offset_mm + z, 1});
          }
        const double k[6] = {0, 0, 0, 1, 1, 1};
        Owned original;
        ASSERT_EQ(nfStNURB(3, 3, 3, 3, hom.data(), k, k, &original.s), 0);
        std::string text;
        {
          WriterDesign writer;
          GeometryWriting writing;
          ASSERT_NE(STEPSurface::CreateSurface(writing, original.s, 0xff, tolerance_mm, false, false, "patch", 0),
                    nullptr);
          text = writer.Text();
        }
        ReadBack read(text);
        auto* plane = rose_cast<stp_plane>(read.First("plane"));
        if (bulge_mm > tolerance_mm) {
          EXPECT_EQ(plane, nullptr);
        }
        if (plane == nullptr) continue;
        Vec origin{}, normal{};
        STEPPoint::GetCoordinates(plane->position()->location(), origin.data(), 1.0);
        const ListOfDouble* ratios = plane->position()->axis()->direction_ratios();
        for (int c = 0; c < 3; ++c) normal[c] = ratios->get(c);
        const double length = Norm(normal);
        double worst_mm = 0.0;
        Sample(original.s, 9, [&](const Vec& p, const Vec&) {
          worst_mm = std::max(worst_mm, std::fabs(Dot(Minus(p, origin), normal)) / length);
        });
        EXPECT_LE(worst_mm, tolerance_mm + 1e-12 * (offset_mm + 1.0));
      }
}
