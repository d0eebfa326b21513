// Healing, loop, seam and assembly repairs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "nimbrel/nimbrel.h"
#include "sample_model.hpp"
#include "../src/model.hpp"

using dravon_test::Line;
using dravon_test::Patch;

namespace {

class HealingTest : public ::testing::Test {
 protected:
  void SetUp() override { dv_clrall(); }
  void TearDown() override { dv_clrall(); }

  // Builds a straight edge from a to b: a nimbrel line is wrapped in a curve, the line handle is
  // freed as soon as the curve exists, and the edge is returned without any vertices attached.
  static dv_Handle Edge(const double a[3], const double b[3]) {
    NbcHandle line = Line(a, b);
    dv_Handle curve = nullptr, edge = nullptr;
    dv_crecrv2(1, 1, 1, nullptr, 1, 1, 0, line, &curve);
    nwFreNbs(&line);
    dv_creedg(-1, curve, &edge);
    return edge;
  }
  // A closed polygon loop on tsur through the points (vertices made per point).
  static dv_Handle Polygon(dv_Handle face, dv_Handle tsur, const std::vector<std::array<double, 3>>& points, int type) {
    // The loop type is set before any edge is added. All vertices are made first so that
    // neighbouring edges can share one vertex object rather than each getting its own copy at the
    // same point.
    dv_Handle loop = nullptr;
    dv_addlop2(face, -1, &loop);
    dv_SetLoopType(loop, type);
    std::vector<dv_Handle> vertices;
    for (const auto& p : points) {
      dv_Handle v = nullptr;
      dv_addvtx(-1, 1, 1, 1, 1, -1, p.data(), &v);
      vertices.push_back(v);
    }
    // The index (i + 1) % size wraps the last edge back to the first point, which closes the
    // polygon. For three points the edges run 0→1, 1→2 and 2→0.
    for (size_t i = 0; i < points.size(); ++i) {
      dv_Handle e = Edge(points[i].data(), points[(i + 1) % points.size()].data()), use = nullptr;
      dv_AttachVertexToEdge(e, vertices[i], vertices[(i + 1) % points.size()]);
      // Each edge gets a use on tsur, and that use is appended to the loop, so the loop's order
      // follows the order of the points.
      dv_adduv2(tsur, e, 0, 1, -1, 0, -1, 0, nullptr, nullptr, &use);
      dv_atlpuv2(loop, use);
    }
    return loop;
  }
  // Works with any getter of the form (owner, &count, &array). The array is freed straight away
  // and only the count is returned.
  static int Count(int (*list)(dv_Handle, int*, dv_Handle**), dv_Handle owner) {
    int n = 0;
    dv_Handle* items = nullptr;
    list(owner, &n, &items);
    dv_free(&items);
    return n;
  }
};

// The face lies on a 100 by 100 patch. Its content is set up for healing: two untyped polygon
// loops, one loop with no uses, and a stray vertex on a zero-length edge close to a corner.
TEST_F(HealingTest, FullHealingMergesVerticesAndTypesLoops) {
  dv_Handle body = nullptr, volume = nullptr, shell = nullptr, surface = nullptr, tsur = nullptr, face = nullptr;
  dv_addbdy(1, -1, 1, &body);
  dv_addvol2(body, 0, 1, 1, 1, 1, -1, -1, "", &volume);
  dv_addshl(0, -1, 1, &shell);
  const double o[3] = {0, 0, 0}, u[3] = {100, 0, 0}, v[3] = {0, 100, 0};
  NbfHandle patch = Patch(o, u, v);
  dv_cresrf(1, 1, 1, -1, 1, patch, &surface);
  nfFreNbf(&patch);
  dv_cretsr(-1, surface, &tsur);
  dv_addfac3(shell, tsur, 1, 1, 1, 1, 1, 1, nullptr, &face);
  // Inner loop made first, outer second, both untyped: typing must go by area, not order.
  dv_Handle inner = Polygon(face, tsur, {{{40, 40, 0}}, {{60, 40, 0}}, {{60, 60, 0}}}, -1);
  dv_Handle outer = Polygon(face, tsur, {{{0, 0, 0}}, {{100, 0, 0}}, {{100, 100, 0}}, {{0, 100, 0}}}, -1);
  dv_Handle empty = nullptr;
  // The loop gets no uses at all; healing is expected to remove it, leaving only the two polygon
  // loops.
  dv_addlop2(face, -1, &empty);
  const double near[3] = {100.0005, 0, 0};  // within the merge tolerance of a corner
  // The edge starts and ends at the same point, and its stray vertex is attached as the start
  // only.
  dv_Handle stray = nullptr, e = Edge(near, near);
  dv_addvtx(-1, 1, 1, 1, 1, -1, near, &stray);
  dv_AttachVertexToEdge(e, stray, nullptr);
  const int vertices_before = Count(dv_GetAllIsoVertex, body);

  // Healing runs with the default switches, and every expectation below is read after this single
  // call.
  dv_SetDefaultSwitch();
  ASSERT_EQ(dv_chkswt(), 0);
  int type = -9;
  // The comma expression calls the getter first and then yields the filled-in type. The larger
  // square must come out as type 0 and the triangle inside it as type 1, even though the triangle
  // was added first.
  EXPECT_EQ((dv_GetLoopType(outer, &type), type), 0);
  EXPECT_EQ((dv_GetLoopType(inner, &type), type), 1);
  EXPECT_EQ(Count(dv_GetFaceAllLoop, face), 2) << "the empty loop is gone";
  dv_Handle start = nullptr;
  dv_GetEdgeStartVertex(e, &start);
  double p[3];
  // The stray vertex was 0.0005 away from the corner (100, 0, 0). After merging, the edge's start
  // vertex must read exactly 100.0.
  dv_GetVertexGeometry(start, p);
  EXPECT_EQ(p[0], 100.0) << "the stray vertex merged into the corner";
  EXPECT_EQ(vertices_before, 0);

  // Two outer loops on one face: one face per outer loop, the inner loop goes where it lies.
  dv_Handle second = Polygon(face, tsur, {{{200, 0, 0}}, {{300, 0, 0}}, {{300, 100, 0}}}, 0);
  (void)second;
  ASSERT_EQ(dv_SeparateOuterLoops(), 0);
  EXPECT_EQ(Count(dv_GetShellAllTFace, shell), 2);
  // The original face keeps the square and the inner triangle that lies in it, while the separated
  // triangle goes to a second face in the shell.
  EXPECT_EQ(Count(dv_GetFaceAllLoop, face), 2);
}

// A curve whose control polygon is shorter than the short-curve tolerance
// (0.01 mm) is degenerate, however its length is spread over the polygon.
TEST_F(HealingTest, ShortCurvesAreMarkedDegenerate) {
  struct Case {
    const char* name;
    std::vector<double> hom;  // homogeneous points of a degree-one curve
    bool degenerate;
  };
  // Lengths are measured on the control polygon after dividing by the weight, and are set against
  // 0.01. One short segment is 0.005 long. Three segments of 0.004 add up to 0.012, which is long.
  // Three of 0.002 add up to 0.006, which is short. Weight 2 turns 0.008 into 0.004 (short), while
  // weight 0.5 turns it into 0.016 (long).
  const Case cases[] = {
      {"one long segment", {0, 0, 0, 1, 5, 0, 0, 1}, false},
      {"one short segment", {0, 0, 0, 1, 0.004, 0.003, 0, 1}, true},
      {"short segments adding up", {0, 0, 0, 1, 0.004, 0, 0, 1, 0.004, 0.004, 0, 1, 0, 0.004, 0, 1}, false},
      {"short segments staying short", {0, 0, 0, 1, 0.002, 0, 0, 1, 0.002, 0.002, 0, 1, 0, 0.002, 0, 1}, true},
      {"long only at the end", {0, 0, 0, 1, 0.001, 0, 0, 1, 0.002, 0, 0, 1, 7, 0, 0, 1}, false},
      {"weighted, short once divided", {0, 0, 0, 2, 0.008, 0, 0, 2}, true},
      {"weighted, long once divided", {0, 0, 0, 0.5, 0.008, 0, 0, 0.5}, false},
  };
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, 1, &body), 0);
  std::vector<dv_Handle> curves;
  for (const Case& test : cases) {
    // Each homogeneous point takes four doubles, so n is the number of control points.
    const int n = static_cast<int>(test.hom.size() / 4);
    std::vector<double> knots = {0};
    // The knot vector for n points is {0, 0, 1, …, n−1, n−1}, which has n + 2 knots. For two
    // points that is {0, 0, 1, 1}.
    for (int i = 0; i < n; ++i) knots.push_back(i);
    knots.push_back(n - 1);
    NbcHandle shape = nullptr;
    ASSERT_EQ(nwStNURB(2, n, test.hom.data(), knots.data(), &shape), 0) << test.name;
    dv_Handle curve = nullptr;
    // Unlike in Edge, the shape is handed over by address and is not freed here.
    ASSERT_EQ(dv_crecrv2Owned(1, 1, 1, nullptr, 1, 1, 0, &shape, &curve), 0) << test.name;
    curves.push_back(curve);
  }
  const dv_Tolerance tolerances{0.001, 0.001, 0.001};
  // dv_crdgcv sets the degenerate field of every curve in the model. That field is read directly
  // through the model type below.
  ASSERT_EQ(dv_crdgcv(&tolerances), 0);
  for (std::size_t i = 0; i < curves.size(); ++i)
    EXPECT_EQ(static_cast<dravon::Curve*>(curves[i])->degenerate, cases[i].degenerate ? 1 : 0) << cases[i].name;
}

