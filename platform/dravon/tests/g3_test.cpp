// Second-layer calls: components and occurrence trees, attributes and element references,
// polygon sets, annotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "../src/index_column.hpp"

namespace {

// Copies a library-allocated array into a vector, then releases it with dv_free. A null array
// gives an empty vector whatever count holds, so it can wrap a call that left the pointer null.
template <class T>
std::vector<T> Take(T* array, int count) {
  std::vector<T> out(array, array + (array != nullptr ? count : 0));
  dv_free(&array);
  return out;
}

// Asks for every body of the current model only to learn how many there are, and releases the list
// straight away.
int BodyCount() {
  int n = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(dv_GetModel(), &n, &bodies);
  dv_free(&bodies);
  return n;
}

// Each test starts from a cleared model holding one body, kept in body_. TearDown clears again so
// no test sees elements left by another.
class G3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dv_clrall();
    // A fatal failure here makes gtest skip the test body, so every test that runs has a non-null
    // body_.
    ASSERT_EQ(dv_addbdy(1, -1, -1, &body_), 0);
  }
  void TearDown() override { dv_clrall(); }
  dv_Handle body_ = nullptr;
};

// The second-layer model is reached only from the first-layer model and is the same handle on each
// call. Components need kind 3. An occurrence tree needs a representation of its own component.
// Conversion turns only attached trees into bodies, and a repeated run adds nothing.
TEST_F(G3Test, OccurrenceTreesBecomeBodiesOnce) {
  dv_Handle model3 = nullptr, again = nullptr, component = nullptr, other = nullptr, rep = nullptr, tree = nullptr;
  // A body handle is refused; only the first-layer model handle yields the second-layer model.
  EXPECT_NE(g3_GetModel(body_, &model3), 0);
  ASSERT_EQ(g3_GetModel(dv_GetModel(), &model3), 0);
  ASSERT_EQ(g3_GetModel(dv_GetModel(), &again), 0);
  EXPECT_EQ(model3, again);
  // Kind 2 and a non-model parent are refused. Kind 3 is accepted twice and gives two distinct
  // components.
  EXPECT_NE(g3_CreateComponent(model3, 2, &component), 0);
  EXPECT_NE(g3_CreateComponent(body_, 3, &component), 0);
  ASSERT_EQ(g3_CreateComponent(model3, 3, &component), 0);
  ASSERT_EQ(g3_CreateComponent(model3, 3, &other), 0);
  // The name holds non-ASCII bytes and is later compared byte for byte on the body made from this
  // component.
  ASSERT_EQ(g3_SetComponentName(component, "Teil \xE2\x91\xA0"), 0);
  ASSERT_EQ(g3_CreatePolygonRep(component, &rep), 0);
  EXPECT_NE(g3_CreateComponentOccTree(other, rep, &tree), 0) << "a representation of another component";
  ASSERT_EQ(g3_CreateComponentOccTree(component, rep, &tree), 0);
  ASSERT_EQ(g3_AttachModelOccTree(model3, tree), 0);
  // Attaching the same tree a second time is a state error, not a silent success.
  EXPECT_EQ(g3_AttachModelOccTree(model3, tree), dv_ErrState);
  // A tree for the second component is built but never attached, to show that conversion skips it.
  dv_Handle unattached_rep = nullptr, unattached = nullptr;
  ASSERT_EQ(g3_CreatePolygonRep(other, &unattached_rep), 0);
  ASSERT_EQ(g3_CreateComponentOccTree(other, unattached_rep, &unattached), 0);

  // Argument 1 is refused. Argument 0 is run twice to show that the second run finds the tree
  // already converted.
  EXPECT_NE(g3_CnvOccTreeToV2AssemblyAll(1), 0);
  ASSERT_EQ(g3_CnvOccTreeToV2AssemblyAll(0), 0);
  ASSERT_EQ(g3_CnvOccTreeToV2AssemblyAll(0), 0);
  // Two bodies: body_ from SetUp and one made from the attached tree. Neither the unattached tree
  // nor the repeated run adds a body.
  ASSERT_EQ(BodyCount(), 2) << "one body for the attached tree, made once";
  dv_Handle current = nullptr;
  // Conversion does not switch the current body to the one it made.
  dv_GetCurrentBody(&current);
  EXPECT_EQ(current, body_);
  dv_Handle* bodies = nullptr;
  int n = 0;
  dv_GetModelAllBody(dv_GetModel(), &n, &bodies);
  // The made body is second in the model's list, at index 1. It takes the component's name and
  // gets number 2, following body_.
  dv_Handle made = Take(bodies, n)[1];
  std::string name;
  dv_GetBodyName(made, &name);
  EXPECT_EQ(name, "Teil \xE2\x91\xA0");
  int number = 0;
  dv_getidx(made, &number);
  EXPECT_EQ(number, 2);
  dv_Handle* reps = nullptr;
  // The made body lists two representations in order: first the polygon representation carried in
  // by the tree, then its own gav3 representation. That gav3 representation's owner is the
  // original component, so body and component reach each other both ways.
  ASSERT_EQ(g3_GetBodyAllCompRep(made, &n, &reps), 0);
  std::vector<dv_Handle> list = Take(reps, n);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(g3_CastCompRepToPolygonRep(list[0]), rep);
  EXPECT_EQ(g3_CastCompRepToPolygonRep(list[1]), nullptr) << "the body's own representation";
  dv_Handle gav3 = nullptr, owner = nullptr;
  ASSERT_EQ(g3_GetBodyGav3CompRep(made, &gav3), 0);
  EXPECT_EQ(gav3, list[1]);
  ASSERT_EQ(g3_GetCompRepOwnerComponent(gav3, &owner), 0);
  EXPECT_EQ(owner, component);
  // The cast keeps a component's handle. A polygon representation is not a component, so the cast
  // yields null.
  EXPECT_EQ(g3_CastComponentToElement(owner), component);
  EXPECT_EQ(g3_CastComponentToElement(rep), nullptr);
}

