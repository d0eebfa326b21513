// The Section page driven through its controls: the list and its check
// boxes, the buttons, the slice settings in document units, the enabling
// rules, the context menu, the colour cell and the idle work.
#include "SectionTestSupport.h"
#include "mfc/CommonDialogs.h"
#include "mfc/Menu.h"

namespace {

using namespace nubra4rhino_test;
using rhino_host::Input;

// Control ids of the Section page. The tests reach each control through Item or GetDlgItem with
// these ids.
enum : int {
  kList = 5064,
  kAddNormal = 5070,
  kAdd2Points = 5087,
  kDelete = 5003,
  kRemoveAll = 5091,
  kPlusSide = 5073,
  kThicknessEdit = 5076,
  kThicknessSpin = 5078,
  kUnitLabel = 5077,
  kShowLines = 5080,
  kShowBoundary = 5081,
  kFixLines = 5082,
  kStepEdit = 5094,
  kPrev = 5097,
  kNext = 5092,
  kPositionEdit = 5096,
  kSetPosition = 5098,
  kColorButton = 5086,
};

struct SectionPageTest : SectionTest {
  void SetUp() override {
    SectionTest::SetUp();
    // Each colour dialog records the colour it opened with and answers with colour_answer. An
    // answer that is unset gives no colour.
    SetColorDialogResponder([this](const ColorDialogRequest& request) -> std::optional<COLORREF> {
      colour_requests.push_back(request.initial);
      return colour_answer;
    });
  }
  void TearDown() override {
    // The responders capture this, so they are reset before the fixture goes away.
    SetColorDialogResponder(nullptr);
    win32::SetPopupMenuResponder(nullptr);
    SectionTest::TearDown();
  }
  // Draws Top first, then shows the page and caches its list control.
  void Open(ON::LengthUnitSystem units = ON::LengthUnitSystem::Millimeters) {
    LoadWithDocument(units);
    DrawView(View(L"Top"));  // sets the draw scale and unit text of the document
    page = ShowSectionPage();
    ASSERT_NE(page, nullptr);
    list = &Item<CListCtrl>(page, kList);
  }
  std::wstring Text(int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }
  bool Enabled(int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  // Makes Top the active view, then presses the page's add-normal button.
  void AddNormalSectionInTop() {
    host.SetActiveView(&View(L"Top"));
    Item<CButton>(page, kAddNormal).TestClick();
  }

  CDialog* page = nullptr;
  CListCtrl* list = nullptr;
  std::vector<COLORREF> colour_requests;
  std::optional<COLORREF> colour_answer;
};

TEST_F(SectionPageTest, ListShowsSectionsAndTheirChecksDriveActivity) {
  Open();
  EXPECT_FALSE(Enabled(kAddNormal)) << "the active view is a perspective view";
  EXPECT_FALSE(Enabled(kRemoveAll));
  host.SetActiveView(&View(L"Top"));
  // The page updates which buttons are enabled only after the settings change it is sent.
  host.ChangeAppSettings();
  ASSERT_TRUE(Enabled(kAddNormal));
  AddNormalSectionInTop();
  AddNormalSectionInTop();
  ASSERT_EQ(data->m_sections.size(), 2u);
  ASSERT_EQ(list->GetItemCount(), 2);
  // Column 0 holds the view's name, and column 2 holds the normal with three decimals.
  EXPECT_EQ(std::wstring(list->GetItemText(0, 0).GetString()), L"Top");
  EXPECT_EQ(std::wstring(list->GetItemText(1, 2).GetString()), L"(0.000,0.000,1.000)");
  // Adding the second section in Top unchecks the first, leaving one active section in the view.
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_TRUE(list->GetCheck(1));
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), LVIS_SELECTED) << "the new section is selected";
  EXPECT_EQ(list->GetItemState(0, LVIS_SELECTED), 0u);

  // Checking the first deactivates the second: one active section a view.
  list->TestToggleCheck(0);
  EXPECT_TRUE(Section(0).m_bActive);
  EXPECT_FALSE(Section(1).m_bActive);
  EXPECT_FALSE(list->GetCheck(1));
  // Unchecking the only active section leaves both sections inactive, and the list keeps both
  // rows.
  list->TestToggleCheck(0);
  EXPECT_FALSE(Section(0).m_bActive);
  EXPECT_EQ(data->m_sections.size(), 2u);

  Item<CButton>(page, kRemoveAll).TestClick();
  EXPECT_TRUE(data->m_sections.empty());
  EXPECT_EQ(list->GetItemCount(), 0);
}

