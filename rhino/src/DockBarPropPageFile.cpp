/*
 * Runs the File page of the dock bar: a checkable list of the open point clouds, plus buttons to
 * open a project, reopen it, add .poc files, delete clouds and import CAD models. Each row's item
 * data holds the index of its cloud in the data singleton's cloud array, and every lookup goes
 * through that index rather than the row number. The m_bUpdating flag, set through UpdatingScope,
 * marks list changes the page makes itself, so OnItemChanged ignores them and RefreshFileList does
 * not run twice at once. After a change to the clouds, handlers call UpdateControlStates, then
 * RefreshFileList, then redraw or zoom.
 */
#include "DockBarPropPageFile.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "CadImport.h"
#include "DocumentClouds.h"
#include "PlugInServices.h"
#include "PointCounts.h"
#include "SystemSettings.h"
#include "win32/Shell.h"
#include "win32/Wide.h"
#include "Nubra4RhinoDraw.h"
#include "ZoomViewToBox.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NubraBaseEnv.h"

using nbbase::NbmPointCloud;
using nbbase::NubraBaseEnv;

namespace {

constexpr DWORD kCreatePrompt = 0x2000;  // OFN_CREATEPROMPT
// Size in characters of the multi-select dialog's result buffer, which holds the folder and every
// chosen name, each ending in a null.
constexpr std::size_t kAddBufferLength = 52000;
// Longer names are cut to this length before they go into the list.
constexpr std::size_t kShownNameLength = 4095;
constexpr int kMinNameColumnWidth = 60;  // pixels
constexpr int kListBorderWidth = 4;      // pixels

using Page = CNubra4RhinoDockBarPropPageFile;

// The page's dialog resource (dialog units): the list over one row of five
// icon buttons.
const bool template_registered = [] {
  // Each button is 17 by 19 dialog units, and consecutive buttons start 20 units apart.
  auto button = [](UINT id, LONG x) {
    return DialogItemTemplate{ControlKind::kButton, id, L"", {x, 111, x + 17, 130}};
  };
  RegisterDialogTemplate(Page::IDD, {L"File",
                                     {0, 0, 109, 134},
                                     {{ControlKind::kListCtrl, Page::kListId, L"", {4, 4, 102, 108}},
                                      button(Page::kOpenId, 5),
                                      button(Page::kReopenId, 25),
                                      button(Page::kAddId, 45),
                                      button(Page::kDelId, 65),
                                      button(Page::kImportId, 85)}});
  return true;
}();

// Set for the length of a scope, cleared on every way out.
class UpdatingScope {
 public:
  explicit UpdatingScope(bool& flag) : flag_(flag) { flag_ = true; }
  // This sets the flag to false rather than back to its earlier value, so with two nested scopes
  // on one flag, the flag is cleared as soon as the inner scope ends.
  ~UpdatingScope() { flag_ = false; }
  UpdatingScope(const UpdatingScope&) = delete;
  UpdatingScope& operator=(const UpdatingScope&) = delete;

 private:
  bool& flag_;
};

// The renderer's buffers of every view, then a redraw of the document.
void RedrawClouds() {
  // The buffers are invalidated before the redraw, so the redraw does not draw from the old
  // buffers.
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    doc->SetRedrawDisplayHint(3, false);
    doc->Redraw();
  }
}

// True only when the data exists and asks for boxes without noise; every box computation on this
// page passes this value.
bool FitWithoutNoise() {
  Nubra4RhinoData* data = GetData();
  return data != nullptr && data->m_bFitWithoutNoise;
}

// The cloud behind a row; null (logged when out of range) otherwise.
NbmPointCloud* CloudOfRow(CListCtrl& list, int row, bool* bad_index) {
  Nubra4RhinoData* data = GetData();
  if (bad_index != nullptr) *bad_index = false;
  if (data == nullptr) return nullptr;
  const auto& clouds = data->m_files.GetPointCloudArray();
  // The row holds an index, not a pointer, and the array may have shrunk since the list was
  // filled.
  const DWORD_PTR index = list.GetItemData(row);
  if (index >= clouds.size()) {
    NB4RHINO_LOG_ERROR();
    if (bad_index != nullptr) *bad_index = true;
    return nullptr;
  }
  return clouds[index];
}