// Cameras hang on a body's component and annotations on the occurrence using its representation.
// Both are found by attribute type from the second layer and map to first-layer handles and back.
TEST_F(G3Test, AttributesLeadFromBodiesToAnnotationsAndCameras) {
  dv_Handle rep = nullptr, component = nullptr, camera = nullptr, annotation = nullptr, plane = nullptr;
  // Each body already has a gav3 representation, and its owner component is where the camera is
  // attached.
  ASSERT_EQ(g3_GetBodyGav3CompRep(body_, &rep), 0);
  ASSERT_EQ(g3_GetCompRepOwnerComponent(rep, &component), 0);
  const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, eye[3] = {0, 0, 10};
  // Only the last entry is NaN, so camera axes are checked entry by entry.
  double bad_axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, NAN};
  struct Case {
    int type;
    dv_Handle component;
    int projection, reserved;
    const double* axes;
  };
  // Each case changes one argument from the accepted call below: type 25, a representation instead
  // of a component, projection 2, reserved 1, NaN axes. Every one of them is refused.
  for (const Case& c : {Case{25, component, 0, 0, axes}, Case{26, rep, 0, 0, axes}, Case{26, component, 2, 0, axes},
                        Case{26, component, 0, 1, axes}, Case{26, component, 0, 0, bad_axes}})
    EXPECT_NE(g3_CreateCamera(c.type, c.component, c.projection, c.reserved, c.axes, eye, &camera), 0);
  ASSERT_EQ(g3_CreateCamera(26, component, 1, 0, axes, eye, &camera), 0);
  // Types 100 and 1 are both accepted here, but only the type-100 one shows up among the
  // occurrence's attributes below.
  ASSERT_EQ(g3_CreateAnnotation(100, body_, &annotation), 0);
  ASSERT_EQ(g3_CreateAnnotation(1, body_, &plane), 0);

  int n = 0, type = 0;
  dv_Handle* list = nullptr;
  // Filtering the component's related attributes by 26 finds exactly the one camera. Its gav2
  // attribute is the first-layer camera handle, and g3_GetAttributeGav3Attribute maps that handle
  // back.
  ASSERT_EQ(g3_GetElementAllRelatedAttributeOfType(g3_CastComponentToElement(component), 26, &n, &list), 0);
  std::vector<dv_Handle> cameras = Take(list, n);
  ASSERT_EQ(cameras.size(), 1u);
  dv_Handle gav2 = nullptr;
  ASSERT_EQ(g3_GetGav2Attribute(cameras[0], &gav2), 0);
  EXPECT_EQ(gav2, camera);
  EXPECT_EQ(g3_GetAttributeGav3Attribute(camera), cameras[0]);
  EXPECT_EQ((dv_GetAttrType(camera, &type), type), 26);
  int kind = -1;
  double x[3], y[3], z[3], e[3];
  // The last output may be null. Kind reads back as the projection passed (1), and e[2] is the
  // eye's z of 10.
  ASSERT_EQ(dv_GetCameraData(camera, &kind, x, y, z, e, nullptr), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(e[2], 10);

  // The body's representation is used by exactly one occurrence. That occurrence's type-30001
  // attributes are its annotations.
  ASSERT_EQ(g3_GetCompRepAllUsingOccurrence(rep, &n, &list), 0);
  std::vector<dv_Handle> occurrences = Take(list, n);
  ASSERT_EQ(occurrences.size(), 1u);
  ASSERT_EQ(g3_GetOccurrenceAllAttributeOfType(occurrences[0], 30001, &n, &list), 0);
  std::vector<dv_Handle> annotations = Take(list, n);
  ASSERT_EQ(annotations.size(), 1u) << "reference planes are parts, not annotations";
  ASSERT_EQ(g3_GetAttributeGav2Attribute(annotations[0], &gav2), 0);
  EXPECT_EQ(gav2, annotation);
  EXPECT_EQ(g3_GetAttributeGav3Attribute(annotation), annotations[0]);
  // Only the annotation gets a gav3 attribute; the handle created with type 1 maps to null.
  EXPECT_EQ(g3_GetAttributeGav3Attribute(plane), nullptr);
  // An annotation created with type 100 reports attribute type 30001.
  EXPECT_EQ((dv_GetAttrType(annotation, &type), type), 30001);
  // The first-layer annotation handle is not an element, so it does not cast to an attribute. A
  // gav3 attribute, in contrast, casts to an element with the same handle.
  EXPECT_EQ(g3_CastElementToAttribute(annotation), nullptr);
  EXPECT_EQ(g3_CastAttributeToElement(annotations[0]), annotations[0]);

  // The camera keeps the annotation's attribute as an element reference the writer resolves.
  dv_Handle element = g3_CastAttributeToElement(g3_GetAttributeGav3Attribute(annotation));
  // The same element is shown twice, yet the list holds one entry. That entry is an element
  // reference rather than the element, which is what the following casts check.
  ASSERT_EQ(dv_SetCameraPmiVisibility(camera, element, 1), 0);
  ASSERT_EQ(dv_SetCameraPmiVisibility(camera, element, 1), 0);
  ASSERT_EQ(dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &n, &list), 0);
  std::vector<dv_Handle> shown = Take(list, n);
  ASSERT_EQ(shown.size(), 1u);
  dv_Handle reference = g3_CastElementToElementReference(shown[0]);
  ASSERT_NE(reference, nullptr);
  // Only the reference carries an alias. Resolving it gives one element, which casts back to the
  // annotation's attribute.
  EXPECT_EQ(g3_GetElementReferenceAlias(element), nullptr);
  ASSERT_EQ(g3_ResolveElementAlias(g3_GetElementReferenceAlias(reference), &n, &list), 0);
  std::vector<dv_Handle> resolved = Take(list, n);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(g3_CastElementToAttribute(resolved[0]), element);
  // Passing the reference with 0 hides the element it stands for, so the shown list becomes empty.
  ASSERT_EQ(dv_SetCameraPmiVisibility(camera, reference, 0), 0);
  ASSERT_EQ(dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &n, &list), 0);
  EXPECT_EQ(n, 0);
  // The list is released even when the count is 0.
  dv_free(&list);

  // Annotations and cameras are content: the body is not deleted under them.
  dv_Handle body = body_;
  // dv_DeleteBody takes the handle by address, so a copy is passed and body_ stays as it was for
  // TearDown.
  EXPECT_EQ(dv_DeleteBody(&body), dv_ErrNotEmpty);
}