// A component that rounds to zero shows as 0.000 whatever its sign; one
// that rounds to a thousandth keeps its sign.
TEST_F(SectionPageTest, DirectionShowsNoNegativeZero) {
  Open();
  AddNormalSectionInTop();
  ASSERT_EQ(list->GetItemCount(), 1);
  const struct {
    double normal[3];
    const wchar_t* shown;
  } cases[] = {
      {{-0.0, -0.0, -1}, L"(0.000,0.000,-1.000)"},
      {{-0.0004, 0.6, -0.8}, L"(0.000,0.600,-0.800)"},
      {{-0.0006, 0.0004999, 1}, L"(-0.001,0.000,1.000)"},
      {{1e-300, -1e-300, 1}, L"(0.000,0.000,1.000)"},
  };
  for (const auto& c : cases) {
    // The normal is written into the data directly. The settings change makes the page re-read it
    // into the list.
    std::copy(std::begin(c.normal), std::end(c.normal), data->m_sections[0]->m_normal);
    host.ChangeAppSettings();
    EXPECT_EQ(std::wstring(list->GetItemText(0, 2).GetString()), c.shown);
  }
}

TEST_F(SectionPageTest, SliceSettingsShowInDocumentUnits) {
  Open(ON::LengthUnitSystem::Meters);
  EXPECT_EQ(Text(kUnitLabel), L"m");
  // The data holds millimetres, and the page shows them in metres: 500 mm shows as 0.5 and 10000
  // mm as 10.
  EXPECT_EQ(Text(kThicknessEdit), L"0.5");
  EXPECT_EQ(Text(kStepEdit), L"10");
  // Typing without ending the entry changes nothing. Enter takes the value: 0.25 m becomes 250 mm.
  Item<CEdit>(page, kThicknessEdit).TestType(L"0.25", false);
  EXPECT_DOUBLE_EQ(data->m_sliceThickness, 500) << "taken when the typing ends";
  Item<CEdit>(page, kThicknessEdit).TestPressKey(VK_RETURN);
  EXPECT_DOUBLE_EQ(data->m_sliceThickness, 250);
  EXPECT_FALSE(Enabled(kStepEdit)) << "no section to step";
  host.SetActiveView(&View(L"Top"));
  host.ChangeAppSettings();
  AddNormalSectionInTop();
  ASSERT_TRUE(Enabled(kStepEdit));
  Item<CEdit>(page, kStepEdit).TestType(L"2", false);
  Item<CEdit>(page, kStepEdit).TestPressKey(VK_RETURN);
  // A step of 2 m is stored as 2000 mm.
  EXPECT_DOUBLE_EQ(data->m_sliceStep, 2000);

  // A step or thickness that is no positive number is refused when the box
  // is left, and the command line says so.
  for (const wchar_t* bad : {L"abc", L"0", L"-3", L"5abc"}) {
    const std::size_t prompts = host.PromptLog().size();
    Item<CEdit>(page, kStepEdit).TestType(bad, false);
    Item<CEdit>(page, kThicknessEdit).TestType(bad, false);  // leaves the step
    EXPECT_DOUBLE_EQ(data->m_sliceStep, 2000) << win32::WideToUtf8(bad);
    Item<CEdit>(page, kThicknessEdit).TestPressKey(VK_RETURN);
    EXPECT_DOUBLE_EQ(data->m_sliceThickness, 250) << win32::WideToUtf8(bad);
    // Each bad entry adds at least one prompt, and the last prompt names the text refused in
    // parentheses.
    ASSERT_GE(host.PromptLog().size(), prompts + 2) << win32::WideToUtf8(bad);
    EXPECT_NE(host.PromptLog().back().find(std::wstring(L"(") + bad + L")"), std::wstring::npos)
        << win32::WideToUtf8(host.PromptLog().back());
  }

  auto& spin = Item<CSpinButtonCtrl>(page, kThicknessSpin);
  // One spin step up takes the thickness from 0.25 m to 0.3 m and rewrites the edit box.
  spin.TestSpin(1);
  EXPECT_NEAR(data->m_sliceThickness, 300, 1e-9);
  EXPECT_EQ(Text(kThicknessEdit), L"0.3");
  for (int i = 0; i < 80; ++i) spin.TestSpin(-1);
  // Eighty steps down stop at 0.001 in the data's millimetres.
  EXPECT_DOUBLE_EQ(data->m_sliceThickness, 0.001) << "never below 0.001";

  Item<CButton>(page, kPlusSide).TestClick();
  EXPECT_EQ(data->m_sliceMode, nb4rhino::SLICE_PLUS_SIDE);
  // A one-sided slice has no thickness, so the thickness box and the boundary option are disabled.
  EXPECT_FALSE(Enabled(kThicknessEdit));
  EXPECT_FALSE(Enabled(kShowBoundary));
  Item<CButton>(page, kShowLines).TestClick();
  EXPECT_FALSE(data->m_bShowSliceLines);
  // With slice lines hidden, the fix-lines box and the colour button are disabled.
  EXPECT_FALSE(Enabled(kFixLines));
  EXPECT_FALSE(Enabled(kColorButton));
}

