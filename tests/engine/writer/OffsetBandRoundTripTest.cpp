// Bands on an offset of a turned circle, closed by two planar caps: read,
// written back and read by Open CASCADE, each is the solid of its turned
// profile, whether the profile crosses, touches or clears the axis, whatever
// the offset's sign, with a seam or bounded by its two circles alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchFolder;
using writer_test::OcctShape;
using writer_test::ReadWithOpenCascade;

// Pi to double precision, for turning the cases' degrees into radians and for the measures.
constexpr double kPi = 3.14159265358979323846;

// One case: a turned circle of radius kRadius about the z axis, offset by distance, so the band's
// profile is an arc of radius kRadius + distance between from_deg and to_deg, closed by a plane at
// each end's height.
struct Band {
  const char* what;
  // Angles in the profile's plane from +x towards +z, so r = centre + R cos t and z = R sin t; -30
  // and 30 give a band symmetric about z = 0.
  double from_deg, to_deg;  // the profile's angles at the two caps
  double distance;          // the offset's, mm
  // Set against kRadius: 20 makes the base circle cross the axis, 46 makes it touch, 60 keeps it
  // clear.
  double centre;            // the profile circle's centre, mm from the axis
  // True bounds the band by one loop that runs up and down a meridian seam edge; false gives it
  // two face bounds, one on each circle.
  bool seam;                // bounded over a meridian arc, or by the two circles alone
};

// Radius of the base circle that is turned (#32); the offset is applied on top of it.
const double kRadius = 46.0;  // the profile circle's

// The solid's volume and area from its profile: r(t) = centre + R cos t,
// z = R sin t, R = 46 + distance (Simpson's rule for the volume).
void Measures(const Band& b, double* volume, double* area) {
  // r is the offset profile's radius, e.g. 46 + 5 = 51 or 46 - 5 = 41.
  const double r = kRadius + b.distance, t1 = b.from_deg * kPi / 180, t2 = b.to_deg * kPi / 180;
  // Simpson's rule needs an even number of intervals for its 1, 4, 2, ..., 4, 1 weights.
  const int n = 20000;
  const double h = (t2 - t1) / n;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = t1 + i * h, across = b.centre + r * std::cos(t);
    // The volume is the integral of pi rho^2 dz with dz = R cos t dt, so each sample weighs pi *
    // across^2 * R cos t; the weight is 1 at the ends, 4 at odd i and 2 at even i.
    sum += (i == 0 || i == n ? 1 : (i % 2 != 0 ? 4 : 2)) * kPi * across * across * r * std::cos(t);
  }
  *volume = sum * h / 3;
  // The side's area has the closed form: the integral of 2 pi rho R dt is 2 pi R (centre (t2 - t1)
  // + R (sin t2 - sin t1)), and each cap adds a disc. For centre 20, R 51, -30 to 30 degrees: a
  // side of about 23054 and caps of radius 64.17, about 12935 each.
  const double r1 = b.centre + r * std::cos(t1), r2 = b.centre + r * std::cos(t2);
  *area = 2 * kPi * r * (b.centre * (t2 - t1) + r * (std::sin(t2) - std::sin(t1))) + kPi * (r1 * r1 + r2 * r2);
}