// Polygons are content only where a volume holds a face; an instance placing
// a body makes it undeletable, not full.
TEST_F(G3Test, APolygonVolumeOfNoFaceHoldsNothing) {
  // A volume with a set but no face leaves the body empty, so IsBodyEmpty reports 1.
  dv_Handle rep3 = nullptr, component = nullptr, rep = nullptr, volume = nullptr, set = nullptr;
  ASSERT_EQ(g3_GetBodyGav3CompRep(body_, &rep3), 0);
  ASSERT_EQ(g3_GetCompRepOwnerComponent(rep3, &component), 0);
  ASSERT_EQ(g3_CreatePolygonRep(component, &rep), 0);
  ASSERT_EQ(g3_CreatePolygonRepVolume(rep, &volume), 0);
  ASSERT_EQ(g3_InitializePolygonVolumeByDefaultPolygonSet(volume, 2, &set), 0);
  int empty = -1;
  EXPECT_EQ((dv_IsBodyEmpty(body_, &empty), empty), 1);

  dv_Handle assembly = nullptr, instance = nullptr;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(dv_CreateAssembly(1, 0, 0, "pair", &assembly), 0);
  // Placing body_ through an instance makes IsBodyEmpty report 0, while IsBodyContentEmpty still
  // reports 1. The instance counts only for the first.
  ASSERT_EQ(dv_CreateAssemblyInstance(2, body_, "left", identity, &instance), 0);
  EXPECT_EQ((dv_IsBodyEmpty(body_, &empty), empty), 0);
  EXPECT_EQ((dv_IsBodyContentEmpty(body_, &empty), empty), 1);

  // One triangle, grouped and turned into a face, is enough to make the content non-empty. A null
  // body is refused.
  const double p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  g3_Index corners[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(g3_AddDefaultPolygonSetVertex(set, p[i], &corners[i]), 0);
  g3_Index polygon = 0, group = 0;
  dv_Handle face = nullptr;
  ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(set, 3, corners, nullptr, &polygon), 0);
  ASSERT_EQ(g3_AddDefaultPolygonSetPolygonGroup(set, 1, &polygon, &group), 0);
  ASSERT_EQ(g3_CreatePolygonVolumeFace(volume, group, &face), 0);
  EXPECT_EQ((dv_IsBodyContentEmpty(body_, &empty), empty), 0);
  EXPECT_NE(dv_IsBodyContentEmpty(nullptr, &empty), 0);
}

// A set with vertices 1..4, polygon 1 (square with a triangular hole: loops 1 and 2), polygon 2
// (a triangle) and group 1 = {2, 1}.
class PolygonSetTest : public G3Test {
 protected:
  // Before initialisation the volume has no set (dv_ErrNotFound), and initialising it twice is a
  // state error. Indices start at 1 and rise by one: the fourth vertex is 4, the polygons are 1
  // and 2, and the hole becomes loop 2 of polygon 1 because the outer loop is 1.
  void SetUp() override {
    G3Test::SetUp();
    dv_Handle model3 = nullptr, component = nullptr, rep = nullptr;
    // These two return codes are not checked; a failure shows up at the representation assert
    // instead.
    g3_GetModel(dv_GetModel(), &model3);
    g3_CreateComponent(model3, 3, &component);
    ASSERT_EQ(g3_CreatePolygonRep(component, &rep), 0);
    ASSERT_EQ(g3_CreatePolygonRepVolume(rep, &volume_), 0);
    ASSERT_EQ(g3_GetPolygonVolumePolygonSet(volume_, &set_), dv_ErrNotFound);
    ASSERT_EQ(g3_InitializePolygonVolumeByDefaultPolygonSet(volume_, 2, &set_), 0);
    dv_Handle second = nullptr;
    EXPECT_EQ(g3_InitializePolygonVolumeByDefaultPolygonSet(volume_, 2, &second), dv_ErrState);
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    g3_Index v = 0;
    for (const auto& xyz : p) ASSERT_EQ(g3_AddDefaultPolygonSetVertex(set_, xyz, &v), 0);
    EXPECT_EQ(v, 4u);
    // Loops are plain vertex-index lists. The hole's geometry is never checked against the square.
    const g3_Index square[4] = {1, 2, 3, 4}, hole[3] = {1, 3, 4}, triangle[3] = {2, 3, 4};
    g3_Index polygon = 0, loop = 0;
    ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(set_, 4, square, nullptr, &polygon), 0);
    EXPECT_EQ(polygon, 1u);
    ASSERT_EQ(g3_AddDefaultPolygonSetInnerLoopToLastPolygon(set_, 3, hole, nullptr, &loop), 0);
    EXPECT_EQ(loop, 2u);
    ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(set_, 3, triangle, nullptr, &polygon), 0);
    EXPECT_EQ(polygon, 2u);
    // Polygon 2 is listed before 1, and the group keeps that order when read back.
    const g3_Index members[2] = {2, 1};
    ASSERT_EQ(g3_AddDefaultPolygonSetPolygonGroup(set_, 2, members, &group_), 0);
    ASSERT_EQ(g3_CreatePolygonVolumeFace(volume_, group_, &face_), 0);
  }
  dv_Handle volume_ = nullptr, set_ = nullptr, face_ = nullptr;
  g3_Index group_ = 0;
};

