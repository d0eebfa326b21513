// The model's contract: kinds, lists, rings, ids, deletion, tolerances, assemblies, colours,
// names and curve queries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "nimbrel/nimbrel.h"
#include "sample_model.hpp"
#include "../src/camera.hpp"

using dravon_test::Line;
using dravon_test::Patch;

namespace {

// dv_clrall empties the process-wide model before and after each test, so bodies, ids and the
// current body never carry over.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { dv_clrall(); }
  void TearDown() override { dv_clrall(); }

  // A body with one planar face (shell, volume, one loop of a single edge) for the small cases.
  struct Small {
    // use is the edge use that joins the edge to the loop; start and end are the vertices at the
    // line's two ends.
    dv_Handle body, volume, shell, surface, tsur, face, loop, curve, edge, use, start, end;
  };
  // Builds the elements in the order the model needs. The body comes first, since dv_addbdy makes
  // it current and dv_addshl puts the shell into volume 0 of the current body. id_base shifts the
  // seven ids 1..7 given to the shell, trimmed surface, face, loop, edge and two vertices. Two
  // bodies can thus share ids (base 0) or not (base 10, giving ids 11..17). The line is freed
  // after dv_crecrv2, which keeps its own copy.
  static Small MakeSmall(int number = 1, int id_base = 0) {
    Small s{};
    dv_addbdy(number, -1, 1, &s.body);
    dv_addvol2(s.body, 0, 1, 1, 1, 1, -1.0, -1.0, "v", &s.volume);
    dv_addshl(0, id_base + 1, 1, &s.shell);
    const double o[3] = {0, 0, 0}, u[3] = {10, 0, 0}, v[3] = {0, 10, 0}, a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    NbfHandle patch = Patch(o, u, v);
    dv_cresrf(1, 1, 1, -1, 1, patch, &s.surface);
    nfFreNbf(&patch);
    dv_cretsr(id_base + 2, s.surface, &s.tsur);
    dv_addfac3(s.shell, s.tsur, id_base + 3, 1, 1, 1, 1, 1, nullptr, &s.face);
    dv_addlop2(s.face, id_base + 4, &s.loop);
    NbcHandle line = Line(a, b);
    dv_crecrv2(1, 1, 1, nullptr, 1, 1, 0, line, &s.curve);
    nwFreNbs(&line);
    dv_creedg(id_base + 5, s.curve, &s.edge);
    dv_addvtx(id_base + 6, 1, 1, 1, 1, -1, a, &s.start);
    dv_addvtx(id_base + 7, 1, 1, 1, 1, -1, b, &s.end);
    dv_AttachVertexToEdge(s.edge, s.start, s.end);
    dv_adduv2(s.tsur, s.edge, 0, 1, -1, 0, -1, 0, nullptr, nullptr, &s.use);
    dv_atlpuv2(s.loop, s.use);
    return s;
  }
};

// Each element must report its kind number and its body. Topological elements also reach the
// volume, while the point, curve, surface and trimmed surface must fail that query.
TEST_F(ModelTest, ElementKindsBodiesAndVolumes) {
  Small s = MakeSmall();
  dv_Handle point = nullptr;
  // The vertex's point is an element of its own, separate from the vertex.
  dv_GetVertexPoint(s.start, &point);
  dv_Handle face_use = nullptr;
  // The face use is a separate element from the face, yet it reports the same kind.
  dv_GetFaceFirstTFace(s.face, &face_use);
  const struct {
    const char* name;
    dv_Handle element;
    int kind;
    bool in_volume;
  } cases[] = {
      {"vertex", s.start, 0, true},     {"point", point, 0, false},
      {"edge", s.edge, 2, true},        {"curve", s.curve, 2, false},
      {"loop", s.loop, 3, true},        {"edge use", s.use, 3, true},
      {"surface", s.surface, 4, false}, {"trimmed surface", s.tsur, 5, false},
      {"face", s.face, 6, true},        {"face use", face_use, 6, true},
      {"shell", s.shell, 8, true},      {"volume", s.volume, 9, true},
  };
  for (const auto& c : cases) {
    int kind = -1;
    dv_Handle body = nullptr, volume = nullptr;
    EXPECT_EQ(dv_GetElementType(c.element, &kind), 0) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(dv_GetElementBody(c.element, &body), 0) << c.name;
    EXPECT_EQ(body, s.body) << c.name;
    // The call must fail for elements outside any volume, so its success is compared with
    // in_volume.
    EXPECT_EQ(dv_GetElementRelatedVolume(c.element, &volume) == 0, c.in_volume) << c.name;
    if (c.in_volume) {
      EXPECT_EQ(volume, s.volume) << c.name;
    }
  }
  int kind = 0;
  dv_Handle assembly = nullptr;
  dv_CreateAssembly(1, 0, 0, "a", &assembly);
  // Bodies and assemblies report kinds outside the table above, and a null handle is refused.
  EXPECT_EQ((dv_GetElementType(s.body, &kind), kind), 10);
  EXPECT_EQ((dv_GetElementType(assembly, &kind), kind), 16);
  EXPECT_NE(dv_GetElementType(nullptr, &kind), 0);
}