// The rows of the selected items, in the order the list reports them; empty when nothing is
// selected.
std::vector<int> SelectedRows(const CListCtrl& list) {
  std::vector<int> rows;
  POSITION position = list.GetFirstSelectedItemPosition();
  while (position != nullptr) rows.push_back(list.GetNextSelectedItem(position));
  return rows;
}

}  // namespace

BEGIN_MESSAGE_MAP(CNubra4RhinoDockBarPropPageFile, CRhinoUiTabCtrlPage)
ON_BN_CLICKED(CNubra4RhinoDockBarPropPageFile::kOpenId, OnOpen)
ON_BN_CLICKED(CNubra4RhinoDockBarPropPageFile::kReopenId, OnReopen)
ON_BN_CLICKED(CNubra4RhinoDockBarPropPageFile::kAddId, OnAdd)
ON_BN_CLICKED(CNubra4RhinoDockBarPropPageFile::kDelId, OnDel)
ON_BN_CLICKED(CNubra4RhinoDockBarPropPageFile::kImportId, OnImport)
ON_NOTIFY(LVN_ITEMCHANGED, CNubra4RhinoDockBarPropPageFile::kListId, OnItemChanged)
ON_WM_CONTEXTMENU()
ON_COMMAND_RANGE(CNubra4RhinoDockBarPropPageFile::kMenuFit, CNubra4RhinoDockBarPropPageFile::kMenuDelete,
                 OnContextCommand)
ON_WM_SIZE()
END_MESSAGE_MAP()

CNubra4RhinoDockBarPropPageFile::CNubra4RhinoDockBarPropPageFile() : CRhinoUiTabCtrlPage(IDD) {
  m_listCtrl.m_pPage = this;
}

void CNubra4RhinoDockBarPropPageFile::DoDataExchange(CDataExchange* dx) {
  CRhinoUiTabCtrlPage::DoDataExchange(dx);
  DDX_Control(dx, kListId, m_listCtrl);
  DDX_Control(dx, kOpenId, m_btnOpen);
  DDX_Control(dx, kReopenId, m_btnReopen);
  DDX_Control(dx, kAddId, m_btnAdd);
  DDX_Control(dx, kDelId, m_btnDel);
  DDX_Control(dx, kImportId, m_btnImport);
}

BOOL CNubra4RhinoDockBarPropPageFile::OnInitDialog() {
  (void)template_registered;
  AddResizeControl(true);
  SetMinSizeToCurrentSize();
  CRhinoUiTabCtrlPage::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  m_resizer.Start(client.Width(), client.Height());
  // The list stretches with the page, and the buttons keep their distance from its bottom edge.
  m_resizer.Add(&m_listCtrl, CRhinoUiDialogItemResizer::Kind::kStretch);
  for (CMFCButton* button : {&m_btnOpen, &m_btnReopen, &m_btnAdd, &m_btnDel, &m_btnImport})
    m_resizer.Add(button, CRhinoUiDialogItemResizer::Kind::kFollowBottom);

  // The check boxes show each cloud's show state; OnItemChanged turns a click on one into SetShow.
  m_listCtrl.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  // InsertColumn returns the new column's index; any other result, including failure, ends setup
  // with FALSE.
  if (m_listCtrl.InsertColumn(0, NubraBaseEnv::LoadStringW(L"PocFiles", L"Filename").c_str(), LVCFMT_LEFT, 160) != 0 ||
      m_listCtrl.InsertColumn(1, NubraBaseEnv::LoadStringW(L"PocFiles", L"PointNum").c_str(), LVCFMT_LEFT, 70) != 1) {
    NB4RHINO_LOG_ERROR();
    return FALSE;
  }

  const struct {
    CMFCButton* button;
    UINT image;
    const wchar_t* tip;
  } buttons[] = {{&m_btnOpen, 5029, L"Open"},
                 {&m_btnReopen, 5030, L"Reopen"},
                 {&m_btnAdd, 5016, L"Add"},
                 {&m_btnDel, 5017, L"Del"},
                 {&m_btnImport, 5105, L"Import"}};
  m_toolTip.Create(this);
  for (const auto& b : buttons) {
    // The caption is cleared so that only the image shows.
    b.button->SetWindowText(L"");
    if (!b.button->SetImage(b.image)) NB4RHINO_LOG_ERROR();
    m_toolTip.AddTool(b.button, NubraBaseEnv::LoadStringW(L"PocFiles", b.tip).c_str());
  }
  m_toolTip.Activate(TRUE);

  // The controls are filled here once; m_bInitialized is set only afterwards, which keeps
  // OnSetActive and OnSize away from the controls until this point.
  UpdateControlStates();
  RefreshFileList();
  FitNameColumn();
  m_bInitialized = true;
  return TRUE;
}

