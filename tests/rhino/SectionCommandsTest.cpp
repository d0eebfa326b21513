// The section commands with scripted input: where each kind of section
// lands, what a cancelled or degenerate input leaves, stepping through the
// page's commands, and the view that follows a section.
#include "SectionTestSupport.h"

namespace {

using namespace nubra4rhino_test;
using rhino_host::Input;

using SectionCommandsTest = SectionTest;

// Compares a raw three-double vector with an ON_3dVector one component at a time, each within the
// tolerance; the default 1e-9 suits exact unit directions such as {0, 0, 1}.
void ExpectVector(const double v[3], const ON_3dVector& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(v[0], expected.x, tolerance);
  EXPECT_NEAR(v[1], expected.y, tolerance);
  EXPECT_NEAR(v[2], expected.z, tolerance);
}

TEST_F(SectionCommandsTest, NormalSectionLiesAtTheDepthOfTheSideView) {
  LoadWithDocument();
  host.SetActiveView(&View(L"Perspective"));
  // A normal section needs a parallel view: with Perspective active the command returns nothing
  // and leaves the list empty.
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_AddNormalSection"), CRhinoCommand::nothing) << "perspective view";
  EXPECT_TRUE(data->m_sections.empty());

  // The checks below expect the section to belong to the Top view, to face up (+z) with its side
  // axis along +x, and to pass through z = 30.
  AddHorizontalSectionAt(30);
  ASSERT_EQ(data->m_sections.size(), 1u);
  const CNubra4RhinoSectionData& section = Section(0);
  EXPECT_EQ(section.m_type, nb4rhino::SECTION_NORMAL);
  EXPECT_EQ(section.m_pView, &View(L"Top"));
  EXPECT_TRUE(section.m_bActive);
  ExpectVector(section.m_normal, {0, 0, 1});
  ExpectVector(section.m_axis, {1, 0, 0});
  ExpectVector(section.m_origin, {0, 0, 30});
  EXPECT_NEAR(View(L"Top").ActiveViewport().ConstructionPlane().m_plane.Origin().z, 30, 1e-9)
      << "the construction plane follows the section";
}

TEST_F(SectionCommandsTest, NormalSectionWithoutSideViewPassesTheWorldOrigin) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  // With Front and Right closed, Top has no side view, so the section cannot take its depth from
  // one.
  for (const wchar_t* name : {L"Front", L"Right"}) host.CloseView(&View(name));
  CRhinoView& top = View(L"Top");
  ON_3dmConstructionPlane cplane = top.ActiveViewport().ConstructionPlane();
  // The construction plane origin becomes (4, 5, 6) in metres; the expected origin scales x and y
  // by 1000 to millimetres and puts z at 0 instead of 6.
  cplane.m_plane.SetOrigin({4, 5, 6});
  top.ActiveViewport().SetConstructionPlane(cplane);
  host.SetActiveView(&top);
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_AddNormalSection"), CRhinoCommand::success);
  // In millimetres, before any view has drawn: (4 m, 5 m, 0).
  ExpectVector(Section(0).m_origin, {4000, 5000, 0});
}

TEST_F(SectionCommandsTest, TwoPointSectionStandsOnThePickedLineAndItsViewFollows) {
  LoadWithDocument();
  CRhinoView& front = View(L"Front");
  // Front's original construction plane and view direction are kept so the end of the test can
  // check that removing the section restores them.
  const ON_Plane front_cplane = front.ActiveViewport().ConstructionPlane().m_plane;
  double front_dir[3];
  ASSERT_TRUE(nb4rhino::GetViewDirection(front.ActiveViewport().VP(), front_dir));
  // Picks in the Top view, off the construction plane: they are projected.
  host.QueueInput(Input::Point({-10, 0, 7}, L"Top"));
  // Projected onto Top's construction plane (z = 0), the picks are (-10, 0) and (10, 20). The line
  // between them runs along (20, 20), so the axis is (r, r, 0) with r = sqrt(0.5). The normal (r,
  // -r, 0) is that axis turned a quarter turn clockwise about z, and the origin is the midpoint
  // (0, 10, 0).
  host.QueueInput(Input::Point({10, 20, -3}, L"Top"));
  // The third input chooses the view that will show the section.
  host.QueueInput(Input::View(L"Front"));
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_Add2PointsSection"), CRhinoCommand::success);
  ASSERT_EQ(data->m_sections.size(), 1u);
  const CNubra4RhinoSectionData& section = Section(0);
  EXPECT_EQ(section.m_pView, &front);
  const double r = std::sqrt(0.5);
  ExpectVector(section.m_axis, {r, r, 0});
  ExpectVector(section.m_normal, {r, -r, 0});
  ExpectVector(section.m_origin, {0, 10, 0});
  // Front's name is recorded under its pointer before the view is turned, so it can be given back
  // later.
  ASSERT_EQ(data->m_savedViews.count(&front), 1u);
  EXPECT_EQ(data->m_savedViews[&front].m_name, L"Front");

  // The view turns only at idle. Afterwards it is named "Section" and looks along (-r, r, 0), the
  // negated section normal.
  host.Idle();
  EXPECT_STREQ(front.ActiveViewport().Name(), L"Section");
  double dir[3];
  ASSERT_TRUE(nb4rhino::GetViewDirection(front.ActiveViewport().VP(), dir));
  ExpectVector(dir, {-r, r, 0}, 1e-9);

  // Removing the last section gives the saved view back at the next idle.
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_RemoveAllSection"), CRhinoCommand::success);
  EXPECT_TRUE(data->m_sections.empty());
  host.Idle();
  EXPECT_STREQ(front.ActiveViewport().Name(), L"Front") << "name, camera and plane come back";
  ASSERT_TRUE(nb4rhino::GetViewDirection(front.ActiveViewport().VP(), dir));
  ExpectVector(dir, ON_3dVector(front_dir), 1e-9);
  const ON_Plane restored = front.ActiveViewport().ConstructionPlane().m_plane;
  EXPECT_LT((restored.Normal() - front_cplane.Normal()).Length(), 1e-9);
  EXPECT_LT(restored.Origin().DistanceTo(front_cplane.Origin()), 1e-9);
}