TEST_F(PolygonSetTest, ReadsBackWhatWasAdded) {
  // The cast keeps a set's handle and yields null for a volume.
  EXPECT_EQ(g3_CastDefaultPolygonSetToPolygonSet(set_), set_);
  EXPECT_EQ(g3_CastDefaultPolygonSetToPolygonSet(volume_), nullptr);
  int n = 0;
  g3_Index* list = nullptr;
  // n and list are captured by reference. The call passed as rc has filled them before the lambda
  // body runs.
  auto indices = [&](int rc) {
    EXPECT_EQ(rc, 0);
    return Take(list, n);
  };
  EXPECT_EQ(indices(g3_GetPolygonSetAllVertexIndex(set_, &n, &list)), (std::vector<g3_Index>{1, 2, 3, 4}));
  EXPECT_EQ(indices(g3_GetPolygonSetAllPolygonIndex(set_, &n, &list)), (std::vector<g3_Index>{1, 2}));
  EXPECT_EQ(indices(g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set_, 1, &n, &list)), (std::vector<g3_Index>{2, 1}));
  EXPECT_EQ(indices(g3_GetPolygonSetAllLoopIndexInPolygon(set_, 1, &n, &list)), (std::vector<g3_Index>{1, 2}));
  EXPECT_EQ(indices(g3_GetPolygonSetAllLoopIndexInPolygon(set_, 2, &n, &list)), (std::vector<g3_Index>{1}));
  // Loop 2 of polygon 1 has three uses, numbered 1 to 3 by position in the loop. Use 2 maps to
  // vertex 3, the hole's second entry, so use indices are per loop while vertex indices refer to
  // the whole set.
  EXPECT_EQ(indices(g3_GetPolygonSetAllTVertexIndexInLoop(set_, 1, 2, &n, &list)), (std::vector<g3_Index>{1, 2, 3}));
  g3_Index vertex = 0, group = 0;
  ASSERT_EQ(g3_GetPolygonSetTVertexVertexIndex(set_, 1, 2, 2, &vertex), 0);
  EXPECT_EQ(vertex, 3u);
  double xyz[3];
  // Vertex 3 was added as (1, 1, 0), so x + y is exactly 2.
  ASSERT_EQ(g3_GetPolygonSetVertexCoord(set_, 3, xyz), 0);
  EXPECT_EQ(xyz[0] + xyz[1], 2.0);
  ASSERT_EQ(g3_GetPolygonFacePolygonGroupIndex(face_, &group), 0);
  EXPECT_EQ(group, group_);
  dv_Handle* faces = nullptr;
  ASSERT_EQ(g3_GetPolygonVolumeAllFace(volume_, &n, &faces), 0);
  EXPECT_EQ(Take(faces, n), std::vector<dv_Handle>{face_});

  int layer = -5, visible = -5;
  dv_ColorRecord record;
  // On a fresh face, layer and colour are absent (dv_ErrNotFound) while display defaults to 1.
  EXPECT_EQ(g3_GetPolygonFaceLayer(face_, &layer), dv_ErrNotFound);
  EXPECT_EQ(g3_GetPolygonFaceColor(face_, &record), dv_ErrNotFound);
  EXPECT_EQ((g3_GetPolygonFaceDisplay(face_, &visible), visible), 1);
  // too_bright has an entry of 2, which the colour setter refuses. Display likewise accepts 0 but
  // refuses 2.
  const dv_ColorBlock blue{1, 0, 0, 1}, too_bright{1, 2, 0, 0};
  ASSERT_EQ(g3_SetPolygonFaceLayer(face_, 3), 0);
  ASSERT_EQ(g3_SetPolygonFaceDisplay(face_, 0), 0);
  EXPECT_NE(g3_SetPolygonFaceDisplay(face_, 2), 0);
  ASSERT_EQ(g3_SetPolygonFaceColor(face_, &blue), 0);
  EXPECT_NE(g3_SetPolygonFaceColor(face_, &too_bright), 0);
  EXPECT_EQ((g3_GetPolygonFaceLayer(face_, &layer), layer), 3);
  EXPECT_EQ((g3_GetPolygonFaceDisplay(face_, &visible), visible), 0);
  ASSERT_EQ(g3_GetPolygonFaceColor(face_, &record), 0);
  EXPECT_EQ(record.kind, 1);
  EXPECT_EQ(record.b, 1.0);
}

// Each lookup or add is tried with index 0 and with the first index past the end. Every attempt
// gives dv_ErrArgument, and no output is written.
TEST_F(PolygonSetTest, IndicesOutsideTheSetAreRefused) {
  int n = 0;
  g3_Index* list = nullptr;
  g3_Index out = 99;
  double xyz[3] = {7, 7, 7};
  dv_Handle face = nullptr;
  // Each call with index 0 and with the first index past the end.
  const std::vector<std::function<int(g3_Index)>> calls = {
      [&](g3_Index i) { return g3_GetPolygonSetVertexCoord(set_, i == 1 ? 0 : 5, xyz); },
      [&](g3_Index i) { return g3_GetPolygonSetAllLoopIndexInPolygon(set_, i == 1 ? 0 : 3, &n, &list); },
      [&](g3_Index i) { return g3_GetPolygonSetAllTVertexIndexInLoop(set_, i == 1 ? 0 : 3, 1, &n, &list); },
      [&](g3_Index i) { return g3_GetPolygonSetAllTVertexIndexInLoop(set_, 2, i == 1 ? 0 : 2, &n, &list); },
      [&](g3_Index i) { return g3_GetPolygonSetTVertexVertexIndex(set_, 1, i == 1 ? 0 : 3, 1, &out); },
      [&](g3_Index i) { return g3_GetPolygonSetTVertexVertexIndex(set_, 1, 1, i == 1 ? 0 : 5, &out); },
      [&](g3_Index i) { return g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set_, i == 1 ? 0 : 2, &n, &list); },
      [&](g3_Index i) { return g3_CreatePolygonVolumeFace(volume_, i == 1 ? 0 : 2, &face); },
      [&](g3_Index i) {
        // Vertex 0 or 5, while the set holds vertices 1 to 4.
        const g3_Index v[3] = {1, 2, i == 1 ? g3_Index{0} : g3_Index{5}};
        return g3_AddDefaultPolygonSetPolygon(set_, 3, v, nullptr, &out);
      },
      [&](g3_Index i) {
        // Vertex 0 or 5 again, this time in a hole for the last polygon.
        const g3_Index v[3] = {1, 2, i == 1 ? g3_Index{0} : g3_Index{5}};
        return g3_AddDefaultPolygonSetInnerLoopToLastPolygon(set_, 3, v, nullptr, &out);
      },
      [&](g3_Index i) {
        // Polygon 0 or 3, while the set holds polygons 1 and 2.
        const g3_Index p[2] = {1, i == 1 ? g3_Index{0} : g3_Index{3}};
        return g3_AddDefaultPolygonSetPolygonGroup(set_, 2, p, &out);
      },
  };
  // which 1 selects index 0, and which 2 selects the first index past the end.
  for (std::size_t k = 0; k < calls.size(); ++k)
    for (g3_Index which : {1, 2}) EXPECT_EQ(calls[k](which), dv_ErrArgument) << "call " << k << " case " << which;
  // Every output still holds its starting value, so the refused calls wrote nothing.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(out, 99u);
  EXPECT_EQ(xyz[0], 7);
  EXPECT_EQ(face, nullptr);
  // Nothing was added by the refused calls; other refusals.
  const g3_Index v[3] = {1, 2, 3};
  const double nan_point[3] = {0, NAN, 0};
  int reserved = 0;
  // A zero-length loop, a non-null reserved pointer and a NaN coordinate are each refused. The
  // counts after them are unchanged: 2 polygons, 4 vertices, and polygon 2 still with one loop.
  EXPECT_NE(g3_AddDefaultPolygonSetPolygon(set_, 0, v, nullptr, &out), 0);
  EXPECT_NE(g3_AddDefaultPolygonSetPolygon(set_, 3, v, &reserved, &out), 0);
  EXPECT_NE(g3_AddDefaultPolygonSetVertex(set_, nan_point, &out), 0);
  EXPECT_EQ((g3_GetPolygonSetAllPolygonIndex(set_, &n, &list), n), 2);
  dv_free(&list);
  EXPECT_EQ((g3_GetPolygonSetAllVertexIndex(set_, &n, &list), n), 4);
  dv_free(&list);
  EXPECT_EQ((g3_GetPolygonSetAllLoopIndexInPolygon(set_, 2, &n, &list), n), 1);
  dv_free(&list);
  dv_Handle empty = nullptr;
  // On a new set, with no polygon yet, adding an inner loop gives dv_ErrArgument. A set created
  // with 1 instead of 2 is refused.
  ASSERT_EQ(g3_CreateDefaultPolygonSet(2, &empty), 0);
  EXPECT_EQ(g3_AddDefaultPolygonSetInnerLoopToLastPolygon(empty, 0, nullptr, nullptr, nullptr), dv_ErrArgument);
  EXPECT_NE(g3_CreateDefaultPolygonSet(1, &empty), 0);
}