BOOL CNubra4RhinoDockBarPropPageFile::OnSetActive() {
  if (m_bInitialized) {
    RefreshFileList();
    UpdateControlStates();
  }
  return TRUE;
}

// Mouse moves and clicks are relayed to the tooltip control, which needs them to know when to show
// a tip.
BOOL CNubra4RhinoDockBarPropPageFile::PreTranslateMessage(MSG* message) {
  if (message != nullptr &&
      (message->message == WM_MOUSEMOVE || message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONUP))
    m_toolTip.RelayEvent(message);
  return CRhinoUiTabCtrlPage::PreTranslateMessage(message);
}

// Brings the list in line with the cloud array without rebuilding it: rows are rewritten in place,
// missing rows are appended and extra rows are deleted from the end. Null slots get no row, so row
// numbers and array indices can differ. Example: the array {A, null, B} gives row 0 index 0 and
// row 1 index 2, and an old third row is deleted.
void CNubra4RhinoDockBarPropPageFile::RefreshFileList() {
  if (m_bUpdating || m_listCtrl.GetSafeHwnd() == nullptr) return;
  // Holding the flag makes OnItemChanged ignore the notifications that the SetCheck calls below
  // raise.
  UpdatingScope updating(m_bUpdating);
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  const auto& clouds = data->m_files.GetPointCloudArray();
  // row is the last row written. It stays -1 when no cloud is listed, so the trim below then
  // deletes every row.
  int row = -1;
  for (std::size_t j = 0; j < clouds.size(); ++j) {
    const NbmPointCloud* cloud = clouds[j];
    if (cloud == nullptr) continue;
    ++row;
    std::wstring name = cloud->GetName();
    if (name.size() > kShownNameLength) name.resize(kShownNameLength);
    bool ok = true;
    // A row is inserted only past the current end, and InsertItem must return the index asked for.
    if (row >= m_listCtrl.GetItemCount()) ok = m_listCtrl.InsertItem(row, L"") == row;
    ok = ok && m_listCtrl.SetItemText(row, 0, name.c_str()) && m_listCtrl.SetItemData(row, j) &&
         m_listCtrl.SetItemText(row, 1, PointCountText(*cloud).c_str()) && m_listCtrl.SetCheck(row, cloud->IsShow());
    // A failed step stops the refresh, leaving later rows, and any extra rows, as they were.
    if (!ok) {
      NB4RHINO_LOG_ERROR();
      return;
    }
  }
  while (m_listCtrl.GetItemCount() > row + 1) m_listCtrl.DeleteItem(m_listCtrl.GetItemCount() - 1);
}

// Only the Reopen button depends on state: it is enabled when some cloud is open and the last
// project path read is not empty. Nothing happens before the button has a window.
void CNubra4RhinoDockBarPropPageFile::UpdateControlStates() {
  if (m_btnReopen.GetSafeHwnd() == nullptr) return;
  Nubra4RhinoData* data = GetData();
  bool any_open = false;
  if (data != nullptr)
    for (const NbmPointCloud* cloud : data->m_files.GetPointCloudArray())
      if (cloud != nullptr && cloud->IsOpen()) any_open = true;
  // Clouds added one by one belong to no project: there is none to read again.
  const bool project = data != nullptr && *data->m_files.GetLastReadProjectFilePath() != 0;
  m_btnReopen.EnableWindow(any_open && project);
}