TEST_F(HealingTest, SeamJoinsTheTwoOuterLoopsOfABand) {
  // A full cylinder r = 10, h = 5 (closed in u) bounded by two circles starting on the seam.
  const double w = std::sqrt(0.5);
  // The nine points describe a full circle of radius 10 as four quarter arcs. The corner points
  // carry weight √0.5 and the on-circle points carry weight 1. The first and last points coincide
  // at (10, 0), which is where the seam sits.
  const double ring[9][4] = {{10, 0, 0, 1},           {w * 10, w * 10, 0, w},  {0, 10, 0, 1},
                             {-w * 10, w * 10, 0, w}, {-10, 0, 0, 1},          {-w * 10, -w * 10, 0, w},
                             {0, -10, 0, 1},          {w * 10, -w * 10, 0, w}, {10, 0, 0, 1}};
  // The u knots are doubled at 1, 2 and 3, one double knot between each pair of arcs: 9 points
  // plus order 3 gives 12 knots. The v direction is a single linear span.
  const double ku[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, kv[4] = {0, 0, 1, 1};
  double points[9 * 2 * 4], circle0[36], circle1[36];
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 2; ++j) {
      // Points are laid out with v varying fastest, so point (i, j) starts at offset (i·2 + j)·4.
      double* q = points + (i * 2 + j) * 4;
      // z is stored premultiplied by the weight, so dividing by w gives back z = 5j. For example,
      // at a corner point with w ≈ 0.707 the stored z is ≈ 3.536, which divides back to 5.
      q[0] = ring[i][0], q[1] = ring[i][1], q[2] = 5.0 * j * ring[i][3], q[3] = ring[i][3];
    }
    for (int d = 0; d < 4; ++d) circle0[i * 4 + d] = circle1[i * 4 + d] = ring[i][d];
    // The top circle is a copy of the bottom one with z lifted to 5, again premultiplied by the
    // weight.
    circle1[i * 4 + 2] = 5.0 * ring[i][3];
  }
  NbfHandle cylinder = nullptr;
  ASSERT_EQ(nfStNURB(3, 2, 9, 2, points, ku, kv, &cylinder), 0);
  ac_SetNbfOpnCls(cylinder, 1, 0);
  dv_Handle body = nullptr, volume = nullptr, shell = nullptr, surface = nullptr, tsur = nullptr, face = nullptr;
  dv_addbdy(1, -1, 1, &body);
  dv_addvol2(body, 0, 1, 1, 1, 1, -1, -1, "", &volume);
  dv_addshl(0, -1, 0, &shell);
  dv_cresrf(1, 1, 1, -1, 1, cylinder, &surface);
  nfFreNbf(&cylinder);
  dv_cretsr(-1, surface, &tsur);
  dv_addfac3(shell, tsur, 1, 1, 1, 1, 1, 1, nullptr, &face);
  dv_Handle seam_vertices[2];
  for (int k = 0; k < 2; ++k) {
    NbcHandle c = nullptr;
    ASSERT_EQ(nwStNURB(3, 9, k == 0 ? circle0 : circle1, ku, &c), 0);
    dv_Handle curve = nullptr, edge = nullptr, loop = nullptr, use = nullptr;
    dv_crecrv2(1, 1, 1, nullptr, 1, 1, 0, c, &curve);
    nwFreNbs(&c);
    dv_creedg(-1, curve, &edge);
    // Both ends of each circle edge are the same vertex on the seam at (10, 0, 5k), which makes
    // the edge closed. These vertices are kept for the checks after the seam is made.
    const double at[3] = {10, 0, 5.0 * k};
    dv_addvtx(-1, 1, 1, 1, 1, -1, at, &seam_vertices[k]);
    dv_AttachVertexToEdge(edge, seam_vertices[k], seam_vertices[k]);
    dv_addlop2(face, -1, &loop);
    dv_SetLoopType(loop, 0);
    // The bottom circle is used forward and the top circle reversed. Both loops are typed as outer
    // loops.
    dv_adduv2(tsur, edge, 0, k == 0 ? 1 : -1, -1, 0, -1, 0, nullptr, nullptr, &use);
    dv_atlpuv2(loop, use);
  }
  // After the seam is created the face has a single loop. The walk below is capped at 10 uses, so
  // a loop that never returns to its first use still ends.
  ASSERT_EQ(dv_CreateSeamForFaceWith2OuterLoop(), 0);
  int n = 0;
  dv_Handle* loops = nullptr;
  dv_GetFaceAllLoop(face, &n, &loops);
  ASSERT_EQ(n, 1);
  std::vector<std::pair<dv_Handle, int>> uses;
  dv_Handle first = nullptr, use = nullptr;
  dv_GetLoopFirstUvc(loops[0], &first);
  dv_free(&loops);
  use = first;
  do {
    dv_Handle edge = nullptr;
    int sense = 0;
    dv_GetUvcEdge(use, &edge);
    dv_GetUvcDirectionFlag(use, &sense);
    uses.emplace_back(edge, sense);
    dv_GetUvcNextInLoop(use, &use);
  } while (use != first && uses.size() < 10);
  ASSERT_EQ(uses.size(), 4u);  // circle, seam up, circle, seam down
  // The seam is one edge, used twice with opposite senses, and it runs from the bottom seam vertex
  // to the top one.
  EXPECT_EQ(uses[1].first, uses[3].first);
  EXPECT_EQ(uses[1].second, -uses[3].second);
  dv_Handle s = nullptr, e = nullptr;
  dv_GetEdgeStartVertex(uses[1].first, &s);
  dv_GetEdgeEndVertex(uses[1].first, &e);
  EXPECT_EQ(s, seam_vertices[0]);
  EXPECT_EQ(e, seam_vertices[1]);
}