// Lists and texts handed out are the caller's copies. Overwriting an entry leaves the model as it
// was, and dv_free releases the copy and sets the caller's pointer to null.
TEST_F(ModelTest, ListsAreCopiesReleasedWithFree) {
  Small s = MakeSmall();
  int n = 0;
  dv_Handle* bodies = nullptr;
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &n, &bodies), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(bodies[0], s.body);
  bodies[0] = nullptr;  // the caller's copy: the model is not affected
  EXPECT_EQ(dv_free(&bodies), 0);
  EXPECT_EQ(bodies, nullptr);
  ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &n, &bodies), 0);
  EXPECT_EQ(bodies[0], s.body);
  dv_free(&bodies);
  char* text = nullptr;
  // When there is no text, the call fails and leaves the pointer null, so there is nothing to
  // free.
  EXPECT_NE(dv_GetFaceLayerText(s.face, &text), 0);  // no layer text: nothing handed out
  EXPECT_EQ(text, nullptr);
  dv_SetFaceLayerText(s.face, "L");
  ASSERT_EQ(dv_GetFaceLayerText(s.face, &text), 0);
  EXPECT_STREQ(text, "L");
  dv_free(&text);
  int count = -1;
  // A null list pointer asks for the count only.
  EXPECT_EQ(dv_GetBodyInstances(s.body, &count, nullptr), 0);  // count only
  EXPECT_EQ(count, 0);
  double* zeros = nullptr;
  // Four zero-filled doubles. A negative count is refused.
  ASSERT_EQ(dv_calloc(4, 8, &zeros), 0);
  EXPECT_EQ(zeros[3], 0.0);
  dv_free(&zeros);
  EXPECT_NE(dv_calloc(-1, 8, &zeros), 0);
}

// The bodies form a ring in creation order, and the body after the last is the first. Four steps
// from a therefore visit a, b, c and a again. c, made last, is the current body.
TEST_F(ModelTest, RingsComeBackToTheFirst) {
  dv_Handle a = nullptr, b = nullptr, c = nullptr, next = nullptr;
  dv_addbdy(1, -1, -1, &a);
  dv_addbdy(2, -1, -1, &b);
  dv_addbdy(3, -1, -1, &c);
  dv_Handle current = nullptr;
  dv_GetCurrentBody(&current);
  EXPECT_EQ(current, c);
  dv_GetModelFirstBody(dv_GetModel(), &next);
  EXPECT_EQ(next, a);
  std::vector<dv_Handle> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(next);
    dv_GetBodyNext(next, &next);
  }
  EXPECT_EQ(seen, (std::vector<dv_Handle>{a, b, c, a}));
  dv_Handle v0 = nullptr, v1 = nullptr, shell = nullptr;
  dv_addvol2(a, 0, 1, 1, 1, 1, -1, -1, "", &v0);
  // Volume indices are unique within a body; index 4 may follow index 0 with no gap filled.
  dv_addvol2(a, 4, 1, 1, 1, 1, -1, -1, "", &v1);
  EXPECT_NE(dv_addvol2(a, 4, 1, 1, 1, 1, -1, -1, "", &v1), 0) << "volume index reused";
  // With two volumes, the one after v1 wraps round to v0.
  dv_GetVolNextInBody(v1, &next);
  EXPECT_EQ(next, v0);
  int max_index = -1;
  // The greatest volume index in a is 4, not the count of 2.
  EXPECT_EQ((dv_GetBodyMaxElementIndex(a, 9, &max_index), max_index), 4);
  // dv_addshl works on the current body, c, not on a.
  EXPECT_NE(dv_addshl(0, 3, 1, &shell), 0) << "the current body (c) has no volume 0";
}

// MakeSmall builds the shell closed. Marking it open is also seen through its volume. Only 0 and 1
// are accepted, and only by a shell.
TEST_F(ModelTest, ShellMarkedOpenOrClosed) {
  Small s = MakeSmall();
  int closed = -1;
  EXPECT_EQ((dv_IsClosedShell(s.shell, &closed), closed), 1);
  EXPECT_EQ(dv_SetShellOpenClose(s.shell, 0), 0);
  EXPECT_EQ((dv_IsClosedShell(s.shell, &closed), closed), 0);
  // The volume reports its shell's state.
  EXPECT_EQ((dv_GetVolOpenClose(s.volume, &closed), closed), 0);
  EXPECT_NE(dv_SetShellOpenClose(s.shell, -1), 0) << "only open or closed";
  EXPECT_NE(dv_SetShellOpenClose(s.body, 1), 0) << "a body is no shell";
  EXPECT_EQ(dv_SetShellOpenClose(s.shell, 1), 0);
  EXPECT_EQ((dv_IsClosedShell(s.shell, &closed), closed), 1);
}

// Deleting a body with content is refused with a negative result, and its handle is left as it
// was. An empty body is deleted, and the caller's handle is set to null.
TEST_F(ModelTest, DeleteBodyOnlyWhenEmpty) {
  Small s = MakeSmall();
  dv_Handle full = s.body, empty = nullptr;
  int is_empty = -1;
  EXPECT_EQ((dv_IsBodyEmpty(full, &is_empty), is_empty), 0);
  EXPECT_LT(dv_DeleteBody(&full), 0);
  EXPECT_EQ(full, s.body);
  dv_addbdy(2, -1, -1, &empty);
  EXPECT_EQ((dv_IsBodyEmpty(empty, &is_empty), is_empty), 1);
  // kept is a copy of the handle, used after the deletion to show that stale handles fail.
  dv_Handle kept = empty;
  EXPECT_GE(dv_DeleteBody(&empty), 0);
  EXPECT_EQ(empty, nullptr);
  std::string name;
  EXPECT_NE(dv_GetBodyName(kept, &name), 0) << "a deleted body's handle must fail, not crash";
  int n = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &n, &bodies);
  // Only the full body remains.
  EXPECT_EQ(n, 1);
  dv_free(&bodies);
}