// Sets of every shape the tables store differently, built one after another (each new set trims
// the one before), then read back through the calls; the first grows again after its trim.
TEST_F(G3Test, PolygonSetsGiveBackThePolygonsAdded) {
  using Loops = std::vector<std::vector<g3_Index>>;  // outer loop, then holes
  // Holds a vertex count, polygons as lists of loops, and groups as lists of polygon indices.
  struct Case {
    const char* name;
    int vertices;
    std::vector<Loops> polygons;
    std::vector<std::vector<g3_Index>> groups;
  };
  // The shapes covered are all triangles, all quads, holes in the first and last polygon, loops of
  // one to five vertices, and a set with nothing in it.
  const std::vector<Case> cases = {
      {"triangles", 4, {{{1, 2, 3}}, {{1, 3, 4}}, {{4, 3, 2}}}, {{1, 2}, {3}, {2}}},
      {"quads", 5, {{{1, 2, 3, 4}}, {{2, 3, 4, 5}}}, {{2}, {1}, {1, 2}}},
      {"holes first and last",
       6,
       {{{1, 2, 3, 4}, {5, 6, 1}, {2, 5, 6}}, {{1, 2, 3}}, {{3, 4, 5}}, {{6, 5, 4, 3}, {1, 2, 3}}},
       {{4, 1}, {2, 3}}},
      {"mixed sizes, one-vertex loop", 5, {{{1}}, {{1, 2}}, {{1, 2, 3, 4, 5}}, {{5, 4, 3}}}, {{3, 1, 4, 2}}},
      {"empty", 0, {}, {}},
  };
  std::vector<dv_Handle> sets;
  // Each polygon's first loop goes through AddPolygon and the rest through the inner-loop call.
  // The returned indices must be polygon p+1, loop k+1 (the outer loop is 1) and group g+1.
  for (const Case& c : cases) {
    dv_Handle set = nullptr;
    ASSERT_EQ(g3_CreateDefaultPolygonSet(2, &set), 0);
    g3_Index index = 0;
    for (int v = 0; v < c.vertices; ++v) {
      // Coordinates (v, 2v, -1) are distinct per vertex, though only vertex counts are read back
      // here.
      const double xyz[3] = {double(v), 2.0 * v, -1.0};
      ASSERT_EQ(g3_AddDefaultPolygonSetVertex(set, xyz, &index), 0);
    }
    for (std::size_t p = 0; p < c.polygons.size(); ++p)
      for (std::size_t k = 0; k < c.polygons[p].size(); ++k) {
        const std::vector<g3_Index>& loop = c.polygons[p][k];
        const int count = static_cast<int>(loop.size());
        if (k == 0) {
          ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(set, count, loop.data(), nullptr, &index), 0) << c.name;
          EXPECT_EQ(index, p + 1) << c.name;
        } else {
          ASSERT_EQ(g3_AddDefaultPolygonSetInnerLoopToLastPolygon(set, count, loop.data(), nullptr, &index), 0);
          EXPECT_EQ(index, k + 1) << c.name;
        }
      }
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      ASSERT_EQ(
          g3_AddDefaultPolygonSetPolygonGroup(set, static_cast<int>(c.groups[g].size()), c.groups[g].data(), &index),
          0);
      EXPECT_EQ(index, g + 1) << c.name;
    }
    sets.push_back(set);
  }
  // Once every set is built, the first set gets one more quad with a hole, and the expected case
  // is extended to match. A null output index is accepted.
  std::vector<Case> expected = cases;
  const g3_Index quad[4] = {4, 3, 2, 1}, hole[3] = {3, 2, 1};
  ASSERT_EQ(g3_AddDefaultPolygonSetPolygon(sets[0], 4, quad, nullptr, nullptr), 0);
  ASSERT_EQ(g3_AddDefaultPolygonSetInnerLoopToLastPolygon(sets[0], 3, hole, nullptr, nullptr), 0);
  expected[0].polygons.push_back({{4, 3, 2, 1}, {3, 2, 1}});

  int n = 0;
  g3_Index* list = nullptr;
  // Every loop is rebuilt by mapping each use back to its vertex and must equal the loop as added.
  // One past the last group and past the last polygon must be refused; for the empty set both
  // lookups use index 1.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Case& c = expected[i];
    const dv_Handle set = sets[i];
    ASSERT_EQ(g3_GetPolygonSetAllVertexIndex(set, &n, &list), 0);
    EXPECT_EQ(Take(list, n).size(), static_cast<std::size_t>(c.vertices)) << c.name;
    ASSERT_EQ(g3_GetPolygonSetAllPolygonIndex(set, &n, &list), 0);
    ASSERT_EQ(Take(list, n).size(), c.polygons.size()) << c.name;
    for (std::size_t p = 0; p < c.polygons.size(); ++p) {
      ASSERT_EQ(g3_GetPolygonSetAllLoopIndexInPolygon(set, p + 1, &n, &list), 0);
      ASSERT_EQ(Take(list, n).size(), c.polygons[p].size()) << c.name << " polygon " << p + 1;
      for (std::size_t k = 0; k < c.polygons[p].size(); ++k) {
        std::vector<g3_Index> loop;
        ASSERT_EQ(g3_GetPolygonSetAllTVertexIndexInLoop(set, p + 1, k + 1, &n, &list), 0);
        for (g3_Index use : Take(list, n)) {
          g3_Index vertex = 0;
          ASSERT_EQ(g3_GetPolygonSetTVertexVertexIndex(set, p + 1, k + 1, use, &vertex), 0);
          loop.push_back(vertex);
        }
        EXPECT_EQ(loop, c.polygons[p][k]) << c.name << " polygon " << p + 1 << " loop " << k + 1;
      }
    }
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      ASSERT_EQ(g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set, g + 1, &n, &list), 0);
      EXPECT_EQ(Take(list, n), c.groups[g]) << c.name << " group " << g + 1;
    }
    EXPECT_EQ(g3_GetPolygonSetAllPolygonIndexInPolygonGroup(set, c.groups.size() + 1, &n, &list), dv_ErrArgument);
    EXPECT_EQ(g3_GetPolygonSetAllLoopIndexInPolygon(set, c.polygons.size() + 1, &n, &list), dv_ErrArgument);
  }
}