TEST_F(HealingTest, FullBoundaryFaceAndModelBox) {
  dv_Handle body = nullptr, surface = nullptr, tsur = nullptr, face = nullptr;
  dv_addbdy(1, -1, -1, &body);
  // The patch spans x 1..5, y 2..7 and z 3. With the body unit of 10, the model box is x 10..50, y
  // 20..70 and z 30.
  dv_SetBodyOrgUnit(body, 10.0);  // cm: the box is in mm
  const double o[3] = {1, 2, 3}, u[3] = {4, 0, 0}, v[3] = {0, 5, 0};
  NbfHandle patch = Patch(o, u, v);
  dv_cresrf(1, 1, 1, -1, 1, patch, &surface);
  nfFreNbf(&patch);
  dv_cretsr(-1, surface, &tsur);
  // No shell is passed. The face must still get a single outer loop, typed 0, made of four uses
  // that each carry a uv curve.
  ASSERT_EQ(dv_CreateFullBoundaryFace(nullptr, tsur, &face), 0);
  int n = 0;
  dv_Handle* loops = nullptr;
  dv_GetFaceAllLoop(face, &n, &loops);
  ASSERT_EQ(n, 1);
  int type = -1, uses = 0;
  dv_GetLoopType(loops[0], &type);
  EXPECT_EQ(type, 0);
  dv_Handle first = nullptr, use = nullptr;
  dv_GetLoopFirstUvc(loops[0], &first);
  dv_free(&loops);
  use = first;
  do {
    // Consecutive uses meet: the end of one (in its sense) is the start of the next.
    dv_Handle edge = nullptr, next = nullptr, next_edge = nullptr, a = nullptr, b = nullptr;
    int sense = 0, next_sense = 0, present = 0;
    NbcHandle uv = nullptr;
    dv_GetUvcEdge(use, &edge);
    dv_GetUvcDirectionFlag(use, &sense);
    dv_GetUvc2DCurveGeometryPtr(use, &present, &uv);
    EXPECT_EQ(present, 1);
    dv_GetUvcNextInLoop(use, &next);
    dv_GetUvcEdge(next, &next_edge);
    dv_GetUvcDirectionFlag(next, &next_sense);
    // The vertex where a use ends depends on its sense: the edge's end vertex when the sense is
    // positive, otherwise its start vertex. The next use is read the same way, from its own start
    // in its own sense.
    sense > 0 ? dv_GetEdgeEndVertex(edge, &a) : dv_GetEdgeStartVertex(edge, &a);
    next_sense > 0 ? dv_GetEdgeStartVertex(next_edge, &b) : dv_GetEdgeEndVertex(next_edge, &b);
    EXPECT_EQ(a, b);
    use = next;
    ++uses;
  } while (use != first && uses < 10);
  EXPECT_EQ(uses, 4);
  double box[6];
  // The box is laid out as min x, y, z followed by max x, y, z, so box[4] is max y = 7·10 and
  // box[5] is max z = 3·10.
  ASSERT_EQ(dv_CalcRoughMinMaxBoxInModel(box), 0);
  EXPECT_DOUBLE_EQ(box[0], 10);
  EXPECT_DOUBLE_EQ(box[4], 70);
  EXPECT_DOUBLE_EQ(box[5], 30);
}

