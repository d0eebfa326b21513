// Curves of a geometric curve set keep their extent through both programs:
// each kind of curve from 1e-7 to 1 mm long, at the origin and far from it,
// in millimetre, inch and metre files, read back by Open CASCADE and judged
// against the lengths the file states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "WriterTestSupport.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchFolder;

struct Unit {
  const char* what;
  const char* entity;  // the length unit's instance
  double mm;           // millimetres per unit
};

const Unit kUnits[] = {
    {"mm", "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))", 1.0},
    {"inch",
     "(CONVERSION_BASED_UNIT('INCH',#8)LENGTH_UNIT()NAMED_UNIT(#7));#7=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);"
     "#8=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#6);#6=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))",
     25.4},
    {"metre", "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.))", 1000.0},
};

const double kLengthsMm[] = {1e-7, 1e-6, 1e-5, 1e-3, 1.0};

std::string Real(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", value);
  std::string written = text;
  if (written.find('.') == std::string::npos) written.insert(std::min(written.find('E'), written.size()), ".");
  return written;
}

// A file of one set: per length, a line trimmed by parameters, one trimmed
// by points, a bare line whose vector is its extent, a polyline, an arc, a
// quadratic b-spline and a composite of two half lines, each on its own row
// `offset_mm` from the origin. Gives the exact length of each curve (mm).
std::string CurveSetFile(const Unit& unit, double offset_mm, std::vector<double>* lengths_mm) {
  std::string data;
  int next = 100;
  const auto add = [&](const std::string& entity) {
    data += "#" + std::to_string(next) + "=" + entity + ";\n";
    return "#" + std::to_string(next++);
  };
  const auto point = [&](double x_mm, double y_mm) {
    return add("CARTESIAN_POINT('',(" + Real((offset_mm + x_mm) / unit.mm) + "," + Real((offset_mm + y_mm) / unit.mm) +
               "," + Real(offset_mm / unit.mm) + "))");
  };
  const std::string along_x = add("DIRECTION('',(1.,0.,0.))");
  const std::string up = add("DIRECTION('',(0.,0.,1.))");
  std::vector<std::string> items;
  double row = 0.0;
  for (const double length_mm : kLengthsMm) {
    const double l = length_mm / unit.mm;
    const auto line = [&](const std::string& from, double magnitude) {
      return add("LINE(''," + from + "," + add("VECTOR(''," + along_x + "," + Real(magnitude) + ")") + ")");
    };
    std::string start = point(0, row += 10);
    items.push_back(add("TRIMMED_CURVE('by parameters'," + line(start, 1.0) +
                        ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(" + Real(l) + ")),.T.,.PARAMETER.)"));
    start = point(0, row += 10);
    items.push_back(add("TRIMMED_CURVE('by points'," + line(start, 1.0) + ",(" + start + "),(" + point(length_mm, row) +
                        "),.T.,.CARTESIAN.)"));
    items.push_back(line(point(0, row += 10), l));
    start = point(0, row += 10);
    items.push_back(add("POLYLINE('polyline',(" + start + "," + point(length_mm, row) + "))"));
    // An arc of radius 10 mm whose length is the length.
    const std::string centre = point(0, row += 10);
    const std::string circle =
        add("CIRCLE(''," + add("AXIS2_PLACEMENT_3D(''," + centre + "," + up + "," + along_x + ")") + "," +
            Real(10.0 / unit.mm) + ")");
    items.push_back(add("TRIMMED_CURVE('arc'," + circle + ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(" +
                        Real(length_mm / 10.0) + ")),.T.,.PARAMETER.)"));
    // Three control points on a line, the middle one half way: a straight
    // quadratic b-spline.
    start = point(0, row += 10);
    items.push_back(add("B_SPLINE_CURVE_WITH_KNOTS('b-spline',2,(" + start + "," + point(length_mm / 2, row) + "," +
                        point(length_mm, row) + "),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.)"));
    start = point(0, row += 10);
    const std::string middle = point(length_mm / 2, row), end = point(length_mm, row);
    const auto half = [&](const std::string& from, const std::string& to) {
      const std::string trimmed =
          add("TRIMMED_CURVE(''," + line(from, 1.0) + ",(" + from + "),(" + to + "),.T.,.CARTESIAN.)");
      return add("COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.," + trimmed + ")");
    };
    items.push_back(add("COMPOSITE_CURVE('composite',(" + half(start, middle) + "," + half(middle, end) + "),.F.)"));
    for (int k = 0; k < 7; ++k) lengths_mm->push_back(length_mm);
  }
  std::string set;
  for (const std::string& item : items) set += (set.empty() ? "" : ",") + item;
  const std::string set_entity = add("GEOMETRIC_CURVE_SET('set',(" + set + "))");
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('set.stp','2024-01-01T00:00:00',(''),(''),'"
         "','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
         "#1=APPLICATION_CONTEXT('automotive design');\n"
         "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2001,#1);\n"
         "#3=PRODUCT_CONTEXT('',#1,'mechanical');\n#4=PRODUCT('wire','wire','',(#3));\n"
         "#5=PRODUCT_DEFINITION_FORMATION('1','',#4);\n#9=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n"
         "#10=PRODUCT_DEFINITION('design','',#5,#9);\n#11=PRODUCT_DEFINITION_SHAPE('','',#10);\n#12=" +
         std::string(unit.entity) +
         ";\n#13=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
         "#14=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
         "#15=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(" +
         Real(1e-6 / unit.mm) +
         "),#12,'distance_accuracy_value','');\n"
         "#16=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#15))"
         "GLOBAL_UNIT_ASSIGNED_CONTEXT((#12,#13,#14))REPRESENTATION_CONTEXT('',''));\n" +
         data + "#90=SHAPE_REPRESENTATION('wire',(" + set_entity +
         "),#16);\n#91=SHAPE_DEFINITION_REPRESENTATION(#11,#90);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
}

TEST(CurveSetRoundTrip, EveryCurveKeepsItsLength) {
  for (const Unit& unit : kUnits)
    for (const double offset_mm : {0.0, 1e3, 1e6}) {
      SCOPED_TRACE(::testing::Message() << unit.what << " at " << offset_mm << " mm");
      ScratchFolder folder;
      std::vector<double> exact_mm;
      const std::string source = folder.Write("set.stp", CurveSetFile(unit, offset_mm, &exact_mm));
      auto run = RunProgram(STEP2GAV_PATH, {"-i" + source, "-oin.gav"}, folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      const std::string out = folder.Path("out.stp");
      run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out}, folder.path());
      ASSERT_EQ(run.exit_status, 0) << run.console;
      const writer_test::OcctShape written = writer_test::ReadWithOpenCascade(out);
      ASSERT_TRUE(written.read);
      EXPECT_EQ(written.infinite_edges, 0);
      std::vector<double> lengths_mm = writer_test::EdgeLengths(out);
      std::sort(lengths_mm.begin(), lengths_mm.end());
      std::sort(exact_mm.begin(), exact_mm.end());
      ASSERT_EQ(lengths_mm.size(), exact_mm.size());
      // Coordinates carry their own rounding far from the origin.
      const double tolerance_mm = 1e-6 + 1e-15 * offset_mm;
      for (std::size_t k = 0; k < exact_mm.size(); ++k) EXPECT_NEAR(lengths_mm[k], exact_mm[k], tolerance_mm) << k;
    }
}

}  // namespace
