/*
 * Checks the bounding boxes that STEPUtil::GetItemBoundingBox computes for faces built in a STEP
 * snippet. The faces include an advanced face bounded by edges, faces bounded by a poly loop and
 * by a vertex loop, a face with no bounds, and a half disc whose arc reaches past its vertices.
 * Each box is read as min x, y, z followed by max x, y, z.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "StepSnippet.h"
#include "reader/ItemBoundingBox.h"

#include "geometry/GeometryReading.h"

TEST(ItemBoundingBox, FaceBoxFromItsBounds) {
  StepSnippet step(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#2=CARTESIAN_POINT('',(4.,0.,0.));\n"
      "#3=CARTESIAN_POINT('',(4.,3.,-1.));\n"
      "#4=VERTEX_POINT('',#1);\n"
      "#5=VERTEX_POINT('',#2);\n"
      "#6=VERTEX_POINT('',#3);\n"
      "#7=DIRECTION('',(1.,0.,0.));\n"
      "#8=VECTOR('',#7,1.);\n"
      "#9=LINE('',#1,#8);\n"
      "#10=EDGE_CURVE('',#4,#5,#9,.T.);\n"
      "#11=EDGE_CURVE('',#5,#6,#9,.T.);\n"
      "#12=EDGE_CURVE('',#6,#4,$,.T.);\n"
      "#13=ORIENTED_EDGE('',*,*,#10,.T.);\n"
      "#14=ORIENTED_EDGE('',*,*,#11,.T.);\n"
      "#15=ORIENTED_EDGE('',*,*,#12,.T.);\n"
      "#16=EDGE_LOOP('',(#13,#14,#15));\n"
      "#17=FACE_OUTER_BOUND('',#16,.T.);\n"
      "#18=AXIS2_PLACEMENT_3D('',#1,$,$);\n"
      "#19=PLANE('',#18);\n"
      "#20=ADVANCED_FACE('',(#17),#19,.T.);\n"
      "#21=CARTESIAN_POINT('',(-2.,7.,5.));\n"
      "#22=POLY_LOOP('',(#1,#21,#2));\n"
      "#23=FACE_BOUND('',#22,.T.);\n"
      "#24=VERTEX_POINT('',#21);\n"
      "#25=VERTEX_LOOP('',#24);\n"
      "#26=FACE_BOUND('',#25,.T.);\n"
      "#27=FACE_SURFACE('',(#23),#19,.T.);\n"
      "#28=FACE_SURFACE('',(#26),#19,.T.);\n"
      "#29=FACE_SURFACE('',(),#19,.T.);\n"
      "#30=CARTESIAN_POINT('',(2.,0.,0.));\n"
      "#31=CARTESIAN_POINT('',(-2.,0.,0.));\n"
      "#32=VERTEX_POINT('',#30);\n"
      "#33=VERTEX_POINT('',#31);\n"
      "#34=DIRECTION('',(0.,0.,1.));\n"
      "#35=AXIS2_PLACEMENT_3D('',#1,#34,#7);\n"
      "#36=CIRCLE('',#35,2.);\n"
      "#37=EDGE_CURVE('',#32,#33,#36,.T.);\n"
      "#38=EDGE_CURVE('',#33,#32,#9,.T.);\n"
      "#39=ORIENTED_EDGE('',*,*,#37,.T.);\n"
      "#40=ORIENTED_EDGE('',*,*,#38,.T.);\n"
      "#41=EDGE_LOOP('',(#39,#40));\n"
      "#42=FACE_OUTER_BOUND('',#41,.T.);\n"
      "#43=ADVANCED_FACE('',(#42),#19,.T.);\n");
  // Expected box layout: for face 20, the vertices (0,0,0), (4,0,0) and (4,3,-1) give a minimum of
  // (0,0,-1) and a maximum of (4,3,0).
  const struct {
    int id;
    double box[6];
  } cases[] = {
      {20, {0, 0, -1, 4, 3, 0}},  {27, {-2, 0, 0, 4, 7, 5}},
      {28, {-2, 7, 5, -2, 7, 5}}, {29, {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX}},
      {43, {-2, 0, 0, 2, 2, 0}},  // a half disc: its arc bulges beyond the vertices
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The box is preset to ones, so every entry, including the empty case, must be written by the
    // call.
    double box[6] = {1, 1, 1, 1, 1, 1};
    GeometryReading reading;
    STEPUtil::GetItemBoundingBox(reading, step.Get<stp_face>(c.id), box, nullptr, nullptr);
    // For face 27, the poly loop (0,0,0), (-2,7,5), (4,0,0) gives (-2,0,0) to (4,7,5).
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-9) << k;
  }
}