// The warning lambda captures nothing, so it reaches the collected messages through this
// namespace-scope vector. The vector is cleared at the start of the test.
std::vector<std::string> warnings;

TEST_F(HealingTest, FlatTabulatedCylinderIsReportedAsWarning) {
  warnings.clear();
  ASSERT_EQ(dv_RegisterWarningCallback(
                dv_GetModel(),
                [](int, const char* text) {
                  warnings.push_back(text);
                  return 0;
                },
                nullptr),
            0);
  dv_Handle body = nullptr, surface = nullptr;
  dv_addbdy(1, -1, -1, &body);
  // With u set to zero, the patch has no extent in one direction.
  const double o[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {5, 0, 0};
  NbfHandle flat = Patch(o, u, v);  // both rows along u are the same line
  ac_SetNbfType(flat, 7);
  dv_cresrf(1, 1, 1, -1, 1, flat, &surface);
  nfFreNbf(&flat);
  // The check is expected to return nonzero for this surface and to raise exactly one warning that
  // mentions "tabulated".
  EXPECT_NE(dv_CheckAndModifyBadTabCylSurfAll(), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("tabulated"), std::string::npos);
  // Unregistering the callback ensures that later tests do not add to the vector.
  dv_RegisterWarningCallback(dv_GetModel(), nullptr, nullptr);
}

TEST_F(HealingTest, MirroredInstancesBecomeMirroredCopies) {
  dv_Handle body = nullptr, top = nullptr, straight = nullptr, mirrored = nullptr, vertex = nullptr;
  dv_addbdy(1, -1, 1, &body);
  dv_SetBodyName(body, "part");
  const double p[3] = {1, 2, 3};
  dv_addvtx(1, 1, 1, 1, 1, -1, p, &vertex);
  dv_CreateAssembly(1, 0, 0, "top", &top);
  dv_AttachAssemblyToModel(top);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The first nine values are the linear part and the last three are the translation. This
  // placement reflects z and then shifts z by 7.
  const double mirror_z[12] = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 7};
  dv_CreateAssemblyInstance(1, body, "a", identity, &straight);
  dv_AttachAssemblyInstance(top, straight);
  dv_CreateAssemblyInstance(2, body, "b", mirror_z, &mirrored);
  dv_AttachAssemblyInstance(top, mirrored);
  // The instance with the identity placement keeps the original body. The mirrored instance must
  // get a new body.
  ASSERT_EQ(dv_CopyMirrorInstance(), 0);
  int kind = 0;
  dv_Handle content = nullptr;
  dv_GetContent(straight, &kind, &content);
  EXPECT_EQ(content, body);
  dv_GetContent(mirrored, &kind, &content);
  ASSERT_NE(content, body);
  double m[16];
  dv_GetInstanceMatrix44(mirrored, m);
  // m[10] is the z-scale and m[11] the z-shift of the row-major 4×4 matrix.
  EXPECT_EQ(m[10], 1.0) << "the placement is a proper rotation now";
  EXPECT_EQ(m[11], 7.0);
  int n = 0;
  dv_Handle* vertices = nullptr;
  dv_GetAllIsoVertex(content, &n, &vertices);
  ASSERT_EQ(n, 1);
  double q[3];
  dv_GetVertexGeometry(vertices[0], q);
  dv_free(&vertices);
  // Worked through: the original vertex at z = 3 placed by the mirror gives −3 + 7 = 4. The copy
  // holds z = −3 and is placed by the identity with a shift of 7, giving −3 + 7 = 4 as well.
  EXPECT_EQ(q[2], -3.0);  // the copy holds the reflection; placed, it lands where the original did
  std::string name;
  dv_GetBodyName(content, &name);
  EXPECT_EQ(name, "part_mirror");
}