// Turns a check-box click into the cloud's show state. When the clicked row is selected, the same
// state also goes to every other selected row, so one click shows or hides the whole selection.
// The notification also comes for selection and focus changes; in those, the check already equals
// IsShow and the handler returns at the comparison.
void CNubra4RhinoDockBarPropPageFile::OnItemChanged(NMHDR* header, LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_bUpdating || header == nullptr) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  const int row = change->iItem;
  if (row < 0 || row >= m_listCtrl.GetItemCount()) return;
  bool bad_index = false;
  NbmPointCloud* cloud = CloudOfRow(m_listCtrl, row, &bad_index);
  if (cloud == nullptr) return;
  // State image 1 is the unchecked box, so any other state image counts as checked.
  const bool wanted = m_listCtrl.GetItemState(row, LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(1);
  if (wanted == cloud->IsShow()) return;  // a selection change, or no change at all
  cloud->SetShow(wanted);
  if ((m_listCtrl.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0) {
    // The flag stops the SetCheck calls on the other rows from re-entering this handler.
    UpdatingScope updating(m_bUpdating);
    for (int other : SelectedRows(m_listCtrl)) {
      if (other == row) continue;
      NbmPointCloud* other_cloud = CloudOfRow(m_listCtrl, other, &bad_index);
      // An index past the array's end ends the handler without a redraw; a null cloud is only
      // skipped.
      if (bad_index) return;
      if (other_cloud == nullptr || other_cloud->IsShow() == wanted) continue;
      other_cloud->SetShow(wanted);
      m_listCtrl.SetCheck(other, wanted);
    }
  }
  RedrawClouds();
}

// Lets the user pick a project and a revision, reads it into the data's file set and names the
// clouds that did not open. If the user configuration asks for it, the view condition saved in the
// project is applied to the drawer. Watchers are notified and the page refreshes and zooms after a
// failed read as well as a successful one.
void CNubra4RhinoDockBarPropPageFile::OnOpen() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  // A path of any length: the clouds of a project in a deep folder are far
  // longer than 260 characters anyway.
  std::wstring path;
  int revision = -1;
  if (!nbbase::NbuFunc::ShowOpenProjectRevisionDialog(path, revision, data->m_files, 1)) return;
  if (!data->m_files.ReadProject(path.c_str(), revision)) {
    NB4RHINO_SHOW_FAILURE(L"PocFiles", L"CannotReadProject",
                          path + L"\n" + ProjectReasonText(data->m_files.LastError()));
  } else {
    // The clouds that opened are listed below; those that did not are named.
    const std::wstring unopened = UnopenedProjectClouds(data->m_files);
    if (!unopened.empty()) NB4RHINO_SHOW_FAILURE(L"PocFiles", UnopenedProjectCloudsKey(data->m_files), unopened);
    bool set_condition = false;
    NubraBaseEnv::ReadUserConfig(L"ReadProject", L"SetCondition", set_condition);
    nbbase::NbvViewCondition condition;
    Nubra4RhinoDraw* drawer = GetDrawer();
    if (set_condition && drawer != nullptr &&
        nbbase::NbuProjectFile::ReadViewCondition(data->m_files.GetLastReadProjectFilePath(), condition))
      drawer->m_manager.SetCondition(condition);
  }
  data->NotifyFilesChanged();
  UpdateControlStates();
  RefreshFileList();
  ZoomAllViewsToShownClouds();
}

void CNubra4RhinoDockBarPropPageFile::OnReopen() {
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc())
    RhinoApp().ExecuteCommand(doc->RuntimeSerialNumber(), L"Nubra4Rhino_ReopenProjectFile");
}