// Id lookups search the current body only. An id not found there fails and sets the result to
// null.
TEST_F(ModelTest, IdLookupsAreScopedToTheCurrentBody) {
  Small first = MakeSmall(1, 0);
  dv_Handle found = nullptr;
  struct Lookup {
    // The ck functions share one signature: an id in, a handle out.
    int (*call)(int, dv_Handle*);
    int id;
    dv_Handle expected;
  };
  const Lookup lookups[] = {
      {dv_ckvxid, 6, first.start}, {dv_ckegid, 5, first.edge}, {dv_ckfcid, 3, first.face}, {dv_ckshid, 1, first.shell}};
  for (const Lookup& l : lookups) {
    EXPECT_EQ(l.call(l.id, &found), 0);
    EXPECT_EQ(found, l.expected);
    EXPECT_NE(l.call(l.id + 1000, &found), 0);
    EXPECT_EQ(found, nullptr);
  }
  // The second body becomes current and holds the same ids 1..7.
  Small second = MakeSmall(2, 0);  // the same ids in another file's body
  for (const Lookup& l : lookups) {
    EXPECT_EQ(l.call(l.id, &found), 0);
    // With the second body current, each id now finds that body's element.
    EXPECT_NE(found, l.expected) << "ids of another body must not be found";
  }
  EXPECT_EQ((dv_ckvxid(6, &found), found), second.start);
  int max_vertex = 0, max_edge = 0;
  dv_mxvxid2(&max_vertex);
  dv_mxegid2(&max_edge);
  // These are the largest ids in the current body: end vertex 7 and edge 5.
  EXPECT_EQ(max_vertex, 7);
  EXPECT_EQ(max_edge, 5);
}

// Ids come in runs, but any id may be given: far from the run, below its
// first id, or twice (the first element made with an id keeps it).
TEST_F(ModelTest, IdsInRunsFarApartAndTakenTwice) {
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, 1, &body), 0);
  // emplace keeps the first handle given for an id, matching the rule that the first element made
  // with an id keeps it.
  std::map<int, dv_Handle> first;
  const auto add = [&](int id) {
    const double xyz[3] = {double(id), 0, 0};
    dv_Handle v = nullptr;
    ASSERT_EQ(dv_addvtx(id, 1, 1, 1, 1, -1, xyz, &v), 0);
    first.emplace(id, v);
  };
  // Includes ids below the run's first (400, 0, 499) and one far above it. 501 and 5000000 are
  // each given twice.
  for (int id : {500, 501, 502, 400, 5000000, 3000, 501, 0, 499, 5000000}) add(id);
  for (int id = 503; id < 4000; ++id) add(id);  // the run grows over 3000, met before it
  // 3000 is given again after the run has grown past it. The vertex from the first 3000 must stay
  // the one found.
  for (int id : {3000, 2000000000, 3500}) add(id);
  for (int id = 4100; id < 40000; id += 17) add(id);  // numbers from a file, far apart
  // Every id ever given must find the first vertex made with it.
  for (const auto& [id, vertex] : first) {
    dv_Handle found = nullptr;
    EXPECT_EQ(dv_ckvxid(id, &found), 0) << id;
    EXPECT_EQ(found, vertex) << id;
  }
  // None of these ids was ever given: neighbours of given ids, 4000 just past the run that ended
  // at 3999, and -1. All must fail.
  for (int id : {1, 399, 401, 498, 4000, 4999999, 5000001, -1}) {
    dv_Handle found = nullptr;
    EXPECT_NE(dv_ckvxid(id, &found), 0) << id;
  }
}

// A second loop, id 9, follows the first. Taking it out reports position 1, counted from 0, and
// pushing it to the front makes it first. The loops still form a ring, so the loop after s.loop,
// which is now last, is second.
TEST_F(ModelTest, LoopsMoveToTheFrontAndFacesDelete) {
  Small s = MakeSmall();
  dv_Handle second = nullptr, next = nullptr;
  dv_addlop2(s.face, 9, &second);
  int position = -1;
  ASSERT_EQ(dv_RemoveFromList(second, 4, &position), 0);
  EXPECT_EQ(position, 1);
  ASSERT_EQ(dv_PushFront(second, s.face, 4), 0);
  int n = 0;
  dv_Handle* loops = nullptr;
  dv_GetFaceAllLoop(s.face, &n, &loops);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(loops[0], second);
  dv_free(&loops);
  dv_GetLoopNextInFace(s.loop, &next);
  EXPECT_EQ(next, second);
  // Deleting the loop and then the face frees face id 3.
  EXPECT_EQ(dv_dellop(0, second), 0);
  EXPECT_EQ(dv_delfac(1, s.face), 0);
  dv_Handle found = nullptr;
  EXPECT_NE(dv_ckfcid(3, &found), 0);
  // Its id is free again.
  dv_Handle again = nullptr;
  // A new face may take the freed id 3.
  ASSERT_EQ(dv_addfac3(s.shell, s.tsur, 3, 1, 1, 1, 1, 1, nullptr, &again), 0);
  EXPECT_EQ((dv_ckfcid(3, &found), found), again);
  EXPECT_EQ(dv_delfac(1, again), 0);
  int count = -1;
  dv_Handle* uses = nullptr;
  dv_GetShellAllTFace(s.shell, &count, &uses);
  // With both faces gone, the shell has no face uses.
  EXPECT_EQ(count, 0);
  dv_free(&uses);
  dv_GetAllIsoEdge(s.body, &count, &uses);  // its edge is free now
  EXPECT_EQ(count, 1);
  dv_free(&uses);
}