// Indices past 32 bits: the column widens and keeps what it held.
TEST(IndexColumnTest, WidensWhenAnIndexPassesThirtyTwoBits) {
  // kPast is 4294967296, one past kLargest = 4294967295, the largest value that fits in 32 bits.
  constexpr std::uint64_t kPast = std::uint64_t{1} << 32, kLargest = kPast - 1;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> pushed, appended;
    bool wide;
  };
  // kLargest alone keeps the column narrow. Pushing or appending any value from kPast up,
  // UINT64_MAX included, widens it.
  const std::vector<Case> cases = {
      {"narrow", {0, 1, kLargest}, {7, kLargest}, false},
      {"pushed past", {5, kPast, 6}, {}, true},
      {"appended past", {5}, {1, kPast + 9, 2}, true},
      {"largest", {}, {UINT64_MAX, 0}, true},
  };
  // After the width check, set_back(kPast + 1) forces every column wide, even the narrow one. The
  // copy must still equal every earlier value. For example, narrow {0, 1, kLargest, 7, kLargest}
  // reads back as {0, 1, kLargest, 7, kPast + 1, 3}.
  for (const Case& c : cases) {
    dravon::IndexColumn column;
    std::vector<std::uint64_t> expected;
    for (std::uint64_t v : c.pushed) column.push_back(v), expected.push_back(v);
    column.append(c.appended.data(), c.appended.size());
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(column.wide(), c.wide) << c.name;
    column.set_back(kPast + 1);
    expected.back() = kPast + 1;
    column.push_back(3);
    expected.push_back(3);
    column.shrink_to_fit();
    std::vector<std::uint64_t> read(column.size());
    column.copy(0, column.size(), read.data());
    EXPECT_EQ(read, expected) << c.name;
    EXPECT_TRUE(column.wide()) << c.name;
  }
}

// Three annotations on body_, of types 198, 1 and 12, kept as ann_, plane_ and graphic_.
class AnnotationTest : public G3Test {
 protected:
  void SetUp() override {
    G3Test::SetUp();
    ASSERT_EQ(g3_CreateAnnotation(198, body_, &ann_), 0);
    ASSERT_EQ(g3_CreateAnnotation(1, body_, &plane_), 0);
    ASSERT_EQ(g3_CreateAnnotation(12, body_, &graphic_), 0);
  }
  dv_Handle ann_ = nullptr, plane_ = nullptr, graphic_ = nullptr;
};

TEST_F(AnnotationTest, TypesAndKindsAreChecked) {
  dv_Handle a = nullptr;
  // 30001 is refused here even though annotations report it as their attribute type. A null body
  // is refused too.
  for (int type : {1, 12, 100, 104, 108, 198}) EXPECT_EQ(g3_CreateAnnotation(type, body_, &a), 0) << type;
  for (int type : {0, 2, 11, 99, 109, 197, 199, 30001}) EXPECT_NE(g3_CreateAnnotation(type, body_, &a), 0) << type;
  EXPECT_NE(g3_CreateAnnotation(100, nullptr, &a), 0);
  int type = 0, found = 0;
  // The product checks type and found in one comparison; 12 with found 1 passes.
  ASSERT_EQ(g3_GetAnnType(graphic_, &type, &found), 0);
  EXPECT_EQ(type * found, 12);

  const double p[3] = {0, 0, 0};
  dv_Handle set = nullptr;
  // The return code is unchecked; set is only passed to a call that must refuse plane_.
  g3_CreateDefaultPolygonSet(2, &set);
  // Calls on the wrong kind of element are refused.
  EXPECT_NE(g3_SetRefPlaneOrigin(ann_, p), 0);
  EXPECT_NE(g3_AddAnnRaw3DPolyline(ann_, p, 3), 0);
  EXPECT_NE(g3_SetAnnRawPolygonSet(plane_, set), 0);
  EXPECT_NE(g3_SetAnnRefPlane(ann_, graphic_), 0);
  EXPECT_NE(g3_SetAnnFeatureName(graphic_, "x"), 0);
  EXPECT_NE(g3_SetAnnColor(plane_, 0, 0, 0, 1), 0);
  EXPECT_NE(g3_GetAnnPolylineType(ann_, &type, &found), 0);
  EXPECT_NE(g3_SetGdtType(ann_, 1), 0) << "a GD&T type belongs to type 104";
  EXPECT_NE(g3_SetDimensionType(ann_, 1), 0) << "a dimension type belongs to type 105";
  EXPECT_NE(g3_SetGraphicDataPmiAnnType(ann_, 109), 0);
  EXPECT_NE(g3_SetAnnVisibleFlag(ann_, 2), 0);
  EXPECT_NE(g3_SetAnnLineThicknessType(ann_, 0), 0);
  EXPECT_NE(g3_SetAnnLineThicknessType(ann_, 17), 0);
  EXPECT_NE(g3_SetAnnColor(ann_, 0, 1.5, 0, 1), 0);
  EXPECT_NE(g3_SetAnnXYZ(ann_, 0, INFINITY, 0), 0);
}