TEST_F(SectionPageTest, SteppingNeedsOneActiveSelectedSection) {
  Open();
  host.SetActiveView(&View(L"Top"));
  host.ChangeAppSettings();
  AddNormalSectionInTop();
  host.SetActiveView(&View(L"Front"));
  host.ChangeAppSettings();
  // The second section belongs to Front, which is now the active view.
  Item<CButton>(page, kAddNormal).TestClick();
  ASSERT_EQ(data->m_sections.size(), 2u);
  list->TestSelectRows({0});
  ASSERT_TRUE(Enabled(kNext));
  EXPECT_FALSE(Enabled(kPositionEdit)) << "only curve sections have a position";
  Item<CEdit>(page, kStepEdit).TestType(L"25", false);
  Item<CButton>(page, kNext).TestClick();
  Item<CButton>(page, kNext).TestClick();
  Item<CButton>(page, kPrev).TestClick();
  // Starting from z = 0, two steps of 25 up and one down leave 25, even though the step was typed
  // without Enter.
  EXPECT_NEAR(Section(0).m_origin[2], 25, 1e-9);
  EXPECT_NEAR(Section(1).m_origin[1], 0, 1e-9) << "only the selected section moves";

  list->TestSelectRows({0, 1});
  // With two rows selected, stepping and positioning are disabled, but delete is still enabled.
  for (int id : {kPrev, kNext, kSetPosition, kStepEdit}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(kDelete));

  // The context menu's "Del" removes both.
  std::vector<std::wstring> items;
  win32::SetPopupMenuResponder([&](const win32::PopupMenuRequest& request) {
    for (const MenuItem& item : MenuItemsOf(request.menu)) items.emplace_back(item.text.GetString());
    // Returns 200 as the chosen command. The checks below show that this removes the selected
    // sections.
    return 200;
  });
  list->TestRightClick(0, 0);
  EXPECT_EQ(items, std::vector<std::wstring>{L"Section.Del"});
  EXPECT_TRUE(data->m_sections.empty());
  EXPECT_EQ(list->GetItemCount(), 0);
  list->TestRightClick(0, 0);  // with nothing selected: removes nothing, no harm
}

TEST_F(SectionPageTest, ColourCellPicksTheColourWithoutSelecting) {
  Open();
  host.SetActiveView(&View(L"Top"));
  host.ChangeAppSettings();
  AddNormalSectionInTop();
  AddNormalSectionInTop();
  list->TestSelectRows({1});
  colour_answer = RGB(10, 20, 30);
  // Clicking sub-item 1, the colour cell, of row 0 opens the colour dialog with the section's
  // colour, which starts black here. It applies the answer and leaves the selection on row 1.
  list->TestClickSubItem(0, 1);
  ASSERT_EQ(colour_requests.size(), 1u);
  EXPECT_EQ(colour_requests[0], RGB(0, 0, 0));
  EXPECT_EQ(Section(0).m_color[0], 10);
  EXPECT_EQ(Section(0).m_color[2], 30);
  EXPECT_EQ(list->GetItemState(0, LVIS_SELECTED), 0u);
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
  bool painted = false;
  for (const auto& cell : list->TestPaint())
    if (cell.item == 0 && cell.sub_item == 1) painted = cell.background == RGB(10, 20, 30);
  EXPECT_TRUE(painted);

  // A click on any other cell selects the row and opens no dialog.
  list->TestClickSubItem(0, 2);
  EXPECT_EQ(colour_requests.size(), 1u);
  EXPECT_EQ(list->GetItemState(0, LVIS_SELECTED), LVIS_SELECTED) << "other cells select";

  // The colour of sectioned views' points.
  Item<CButton>(page, 5085).TestClick();
  ASSERT_TRUE(Enabled(kColorButton));
  colour_answer = RGB(200, 100, 50);
  // The colour button switches on the section colour and stores the answer as opaque RGBA.
  Item<CButton>(page, kColorButton).TestClick();
  EXPECT_TRUE(data->m_bUseSectionColor);
  EXPECT_EQ(data->m_sectionColor[0], 200);
  EXPECT_EQ(data->m_sectionColor[3], 255);
}

