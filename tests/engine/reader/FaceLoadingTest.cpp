// Faces into kernel faces: what a face's surface carries over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "BrepTestSupport.h"

namespace {

using namespace brep_test;

const char* kMillimetreContext =
    "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#93)) "
    "GLOBAL_UNIT_ASSIGNED_CONTEXT((#91,#92)) REPRESENTATION_CONTEXT('mm',''));\n"
    "#91=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
    "#92=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n"
    "#93=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#91,'distance_accuracy_value','');\n";

// Two triangles on two planes of the same placement, each in an open shell of
// one surface model; only the plane of the first (#80) is styled, green.
const char* kTwoFaces =
    "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(10.,0.,0.));\n"
    "#12=CARTESIAN_POINT('',(0.,10.,0.));\n"
    "#20=VERTEX_POINT('',#10);\n#21=VERTEX_POINT('',#11);\n#22=VERTEX_POINT('',#12);\n"
    "#30=DIRECTION('',(1.,0.,0.));\n#31=DIRECTION('',(-0.70710678118654752,0.70710678118654752,0.));\n"
    "#32=DIRECTION('',(0.,-1.,0.));\n#35=DIRECTION('',(0.,0.,1.));\n"
    "#40=EDGE_CURVE('',#20,#21,#50,.T.);\n#41=EDGE_CURVE('',#21,#22,#51,.T.);\n"
    "#42=EDGE_CURVE('',#22,#20,#52,.T.);\n"
    "#50=LINE('',#10,#60);\n#51=LINE('',#11,#61);\n#52=LINE('',#12,#62);\n"
    "#60=VECTOR('',#30,10.);\n#61=VECTOR('',#31,14.142135623730951);\n#62=VECTOR('',#32,10.);\n"
    "#70=ORIENTED_EDGE('',*,*,#40,.T.);\n#71=ORIENTED_EDGE('',*,*,#41,.T.);\n#72=ORIENTED_EDGE('',*,*,#42,.T.);\n"
    "#73=EDGE_LOOP('',(#70,#71,#72));\n#74=FACE_OUTER_BOUND('',#73,.T.);\n"
    "#75=ORIENTED_EDGE('',*,*,#40,.T.);\n#76=ORIENTED_EDGE('',*,*,#41,.T.);\n#77=ORIENTED_EDGE('',*,*,#42,.T.);\n"
    "#78=EDGE_LOOP('',(#75,#76,#77));\n#79=FACE_OUTER_BOUND('',#78,.T.);\n"
    "#80=PLANE('',#81);\n#81=AXIS2_PLACEMENT_3D('',#10,#35,#30);\n#180=PLANE('',#81);\n"
    "#82=ADVANCED_FACE('',(#74),#80,.T.);\n#83=ADVANCED_FACE('',(#79),#180,.T.);\n"
    "#84=OPEN_SHELL('',(#82));\n#85=OPEN_SHELL('',(#83));\n"
    "#86=SHELL_BASED_SURFACE_MODEL('',(#84,#85));\n"
    "#88=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('a',(#86),#90);\n"
    "#100=STYLED_ITEM('',(#101),#80);\n#101=PRESENTATION_STYLE_ASSIGNMENT((#102));\n"
    "#102=SURFACE_STYLE_USAGE(.BOTH.,#103);\n#103=SURFACE_SIDE_STYLE('',(#104));\n"
    "#104=SURFACE_STYLE_FILL_AREA(#105);\n#105=FILL_AREA_STYLE('',(#106));\n"
    "#106=FILL_AREA_STYLE_COLOUR('',#107);\n#107=COLOUR_RGB('',0.,1.,0.);\n";

// A colour styled on a face's surface stays with the kernel surface, shown,
// as for a surface of a geometric set, so that writing the face styles its
// surface again; a surface without a style of its own stays hidden and bare.
TEST(FaceSurfaces, KeepTheColourStyledOnThem) {
  auto design = LoadedDesign::FromText(std::string(kMillimetreContext) + kTwoFaces);
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  LoadAllShapeRepresentations(&reader);
  const struct {
    int face_id;
    int coloured;
    int visible;
  } cases[] = {{82, 1, 1}, {83, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face_id);
    dv_Handle face = nullptr, trimmed = nullptr, surface = nullptr;
    ASSERT_EQ(dv_ckfcid(c.face_id, &face), 0);
    ASSERT_EQ(dv_GetFaceTSur(face, &trimmed), 0);
    ASSERT_EQ(dv_GetTSurSurface(trimmed, &surface), 0);
    double rgb[3] = {-1, -1, -1};
    int coloured = -1, visible = -1;
    ASSERT_EQ(dv_GetSurfMaterialColorRgb(surface, rgb, &coloured), 0);
    EXPECT_EQ(coloured, c.coloured);
    if (c.coloured == 1) {
      EXPECT_DOUBLE_EQ(rgb[0], 0.0);
      EXPECT_DOUBLE_EQ(rgb[1], 1.0);
      EXPECT_DOUBLE_EQ(rgb[2], 0.0);
    }
    ASSERT_EQ(dv_GetSurfDispAttr(surface, 1, &visible), 0);
    EXPECT_EQ(visible, c.visible);
  }
}

// A layer's name is kept with the faces on it whatever it says: a number
// that is no layer number ('-1') or a word, which takes layer 0 as the
// number the model needs.
TEST(FaceLayers, KeepTheLayersName) {
  auto design = LoadedDesign::FromText(std::string(kMillimetreContext) + kTwoFaces +
                                       "#110=PRESENTATION_LAYER_ASSIGNMENT('D\\X\\E9faut','',(#82));\n"
                                       "#111=PRESENTATION_LAYER_ASSIGNMENT('-1','',(#83));\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  {
    const ScopedLayerConversion layers(options.DefaultLayerNumber);
    STEP2VOD reader(&options);
    LoadAllShapeRepresentations(&reader);
  }
  const struct {
    int face_id;
    int layer;
    const char* name;
  } cases[] = {{82, 0,
                "D\xC3\xA9"
                "faut"},
               {83, static_cast<int>(options.DefaultLayerNumber), "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face_id);
    dv_Handle face = nullptr;
    ASSERT_EQ(dv_ckfcid(c.face_id, &face), 0);
    int layer = -2;
    char* name = nullptr;
    ASSERT_EQ(dv_GetFaceLayer(face, &layer), 0);
    EXPECT_EQ(layer, c.layer);
    ASSERT_EQ(dv_GetFaceLayerText(face, &name), 0);
    EXPECT_STREQ(name, c.name);
    dv_free(&name);
  }
}

// A sphere of radius 10 as a surface of revolution of a rational half circle
// about z, with a vertex loop at each pole and three holes: circles of 30
// degrees about +x, -x and +y, each run clockwise seen from outside. The face
// is the sphere less the three caps whichever way the surface's normal
// points: a meridian from the north pole to the south gives an inward normal,
// which the face reverses (same_sense .F.).
std::string SphereLessThreeCaps(bool north_first) {
  const double r = 10.0, w = std::sqrt(0.5), half_angle = M_PI / 6;
  auto point = [](int id, double x, double y, double z) {
    return "#" + std::to_string(id) + "=CARTESIAN_POINT('',(" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(z) + "));\n";
  };
  const double pole = north_first ? r : -r;
  std::string text = "#100=CARTESIAN_POINT('',(0.,0.,0.));\n#101=DIRECTION('',(0.,0.,1.));\n" +
                     std::string("#103=AXIS1_PLACEMENT('',#100,#101);\n") + point(110, 0, 0, pole) +
                     point(111, r, 0, pole) + point(112, r, 0, 0) + point(113, r, 0, -pole) + point(114, 0, 0, -pole) +
                     "#115=(BOUNDED_CURVE() B_SPLINE_CURVE(2,(#110,#111,#112,#113,#114),.CIRCULAR_ARC.,.F.,.F.) "
                     "B_SPLINE_CURVE_WITH_KNOTS((3,2,3),(0.,1.,2.),.UNSPECIFIED.) CURVE() "
                     "GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_CURVE((1.," +
                     std::to_string(w) + ",1.," + std::to_string(w) +
                     ",1.)) REPRESENTATION_ITEM(''));\n"
                     "#116=SURFACE_OF_REVOLUTION('',#115,#103);\n#120=VERTEX_POINT('',#110);\n"
                     "#121=VERTEX_POINT('',#114);\n#122=VERTEX_LOOP('',#120);\n#123=VERTEX_LOOP('',#121);\n"
                     "#124=FACE_BOUND('',#122,.T.);\n#125=FACE_BOUND('',#123,.T.);\n";
  std::string bounds = "#124,#125";
  const double axes[3][2][3] = {{{1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
  for (int k = 0; k < 3; ++k) {
    const int b = 200 + 20 * k;
    const double* axis = axes[k][0];
    const double* reference = axes[k][1];
    auto id = [b](int n) { return "#" + std::to_string(b + n); };
    const double along = r * std::cos(half_angle), across = r * std::sin(half_angle);
    text += point(b, along * axis[0], along * axis[1], along * axis[2]) + id(1) + "=DIRECTION('',(" +
            std::to_string(axis[0]) + "," + std::to_string(axis[1]) + "," + std::to_string(axis[2]) + "));\n" + id(2) +
            "=DIRECTION('',(" + std::to_string(reference[0]) + "," + std::to_string(reference[1]) + "," +
            std::to_string(reference[2]) + "));\n" + id(3) + "=AXIS2_PLACEMENT_3D(''," + id(0) + "," + id(1) + "," +
            id(2) + ");\n" + id(4) + "=CIRCLE(''," + id(3) + "," + std::to_string(across) + ");\n" +
            point(b + 5, along * axis[0] + across * reference[0], along * axis[1] + across * reference[1],
                  along * axis[2] + across * reference[2]) +
            id(6) + "=VERTEX_POINT(''," + id(5) + ");\n" + id(7) + "=EDGE_CURVE(''," + id(6) + "," + id(6) + "," +
            id(4) + ",.T.);\n" + id(8) + "=ORIENTED_EDGE('',*,*," + id(7) + ",.F.);\n" + id(9) + "=EDGE_LOOP('',(" +
            id(8) + "));\n" + id(10) + "=FACE_BOUND(''," + id(9) + ",.T.);\n";
    bounds += "," + id(10);
  }
  return text + "#300=ADVANCED_FACE('',(" + bounds + "),#116," + (north_first ? ".F." : ".T.") +
         ");\n#301=OPEN_SHELL('',(#300));\n#302=SHELL_BASED_SURFACE_MODEL('',(#301));\n"
         "#310=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#302),#90);\n";
}

// The face is the side its loops bound, not the caps they cut out: its area
// is the sphere's less the three caps' (2 pi r^2 (1 - cos 30) each).
TEST(FaceSides, SphereOfRevolutionLessThreeCapsIsTheSideTheLoopsBound) {
  const double r = 10.0;
  const double expected_mm2 = 4 * M_PI * r * r - 3 * 2 * M_PI * r * r * (1 - std::cos(M_PI / 6));
  for (const bool north_first : {true, false}) {
    SCOPED_TRACE(north_first ? "inward normal, face reversed" : "outward normal");
    auto design = LoadedDesign::FromText(std::string(kMillimetreContext) + SphereLessThreeCaps(north_first));
    ASSERT_NE(design->design(), nullptr);
    ko_QnStepToGavOpt options;
    STEP2VOD reader(&options);
    const Measures measures = Measure({LoadAllShapeRepresentations(&reader)});
    EXPECT_NEAR(measures.area, expected_mm2, 1e-4 * expected_mm2);
  }
}

// A patch of a torus's inner sheet (major radius 2, minor 10: the sheet is
// the lemon inside the apple), a quarter turn about the axis between two
// parallels, bounded by arcs of its parallels and meridians. It is read on
// that sheet: its area is the sheet's, (pi/2) r [-R v - r sin v] over the
// two parallels' v, where the outer sheet gives another.
std::string InnerSheetPatch() {
  const double major = 2.0, minor = 10.0, va = 2.2, vb = 2.8;
  auto number = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string s = text;
    return s.find_first_of(".e") == std::string::npos ? s + "." : s;
  };
  auto at = [&](double u, double v) {
    const double across = major + minor * std::cos(v);
    return "(" + number(across * std::cos(u)) + "," + number(across * std::sin(u)) + "," + number(minor * std::sin(v)) +
           ")";
  };
  std::string text =
      "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=DIRECTION('',(0.,0.,1.));\n#12=DIRECTION('',(1.,0.,0.));\n"
      "#13=AXIS2_PLACEMENT_3D('',#10,#11,#12);\n#14=TOROIDAL_SURFACE('',#13," +
      number(major) + "," + number(minor) + ");\n";
  // Vertices at (u, v): 0 and pi/2 about the axis, va and vb along the meridian.
  text += "#20=CARTESIAN_POINT(''," + at(0, va) + ");\n#21=CARTESIAN_POINT(''," + at(0, vb) +
          ");\n#22=CARTESIAN_POINT(''," + at(M_PI / 2, vb) + ");\n#23=CARTESIAN_POINT(''," + at(M_PI / 2, va) +
          ");\n#24=VERTEX_POINT('',#20);\n#25=VERTEX_POINT('',#21);\n#26=VERTEX_POINT('',#22);\n"
          "#27=VERTEX_POINT('',#23);\n";
  // Parallels: circles about the axis at each height, u = pi at angle 0 + pi.
  for (const auto& [id, v] : {std::pair<int, double>{30, va}, {40, vb}}) {
    const std::string n = std::to_string(id);
    text += "#" + n + "=CARTESIAN_POINT('',(0.,0.," + number(minor * std::sin(v)) + "));\n#" + std::to_string(id + 1) +
            "=AXIS2_PLACEMENT_3D('',#" + n + ",#11,#12);\n#" + std::to_string(id + 2) + "=CIRCLE('',#" +
            std::to_string(id + 1) + "," + number(-(major + minor * std::cos(v))) + ");\n";
  }
  // Meridians: circles of the minor radius about the tube's centre circle.
  text += "#51=CARTESIAN_POINT('',(" + number(major) +
          ",0.,0.));\n#52=DIRECTION('',(0.,-1.,0.));\n#53=AXIS2_PLACEMENT_3D('',#51,#52,#12);\n#54=CIRCLE('',#53," +
          number(minor) + ");\n#55=CARTESIAN_POINT('',(0.," + number(major) +
          ",0.));\n#56=DIRECTION('',(0.,1.,0.));\n#57=AXIS2_PLACEMENT_3D('',#55,#12,#56);\n#58=CIRCLE('',#57," +
          number(minor) + ");\n";
  text +=
      "#60=EDGE_CURVE('',#24,#25,#54,.T.);\n#61=EDGE_CURVE('',#25,#26,#42,.T.);\n"
      "#62=EDGE_CURVE('',#27,#26,#58,.T.);\n#63=EDGE_CURVE('',#24,#27,#32,.T.);\n"
      "#64=ORIENTED_EDGE('',*,*,#60,.T.);\n#65=ORIENTED_EDGE('',*,*,#61,.T.);\n"
      "#66=ORIENTED_EDGE('',*,*,#62,.F.);\n#67=ORIENTED_EDGE('',*,*,#63,.F.);\n"
      "#68=EDGE_LOOP('',(#64,#65,#66,#67));\n#69=FACE_OUTER_BOUND('',#68,.T.);\n"
      "#70=ADVANCED_FACE('',(#69),#14,.T.);\n#71=OPEN_SHELL('',(#70));\n"
      "#72=SHELL_BASED_SURFACE_MODEL('',(#71));\n#73=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#72),#90);\n";
  return text;
}

TEST(FaceSides, APatchOnATorussInnerSheetIsReadOnThatSheet) {
  const double major = 2.0, minor = 10.0, va = 2.2, vb = 2.8;
  const auto strip = [&](double v) { return -major * v - minor * std::sin(v); };
  const double expected_mm2 = M_PI / 2 * minor * (strip(vb) - strip(va));
  auto design = LoadedDesign::FromText(std::string(kMillimetreContext) + InnerSheetPatch());
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  const Measures measures = Measure({LoadAllShapeRepresentations(&reader)});
  EXPECT_NEAR(measures.area, expected_mm2, 1e-4 * expected_mm2);
}

// A colour styled on a shell colours its faces that have none of their own:
// a sphere's face, bounded by its pole alone, is blue as its shell is.
TEST(FaceColours, AShellsColourColoursItsFaces) {
  auto design = LoadedDesign::FromText(
      std::string(kMillimetreContext) +
      "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(0.,0.,5.));\n#12=VERTEX_POINT('',#11);\n"
      "#13=VERTEX_LOOP('',#12);\n#14=FACE_BOUND('',#13,.T.);\n#15=AXIS2_PLACEMENT_3D('',#10,$,$);\n"
      "#16=SPHERICAL_SURFACE('',#15,5.);\n#17=ADVANCED_FACE('',(#14),#16,.T.);\n#19=CLOSED_SHELL('',(#17));\n"
      "#20=MANIFOLD_SOLID_BREP('',#19);\n#22=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#20),#90);\n"
      "#100=STYLED_ITEM('',(#101),#19);\n#101=PRESENTATION_STYLE_ASSIGNMENT((#102));\n"
      "#102=SURFACE_STYLE_USAGE(.BOTH.,#103);\n#103=SURFACE_SIDE_STYLE('',(#104));\n"
      "#104=SURFACE_STYLE_FILL_AREA(#105);\n#105=FILL_AREA_STYLE('',(#106));\n"
      "#106=FILL_AREA_STYLE_COLOUR('',#107);\n#107=COLOUR_RGB('',0.,0.,1.);\n");
  ASSERT_NE(design->design(), nullptr);
  ko_QnStepToGavOpt options;
  STEP2VOD reader(&options);
  LoadAllShapeRepresentations(&reader);
  dv_Handle face = nullptr;
  ASSERT_EQ(dv_ckfcid(17, &face), 0);
  double rgb[3] = {-1, -1, -1};
  int coloured = -1;
  ASSERT_EQ(dv_GetFaceMaterialColorRgb(face, rgb, &coloured), 0);
  EXPECT_EQ(coloured, 1);
  EXPECT_DOUBLE_EQ(rgb[0], 0.0);
  EXPECT_DOUBLE_EQ(rgb[2], 1.0);
}

}  // namespace
