// Saved views both ways: kernel cameras written as camera models and view
// models, read back into cameras, in designs the toolkit writes and reads.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <cmath>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "WriterDesign.h"
#include "StepSnippet.h"
#include "converters/STViewConverter.h"
#include "converters/ViewConverters.h"
#include "core/STEPUtilUnits.h"
#include "geometry/GeometryWriting.h"
#include "reader/STEP2VOD.h"

namespace {

using Vec = std::array<double, 3>;

struct CameraSpec {
  int kind = 0;  // 0 parallel, 1 perspective
  Vec x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  Vec eye{0, 0, 100};
  bool has_target = true;
  Vec target{0, 0, 0};
  bool has_zoom = true;
  double zoom_x = 40, zoom_y = 30;
  const char* name = "View";
};

// What a kernel camera holds.
struct CameraSeen {
  int kind = -1;
  Vec x{}, y{}, z{}, eye{}, target{};
  double zoom_x = 0, zoom_y = 0;
  std::string name;
};

dv_Handle ComponentOf(dv_Handle body) {
  dv_Handle representation = nullptr, component = nullptr;
  EXPECT_EQ(g3_GetBodyGav3CompRep(body, &representation), 0);
  EXPECT_EQ(g3_GetCompRepOwnerComponent(representation, &component), 0);
  return component;
}

// Adds body number 1 or 2 to the kernel, with -1 for both further arguments, and expects a zero
// return code.
dv_Handle NewBody(int number) {
  dv_Handle body = nullptr;
  EXPECT_EQ(dv_addbdy(number, -1, -1, &body), 0);
  return body;
}

// Builds a camera on the body's component. The axes go in flattened row by row (X, then Y, then
// Z), and the eye goes in as a point. The name is always added; the target and zoom are added only
// when their flags are set, which is how the tests make cameras without a zoom.
dv_Handle AddCamera(dv_Handle body, const CameraSpec& spec) {
  const double axes[9] = {spec.x[0], spec.x[1], spec.x[2], spec.y[0], spec.y[1],
                          spec.y[2], spec.z[0], spec.z[1], spec.z[2]};
  dv_Handle camera = nullptr;
  EXPECT_EQ(g3_CreateCamera(g3_AttrTypeCamera, ComponentOf(body), spec.kind, 0, axes, spec.eye.data(), &camera), 0);
  dv_AddCameraName(camera, spec.name);
  if (spec.has_target) dv_AddCameraTarget(camera, spec.target.data());
  if (spec.has_zoom) dv_AddCameraZoom2Dir(camera, spec.zoom_x, spec.zoom_y);
  return camera;
}

// Lists every camera attribute related to the body's component. When the lookup fails, the result
// is empty, so a test sees zero cameras instead of an error.
std::vector<dv_Handle> CamerasOf(dv_Handle body) {
  std::vector<dv_Handle> cameras;
  int count = 0;
  dv_Handle* attributes = nullptr;
  if (g3_GetElementAllRelatedAttributeOfType(g3_CastComponentToElement(ComponentOf(body)), g3_AttrTypeCamera, &count,
                                             &attributes) != 0)
    return cameras;
  for (int i = 0; i < count; ++i) {
    dv_Handle camera = nullptr;
    // An attribute that does not resolve to a camera is skipped, so the count can fall below the
    // number of attributes.
    if (g3_GetGav2Attribute(attributes[i], &camera) == 0) cameras.push_back(camera);
  }
  // The list returned by the kernel is freed here, whether or not its entries became cameras.
  dv_free(&attributes);
  return cameras;
}

// Reads a camera back field by field. Return codes are ignored, so a field that fails to read
// keeps its default (kind -1, zero vectors, empty name), and the comparisons then fail. The
// has_target and found flags are read but not checked.
CameraSeen Seen(dv_Handle camera) {
  CameraSeen seen;
  int reserved = 0, has_target = 0, found = 0;
  dv_GetCameraData(camera, &seen.kind, seen.x.data(), seen.y.data(), seen.z.data(), seen.eye.data(), &reserved);
  dv_GetCameraTarget(camera, seen.target.data(), &has_target);
  dv_GetCameraZoom(camera, &seen.zoom_x, &seen.zoom_y);
  dv_GetCameraName(camera, &found, &seen.name);
  return seen;
}

// Compares each of the three components on its own and labels a failure with the field name and
// index, for example "eye[2]".
void ExpectNear(const Vec& a, const Vec& b, double tolerance, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << "[" << k << "]";
}

// A null direction gives (0, 0, 0); otherwise the first three ratios are copied.
Vec Ratios(const stp_direction* direction) {
  Vec v{0, 0, 0};
  for (std::size_t k = 0; direction != nullptr && k < 3; ++k) v[k] = direction->direction_ratios()->get(k);
  return v;
}

Vec Coordinates(const stp_cartesian_point* point) {
  Vec v{0, 0, 0};
  for (std::size_t k = 0; point != nullptr && k < 3; ++k) v[k] = point->coordinates()->get(k);
  return v;
}

// Every instance of T in the design, in the order the design lists them, cast to T.
template <class T>
std::vector<T*> All(RoseDesign* design) {
  std::vector<T*> result;
  for (RoseObject* object : design->instancesOf(T::type())) result.push_back(rose_cast<T>(object));
  return result;
}

// The kernel is cleared before and after each test, so body numbers 1 and 2 can be reused without
// clashing with bodies left by another test.
class ViewConverter : public ::testing::Test {
 protected:
  void SetUp() override { dv_clrall(); }
  void TearDown() override { dv_clrall(); }
};

// The camera model a kernel camera gives: window, view distance and eye.
TEST_F(ViewConverter, CameraModelRepairsZoomAndPlacesWindowAndEye) {
  struct Case {
    const char* name;
    CameraSpec camera;
    double window_x, window_y, distance;
    Vec eye;  // where the view reference system ends up
    // Whether the converter's messages must contain "ZOOM value is not set".
    bool warns;
  };
  // A zoom of (0, 0) and a missing zoom both warn, and the table expects a 100 by 100 window for
  // each. A zoom of (50, 0) does not warn: the one nonzero value fills both sides, giving 50 by
  // 50.
  CameraSpec zoomless;
  zoomless.zoom_x = zoomless.zoom_y = 0;
  CameraSpec one_zoom;
  one_zoom.zoom_x = 50;
  one_zoom.zoom_y = 0;
  CameraSpec no_zoom;
  no_zoom.has_zoom = false;
  // With the eye on the target, the table expects a view distance of 20, and the reference system
  // 20 along Z from the eye, at (1, 2, 23).
  CameraSpec on_target;
  on_target.eye = {1, 2, 3};
  on_target.target = {1, 2, 3};
  CameraSpec perspective;  // the kernel gives no view field: 60 degrees
  perspective.kind = 1;
  perspective.eye = {0, 0, 10};
  // A perspective camera with its eye on its target and a zoom of 20 gets the distance at which a
  // 20-wide window spans 60 degrees: 10 / tan 30° ≈ 17.32. The eye moves to that distance on Z.
  CameraSpec perspective_on_target = perspective;
  perspective_on_target.eye = perspective_on_target.target;
  perspective_on_target.zoom_x = perspective_on_target.zoom_y = 20;
  // In the perspective case at distance 10, the window side is 2 · 10 · tan 30° ≈ 11.547.
  const double tan30 = std::tan(M_PI / 6.0);
  const Case cases[] = {
      {"parallel, far target", CameraSpec{}, 40, 30, 100, {0, 0, 100}, false},
      {"parallel, zoom (0, 0)", zoomless, 100, 100, 100, {0, 0, 100}, true},
      {"parallel, no zoom", no_zoom, 100, 100, 100, {0, 0, 100}, true},
      {"parallel, zoom (50, 0)", one_zoom, 50, 50, 100, {0, 0, 100}, false},
      {"parallel, eye on target", on_target, 40, 30, 20, {1, 2, 23}, false},
      {"perspective, 60 degrees at 10", perspective, 20 * tan30, 20 * tan30, 10, {0, 0, 10}, false},
      {"perspective, eye on target", perspective_on_target, 20, 20, 10 / tan30, {0, 0, 10 / tan30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a cleared kernel, so its camera is the only one on body 1.
    dv_clrall();
    const dv_Handle camera = AddCamera(NewBody(1), c.camera);
    WriterDesign design;
    MessageCapture messages(1);
    STViewConverter converter;
    auto* model = stp_camera_model_d3::create();
    model->name("cam");
    // 0 is success; the refusal codes 10 and 20 are tested separately.
    ASSERT_EQ(converter.SetCameraModel(camera, model), 0);
    EXPECT_EQ(messages.Text().find("ZOOM value is not set") != std::string::npos, c.warns);
    const stp_view_volume* volume = model->perspective_of_volume();
    ASSERT_NE(volume, nullptr);
    // Kind 0 must give a parallel projection; any other kind must give a central one.
    EXPECT_EQ(volume->projection_type(),
              c.camera.kind == 0 ? stp_central_or_parallel::parallel : stp_central_or_parallel::central);
    EXPECT_NEAR(volume->view_plane_distance(), c.distance, 1e-9);
    EXPECT_NEAR(volume->view_window()->size_in_x(), c.window_x, 1e-9);
    EXPECT_NEAR(volume->view_window()->size_in_y(), c.window_y, 1e-9);
    EXPECT_STREQ(volume->view_window()->name(), "cam");
    // The window's corner in the view reference system, centred on the axis.
    const stp_axis2_placement_3d* window = volume->view_window()->placement()._axis2_placement_3d();
    // The corner lies half the window back on X and Y, at the view distance. For the first case
    // that is (-20, -15, 100).
    ExpectNear(Coordinates(window->location()), {-c.window_x / 2, -c.window_y / 2, c.distance}, 1e-9, "corner");
    // A tolerance of 0 demands exact values here and in the axis checks below.
    ExpectNear(Coordinates(volume->projection_point()), {0, 0, 0}, 0, "projection point");
    // The file's axis is the viewing direction, from the eye to the target.
    const stp_axis2_placement_3d* reference = model->view_reference_system();
    ExpectNear(Coordinates(reference->location()), c.eye, 1e-9, "eye");
    // Every case uses the identity axes, so the file's axis is the opposite of the camera Z, and
    // ref_direction is the opposite of the camera X.
    ExpectNear(Ratios(reference->axis()), {0, 0, -1}, 0, "axis");
    ExpectNear(Ratios(reference->ref_direction()), {-1, 0, 0}, 0, "ref_direction");
  }
}

// A null handle gives 10, and a body handle, which is not a camera, gives 20. In both cases the
// model is left without a reference system.
TEST_F(ViewConverter, CameraModelRefusesWhatIsNoCamera) {
  WriterDesign design;
  STViewConverter converter;
  auto* model = stp_camera_model_d3::create();
  EXPECT_EQ(converter.SetCameraModel(nullptr, model), 10);
  EXPECT_EQ(converter.SetCameraModel(NewBody(1), model), 20);
  EXPECT_EQ(model->view_reference_system(), nullptr);
}

// Two cameras of a body, one showing an annotation, written and read back
// under both window rules: the cameras come back as they were.
TEST_F(ViewConverter, ViewsRoundTripWithTheirCamerasAndShownAnnotations) {
  // Every combination of the two window-conversion rules and the two relationship orders, four
  // runs in all.
  for (long rule : {0L, 1L}) {
    for (long swap : {0L, 1L}) {
      SCOPED_TRACE("rule " + std::to_string(rule) + ", swap " + std::to_string(swap));
      dv_clrall();
      const dv_Handle source = NewBody(1);
      // The oblique camera has orthonormal axes, and its eye is 250 along Z from the target: (135,
      // -145, about 181.78).
      CameraSpec oblique;
      const double s = std::sqrt(0.5);
      oblique.x = {s, s, 0};
      oblique.y = {-0.5, 0.5, s};
      oblique.z = {0.5, -0.5, s};
      oblique.target = {10, -20, 5};
      for (int k = 0; k < 3; ++k) oblique.eye[k] = oblique.target[k] + 250 * oblique.z[k];
      oblique.name = "Oblique";
      CameraSpec front;
      front.name = "Front";
      AddCamera(source, oblique);
      const dv_Handle front_camera = AddCamera(source, front);
      dv_Handle annotation = nullptr;
      ASSERT_EQ(g3_CreateAnnotation(100, source, &annotation), 0);
      // Only the front camera is made to show the annotation, which is why only its handle is
      // kept.
      ASSERT_EQ(dv_SetCameraPmiVisibility(front_camera,
                                          g3_CastAttributeToElement(g3_GetAttributeGav3Attribute(annotation)), 1),
                0);

      WriterDesign design;
      auto* context = stp_representation_context::create();
      auto* shape = stp_shape_representation::create();
      auto* plane = stp_annotation_plane::create();
      auto* callout = stp_draughting_callout::create();
      // Ties the annotation to its plane and callout; the writer receives it through the
      // annotation map.
      ko_QnAnnotationData record;
      record.AnnotationPlane = plane;
      record.DraughtingCallout = callout;
      STViewConverter writer;
      writer.WriteOptions.ViewWindowConversionRule = rule;
      writer.WriteOptions.SwapMDADR = swap;
      writer.WriteOptions.ConvertValidationProperty = 8;
      GeometryWriting caches;
      // ViewCount counts the views written, one per camera.
      ASSERT_EQ(writer.ConvertToStep(caches, source, context, shape, nullptr, {{annotation, record}}), 0);
      EXPECT_EQ(writer.ViewCount, 2);
      // A characterized representation derives the name and description of
      // its characterized object from the representation's.
      const std::string text = design.Text();
      // Counts the complex instances whose characterized object leaves name and description
      // derived; there is one per view.
      std::size_t derived = 0;
      for (std::size_t at = text.find("(CHARACTERIZED_OBJECT(*,*)"); at != std::string::npos;
           at = text.find("(CHARACTERIZED_OBJECT(*,*)", at + 1))
        ++derived;
      EXPECT_EQ(derived, 2u) << text;

      std::unique_ptr<RoseDesign> back = design.ReadBack();
      back->buildBackPointers();
      // A body without PMI gets its draughting model here: one mapped item per view.
      std::vector<stp_draughting_model*> models;
      // View models are also draughting models. Dropping those that are characterized
      // representations leaves only the body's own draughting model.
      for (auto* model : All<stp_draughting_model>(back.get()))
        if (!model->isa("characterized_representation")) models.push_back(model);
      ASSERT_EQ(models.size(), 1u);
      EXPECT_EQ(models[0]->items()->size(), 2u);
      const auto relationships = All<stp_mechanical_design_and_draughting_relationship>(back.get());
      ASSERT_EQ(relationships.size(), 2u);
      for (auto* relationship : relationships) {
        // With swap 0 the draughting model is rep_2; with swap 1 it is rep_1.
        RoseObject* draughting = (swap == 0 ? relationship->rep_2() : relationship->rep_1()).object();
        EXPECT_EQ(draughting, models[0]);
      }
      // One "number of annotations" per view: 0 and 1.
      std::multiset<long> counts;
      // A multiset makes the check independent of the order in which the two views were written.
      for (RoseObject* item : back->instancesOf(stp_integer_representation_item::type()))
        counts.insert(item->getInteger("the_value"));
      EXPECT_EQ(counts, (std::multiset<long>{0, 1}));

      // A new body receives the cameras. Every callout found in a view is mapped to this one
      // annotation.
      const dv_Handle target_body = NewBody(2);
      dv_Handle read_annotation = nullptr;
      ASSERT_EQ(g3_CreateAnnotation(100, target_body, &read_annotation), 0);
      // Splits each view's items into its camera model and the rest; if several camera models were
      // present, the last one would be kept.
      for (auto* view : All<stp_characterized_representation_and_draughting_model>(back.get())) {
        stp_camera_model_d3* camera_model = nullptr;
        std::vector<RoseObject*> items;
        for (std::size_t i = 0; i < view->items()->size(); ++i) {
          RoseObject* item = view->items()->getObject(i);
          if (auto* cm = rose_cast<stp_camera_model_d3>(item))
            camera_model = cm;
          else
            items.push_back(item);
        }
        std::map<RoseObject*, dv_Handle> shown;
        for (RoseObject* item : items)
          if (item->isa("draughting_callout")) shown[item] = read_annotation;
        STViewConverter reader;
        // The reader uses the writer's window rule; the exact comparisons below depend on that.
        reader.ReadOptions.ViewWindowConversionRule = rule;
        ASSERT_EQ(reader.ConvertToGav(target_body, camera_model, items, shown), 0);
      }
      const std::vector<dv_Handle> cameras = CamerasOf(target_body);
      ASSERT_EQ(cameras.size(), 2u);
      for (dv_Handle camera : cameras) {
        const CameraSeen seen = Seen(camera);
        // Any camera not named "Front" is compared against the oblique spec.
        const CameraSpec& spec = seen.name == "Front" ? front : oblique;
        SCOPED_TRACE(seen.name);
        ExpectNear(seen.eye, spec.eye, 1e-9, "eye");
        ExpectNear(seen.target, spec.target, 1e-9, "target");
        ExpectNear(seen.x, spec.x, 1e-12, "X");
        ExpectNear(seen.y, spec.y, 1e-12, "Y");
        ExpectNear(seen.z, spec.z, 1e-12, "Z");
        EXPECT_NEAR(seen.zoom_x, spec.zoom_x, 1e-9);
        EXPECT_NEAR(seen.zoom_y, spec.zoom_y, 1e-9);
        int count = 0;
        dv_Handle* elements = nullptr;
        ASSERT_EQ(dv_GetCameraVisibilitySpecifiedPmi(camera, 1, &count, &elements), 0);
        dv_free(&elements);
        // Only the front camera lists one explicitly specified annotation.
        EXPECT_EQ(count, seen.name == "Front" ? 1 : 0);
        int visibility = 0;
        dv_GetCameraDefaultPmiVisibility(camera, &visibility);
        // Every camera read back must have a default PMI visibility of 2.
        EXPECT_EQ(visibility, 2);
      }
    }
  }
}

// Lengths of a file in inches come into the kernel in millimetres.
TEST_F(ViewConverter, ReadCameraIsScaledToMillimetres) {
  // The file's eye sits 10 along Z, its window is 4 by 2, and its view distance is 10, all in
  // inches.
  const char* text = R"(ISO-10303-21;
HEADER;FILE_DESCRIPTION((''),'2;1');FILE_NAME('','',(''),(''),'','','');FILE_SCHEMA(('AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF'));ENDSEC;
DATA;
#1=CAMERA_MODEL_D3('Inch',#2,#6);
#2=AXIS2_PLACEMENT_3D('',#3,#4,#5);
#3=CARTESIAN_POINT('',(0.,0.,10.));
#4=DIRECTION('',(0.,0.,-1.));
#5=DIRECTION('',(1.,0.,0.));
#6=VIEW_VOLUME(.PARALLEL.,#7,10.,0.,.F.,0.,.F.,.F.,#8);
#7=CARTESIAN_POINT('',(0.,0.,0.));
#8=PLANAR_BOX('Inch',4.,2.,#9);
#9=AXIS2_PLACEMENT_3D('',#10,$,$);
#10=CARTESIAN_POINT('',(-2.,-1.,10.));
ENDSEC;
END-ISO-10303-21;
)";
  RoseReadResult read = RoseP21Reader::readBuffer(text, "inch");
  ASSERT_EQ(read.errors, 0u) << read.firstError;
  const dv_Handle body = NewBody(1);
  STViewConverter reader;
  // 25.4 mm per inch turns the eye height 10 into 254 and the window 4 by 2 into a zoom of 101.6
  // by 50.8.
  reader.ReadLengthUnit = 25.4;
  auto* camera_model = rose_cast<stp_camera_model_d3>(read.design->findById(1));
  ASSERT_EQ(reader.ConvertToGav(body, camera_model, {}, {}), 0);
  const std::vector<dv_Handle> cameras = CamerasOf(body);
  ASSERT_EQ(cameras.size(), 1u);
  const CameraSeen seen = Seen(cameras[0]);
  EXPECT_EQ(seen.name, "Inch");
  ExpectNear(seen.eye, {0, 0, 254}, 1e-9, "eye");
  ExpectNear(seen.target, {0, 0, 0}, 1e-9, "target");
  // The file axis (0, 0, -1) becomes camera Z (0, 0, 1), and ref_direction (1, 0, 0) becomes X
  // (-1, 0, 0). Y is Z × X = (0, -1, 0).
  ExpectNear(seen.z, {0, 0, 1}, 0, "Z");
  ExpectNear(seen.x, {-1, 0, 0}, 0, "X");
  ExpectNear(seen.y, {0, -1, 0}, 0, "Y");
  EXPECT_NEAR(seen.zoom_x, 101.6, 1e-9);
  EXPECT_NEAR(seen.zoom_y, 50.8, 1e-9);
  // A null body gives 10 and a null camera model gives 20.
  STViewConverter missing;
  EXPECT_EQ(missing.ConvertToGav(nullptr, camera_model, {}, {}), 10);
  EXPECT_EQ(missing.ConvertToGav(body, nullptr, {}, {}), 20);
}

// The reader's view pass: a view model reached through two relationships and
// listed itself is one camera; a model with two cameras is none.
TEST_F(ViewConverter, ReaderMakesOneCameraPerViewModel) {
  // #5 is both listed and reached through #6 and #7, yet it must yield one camera. #8 is reached
  // only through #9 and holds two camera models, so it yields none.
  StepSnippet snippet(R"(
#1=SHAPE_REPRESENTATION('part',(#2),#3);
#2=AXIS2_PLACEMENT_3D('',#10,$,$);
#3=REPRESENTATION_CONTEXT('','');
#4=DRAUGHTING_MODEL('',(#20),#3);
#5=(CHARACTERIZED_OBJECT('Front',$)CHARACTERIZED_REPRESENTATION()DRAUGHTING_MODEL()REPRESENTATION('Front',(#30),#3));
#6=MECHANICAL_DESIGN_AND_DRAUGHTING_RELATIONSHIP('','',#5,#4);
#7=MECHANICAL_DESIGN_AND_DRAUGHTING_RELATIONSHIP('','',#5,#4);
#8=(CHARACTERIZED_OBJECT('Two',$)CHARACTERIZED_REPRESENTATION()DRAUGHTING_MODEL()REPRESENTATION('Two',(#30,#31),#3));
#9=MECHANICAL_DESIGN_AND_DRAUGHTING_RELATIONSHIP('','',#8,#4);
#10=CARTESIAN_POINT('',(0.,0.,0.));
#20=MAPPED_ITEM('',#21,#2);
#21=REPRESENTATION_MAP(#30,#1);
#30=CAMERA_MODEL_D3('Front',#32,#33);
#31=CAMERA_MODEL_D3('Other',#32,#33);
#32=AXIS2_PLACEMENT_3D('',#34,#35,#36);
#33=VIEW_VOLUME(.PARALLEL.,#10,50.,0.,.F.,0.,.F.,.F.,#37);
#34=CARTESIAN_POINT('',(0.,0.,50.));
#35=DIRECTION('',(0.,0.,-1.));
#36=DIRECTION('',(1.,0.,0.));
#37=PLANAR_BOX('Front',20.,10.,#38);
#38=AXIS2_PLACEMENT_3D('',#39,$,$);
#39=CARTESIAN_POINT('',(-10.,-5.,50.));
)");
  ko_QnStepToGavOpt options;
  options.XConvertView = true;
  STEP2VOD reader(&options);
  reader.Converters.Views = ReaderViewConverters();
  const dv_Handle body = NewBody(1);
  RosePtrList representations;
  // Only #1, #4 and #5 are passed in; #8 is found through its relationship.
  for (std::uint32_t id : {1u, 4u, 5u}) representations.add(snippet[id]);
  reader.LoadShapeRepresentation(representations, nullptr, body, "part", nullptr, nullptr, ContextUnits{});
  const std::vector<dv_Handle> cameras = CamerasOf(body);
  ASSERT_EQ(cameras.size(), 1u);
  const CameraSeen seen = Seen(cameras[0]);
  EXPECT_EQ(seen.name, "Front");
  ExpectNear(seen.eye, {0, 0, 50}, 1e-9, "eye");
  ExpectNear(seen.target, {0, 0, 0}, 1e-9, "target");
  // The 20 by 10 planar box must come back as the zoom exactly, with no tolerance.
  EXPECT_EQ(seen.zoom_x, 20.0);
  EXPECT_EQ(seen.zoom_y, 10.0);
}

}  // namespace