// A getter for an unset value still returns 0 and reports found as 0. Scalar outputs keep their
// old contents, shown by d staying -7 and h null.
TEST_F(AnnotationTest, GettersSayWhetherAValueWasGiven) {
  struct Getter {
    const char* name;
    std::function<int(int*)> call;
  };
  int value = -7;
  double d = -7;
  dv_Handle h = nullptr;
  char* text = nullptr;
  dv_Handle* elements = nullptr;
  const std::vector<Getter> getters = {
      {"feature name", [&](int* f) { return g3_GetAnnFeatureName(ann_, &text, nullptr, f); }},
      {"pmi type", [&](int* f) { return g3_GetGraphicDataPmiAnnType(ann_, &value, f); }},
      {"colour", [&](int* f) { return g3_GetAnnColor(ann_, &d, &d, &d, &d, f); }},
      {"line type", [&](int* f) { return g3_GetAnnLineType(graphic_, &value, f); }},
      {"thickness", [&](int* f) { return g3_GetAnnPolylineThicknessType(graphic_, &value, f); }},
      {"gdt", [&](int* f) { return g3_GetGdtType(ann_, &value, nullptr, f); }},
      {"dimension", [&](int* f) { return g3_GetDimensionType(ann_, &value, f); }},
      {"ref plane", [&](int* f) { return g3_GetAnnRefPlane(ann_, &h, f); }},
      {"polygon set", [&](int* f) { return g3_GetAnnRawPolygonSet(graphic_, &h, f); }},
      {"graphics", [&](int* f) { return g3_GetGraphicDataElem(ann_, &elements, &value, f); }},
  };
  for (const Getter& g : getters) {
    int found = -1;
    EXPECT_EQ(g.call(&found), 0) << g.name;
    EXPECT_EQ(found, 0) << g.name;
  }
  EXPECT_EQ(value, 0) << "an empty list has count 0";
  EXPECT_EQ(d, -7);
  EXPECT_EQ(h, nullptr);

  int found = 0, completed = -1;
  // The annotation counts as incomplete until its name, type, lines and reference plane are set,
  // and then reports 1. The plane itself reports 0.
  ASSERT_EQ((g3_IsCompletedCompositeAnnotation(ann_, &completed), completed), 0);
  ASSERT_EQ(g3_SetAnnFeatureName(ann_, "Datum A"), 0);
  ASSERT_EQ(g3_SetGraphicDataPmiAnnType(ann_, 101), 0);
  ASSERT_EQ(g3_SetAnnLineType(graphic_, 7), 0);
  ASSERT_EQ(g3_SetAnnLineThicknessType(graphic_, 16), 0);
  ASSERT_EQ(g3_SetAnnRefPlane(ann_, plane_), 0);
  int length = 0;
  ASSERT_EQ(g3_GetAnnFeatureName(ann_, &text, &length, &found), 0);
  // Length is 7, the characters without a terminator, and found is 1, so the joined text reads
  // "Datum A71".
  EXPECT_EQ(std::string(text) + std::to_string(length) + std::to_string(found), "Datum A71");
  dv_free(&text);
  EXPECT_EQ((g3_GetGraphicDataPmiAnnType(ann_, &value, &found), value * found), 101);
  // A value set through SetAnnLineType reads back through GetAnnPolylineType.
  EXPECT_EQ((g3_GetAnnPolylineType(graphic_, &value, &found), value * found), 7);
  EXPECT_EQ((g3_GetAnnPolylineThicknessType(graphic_, &value, &found), value * found), 16);
  EXPECT_EQ((g3_GetAnnRefPlane(ann_, &h, &found), h), plane_);
  EXPECT_EQ((g3_IsCompletedCompositeAnnotation(ann_, &completed), completed), 1);
  EXPECT_EQ((g3_IsCompletedCompositeAnnotation(plane_, &completed), completed), 0);
}