// A surface cannot be deleted while a face stands on one of its trimmed surfaces. Once the face is
// gone, deleting the surface also removes both trimmed surfaces, and every handle to them fails
// afterwards.
TEST_F(ModelTest, ASurfaceDeletesWithItsTrimmedSurfacesOnceNoFaceStandsOnIt) {
  Small s = MakeSmall();
  dv_Handle second = nullptr;
  ASSERT_EQ(dv_cretsr(8, s.surface, &second), 0);
  // The result is dv_ErrState, not dv_ErrArgument: the surface exists, but its state forbids the
  // deletion.
  EXPECT_EQ(dv_delsrf(0, s.surface), dv_ErrState) << "a face stands on it";
  NbfHandle shape = nullptr;
  EXPECT_EQ(dv_GetSurfGeometryPtr(s.surface, &shape), 0) << "a refused deletion deletes nothing";
  dv_Handle on = nullptr;
  EXPECT_EQ(dv_GetTSurSurface(second, &on), 0);
  EXPECT_EQ(on, s.surface);
  ASSERT_EQ(dv_delfac(1, s.face), 0);
  int count = -1;
  dv_Handle* list = nullptr;
  dv_GetAllIsoTSur(s.body, &count, &list);
  // With the face gone, both trimmed surfaces, tsur and second, are free.
  EXPECT_EQ(count, 2);
  dv_free(&list);
  ASSERT_EQ(dv_delsrf(0, s.surface), 0);
  dv_GetAllIsoTSur(s.body, &count, &list);
  EXPECT_EQ(count, 0);
  dv_free(&list);
  dv_Handle found = nullptr;
  EXPECT_NE(dv_GetSurfGeometryPtr(s.surface, &shape), 0);
  EXPECT_NE(dv_GetTSurSurface(s.tsur, &found), 0);
  EXPECT_NE(dv_GetSurfTSur(s.surface, &found), 0);
  // A second deletion is refused as a bad argument, the same result as for an edge.
  EXPECT_EQ(dv_delsrf(0, s.surface), dv_ErrArgument) << "deleted already";
  EXPECT_EQ(dv_delsrf(0, s.edge), dv_ErrArgument) << "not a surface";

  // A body whose only content was a deleted surface is empty.
  dv_Handle body = nullptr, surface = nullptr, tsur = nullptr;
  dv_addbdy(2, -1, 1, &body);
  const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  NbfHandle patch = Patch(o, u, v);
  dv_cresrf(1, 1, 1, -1, 1, patch, &surface);
  nfFreNbf(&patch);
  dv_cretsr(1, surface, &tsur);
  int empty = -1;
  // The trimmed surface counts as content, so the body is not empty and cannot be deleted until
  // the surface is gone.
  EXPECT_EQ((dv_IsBodyEmpty(body, &empty), empty), 0);
  EXPECT_LT(dv_DeleteBody(&body), 0);
  ASSERT_EQ(dv_delsrf(0, surface), 0);
  EXPECT_EQ((dv_IsBodyEmpty(body, &empty), empty), 1);
  EXPECT_GE(dv_DeleteBody(&body), 0);
}

// Tolerances are read by index, and setting indices 0 and 2 leaves index 1 at 1e-12. Indices 3, 5,
// 6 and 7 accept a value, while 4, 8 and -1 do not. At index 0, a negative, NaN or infinite value
// is refused. An accepted value reads back exactly.
TEST_F(ModelTest, TolerancesFollowTheSetsAndDefaults) {
  dv_Handle model = dv_GetModel();
  dv_Tolerance t;
  dv_GetTol(&t);
  // Kept to check that dv_SetDefaultTolerance restores it.
  const double default_point = t.t0;
  ASSERT_EQ(dv_SetModelTolerance(model, 0, 0.05), 0);
  ASSERT_EQ(dv_SetModelTolerance(model, 2, 0.2), 0);
  dv_GetTol(&t);
  EXPECT_EQ(t.t0, 0.05);
  EXPECT_EQ(t.t1, 1e-12);
  EXPECT_EQ(t.t2, 0.2);
  const struct {
    int index;
    double value;
    bool accepted;
  } sets[] = {{3, 0.01, true}, {5, 0.5, true},   {6, 0.002, true}, {7, 0.1, true},  {4, 1.0, false},
              {8, 1.0, false}, {-1, 1.0, false}, {0, -1.0, false}, {0, NAN, false}, {0, INFINITY, false}};
  for (const auto& c : sets) {
    EXPECT_EQ(dv_SetModelTolerance(model, c.index, c.value) == 0, c.accepted) << c.index << " " << c.value;
    double back = -1;
    if (c.accepted) {
      EXPECT_EQ((dv_GetModelTolerance(model, c.index, &back), back), c.value);
    }
  }
  dv_SetModelTolCoincOrg(model, 0.08);
  // The coincidence value 0.08 set on the model is carried into indices 0 and 6.
  dv_UpdateTolByOrgModel2(0);
  double merge = 0;
  EXPECT_EQ((dv_GetTolByIndex(0, &merge), merge), 0.08);
  EXPECT_EQ((dv_GetTolByIndex(6, &merge), merge), 0.08);
  dv_SetDefaultTolerance();
  dv_GetTol(&t);
  EXPECT_EQ(t.t0, default_point);
}