// The model's box is kept between queries; after every kind of change it must be what one walk
// over the whole model gives, to the bit (0.0 of an earlier body wins a tie with a later -0.0).
TEST_F(HealingTest, ModelBoxFollowsEveryChange) {
  // The step lambdas capture h by reference, so handles made in one step can be used by later
  // steps.
  struct Handles {
    dv_Handle c = nullptr, c_patch = nullptr, e = nullptr, top = nullptr;
  } h;
  auto vertex = [](double x, double y, double z) {
    const double p[3] = {x, y, z};
    dv_Handle v = nullptr;
    dv_addvtx(-1, 1, 1, 1, 1, -1, p, &v);
  };
  auto body = [](int number) {
    dv_Handle b = nullptr;
    dv_addbdy(number, -1, -1, &b);
    return b;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool found;
    double box[6];  // min x, y, z, max x, y, z
  };
  // Each box is the union over all bodies still present. Body C's patch spans x −1..0 and y 0..1;
  // with unit 10 this becomes −10..0 and 0..10, and with unit 2 it becomes −2..0 and 0..2.
  // Deleting the patch brings the box back to what A and B give.
  const Step steps[] = {
      {"empty model", [] {}, false, {}},
      {"body A: a vertex at x = 0.0",
       [&] {
         body(1);
         vertex(0.0, 5, 5);
       },
       true,
       {0.0, 5, 5, 0.0, 5, 5}},
      {"body B: a vertex at x = -0.0 and a line",
       [&] {
         body(2);
         vertex(-0.0, 1, 1);
         const double p[3] = {2, 1, 1}, q[3] = {3, 1, 1};
         Edge(p, q);
       },
       true,
       {0.0, 1, 1, 3, 5, 5}},
      {"body C in centimetres: a patch",
       [&] {
         h.c = body(3);
         dv_SetBodyOrgUnit(h.c, 10);
         const double o[3] = {-1, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
         NbfHandle patch = Patch(o, u, v);
         dv_cresrf(1, 1, 1, -1, 1, patch, &h.c_patch);
         nfFreNbf(&patch);
       },
       true,
       {-10, 0, 0, 3, 10, 5}},
      {"C's unit changes", [&] { dv_SetBodyOrgUnit(h.c, 2); }, true, {-2, 0, 0, 3, 5, 5}},
      {"C's patch is deleted", [&] { dv_delsrf(0, h.c_patch); }, true, {0.0, 1, 1, 3, 5, 5}},
      {"an empty body D is made and deleted",
       [&] {
         dv_Handle d = body(4);
         dv_DeleteBody(&d);
       },
       true,
       {0.0, 1, 1, 3, 5, 5}},
      {"body E: a vertex and a stray within the merge tolerance",
       [&] {
         h.e = body(5);
         vertex(-0.0, 0.5, 1);
         vertex(7, 0.5, 1);
         // This vertex pushes max x to 7.0005 until healing merges it into the vertex at 7.
         vertex(7.0005, 0.5, 1);
       },
       true,
       {0.0, 0.5, 1, 7.0005, 5, 5}},
      {"healing merges the stray",
       [] {
         dv_SetDefaultSwitch();
         dv_chkswt();
       },
       true,
       {0.0, 0.5, 1, 7, 5, 5}},
      {"E placed mirrored is copied, mirrored",
       [&] {
         dv_CreateAssembly(1, 0, 0, "top", &h.top);
         dv_AttachAssemblyToModel(h.top);
         const double mirror_z[12] = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
         dv_Handle instance = nullptr;
         dv_CreateAssemblyInstance(1, h.e, "e", mirror_z, &instance);
         dv_AttachAssemblyInstance(h.top, instance);
         // The mirrored copy of E holds z = −1, which lowers min z from 1 to −1.
         dv_CopyMirrorInstance();
       },
       true,
       {0.0, 0.5, -1, 7, 5, 5}},
      {"the model is cleared", [] { dv_clrall(); }, false, {}},
      {"a new body: a line at x = 0.0",
       [&] {
         body(1);
         const double p[3] = {0.0, 5, 5}, q[3] = {0.0, 5, 6};
         Edge(p, q);
       },
       true,
       {0.0, 5, 5, 0.0, 5, 6}},
      // The body's vertices come before its curves: its first zero is now the vertex's.
      {"a vertex at x = -0.0 in the same body", [&] { vertex(-0.0, 5, 5); }, true, {-0.0, 5, 5, -0.0, 5, 6}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    double box[6] = {};
    // A zero return from dv_CalcRoughMinMaxBoxInModel means a box was found. An empty or cleared
    // model must report none.
    ASSERT_EQ(dv_CalcRoughMinMaxBoxInModel(box) == 0, step.found);
    if (!step.found) continue;
    // memcmp compares bit patterns, so 0.0 and −0.0 count as different here, whereas == would
    // treat them as equal.
    for (int k = 0; k < 6; ++k)
      EXPECT_TRUE(std::memcmp(&box[k], &step.box[k], sizeof(double)) == 0)
          << "value " << k << ": " << box[k] << (std::signbit(box[k]) ? " (negative)" : "");
  }
}

}  // namespace
