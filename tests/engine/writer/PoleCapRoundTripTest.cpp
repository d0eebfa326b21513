// Caps of a sphere bounded by one circle and a vertex loop at the pole they
// hold, closed by a plane: read, written back and read by Open CASCADE, each
// is the cap on the pole's side of its circle, whichever pole, latitude or
// direction of the sphere's axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchFolder;
using writer_test::OcctShape;
using writer_test::ReadWithOpenCascade;

constexpr double kSphereRadius = 25.0;

struct Cap {
  const char* what;
  double latitude_deg;  // of the circle, about +z
  bool north;           // the cap holds the pole at +z, else the one at -z
  bool axis_down;       // the sphere's own axis runs along -z
};

// The cap between the circle at height z and the pole: a segment of height h.
void CapMeasures(const Cap& c, double* volume, double* area) {
  const double z = kSphereRadius * std::sin(c.latitude_deg * std::numbers::pi / 180),
               r = kSphereRadius * std::cos(c.latitude_deg * std::numbers::pi / 180);
  const double h = c.north ? kSphereRadius - z : kSphereRadius + z;
  *volume = std::numbers::pi * h * h * (3 * kSphereRadius - h) / 3;
  *area = 2 * std::numbers::pi * kSphereRadius * h + std::numbers::pi * r * r;
}

std::string CapFile(const Cap& c) {
  const double z = kSphereRadius * std::sin(c.latitude_deg * std::numbers::pi / 180),
               r = kSphereRadius * std::cos(c.latitude_deg * std::numbers::pi / 180);
  const double pole = c.north ? kSphereRadius : -kSphereRadius;
  // The circle runs counter-clockwise about +z: the band keeps what lies
  // above it the way it runs, the plane's face below turns it round.
  char text[1600];
  std::snprintf(text, sizeof text,
                "#20=CARTESIAN_POINT('',(0.,0.,0.));\n#21=DIRECTION('',(1.,0.,0.));\n#22=DIRECTION('',(0.,0.,1.));\n"
                "#23=DIRECTION('',(0.,0.,-1.));\n#24=AXIS2_PLACEMENT_3D('',#20,#22,#21);\n"
                "#25=AXIS2_PLACEMENT_3D('',#20,%s,#21);\n#26=SPHERICAL_SURFACE('',#25,%.17g);\n"
                "#30=CARTESIAN_POINT('',(0.,0.,%.17g));\n#31=AXIS2_PLACEMENT_3D('',#30,#22,#21);\n"
                "#32=CIRCLE('',#31,%.17g);\n#33=CARTESIAN_POINT('',(%.17g,0.,%.17g));\n#34=VERTEX_POINT('',#33);\n"
                "#35=EDGE_CURVE('',#34,#34,#32,.T.);\n#36=PLANE('',#31);\n"
                "#40=CARTESIAN_POINT('',(0.,0.,%.17g));\n#41=VERTEX_POINT('',#40);\n"
                "#50=ORIENTED_EDGE('',*,*,#35,%s);\n#51=EDGE_LOOP('',(#50));\n#52=FACE_OUTER_BOUND('',#51,.T.);\n"
                "#53=VERTEX_LOOP('',#41);\n#54=FACE_BOUND('',#53,.T.);\n#55=ADVANCED_FACE('band',(#52,#54),#26,.T.);\n"
                "#60=ORIENTED_EDGE('',*,*,#35,%s);\n#61=EDGE_LOOP('',(#60));\n#62=FACE_OUTER_BOUND('',#61,.T.);\n"
                "#63=ADVANCED_FACE('cap',(#62),#36,%s);\n",
                c.axis_down ? "#23" : "#22", kSphereRadius, z, r, r, z, pole, c.north ? ".T." : ".F.",
                c.north ? ".F." : ".T.", c.north ? ".F." : ".T.");
  return std::string(
             "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
             "FILE_NAME('cap.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
             "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
             "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
             "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n#4=PRODUCT('cap','cap','',(#2));\n"
             "#5=PRODUCT_DEFINITION_FORMATION('','',#4);\n#6=PRODUCT_DEFINITION('design','',#5,#3);\n"
             "#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n#8=SHAPE_DEFINITION_REPRESENTATION(#7,#82);\n"
             "#9=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
             "#10=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
             "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-06),#9,'','');\n"
             "#13=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#9,#10))REPRESENTATION_CONTEXT('',''));\n") +
         text +
         "#80=CLOSED_SHELL('',(#55,#63));\n#81=MANIFOLD_SOLID_BREP('cap',#80);\n"
         "#82=ADVANCED_BREP_SHAPE_REPRESENTATION('cap',(#24,#81),#13);\nENDSEC;\nEND-ISO-10303-21;\n";
}

const Cap kCaps[] = {
    {"north pole, down to 50 degrees south", -50, true, false},
    {"north pole, down to the equator", 0, true, false},
    {"north pole, down to 60 degrees north", 60, true, false},
    {"south pole, up to 50 degrees north", 50, false, false},
    {"south pole, up to 60 degrees south", -60, false, false},
    {"north pole of a sphere whose axis runs down, to 50 degrees south", -50, true, true},
    {"south pole of a sphere whose axis runs down, to 50 degrees north", 50, false, true},
};

TEST(PoleCapRoundTrip, OpenCascadeReadsTheCapOnThePolesSide) {
  for (const Cap& c : kCaps) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string source = folder.Write("cap.stp", CapFile(c));
    auto run = RunProgram(STEP2GAV_PATH, {"-icap.stp", "-ocap.gav"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    run = RunProgram(GAV2STEP_PATH, {"-icap.gav", "-oout.stp"}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    double volume = 0, area = 0;
    CapMeasures(c, &volume, &area);
    const OcctShape source_read = ReadWithOpenCascade(source);
    const OcctShape written = ReadWithOpenCascade(folder.Path("out.stp"));
    ASSERT_TRUE(source_read.read && written.read);
    EXPECT_NEAR(source_read.volume, volume, 1e-5 * volume) << "the case itself";
    EXPECT_EQ(written.counts[0], 1);
    EXPECT_TRUE(written.valid);
    EXPECT_NEAR(written.volume, volume, 1e-5 * volume);
    EXPECT_NEAR(written.area, area, 1e-5 * area);
  }
}

}  // namespace