// top holds sub, and sub holds the body. The 12 numbers of a placement are the x, y and z axes,
// then the translation. quarter_turn therefore puts x along (0,1,0) and y along (-1,0,0) and
// shifts by (1,0,0), while shift only moves 5 along z.
TEST_F(ModelTest, AssembliesTopsAndFlattening) {
  dv_Handle body = nullptr, top = nullptr, sub = nullptr, i1 = nullptr, i2 = nullptr, loose = nullptr;
  dv_addbdy(1, -1, -1, &body);
  dv_CreateAssembly(1, 0, 0, "top", &top);
  dv_CreateAssembly(2, 0, 0, "sub", &sub);
  // Both are attached to the model, but only top stays a top, since sub is placed in it.
  dv_AttachAssemblyToModel(top);
  dv_AttachAssemblyToModel(sub);
  dv_SetAssemblyOrgUnit(sub, 10.0);  // sub's placements are in cm
  const double quarter_turn[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0};
  const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
  ASSERT_EQ(dv_CreateAssemblyInstance(1, body, "b", quarter_turn, &i1), 0);
  ASSERT_EQ(dv_AttachAssemblyInstance(sub, i1), 0);
  ASSERT_EQ(dv_CreateAssemblyInstance(2, sub, "s", shift, &i2), 0);
  ASSERT_EQ(dv_AttachAssemblyInstance(top, i2), 0);
  dv_Handle cycle = nullptr;
  // top holds sub, so placing top inside sub would close a cycle.
  ASSERT_EQ(dv_CreateAssemblyInstance(3, top, "cycle", shift, &cycle), 0);
  EXPECT_NE(dv_AttachAssemblyInstance(sub, cycle), 0) << "an assembly must not contain itself";

  double m[16];
  dv_GetInstanceMatrix44(i1, m);  // row-major, axes in columns, translation in column 3
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[1], -1);
  EXPECT_EQ(m[4], 1);
  // m[3], row 0 and column 3, is the translation's x; m[4] is the y component of the x axis.
  EXPECT_EQ(m[3], 1);
  EXPECT_EQ(m[15], 1);
  dv_Placement placement;
  dv_Handle content = nullptr;
  dv_GetInstanceData(i1, &content, 0, &placement);
  EXPECT_EQ(content, body);
  // placement.m[1][0] is the same entry as m[4] of the 4x4 matrix, and t[0] is the translation's
  // x.
  EXPECT_EQ(placement.m[1][0], 1);
  EXPECT_EQ(placement.t[0], 1);

  int n = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&n, &tops);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(tops[0], top);
  dv_free(&tops);

  // Flattening leaves top holding the body directly, with the placements composed. sub's
  // translation of 1, in units of 10, gives 10, and top's shift adds 5 along z.
  ASSERT_EQ(dv_MakeAllAssemblyFlat(1), 0);
  dv_Handle* instances = nullptr;
  dv_GetAssemblyInstance(top, &n, &instances);
  ASSERT_EQ(n, 1);
  int kind = 0;
  dv_GetContent(instances[0], &kind, &content);
  EXPECT_EQ(kind, 10);
  dv_GetInstanceMatrix44(instances[0], m);
  EXPECT_DOUBLE_EQ(m[3], 10.0);  // 1 cm inside sub, in mm
  EXPECT_DOUBLE_EQ(m[11], 5.0);
  dv_free(&instances);

  dv_addbdy(2, -1, -1, &loose);
  dv_Handle second_top = nullptr;
  dv_CreateAssembly(3, 0, 0, "other", &second_top);
  dv_AttachAssemblyToModel(second_top);
  // Makes a new top over the former tops and over the body that no assembly holds.
  ASSERT_EQ(dv_CreateOneTopAssembly(), 0);
  dv_CollectTopAssembly(&n, &tops);
  ASSERT_EQ(n, 1);
  EXPECT_NE(tops[0], top);
  dv_GetAssemblyInstance(tops[0], &n, &instances);
  EXPECT_EQ(n, 3);  // two former tops and the loose body
  dv_free(&instances);
  dv_free(&tops);
}

// A path colour takes instances placed one in another, components 0..1, and replaces the colour
// of the same path.
TEST_F(ModelTest, InstancePathColoursTakeOnlyChainsOfInstances) {
  Small s = MakeSmall();
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  dv_Handle top = nullptr, sub = nullptr, in_top = nullptr, in_sub = nullptr, loose = nullptr;
  ASSERT_EQ(dv_CreateAssembly(1, 0, 0, "top", &top), 0);
  ASSERT_EQ(dv_CreateAssembly(2, 0, 0, "sub", &sub), 0);
  ASSERT_EQ(dv_CreateAssemblyInstance(1, sub, "sub#1", identity, &in_top), 0);
  ASSERT_EQ(dv_AttachAssemblyInstance(top, in_top), 0);
  ASSERT_EQ(dv_CreateAssemblyInstance(2, s.body, "part#1", identity, &in_sub), 0);
  ASSERT_EQ(dv_AttachAssemblyInstance(sub, in_sub), 0);
  ASSERT_EQ(dv_CreateAssemblyInstance(3, s.body, "part#2", identity, &loose), 0);
  ASSERT_EQ(dv_AttachAssemblyInstance(top, loose), 0);
  const double green[3] = {0, 1, 0};
  struct Case {
    std::vector<dv_Handle> path;
    std::array<double, 3> rgb;
    bool taken;
  };
  // A path is accepted when each instance's content holds the next one, as with sub#1 then part#1,
  // or when it is a single instance. A reversed or broken chain, an empty path, a body in place of
  // an instance, and a component of 1.5 or NaN are all refused.
  const Case cases[] = {
      {{in_top, in_sub}, {1, 0, 0}, true},
      {{in_sub}, {0, 0, 1}, true},
      {{in_top, loose}, {1, 0, 0}, false},  // part#2 is not in sub
      {{in_sub, in_top}, {1, 0, 0}, false},
      {{in_top, in_sub}, {1.5, 0, 0}, false},
      {{in_top, in_sub}, {std::nan(""), 0, 0}, false},
      {{}, {1, 0, 0}, false},
      {{s.body}, {1, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dv_SetInstancePathColor(c.path.data(), static_cast<int>(c.path.size()), c.rgb.data()) == 0, c.taken)
        << c.path.size() << " instances, red " << c.rgb[0];
  const dv_Handle path[2] = {in_top, in_sub};
  // Green on the path that is already red replaces that colour instead of adding a third entry.
  ASSERT_EQ(dv_SetInstancePathColor(path, 2, green), 0);
  std::vector<dv_InstancePathColor> colours;
  ASSERT_EQ(dv_GetInstancePathColors(&colours), 0);
  // Two paths were accepted: (sub#1, part#1) and part#1 alone. The first keeps its place and now
  // holds green.
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0].path, std::vector<dv_Handle>(path, path + 2));
  EXPECT_EQ(colours[0].rgb[1], 1.0);
}