// Graphics, related elements and stack lists each grow by one element per call. A repeat is stored
// once. A batch with a refused member fails whole and adds none of its members.
TEST_F(AnnotationTest, ListsGrowOneCallAtATime) {
  dv_Handle second_graphic = nullptr, other = nullptr, third = nullptr, face = nullptr;
  ASSERT_EQ(g3_CreateAnnotation(12, body_, &second_graphic), 0);
  ASSERT_EQ(g3_CreateAnnotation(100, body_, &other), 0);
  ASSERT_EQ(g3_CreateAnnotation(101, body_, &third), 0);
  dv_Handle vertex = nullptr, axis = nullptr;
  const double p[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  // The vertex and the axis are accepted as related elements. The point taken from the vertex is
  // not.
  ASSERT_EQ(dv_addvtx(1, 1, 1, 1, 1, -1, p, &vertex), 0);
  ASSERT_EQ(dv_CreateAxis2(1, body_, 0, 0, 1, 0, 1, -1, 1, "axis", p, x, y, z, &axis), 0);
  dv_Handle point = nullptr;
  dv_GetVertexPoint(vertex, &point);
  struct List {
    const char* name;
    std::function<int(const dv_Handle*, int)> set;
    std::function<int(dv_Handle**, int*, int*)> get;
    // The refused members are a plane for graphics, a point for related elements, and the
    // annotation itself for its own stack.
    dv_Handle first, second, refused;
  };
  const std::vector<List> lists = {
      {"graphics", [&](const dv_Handle* e, int n) { return g3_SetGraphicDataElem(ann_, e, n); },
       [&](dv_Handle** l, int* n, int* f) { return g3_GetGraphicDataElem(ann_, l, n, f); }, graphic_, second_graphic,
       plane_},
      {"related", [&](const dv_Handle* e, int n) { return g3_SetAnnRelElem(ann_, e, n); },
       [&](dv_Handle** l, int* n, int* f) { return g3_GetAnnRelElem(ann_, l, n, f); }, vertex, axis, point},
      {"stack", [&](const dv_Handle* e, int n) { return g3_SetAnnStack(ann_, e, n); },
       [&](dv_Handle** l, int* n, int* f) { return g3_GetAnnStack(ann_, l, n, f); }, other, third, ann_},
  };
  (void)face;
  for (const List& l : lists) {
    ASSERT_EQ(l.set(&l.first, 1), 0) << l.name;
    ASSERT_EQ(l.set(&l.second, 1), 0) << l.name;
    ASSERT_EQ(l.set(&l.first, 1), 0) << l.name << ": listed already, kept once";
    const dv_Handle batch[2] = {l.first, l.refused};
    EXPECT_EQ(l.set(batch, 2), dv_ErrArgument) << l.name << ": one refused element refuses the call";
    // A null array with count 1 is refused.
    EXPECT_NE(l.set(nullptr, 1), 0) << l.name;
    dv_Handle* list = nullptr;
    int n = 0, found = 0;
    ASSERT_EQ(l.get(&list, &n, &found), 0) << l.name;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Take(list, n), (std::vector<dv_Handle>{l.first, l.second})) << l.name;
  }
}

TEST_F(AnnotationTest, ProjectionMapsTheModelOntoThePlane) {
  // Directions neither unit nor perpendicular: the matrix still inverts origin + uU + vV + wN.
  const double o[3] = {5, -2, 1}, u[3] = {0, 2, 0}, v[3] = {1, 1, 1};
  ASSERT_EQ(g3_SetRefPlaneOrigin(plane_, o), 0);
  ASSERT_EQ(g3_SetRefPlaneU(plane_, u), 0);
  ASSERT_EQ(g3_SetRefPlaneV(plane_, v), 0);
  double back[3];
  // V reads back as it was set, with a z of 1.
  ASSERT_EQ(g3_GetRefPlaneV(plane_, back), 0);
  EXPECT_EQ(back[2], 1);
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double m[16];
  ASSERT_EQ(g3_GetProjectionMatrixOntoRefPlane(plane_, m), 0);
  const double local[3] = {0.5, -3, 2};
  double p[4] = {0, 0, 0, 1};
  for (int k = 0; k < 3; ++k) p[k] = o[k] + local[0] * u[k] + local[1] * v[k] + local[2] * n[k];
  for (int r = 0; r < 4; ++r) {
    // Each row is read as m[4r] to m[4r+3], so the matrix is row-major with its translation in the
    // last column.
    const double value = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3] * p[3];
    EXPECT_NEAR(value, r < 3 ? local[r] : 1.0, 1e-12) << "row " << r;
  }
  // (0, 4, 0) is parallel to u, so u × v is zero. The setter accepts it, but the projection
  // becomes a state error. A NaN vector is refused at the setter.
  const double parallel[3] = {0, 4, 0};
  ASSERT_EQ(g3_SetRefPlaneV(plane_, parallel), 0);
  EXPECT_EQ(g3_GetProjectionMatrixOntoRefPlane(plane_, m), dv_ErrState);
  const double nan_vector[3] = {NAN, 0, 0};
  EXPECT_NE(g3_SetRefPlaneU(plane_, nan_vector), 0);
}

TEST_F(AnnotationTest, RawPolylinesKeepTheirValues) {
  const double xyz[6] = {0, 1, 2, 3, 4, 5}, bad[3] = {0, NAN, 0};
  struct Refused {
    const double* values;
    int count;
    bool three_d;
  };
  // Refused are a 3D count of 0, 4 or 2, a NaN entry, a 2D count of 3, and a null array. Both
  // adders share one signature, so the ternary picks a function pointer.
  for (const Refused& r : {Refused{xyz, 0, true}, Refused{xyz, 4, true}, Refused{xyz, 2, true}, Refused{bad, 3, true},
                           Refused{xyz, 3, false}, Refused{nullptr, 3, true}})
    EXPECT_NE((r.three_d ? g3_AddAnnRaw3DPolyline : g3_AddAnnRaw2DPolyline)(graphic_, r.values, r.count), 0);
  // Six values make one 3D polyline; four and two values make two 2D polylines.
  ASSERT_EQ(g3_AddAnnRaw3DPolyline(graphic_, xyz, 6), 0);
  ASSERT_EQ(g3_AddAnnRaw2DPolyline(graphic_, xyz, 4), 0);
  ASSERT_EQ(g3_AddAnnRaw2DPolyline(graphic_, xyz + 2, 2), 0);
  int count = 0, found = 0, n = 0;
  EXPECT_EQ((g3_GetAnnRaw3DPolylineNumData(graphic_, &count, &found), count), 1);
  EXPECT_EQ((g3_GetAnnRaw2DPolylineNumData(graphic_, &count, &found), count), 2);
  double* data = nullptr;
  // Polylines are numbered from 0, so index 1 is the second 2D polyline, {2, 3}.
  ASSERT_EQ(g3_GetAnnRaw2DPolyline(graphic_, &data, &n, 1, &found), 0);
  EXPECT_EQ(std::vector<double>(data, data + n), (std::vector<double>{2, 3}));
  dv_free(&data);
  // With two 2D polylines, -1 and 2 are both out of range. Index 1 is out of range for the single
  // 3D polyline.
  for (int i : {-1, 2}) EXPECT_EQ(g3_GetAnnRaw2DPolyline(graphic_, &data, &n, i, &found), dv_ErrArgument) << i;
  EXPECT_EQ(g3_GetAnnRaw3DPolyline(graphic_, &data, &n, 1, &found), dv_ErrArgument);
  EXPECT_EQ(data, nullptr);
}

}  // namespace