TEST_F(SectionCommandsTest, TwoPointSectionStoresPointCloudUnits) {
  LoadWithDocument(ON::LengthUnitSystem::Meters);
  CRhinoView& top = View(L"Top");
  DrawView(top);  // the draw sets the draw scale, 0.001 m per mm
  // In a metres document the picks (0.5, 1) and (1.5, 1) have their midpoint at (1, 1, 0) m.
  // Stored in millimetres, that is (1000, 1000, 0).
  host.QueueInput(Input::Point({0.5, 1, 0}, L"Top"));
  host.QueueInput(Input::Point({1.5, 1, 0}, L"Top"));
  host.QueueInput(Input::View(L"Front"));
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_Add2PointsSection"), CRhinoCommand::success);
  ExpectVector(Section(0).m_origin, {1000, 1000, 0}, 1e-6);
}

TEST_F(SectionCommandsTest, CancelledOrDegenerateInputMakesNoSection) {
  LoadWithDocument();
  struct Case {
    const char* name;
    std::vector<Input> inputs;
  };
  // In "coincident after projection", (1, 1, 0) and (1, 1, 50) both project to (1, 1, 0) in Top
  // and give a zero-length line. Perspective picks are refused. In "no view chosen", the Cancel
  // answers the view prompt after two good picks.
  const Case cases[] = {
      {"no input", {}},
      {"cancel at the end point", {Input::Point({1, 1, 0}, L"Top"), Input::Cancel()}},
      {"coincident after projection", {Input::Point({1, 1, 0}, L"Top"), Input::Point({1, 1, 50}, L"Top")}},
      {"perspective pick", {Input::Point({1, 1, 0}, L"Perspective"), Input::Point({9, 1, 0}, L"Perspective")}},
      {"no view chosen", {Input::Point({1, 1, 0}, L"Top"), Input::Point({9, 1, 0}, L"Top"), Input::Cancel()}},
  };
  for (const Case& c : cases) {
    // Clearing the queue first stops inputs that one case leaves unread from feeding the next
    // case.
    host.ClearInput();
    for (const Input& input : c.inputs) host.QueueInput(input);
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_Add2PointsSection"), CRhinoCommand::nothing) << c.name;
    EXPECT_TRUE(data->m_sections.empty()) << c.name;
  }
  host.ClearInput();
  // A curve section cancelled at its object prompt also leaves the list empty.
  host.QueueInput(Input::Cancel());
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_AddCurveSection"), CRhinoCommand::nothing);
  EXPECT_TRUE(data->m_sections.empty());
}

// The side axis of a curve section is horizontal and does not flip with the
// views the document has.
TEST_F(SectionCommandsTest, CurveSectionStartsAtTheCurveStartFacingBack) {
  LoadWithDocument();
  // A straight path of length 250 running along +y from the world origin. The section starts at
  // its first end, with its normal (0, -1, 0) pointing against the direction of travel.
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {0, 250, 0})));
  // The command runs twice, the second time with Top closed. Each run appends a section, which is
  // why back() is read.
  for (const bool with_top : {true, false}) {
    if (!with_top) host.CloseView(&View(L"Top"));
    host.QueueInput(Input::Objects({path->Id()}));
    host.QueueInput(Input::View(L"Right"));
    ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_AddCurveSection"), CRhinoCommand::success);
    const CNubra4RhinoSectionData& section = *data->m_sections.back();
    EXPECT_EQ(section.m_type, nb4rhino::SECTION_CURVE);
    EXPECT_EQ(section.m_pPathCurve, path);
    ExpectVector(section.m_origin, {0, 0, 0});
    ExpectVector(section.m_normal, {0, -1, 0});
    SCOPED_TRACE(with_top ? "with a Top view" : "without");
    ExpectVector(section.m_axis, {1, 0, 0});
  }
}