// Components are given in 0..100 and come back in 0..1: 100, 50 and 25 give 1, 0.5 and 0.25, while
// 150 is held at 1 and -3 at 0. Id -1 converts to nothing.
TEST_F(ModelTest, ColoursNamesAndProductIds) {
  const struct {
    int r, g, b;
    double er, eg, eb;
  } colours[] = {{0, 0, 0, 0, 0, 0}, {100, 50, 25, 1, 0.5, 0.25}, {150, -3, 100, 1, 0, 1}};
  for (const auto& c : colours) {
    dv_ColorRecord record;
    ASSERT_EQ(dv_ConvertGav2ColorIdToMaterialColorRgb(ConvertRgbToId(c.r, c.g, c.b), &record), 0);
    EXPECT_EQ(record.kind, 1);
    EXPECT_DOUBLE_EQ(record.r, c.er);
    EXPECT_DOUBLE_EQ(record.g, c.eg);
    EXPECT_DOUBLE_EQ(record.b, c.eb);
  }
  dv_ColorRecord none;
  EXPECT_NE(dv_ConvertGav2ColorIdToMaterialColorRgb(-1, &none), 0);

  Small s = MakeSmall();
  const dv_ColorBlock no_colour{0, 1, 1, 1};
  double rgb[3];
  int has = -1;
  // The first field of dv_ColorBlock is HasRgb, and 0 leaves the face without a colour.
  dv_SetFaceMaterialColor(s.face, &no_colour);
  dv_GetFaceMaterialColorRgb(s.face, rgb, &has);
  EXPECT_EQ(has, 0) << "HasRgb 0 is no colour";

  dv_Handle b2 = nullptr, b3 = nullptr;
  // '/' and ':' are replaced by '_', which makes this name equal to b2's. The clash is then
  // resolved by giving b2, made later, the suffix "_2". CON, a device name that Windows refuses
  // for files, gains a leading '_'.
  dv_SetBodyName(s.body, "a/b:c");
  dv_addbdy(2, -1, -1, &b2);
  dv_SetBodyName(b2, "a_b_c");
  dv_addbdy(3, -1, -1, &b3);
  dv_SetBodyName(b3, "CON");
  dv_AvoidProhibitedNameOnWindows2(5);
  dv_AvoidSameNameObject(3);
  std::string n1, n2, n3;
  dv_GetBodyName(s.body, &n1);
  dv_GetBodyName(b2, &n2);
  dv_GetBodyName(b3, &n3);
  EXPECT_EQ(n1, "a_b_c");
  EXPECT_EQ(n2, "a_b_c_2");
  EXPECT_EQ(n3, "_CON");

  // A part's source holds only the make-or-buy texts the file format allows.
  for (const char* source : {"MADE", "BOUGHT", "NOT_KNOWN", ""}) EXPECT_EQ(dv_SetPartSource(s.body, source), dv_OK);
  // A null source is also accepted. The texts must match in case, so "made" is refused.
  EXPECT_EQ(dv_SetPartSource(s.body, nullptr), dv_OK);
  EXPECT_EQ(dv_SetPartSource(s.body, "made"), dv_ErrArgument);

  long org = 0, dst = 0;
  // 198001 splits into 198 and 1, and dv_GetProductIDFromSystemID joins them back.
  ASSERT_EQ(dv_ParseProductID(198001, &org, &dst), 0);
  EXPECT_EQ(org, 198);
  EXPECT_EQ(dst, 1);
  EXPECT_EQ(dv_GetProductIDFromSystemID(198, 1), 198001);
}

// Elements with the same display attributes share them: a change to one element reaches no
// other, and a colour keeps its sign bit (-0 and 0 are not merged).
TEST_F(ModelTest, DisplayChangesStayWithTheirElement) {
  // t lies in a second body with ids offset by 10. Each change is made on one of the two and
  // checked on both.
  Small s = MakeSmall();
  Small t = MakeSmall(2, 10);
  ASSERT_EQ(dv_SetCurveLayer(s.curve, 7), 0);
  ASSERT_EQ(dv_SetEdgeLayerText(t.edge, "wires"), 0);
  ASSERT_EQ(dv_SetVertexDispAttr(s.start, 1, 0), 0);
  const dv_ColorBlock minus_zero{1, -0.0, 0.5, 1}, zero{1, 0.0, 0.5, 1};
  ASSERT_EQ(dv_SetFaceMaterialColor(s.face, &minus_zero), 0);
  ASSERT_EQ(dv_SetFaceMaterialColor(t.face, &zero), 0);

  int layer = 0, visible = -1;
  dv_GetCurveLayer(s.curve, &layer);
  EXPECT_EQ(layer, 7);
  dv_GetCurveLayer(t.curve, &layer);
  // t.curve still reads layer 1.
  EXPECT_EQ(layer, 1);
  char* text = nullptr;
  // s.edge has no layer text, since the text was set on t.edge only.
  EXPECT_NE(dv_GetEdgeLayerText(s.edge, &text), 0);
  ASSERT_EQ(dv_GetEdgeLayerText(t.edge, &text), 0);
  EXPECT_STREQ(text, "wires");
  // dv_free_memory takes the pointer itself, not its address as dv_free does.
  dv_free_memory(text);
  dv_GetVertexDispAttr(s.start, 1, &visible);
  EXPECT_EQ(visible, 0);
  // Attribute 1 of the end vertex still reads 1.
  dv_GetVertexDispAttr(s.end, 1, &visible);
  EXPECT_EQ(visible, 1);
  double rgb[3];
  int has = 0;
  dv_GetFaceMaterialColorRgb(s.face, rgb, &has);
  // -0.0 and 0.0 compare equal, so only the sign bit shows that the two colours were kept apart.
  EXPECT_TRUE(std::signbit(rgb[0]));
  dv_GetFaceMaterialColorRgb(t.face, rgb, &has);
  EXPECT_FALSE(std::signbit(rgb[0]));
}