TEST_F(SectionPageTest, TypedPositionMovesCurveSectionsAtIdle) {
  Open();
  // A path along +y, 300 long. The section's position is a distance along it.
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {0, 300, 0})));
  data->m_sliceStep = 100;
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  Item<CButton>(page, kAdd2Points + 1).TestClick();  // add a curve section
  ASSERT_EQ(data->m_sections.size(), 1u);
  EXPECT_EQ(list->GetItemState(0, LVIS_SELECTED), LVIS_SELECTED) << "listed and selected at once";
  ASSERT_TRUE(Enabled(kPositionEdit));
  // The typed position is stored when Enter is pressed, but the section moves only at the next
  // idle.
  Item<CEdit>(page, kPositionEdit).TestType(L"140", false);
  Item<CEdit>(page, kPositionEdit).TestPressKey(VK_RETURN);
  EXPECT_NEAR(Section(0).m_origin[1], 0, 1e-9) << "not before the next idle";
  host.Idle();
  EXPECT_NEAR(Section(0).m_origin[1], 140, 1e-6);
  EXPECT_EQ(Text(kPositionEdit), L"140");
  // The Right view that the curve section turned is now named "Section".
  EXPECT_STREQ(View(L"Section").ActiveViewport().Name(), L"Section") << "the view follows its section";
}

// A position typed is drawn where it lies along the curve, in its last part
// shorter than a step too: on a 2 mm curve stepped by 0.5 mm, and on one
// shorter than the default step.
TEST_F(SectionPageTest, ATypedPositionInTheLastStepLiesWhereTyped) {
  Open();
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {0, 2, 0})));
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  Item<CButton>(page, kAdd2Points + 1).TestClick();  // add a curve section
  ASSERT_EQ(data->m_sections.size(), 1u);
  const struct {
    const wchar_t* step;
    const wchar_t* position;
    double y_mm;
  } cases[] = {
      {L"0.5", L"0.7", 0.7},   {L"0.5", L"1.2", 1.2},   {L"0.5", L"1.8", 1.8},     {L"0.5", L"2", 2},
      {L"0.3", L"1.95", 1.95}, {L"10000", L"1.5", 1.5}, {L"10000", L"0.01", 0.01},
  };
  for (const auto& c : cases) {
    Item<CEdit>(page, kStepEdit).TestType(c.step, false);
    Item<CEdit>(page, kStepEdit).TestPressKey(VK_RETURN);
    Item<CEdit>(page, kPositionEdit).TestType(c.position, false);
    Item<CEdit>(page, kPositionEdit).TestPressKey(VK_RETURN);
    host.Idle();
    EXPECT_NEAR(Section(0).m_origin[1], c.y_mm, 1e-9)
        << win32::WideToUtf8(c.step) << " " << win32::WideToUtf8(c.position);
  }
}

// The list follows the names the sections give their views: "Section" while
// a curve section turns its view, the old name once the view is given back.
TEST_F(SectionPageTest, ListFollowsTheNamesOfTheSectionsViews) {
  Open();
  CRhinoView& right = View(L"Right");
  const CRhinoCurveObject* path = host.ActiveDoc()->AddCurveObject(ON_LineCurve(ON_Line({0, 0, 0}, {0, 300, 0})));
  host.QueueInput(Input::Objects({path->Id()}));
  host.QueueInput(Input::View(L"Right"));
  Item<CButton>(page, kAdd2Points + 1).TestClick();  // add a curve section
  ASSERT_EQ(data->m_sections.size(), 1u);
  // Reads the view name shown in column 0 of the section's row.
  auto listed = [&] { return std::wstring(list->GetItemText(0, 0).GetString()); };
  host.Idle(2);
  ASSERT_STREQ(right.ActiveViewport().Name(), L"Section");
  EXPECT_EQ(listed(), L"Section");
  // Unchecking makes the section inactive, and the checks expect the view to be given back within
  // two idle passes.
  list->TestToggleCheck(0);  // inactive: the view is given back
  host.Idle(2);
  ASSERT_STREQ(right.ActiveViewport().Name(), L"Right");
  EXPECT_EQ(listed(), L"Right");
}