// Writes a closed shell of three faces: the band on the offset surface #35, a bottom face on plane
// #46 and a top face on plane #56, sharing the circle edges #45 and #55 with the band.
std::string BandFile(const Band& b) {
  const double r = kRadius + b.distance, t1 = b.from_deg * kPi / 180, t2 = b.to_deg * kPi / 180;
  // Each cap circle's one vertex lies on +x at (r, 0, z); for centre 20, R 51 and -30 degrees that
  // is (64.17, 0, -25.5).
  const double r1 = b.centre + r * std::cos(t1), z1 = r * std::sin(t1);
  const double r2 = b.centre + r * std::cos(t2), z2 = r * std::sin(t2);
  char band[800];
  // The seam is the profile circle itself, of radius r on placement #31 (the xz plane about
  // (centre, 0, 0)), run from the bottom vertex to the top one. The loop follows the bottom circle
  // forwards, the seam up, the top circle backwards and the seam down.
  if (b.seam)
    std::snprintf(band, sizeof band,
                  "#57=CIRCLE('',#31,%.17g);\n#58=EDGE_CURVE('',#44,#54,#57,.T.);\n"
                  "#60=ORIENTED_EDGE('',*,*,#45,.T.);\n#61=ORIENTED_EDGE('',*,*,#58,.T.);\n"
                  "#62=ORIENTED_EDGE('',*,*,#55,.F.);\n#63=ORIENTED_EDGE('',*,*,#58,.F.);\n"
                  "#64=EDGE_LOOP('',(#60,#61,#62,#63));\n#65=FACE_OUTER_BOUND('',#64,.T.);\n"
                  "#66=ADVANCED_FACE('band',(#65),#35,.T.);\n",
                  r);
  else
    std::snprintf(band, sizeof band,
                  "#60=ORIENTED_EDGE('',*,*,#45,.T.);\n#61=EDGE_LOOP('',(#60));\n#62=FACE_BOUND('',#61,.T.);\n"
                  "#63=ORIENTED_EDGE('',*,*,#55,.F.);\n#64=EDGE_LOOP('',(#63));\n#65=FACE_BOUND('',#64,.T.);\n"
                  "#66=ADVANCED_FACE('band',(#62,#65),#35,.T.);\n");
  // The base circle #32 lies about (centre, 0, 0) with axis -y; it is turned about z (#33) and
  // offset (#35). The cap circles and planes sit at heights z1 and z2 with radii r1 and r2.
  char geometry[1600];
  std::snprintf(geometry, sizeof geometry,
                "#20=CARTESIAN_POINT('',(0.,0.,0.));\n#21=DIRECTION('',(1.,0.,0.));\n#22=DIRECTION('',(0.,0.,1.));\n"
                "#23=DIRECTION('',(0.,-1.,0.));\n#24=AXIS2_PLACEMENT_3D('',#20,#22,#21);\n"
                "#30=CARTESIAN_POINT('',(%.17g,0.,0.));\n#31=AXIS2_PLACEMENT_3D('',#30,#23,#21);\n"
                "#32=CIRCLE('',#31,%.17g);\n#33=AXIS1_PLACEMENT('',#20,#22);\n"
                "#34=SURFACE_OF_REVOLUTION('',#32,#33);\n#35=OFFSET_SURFACE('',#34,%.17g,.F.);\n"
                "#40=CARTESIAN_POINT('',(0.,0.,%.17g));\n#41=AXIS2_PLACEMENT_3D('',#40,#22,#21);\n"
                "#42=CIRCLE('',#41,%.17g);\n#43=CARTESIAN_POINT('',(%.17g,0.,%.17g));\n#44=VERTEX_POINT('',#43);\n"
                "#45=EDGE_CURVE('',#44,#44,#42,.T.);\n#46=PLANE('',#41);\n"
                "#50=CARTESIAN_POINT('',(0.,0.,%.17g));\n#51=AXIS2_PLACEMENT_3D('',#50,#22,#21);\n"
                "#52=CIRCLE('',#51,%.17g);\n#53=CARTESIAN_POINT('',(%.17g,0.,%.17g));\n#54=VERTEX_POINT('',#53);\n"
                "#55=EDGE_CURVE('',#54,#54,#52,.T.);\n#56=PLANE('',#51);\n",
                b.centre, kRadius, b.distance, z1, r1, r1, z1, z2, r2, r2, z2);
  // Millimetres, with an uncertainty of 1e-3. The bottom face runs edge #45 backwards with sense
  // .F. against its plane's +z normal, so that face points down; the top face keeps both senses
  // forwards.
  return std::string(
             "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
             "FILE_NAME('band.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
             "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
             "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
             "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n#4=PRODUCT('barrel','barrel','',(#2));\n"
             "#5=PRODUCT_DEFINITION_FORMATION('','',#4);\n#6=PRODUCT_DEFINITION('design','',#5,#3);\n"
             "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n#8=SHAPE_DEFINITION_REPRESENTATION(#7,#82);\n"
             "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
             "#10=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
             "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-03),#9,'','');\n"
             "#13=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#9,#10))REPRESENTATION_CONTEXT('',''));\n") +
         geometry + band +
         "#70=ORIENTED_EDGE('',*,*,#45,.F.);\n#71=EDGE_LOOP('',(#70));\n#72=FACE_OUTER_BOUND('',#71,.T.);\n"
         "#73=ADVANCED_FACE('bottom',(#72),#46,.F.);\n#74=ORIENTED_EDGE('',*,*,#55,.T.);\n"
         "#75=EDGE_LOOP('',(#74));\n#76=FACE_OUTER_BOUND('',#75,.T.);\n#77=ADVANCED_FACE('top',(#76),#56,.T.);\n"
         "#80=CLOSED_SHELL('',(#66,#73,#77));\n#81=MANIFOLD_SOLID_BREP('barrel',#80);\n"
         "#82=ADVANCED_BREP_SHAPE_REPRESENTATION('barrel',(#24,#81),#13);\nENDSEC;\nEND-ISO-10303-21;\n";
}