// A curve handed over becomes the model's own: the caller's handle is
// cleared, unless the model refused it and the caller still frees it.
TEST_F(ModelTest, CurvesHandedOverOrCopied) {
  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  NbcHandle line = Line(a, b);
  dv_Handle curve = nullptr;
  // Without a body, the curve is refused with dv_ErrState and line keeps its value, so the caller
  // still owns it.
  EXPECT_EQ(dv_crecrv2Owned(1, 1, 1, nullptr, 1, 1, 0, &line, &curve), dv_ErrState) << "no body yet";
  ASSERT_NE(line, nullptr);
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, 1, &body), 0);
  NbcHandle none = nullptr;
  // A null curve, or a null pointer to one, is refused.
  EXPECT_EQ(dv_crecrv2Owned(1, 1, 1, nullptr, 1, 1, 0, &none, &curve), dv_ErrArgument);
  EXPECT_EQ(dv_crecrv2Owned(1, 1, 1, nullptr, 1, 1, 0, nullptr, &curve), dv_ErrArgument);
  const NbcHandle given = line;
  // On success the model takes line and clears the caller's handle. The curve then holds the very
  // geometry given.
  ASSERT_EQ(dv_crecrv2Owned(3, 1, 1, nullptr, 1, 1, 0, &line, &curve), 0);
  EXPECT_EQ(line, nullptr);
  NbcHandle held = nullptr;
  ASSERT_EQ(dv_GetCurveGeometryPtr(curve, &held), 0);
  EXPECT_EQ(held, given);
  dv_Handle copied = nullptr;
  // dv_crecrv2 copies the geometry, so the new curve holds a different handle.
  ASSERT_EQ(dv_crecrv2(3, 1, 1, nullptr, 1, 1, 0, held, &copied), 0);
  NbcHandle copy = nullptr;
  ASSERT_EQ(dv_GetCurveGeometryPtr(copied, &copy), 0);
  EXPECT_NE(copy, held);
  double p[3];
  // The copy ends at b, so its point at parameter 1 has z 6. Both curves belong to the model, so
  // nothing is freed here.
  ASSERT_EQ(dv_gtptvc(nullptr, 1, 1.0, copy, p, nullptr, nullptr), 0);
  EXPECT_EQ(p[2], 6.0);
}

// The line runs from (0,0,0) to (10,0,0) over parameters 0..1, so parameter 0.25 gives x 2.5.
TEST_F(ModelTest, CurveQueriesAndUvCurves) {
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  NbcHandle line = Line(a, b);
  double p[3], t = 0, foot[3], distance = 0;
  ASSERT_EQ(dv_gtptvc(nullptr, 0, 0.25, line, p, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(p[0], 2.5);
  const double off[3] = {7, 3, 0};
  // The foot of (7,3,0) on the line is (7,0,0), at parameter 0.7 and distance 3. dv_cvprp1 starts
  // from 0.1 and must reach the same foot.
  ASSERT_EQ(dv_cvprp0(nullptr, 0.01, line, off, &t, foot, &distance), 0);
  EXPECT_NEAR(t, 0.7, 1e-12);
  EXPECT_NEAR(distance, 3.0, 1e-12);
  ASSERT_EQ(dv_cvprp1(nullptr, 0.01, line, off, 0.1, &t, foot, &distance), 0);
  EXPECT_NEAR(t, 0.7, 1e-12);

  // A uv line across a plane gives the 3D line exactly; on a curved patch a polyline in tolerance.
  const double o[3] = {0, 0, 0}, u[3] = {10, 0, 0}, v[3] = {0, 20, 0};
  NbfHandle plane = Patch(o, u, v);
  // The uv line runs along v at u 0.5. On the plane its end at v 1 is 0.5·(10,0,0) + 1·(0,20,0) =
  // (5,20,0). With tolerance -1 the result is exact, which approximated 0 reports.
  const double uv0[3] = {0.5, 0, 0}, uv1[3] = {0.5, 1, 0};
  NbcHandle uv = Line(uv0, uv1), out = nullptr;
  int points = 0, approximated = -1;
  ASSERT_EQ(dv_CalculateCurveFromUV2(nullptr, -1.0, 1, plane, uv, &out, &points, &approximated), 0);
  EXPECT_EQ(approximated, 0);
  dv_gtptvc(nullptr, 0, 1.0, out, p, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(p[0], 5.0);
  EXPECT_DOUBLE_EQ(p[1], 20.0);
  nwFreNbs(&out);
  // Four homogeneous control points (x, y, z, w), each of weight 1. Only one corner is raised, to
  // z 8, which twists the patch.
  double q[16] = {0, 0, 0, 1, 0, 10, 0, 1, 10, 0, 0, 1, 10, 10, 8, 1};  // a twisted bilinear patch
  const double knots[4] = {0, 0, 1, 1};
  NbfHandle twisted = nullptr;
  ASSERT_EQ(nfStNURB(2, 2, 2, 2, q, knots, knots, &twisted), 0);
  const double d0[3] = {0, 0, 0}, d1[3] = {1, 1, 0};
  NbcHandle diagonal = Line(d0, d1);
  // With tolerance 0.01 the diagonal becomes a fitted curve, reported by approximated 1 and by
  // more than one point.
  ASSERT_EQ(dv_CalculateCurveFromUV2(nullptr, 0.01, 1, twisted, diagonal, &out, &points, &approximated), 0);
  EXPECT_EQ(approximated, 1);
  EXPECT_GT(points, 1);
  for (double s = 0; s <= 1.0; s += 0.01) {  // S(s, s) = (10s, 10s, 8s^2) against the fitted curve
    double c[3], z[3];
    dv_gtptvc(nullptr, 0, s, out, c, nullptr, nullptr);
    const double exact[3] = {10 * s, 10 * s, 8 * s * s};
    for (int k = 0; k < 3; ++k) z[k] = c[k] - exact[k];
    // Each sample along the diagonal must lie within 0.011 of the exact point, a small margin over
    // the 0.01 tolerance.
    EXPECT_LT(std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]), 0.011) << s;
  }
  nwFreNbs(&out);
  nwFreNbs(&line);
  nwFreNbs(&uv);
  nwFreNbs(&diagonal);
  nfFreNbf(&plane);
  nfFreNbf(&twisted);
}

// A uv curve's analytic description is in the surface's parameters: the 3D
// curve made of it never carries it. A uv line along u, mapped on a patch
// whose u runs along z, is a line along z (the uv direction would say x).
TEST_F(ModelTest, AUvCurvesDescriptionStaysInTheSurfacesParameters) {
  // The patch maps (u, v) to (1,2,3) + u·(0,0,10) + v·(0,-20,0), so u runs along z.
  const double o[3] = {1, 2, 3}, u[3] = {0, 0, 10}, v[3] = {0, -20, 0};
  NbfHandle plane = Patch(o, u, v);
  const double uv_origin[3] = {0.25, 0.5, 0}, uv_direction[3] = {1, 0, 0};
  AcHandle analytic = nullptr;
  // The uv line starts at (0.25, 0.5) and runs along u over 0..0.5, ending at (0.75, 0.5).
  ASSERT_EQ(ac_CreateLine(uv_origin, uv_direction, 0.0, 0.5, &analytic), 0);
  NbcHandle uv = nullptr;
  ASSERT_EQ(gm_CnvLineToNURB(analytic, &uv), 0);
  double uv_record[kNbAnalyticRecordSize] = {};
  ASSERT_EQ(nwGetAnalyticRecord(uv, uv_record), 0);
  ASSERT_NE(uv_record[0], 0.0);  // the uv line carries its description

  NbcHandle out = nullptr;
  int points = 0, approximated = -1;
  ASSERT_EQ(dv_CalculateCurveFromUV2(nullptr, -1.0, 1, plane, uv, &out, &points, &approximated), 0);
  EXPECT_EQ(approximated, 0);
  double record[kNbAnalyticRecordSize] = {};
  // The output may carry no record at all; if it does, its first entry must be 0.
  if (nwGetAnalyticRecord(out, record) == 0) {
    EXPECT_EQ(record[0], 0.0);
  }
  int tag = 0;
  ASSERT_EQ(ac_GetNbcType(out, &tag), 0);
  EXPECT_NE(tag, 1);  // undetermined until recognised from the 3D geometry
  // The ends: uv (0.25, 0.5) and (0.75, 0.5) on the patch.
  int count = 0;
  ASSERT_EQ(ac_GetNbcNumCpt(out, &count), 0);
  double start[3], end[3], w0 = 0, w1 = 0;
  ASSERT_EQ(ac_GetNbcCptHom(out, 0, start, &w0), 0);
  ASSERT_EQ(ac_GetNbcCptHom(out, count - 1, end, &w1), 0);
  // (0.25, 0.5) maps to (1, 2 - 10, 3 + 2.5) = (1, -8, 5.5), and (0.75, 0.5) maps to (1, -8, 3 +
  // 7.5) = (1, -8, 10.5).
  const double expected_start[3] = {1, -8, 5.5}, expected_end[3] = {1, -8, 10.5};
  for (int k = 0; k < 3; ++k) {
    // The control points are homogeneous, so dividing by the weight gives the point.
    EXPECT_NEAR(start[k] / w0, expected_start[k], 1e-12) << k;
    EXPECT_NEAR(end[k] / w1, expected_end[k], 1e-12) << k;
  }
  nwFreNbs(&out);
  nwFreNbs(&uv);
  nfFreGeo(&analytic);
  nfFreNbf(&plane);
}

}  // namespace