TEST_F(SectionPageTest, ShortPagesKeepTheirTemplateLayout) {
  Open();
  // MinSize gives the page's design size, which is the starting width for the list.
  const CSize design = dynamic_cast<CRhinoUiDialog*>(page)->MinSize();
  page->MoveWindow(0, 0, design.cx, design.cy);
  CWnd* list_window = page->GetDlgItem(kList);
  CRect before;
  list_window->GetWindowRect(&before);
  // A page 400 tall keeps the list at its template width, even though the page is wider. Only the
  // page 700 tall widens it.
  page->MoveWindow(0, 0, 600, 400);
  CRect after;
  list_window->GetWindowRect(&after);
  EXPECT_EQ(after.Width(), before.Width());
  page->MoveWindow(0, 0, 600, 700);
  list_window->GetWindowRect(&after);
  EXPECT_GT(after.Width(), before.Width()) << "tall pages stretch the list";
}

}  // namespace

namespace {

using namespace nubra4rhino_test;

using PendingSectionsTest = SectionPageTest;

// The view's id as text, in the form stored in pending section records.
std::wstring IdText(const CRhinoView& view) {
  ON_wString text;
  ON_UuidToString(view.ViewId(), text);
  return static_cast<const wchar_t*>(text);
}

// Sections read from a document appear once their views have drawn, in
// document order; one of a view the document lacks does not hold them back.
TEST_F(PendingSectionsTest, SectionsFromADocumentAppearOnceTheirViewsDraw) {
  Open();
  CRhinoView& top = View(L"Top");
  CRhinoView& front = View(L"Front");
  // The middle record names an id that none of the open views has.
  const std::wstring views[] = {IdText(front), L"0badc0de-0000-4000-8000-000000000000", IdText(top)};
  for (int i = 0; i < 3; ++i) {
    PendingSection record;
    record.m_viewIdText = views[i];
    record.m_bActive = true;
    record.m_normal[2] = 1;
    record.m_axis[0] = 1;
    // Each record is active, faces +z with its axis along +x, and sits at z = 0, 10 and 20 in
    // turn.
    record.m_origin[2] = 10.0 * i;
    data->m_pending.m_sections[i] = record;
  }
  // Records are placed only once every view they name has drawn. Top alone is not enough while
  // Front's record waits.
  DrawView(top);
  EXPECT_TRUE(data->m_sections.empty()) << "the Front view has not drawn yet";
  DrawView(front);
  ASSERT_EQ(data->m_sections.size(), 3u);
  EXPECT_EQ(Section(0).m_pView, &front);
  EXPECT_EQ(Section(1).m_pView, &top) << "the orphan goes to the first view drawn";
  EXPECT_EQ(Section(2).m_pView, &top);
  // The sections keep the order of the records, with their heights unchanged.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Section(i).m_origin[2], 10.0 * i);
  EXPECT_TRUE(data->m_pending.m_sections.empty());
  host.Idle();
  EXPECT_EQ(list->GetItemCount(), 3) << "the page lists them at idle";
  EXPECT_FALSE(data->m_pending.m_bSectionsChanged);
}

}  // namespace

namespace {

using namespace nubra4rhino_test;

using SectionPageImagesTest = SectionPageTest;

TEST_F(SectionPageImagesTest, ButtonsShowTheirPicturesAndNoText) {
  Open();
  // Each pair is a button id and the id of the PNG resource expected as its picture.
  const int buttons[][2] = {{5070, 5023}, {5087, 5021}, {5088, 5022}, {5003, 5024}, {5091, 5025},
                            {5004, 5026}, {5097, 5019}, {5092, 5018}, {5098, 5027}};
  for (const auto& b : buttons) {
    auto& button = Item<CMFCButton>(page, b[0]);
    EXPECT_EQ(button.image_id(), static_cast<UINT>(b[1])) << b[0];
    EXPECT_EQ(Text(b[0]), L"") << b[0];
    const std::vector<std::uint8_t>* bytes = FindResourceBytes(L"PNG", static_cast<UINT>(b[1]));
    ASSERT_NE(bytes, nullptr);
    // The resource bytes are written to a file under the fixture's root because ReadPng reads from
    // a path. Each button overwrites the same file.
    const std::string path = (root / "button.png").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::string error;
    const auto image = gl_test_support::ReadPng(path, &error);
    ASSERT_TRUE(image.has_value()) << error;
    EXPECT_EQ(image->width, 24);
    EXPECT_EQ(image->height, 24);
    // More than 20 lit pixels show that the 24 × 24 picture is not blank.
    EXPECT_GT(gl_test_support::CountLitPixels(*image, 0, 0, 24, 24), 20) << "a picture, not a blank";
  }
}

}  // namespace