// Seam and two-circle cases come in pairs that differ only in that flag. A distance of +5 or -5
// gives a profile radius of 51 or 41; the 10 to 50 degree case lies wholly above z = 0.
const Band kBands[] = {
    {"crossing the axis, seam", -30, 30, 5, 20, true},
    {"crossing the axis, two circles", -30, 30, 5, 20, false},
    {"crossing the axis, negative distance, seam", -30, 30, -5, 20, true},
    {"crossing the axis, negative distance, two circles", -30, 30, -5, 20, false},
    {"crossing the axis, above the equator, negative distance", 10, 50, -5, 20, false},
    {"touching the axis, seam", -30, 30, 5, 46, true},
    {"touching the axis, two circles", -30, 30, 5, 46, false},
    {"clear of the axis, seam", -30, 30, 5, 60, true},
    {"clear of the axis, two circles", -30, 30, 5, 60, false},
    {"clear of the axis, negative distance, two circles", -30, 30, -5, 60, false},
};

// For each case: write the source, read it to gav and write it back to STEP, then compare both
// files as Open CASCADE reads them with each other and with the measures from the profile.
TEST(OffsetBandRoundTrip, OpenCascadeReadsTheSolidOfTheTurnedProfile) {
  for (const Band& b : kBands) {
    SCOPED_TRACE(b.what);
    // A fresh folder for each case, so no case can read another's band.gav or out.stp.
    ScratchFolder folder;
    const std::string source = folder.Write("band.stp", BandFile(b));
    auto run = RunProgram(STEP2GAV_PATH, {"-iband.stp", "-oband.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    // Reading must be silent: any ERROR or WARNING in the console fails the case, while its
    // console is shown.
    EXPECT_EQ(run.console.find("ERROR"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    run = RunProgram(GAV2STEP_PATH, {"-iband.gav", "-oout.stp"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    double volume = 0, area = 0;
    Measures(b, &volume, &area);
    // The source is read too, so the written file's counts are checked against those of the source
    // file itself.
    const OcctShape expected = ReadWithOpenCascade(source);
    const OcctShape written = ReadWithOpenCascade(folder.Path("out.stp"));
    ASSERT_TRUE(expected.read && written.read);
    EXPECT_EQ(written.counts, expected.counts);
    // The first of the counts must be 1.
    EXPECT_EQ(written.counts[0], 1);
    EXPECT_TRUE(written.valid);
    // Open CASCADE integrates a torus to some 2e-5 of its volume.
    EXPECT_NEAR(written.volume, volume, 3e-5 * volume);
    // The area comes from a closed form and gets the tighter bound of 1e-5.
    EXPECT_NEAR(written.area, area, 1e-5 * area);
  }
}

}  // namespace