void CNubra4RhinoDockBarPropPageFile::OnAdd() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  // A file-open dialog (first argument TRUE) that allows several files, filtered to *.poc.
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | kCreatePrompt,
                     L"poc file(*.poc)|*.poc||", nullptr);
  // A multiple selection returns every name in this one buffer, so it is replaced with a larger
  // one; nMaxFile leaves one character spare.
  std::vector<wchar_t> names(kAddBufferLength, L'\0');
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = static_cast<DWORD>(kAddBufferLength - 1);
  // A dialog that fails (the system's, or a shell extension in it) must not
  // take the modeller down with it.
  try {
    if (dialog.DoModal() != IDOK) return;
  } catch (const std::exception& failure) {
    NB4RHINO_SHOW_FAILURE(L"PocFiles", L"FileDialogFailed", win32::Utf8ToWide(failure.what()));
    return;
  } catch (...) {
    NB4RHINO_SHOW_FAILURE(L"PocFiles", L"FileDialogFailed", L"");
    return;
  }
  std::wstring unopened;
  POSITION position = dialog.GetStartPosition();
  while (position != nullptr) {
    const CString path = dialog.GetNextPathName(position);
    // A negative index means no slot was made; the loop stops, and files already added stay.
    const int index = data->m_files.CreatePointCloud(nullptr);
    if (index < 0) {
      NB4RHINO_SHOW_FAILURE(L"PocFiles", L"CannotCreatePointCloud", L"");
      break;
    }
    NbmPointCloud* cloud = data->m_files.ModifyPointCloudArray()[static_cast<std::size_t>(index)];
    // A true return from Open is not enough on its own: the cloud must also report that it is
    // open. Otherwise its slot is removed.
    if (cloud == nullptr || !cloud->Open(static_cast<const wchar_t*>(path)) || !cloud->IsOpen()) {
      // Each failure adds a line that begins with a newline; the reason is empty when no cloud
      // object exists.
      unopened += std::wstring(L"\n") + static_cast<const wchar_t*>(path) + L": " +
                  (cloud != nullptr ? CloudReasonText(cloud->LastError()) : std::wstring());
      data->m_files.RemovePointCloud(index);
    }
  }
  // substr(1) drops the first newline; HeadingKey picks one of the two heading keys from the text
  // of the list.
  if (!unopened.empty())
    NB4RHINO_SHOW_FAILURE(L"PocFiles", HeadingKey(unopened.substr(1), L"CannotOpenPocFile", L"CannotOpenPocFiles"),
                          unopened.substr(1));
  UpdateControlStates();
  RefreshFileList();
  ZoomAllViewsToShownClouds();
}

void CNubra4RhinoDockBarPropPageFile::OnDel() {
  // DeleteSelectedClouds refreshes the list itself; the redraw afterwards stops the deleted clouds
  // from showing.
  DeleteSelectedClouds();
  RedrawClouds();
}

void CNubra4RhinoDockBarPropPageFile::OnImport() { ImportCadModels(); }

// The CAD import writes into the file set and the data's CAD object ids, then watchers are
// notified before the page refreshes.
void CNubra4RhinoDockBarPropPageFile::ImportCadModels() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  nb4rhino::ImportReferenceModels(data->m_files, data->m_cadObjectIds);
  data->NotifyFilesChanged();
  UpdateControlStates();
  RefreshFileList();
}

// The three items reach OnContextCommand through the command range; they act on the rows selected
// when the command runs.
void CNubra4RhinoDockBarPropPageFile::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendMenu(MF_STRING, kMenuFit, NubraBaseEnv::LoadStringW(L"PocFiles", L"Fit").c_str());
  menu.AppendMenu(MF_STRING, kMenuFitAll, NubraBaseEnv::LoadStringW(L"PocFiles", L"FitAll").c_str());
  menu.AppendMenu(MF_STRING, kMenuDelete, NubraBaseEnv::LoadStringW(L"PocFiles", L"Delete").c_str());
  menu.TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

// Fit zooms the active view to the box of the selected clouds, Fit all zooms every view to that
// same box, and Delete runs OnDel. With no selection, or no box, neither zoom happens.
void CNubra4RhinoDockBarPropPageFile::OnContextCommand(UINT id) {
  double box[6];
  if (id == kMenuFit) {
    CRhinoView* view = RhinoApp().ActiveView();
    if (view == nullptr || !GetSelectedCloudsBox(box)) return;
    ZoomViewToBox(view, box);
    view->Invalidate(true);
  } else if (id == kMenuFitAll) {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (doc == nullptr || !GetSelectedCloudsBox(box)) return;
    ON_SimpleArray<CRhinoView*> views;
    doc->GetViewList(views, true, true);
    for (int i = 0; i < views.Count(); ++i) {
      ZoomViewToBox(views[i], box);
      views[i]->Invalidate(true);
    }
  } else if (id == kMenuDelete) {
    OnDel();
  }
}