TEST_F(SectionCommandsTest, CurveWithoutMeasurableLengthFailsAndKeepsTheSection) {
  LoadWithDocument();
  // A polyline of one point has no length to measure. The command reports failure, yet one section
  // is still in the list afterwards.
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_PolylineCurve({{1, 1, 1}}));
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_AddCurveSection"), CRhinoCommand::failure);
  EXPECT_EQ(data->m_sections.size(), 1u);
}

TEST_F(SectionCommandsTest, StepCommandsNeedTheDockBarAndMoveTheSelectedSection) {
  LoadWithDocument();
  // These three commands return nothing until the Section page has been shown.
  for (const wchar_t* name :
       {L"Nubra4Rhino_NextSection", L"Nubra4Rhino_PreviousSection", L"Nubra4Rhino_SetSlicePosition"})
    EXPECT_EQ(host.RunCommand(name), CRhinoCommand::nothing) << "no dock bar yet";

  ASSERT_NE(ShowSectionPage(), nullptr);
  AddHorizontalSectionAt(0);
  host.Idle();  // the page selects the new row
  data->m_sliceStep = 40;
  // The page applies its own step: it shows the data's after a refresh.
  host.ChangeAppSettings();
  // Starting from the section at z = 0, two Next steps of 40 reach 80, and one Previous step goes
  // back to 40.
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_NextSection"), CRhinoCommand::success);
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_NextSection"), CRhinoCommand::success);
  EXPECT_NEAR(Section(0).m_origin[2], 80, 1e-9);
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_PreviousSection"), CRhinoCommand::success);
  EXPECT_NEAR(Section(0).m_origin[2], 40, 1e-9);

  // Only the pick's depth along the section normal is used: z = -12 becomes the origin, while x =
  // 3 and y = 4 are dropped.
  host.QueueInput(Input::Point({3, 4, -12}, L"Front"));
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_SetSlicePosition"), CRhinoCommand::success);
  ExpectVector(Section(0).m_origin, {0, 0, -12});
}

TEST_F(SectionCommandsTest, CurveSectionStepsAlongItsStations) {
  LoadWithDocument();
  ASSERT_NE(ShowSectionPage(), nullptr);
  data->m_sliceStep = 100;
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {250, 0, 0})));
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_AddCurveSection"), CRhinoCommand::success);
  host.Idle();
  // The 250-long path with a step of 100 has stations at 0, 100, 200 and 250. Next stops at the
  // end, so the fourth step stays at 250. m_slicePosition tracks the same distance.
  for (const double x : {100.0, 200.0, 250.0, 250.0}) {
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_NextSection"), CRhinoCommand::success);
    EXPECT_NEAR(Section(0).m_origin[0], x, 1e-6);
    EXPECT_NEAR(data->m_slicePosition, x, 1e-6);
  }
  // Stepping back mirrors this: 200, 100, 0, and then 0 again at the start.
  for (const double x : {200.0, 100.0, 0.0, 0.0}) {
    EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_PreviousSection"), CRhinoCommand::success);
    EXPECT_NEAR(Section(0).m_origin[0], x, 1e-6);
  }
  // The pick (170, 30) lies off the path. It lands on the path at distance 170, and m_current
  // keeps that distance.
  host.QueueInput(Input::Point({170, 30, 0}, L"Top"));
  EXPECT_EQ(host.RunCommand(L"Nubra4Rhino_SetSlicePosition"), CRhinoCommand::success);
  EXPECT_NEAR(Section(0).m_origin[0], 170, 1e-9) << "the pick is constrained to the path";
  EXPECT_NEAR(Section(0).m_current.distance, 170, 1e-9);
}

TEST_F(SectionCommandsTest, HundredSectionsAtMost) {
  LoadWithDocument();
  host.SetActiveView(&View(L"Top"));
  // All 101 runs succeed, but the list holds at most 100. The newest section is active and the
  // oldest one in the same view is not.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_AddNormalSection"), CRhinoCommand::success);
  EXPECT_EQ(data->m_sections.size(), 100u);
  EXPECT_TRUE(data->m_sections.back()->m_bActive);
  EXPECT_FALSE(data->m_sections.front()->m_bActive) << "one active section per view";
  ASSERT_EQ(host.RunCommand(L"Nubra4Rhino_RemoveAllSection"), CRhinoCommand::success);
  EXPECT_TRUE(data->m_sections.empty());
}

}  // namespace