namespace {

// A camera made by dravon::MakeCamera holds its kind, axes and eye from the start. Its name,
// target and zoom are absent until added, and then they read back.
TEST(CameraTest, CamerasHoldWhatTheReaderFillsIn) {
  dv_clrall();
  dv_Handle body = nullptr, vertex = nullptr;
  dv_addbdy(1, -1, -1, &body);
  const double p[3] = {0, 0, 0};
  dv_addvtx(1, 1, 1, 1, 1, -1, p, &vertex);
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, eye[3] = {0, 0, 100};
  dv_Handle camera = dravon::MakeCamera(body, 1, x, y, z, eye, 0.5);
  int type = 0, kind = -1, has = -1, found = -1;
  // Attributes report type 26. A body is not an attribute, so the same query fails on it.
  EXPECT_EQ((dv_GetAttrType(camera, &type), type), 26);
  double ax[3], ay[3], az[3], ae[3], target[3], w = 0, h = 0;
  ASSERT_EQ(dv_GetCameraData(camera, &kind, ax, ay, az, ae, nullptr), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(ae[2], 100);
  // Without a target, has reads 0. The zoom query fails, and the name query reports found 0.
  EXPECT_EQ((dv_GetCameraTarget(camera, target, &has), has), 0);
  EXPECT_NE(dv_GetCameraZoom(camera, &w, &h), 0);
  std::string name;
  EXPECT_EQ((dv_GetCameraName(camera, &found, &name), found), 0);

  const double t[3] = {1, 2, 3};
  dv_AddCameraName(camera, "Front");
  dv_AddCameraTarget(camera, t);
  dv_AddCameraZoom2Dir(camera, 40, 30);
  dv_SetCameraDefaultPmiVisibility(camera, 2);
  // Setting the same vertex's visibility twice still lists it only once.
  dv_SetCameraPmiVisibility(camera, vertex, 1);
  dv_SetCameraPmiVisibility(camera, vertex, 1);
  EXPECT_EQ((dv_GetCameraName(camera, &found, &name), name), "Front");
  EXPECT_EQ((dv_GetCameraTarget(camera, target, &has), target[2]), 3);
  EXPECT_EQ(has, 1);
  ASSERT_EQ(dv_GetCameraZoom(camera, &w, &h), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  int n = 0;
  dv_Handle* shown = nullptr;
  // Lists the elements explicitly given visibility 1, apart from the camera's default of 2.
  ASSERT_EQ(dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &n, &shown), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(shown[0], vertex);
  dv_free(&shown);
  EXPECT_NE(dv_GetAttrType(body, &type), 0);
  dv_clrall();
}

}  // namespace