void CNubra4RhinoDockBarPropPageFile::OnSize(UINT type, int cx, int cy) {
  CRhinoUiTabCtrlPage::OnSize(type, cx, cy);
  m_resizer.Resize(cx, cy);
  // The column fit waits for OnInitDialog, because the list has no columns before that.
  if (m_bInitialized) FitNameColumn();
}

void CNubra4RhinoDockBarPropPageFile::FitNameColumn() {
  // The name column takes what the count column leaves of the list, so the
  // counts stay in sight.
  CRect list;
  m_listCtrl.GetClientRect(&list);
  // Example: a list 230 px wide with a 70 px count column gives 230 − 70 − 4 = 156 px; any result
  // below 60 becomes 60.
  m_listCtrl.SetColumnWidth(0, std::max(kMinNameColumnWidth, static_cast<int>(list.Width()) -
                                                                 m_listCtrl.GetColumnWidth(1) - kListBorderWidth));
}

// Indices past the array's end and null slots are skipped, so the box covers only selected rows
// that still have a cloud. An empty set is still passed on, and GetPocFilesMMB decides the result.
bool CNubra4RhinoDockBarPropPageFile::GetSelectedCloudsBox(double box[6]) {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return false;
  std::vector<NbmPointCloud*> clouds;
  {
    UpdatingScope updating(m_bUpdating);
    const auto& all = data->m_files.GetPointCloudArray();
    for (int row : SelectedRows(m_listCtrl)) {
      const DWORD_PTR index = m_listCtrl.GetItemData(row);
      if (index < all.size() && all[index] != nullptr) clouds.push_back(all[index]);
    }
  }
  return nbbase::NbuCalcMMBox::GetPocFilesMMB(clouds, box, FitWithoutNoise());
}

// Every view is invalidated, but a view is zoomed only when a box was found. found is false
// straight away for an empty array, without asking GetPocFilesMMB; when there are clouds but none
// is shown, an empty list is passed. The renderer's buffers are invalidated even without a
// document.
void CNubra4RhinoDockBarPropPageFile::ZoomAllViewsToShownClouds() {
  Nubra4RhinoData* data = GetData();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc != nullptr && data != nullptr) {
    const auto& all = data->m_files.GetPointCloudArray();
    std::vector<NbmPointCloud*> shown;
    for (NbmPointCloud* cloud : all)
      if (cloud != nullptr && cloud->IsShow()) shown.push_back(cloud);
    double box[6];
    const bool found = !all.empty() && nbbase::NbuCalcMMBox::GetPocFilesMMB(shown, box, FitWithoutNoise());
    ON_SimpleArray<CRhinoView*> views;
    doc->GetViewList(views, true, true);
    for (int i = 0; i < views.Count(); ++i) {
      if (found) ZoomViewToBox(views[i], box);
      views[i]->Invalidate(true);
    }
  }
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  if (doc != nullptr) doc->SetRedrawDisplayHint(3, false);
}

void CNubra4RhinoDockBarPropPageFile::DeleteSelectedClouds() {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) return;
  {
    UpdatingScope updating(m_bUpdating);
    // A set sorts the indices and drops duplicates. Example: with indices {1, 3}, removing 3 first
    // leaves the cloud at 1 in place, whereas removing 1 first would move the cloud at 3 to index
    // 2.
    std::set<std::size_t> indices;
    // Indices are checked against the size taken before any removal.
    const std::size_t count = data->m_files.GetPointCloudArray().size();
    for (int row : SelectedRows(m_listCtrl)) {
      const DWORD_PTR index = m_listCtrl.GetItemData(row);
      if (index < count) indices.insert(index);
    }
    // Highest first, so the lower indices stay valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) data->m_files.RemovePointCloud(static_cast<int>(*it));
  }
  // The refresh runs after the scope ends, because RefreshFileList returns at once while the flag
  // is set.
  UpdateControlStates();
  RefreshFileList();
}

// Both data notifications refresh the button state and the list in the same way.
void CNubra4RhinoDockBarPropPageFile::OnFilesChanged() {
  UpdateControlStates();
  RefreshFileList();
}

void CNubra4RhinoDockBarPropPageFile::OnProjectReloaded() {
  UpdateControlStates();
  RefreshFileList();
}
