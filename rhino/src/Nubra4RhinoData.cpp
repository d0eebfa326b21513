#include "Nubra4RhinoData.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DocumentClouds.h"
#include "Ids.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInServices.h"
#include "PointCounts.h"
#include "nubrabase/NubraBaseEnv.h"

using nb4rhino::CNubra4RhinoSectionData;

namespace {

// Set while the singleton lives, so that late callers (listeners destroyed
// after it, module-exit code) see that it is gone.
Nubra4RhinoData* g_pData = nullptr;
bool g_bDataDestroyed = false;

// Saved states are keyed by view; only a view still in the document is
// touched.
bool ViewExists(const CRhinoView* view) {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc == nullptr || view == nullptr) return false;
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, true);
  for (int i = 0; i < views.Count(); ++i)
    if (views[i] == view) return true;
  return false;
}

}  // namespace

Nubra4RhinoData* GetData() {
  if (g_bDataDestroyed) return nullptr;
  static Nubra4RhinoData data;
  return &data;
}

Nubra4RhinoData::EventWatcher::EventWatcher() {
  m_pData = GetData();
  if (m_pData != nullptr) m_pData->m_listeners.push_back(this);
}

Nubra4RhinoData::EventWatcher::~EventWatcher() {
  if (m_pData == nullptr || g_pData != m_pData) return;
  auto& listeners = m_pData->m_listeners;
  listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void Nubra4RhinoData::IdleWatcher::Notify(long idle_count) { m_pData->OnDataIdle(idle_count); }

Nubra4RhinoData::Nubra4RhinoData() {
  g_pData = this;
  m_pIdleWatcher = std::make_unique<IdleWatcher>(nb4rhino::PlugInId(), this);
  m_pIdleWatcher->Register();
  m_pIdleWatcher->Enable(true);
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_pSnapClouds = &m_files;
}

Nubra4RhinoData::~Nubra4RhinoData() {
  m_sections.clear();
  m_pIdleWatcher->Enable(false);
  m_pIdleWatcher->UnRegister();
  m_pIdleWatcher.reset();
  for (EventWatcher* listener : m_listeners) listener->m_pData = nullptr;
  m_listeners.clear();
  if (Nubra4RhinoDraw* drawer = GetDrawer(); drawer != nullptr && drawer->m_pSnapClouds == &m_files)
    drawer->m_pSnapClouds = nullptr;
  g_pData = nullptr;
  g_bDataDestroyed = true;
}

CNubra4RhinoSectionData* Nubra4RhinoData::AddSection(int type, CRhinoView* view) {
  if (type < nb4rhino::SECTION_NORMAL || type > nb4rhino::SECTION_CURVE) {
    NB4RHINO_LOG_ERROR();
    return nullptr;
  }
  CNubra4RhinoSectionData* section =
      m_sections.emplace_back(std::make_unique<CNubra4RhinoSectionData>(type, m_iSectionColourOrder)).get();
  section->m_pModel = this;
  section->m_pView = view;
  if (view != nullptr) section->SaveViewState();
  SetActiveSection(static_cast<int>(m_sections.size()) - 1, true);
  // The oldest go without giving their view back.
  while (m_sections.size() > kMaxSections) m_sections.erase(m_sections.begin());
  return section;
}

void Nubra4RhinoData::SetActiveSection(int index, bool on) {
  if (index < 0 || index >= static_cast<int>(m_sections.size())) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  CNubra4RhinoSectionData* section = m_sections[static_cast<std::size_t>(index)].get();
  section->m_bActive = on;
  section->m_bSelected = on;
  if (!on) return;
  for (const auto& other : m_sections) {
    if (other.get() == section) continue;
    other->m_bSelected = false;
    if (other->m_pView == section->m_pView) other->m_bActive = false;
  }
}

void Nubra4RhinoData::RemoveSection(int index) {
  if (index < 0 || index >= static_cast<int>(m_sections.size())) {
    NB4RHINO_LOG_ERROR();
    return;
  }
  const auto at = m_sections.begin() + index;
  if ((*at)->m_bActive) (*at)->RequestViewRestore();
  m_sections.erase(at);
}

bool RemoveAllSections() {
  Nubra4RhinoData* data = GetData();
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (data == nullptr || drawer == nullptr) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  std::vector<CNubra4RhinoSectionData*> sections;
  for (const auto& section : data->m_sections) sections.push_back(section.get());
  for (int i = static_cast<int>(sections.size()) - 1; i >= 0; --i) {
    CNubra4RhinoSectionData* section = sections[static_cast<std::size_t>(i)];
    if (CRhinoView* view = section->m_pView) {
      view->SetRedrawDisplayHint(3);
      drawer->m_manager.InvalidateGLDepthAndColorBuffer(drawer->GetViewId(view));
      section->RequestViewRestore();
      section->SyncConstructionPlane(true);
    }
    data->RemoveSection(i);
  }
  data->m_bRedrawPending = true;
  return true;
}

void Nubra4RhinoData::NotifyFilesChanged() {
  const std::vector<EventWatcher*> listeners = m_listeners;
  for (EventWatcher* listener : listeners) listener->OnFilesChanged();
}

void Nubra4RhinoData::NotifyProjectReloaded() {
  const std::vector<EventWatcher*> listeners = m_listeners;
  for (EventWatcher* listener : listeners) listener->OnProjectReloaded();
}

void Nubra4RhinoData::OnNewDocument(CRhinoDoc&) {
  m_sectionScratch.clear();
  ClearCadObjectIds();
  m_unreadChunk.clear();
}

void Nubra4RhinoData::OnCloseDocument(CRhinoDoc&) {
  m_sectionScratch.clear();
  ClearCadObjectIds();
  m_unreadChunk.clear();
  m_files.ClearAll();
  m_pending.m_clouds.clear();
  NotifyFilesChanged();
}

void Nubra4RhinoData::OnBeginOpenDocument(CRhinoDoc&, const wchar_t*, BOOL merge, BOOL reference) {
  if (!merge && !reference) ClearCadObjectIds();
}

void Nubra4RhinoData::OnEndOpenDocument(CRhinoDoc&, const wchar_t*, BOOL merge, BOOL) {
  if (merge) return;
  m_sectionScratch.clear();
  ReopenStagedClouds();
}

void Nubra4RhinoData::ReopenStagedClouds() {
  std::vector<PendingPointCloud> records;
  records.swap(m_pending.m_clouds);
  if (records.empty()) return;
  m_files.RemoveAllPointCloud();
  const bool all_exist = std::all_of(records.begin(), records.end(), [](const PendingPointCloud& record) {
    return !record.m_path.empty() && nbbase::NubraBaseEnv::IsFileExist(record.m_path.c_str());
  });
  if (!all_exist && !RelocateCloudFiles(records, m_pending.m_documentPath)) {
    // Cancelled, or a folder without a readable path: the records keep their
    // paths and the clouds that exist still open.
    const std::wstring folder = m_askCloudFolder ? m_askCloudFolder() : std::wstring();
    if (!folder.empty()) RelocateCloudFilesToFolder(records, folder);
  }
  std::wstring failures;
  m_pending.m_clouds = OpenCloudRecords(m_files, records, &failures);
  NotifyFilesChanged();
  // The records stay for the next save and reopen; the user learns which
  // clouds are missing and why.
  if (!failures.empty())
    NB4RHINO_SHOW_FAILURE(L"PocFiles", HeadingKey(failures, L"CannotReopenPocFile", L"CannotReopenPocFiles"), failures);
}

void Nubra4RhinoData::OnDestroyView(CRhinoView* view) {
  // Its waiting sections go with it.
  for (auto it = m_sectionScratch.begin(); it != m_sectionScratch.end();)
    it = it->second.second == view ? m_sectionScratch.erase(it) : std::next(it);
  for (const auto& section : m_sections) section->OnViewDestroyed(view);
  for (int i = static_cast<int>(m_sections.size()) - 1; i >= 0; --i)
    if (m_sections[static_cast<std::size_t>(i)]->m_pView == view) RemoveSection(i);
  // The saved state goes with the view even when no section is left to
  // forget it.
  m_savedViews.erase(view);
}

void Nubra4RhinoData::OnDeleteObject(CRhinoDoc&, CRhinoObject& object) {
  for (int i = static_cast<int>(m_sections.size()) - 1; i >= 0; --i)
    if (m_sections[static_cast<std::size_t>(i)]->m_pPathCurve == &object) RemoveSection(i);
}

void Nubra4RhinoData::OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject& new_object) {
  for (const auto& section : m_sections) {
    if (section->m_pPathCurve == nullptr || section->m_pPathCurve->Id() != old_object.Id()) continue;
    if (const auto* curve = dynamic_cast<const CRhinoCurveObject*>(&new_object)) section->SetPathCurve(curve);
  }
}

namespace {

// Why the damaged blocks of a cloud were left out, each reason once, in the
// order of the blocks.
std::wstring DamageReasonsText(const nbbase::NbmPointCloud& cloud) {
  std::vector<std::string> reasons;
  for (const auto& [block, reason] : cloud.DamagedBlocks())
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  std::wstring text;
  for (const std::string& reason : reasons) text += (text.empty() ? L"" : L"; ") + CloudReasonText(reason);
  return text;
}

}  // namespace

// A shown cloud whose file another program rewrote is drawn again at once
// rather than from the points kept of it: the draw finds the file changed,
// draws none of the old points and the change is told.
void Nubra4RhinoData::RedrawCloudsChangedOnDisk() {
  bool changed = false;
  for (const nbbase::NbmPointCloud* cloud : m_files.GetPointCloudArray()) {
    if (cloud == nullptr || !cloud->IsShow() || !cloud->DamagedBlocks().empty() ||
        m_changedOnDisk.count(cloud->GetSerial()) != 0 || !cloud->FileChangedSinceOpened())
      continue;
    m_changedOnDisk.insert(cloud->GetSerial());
    changed = true;
  }
  if (!changed) return;
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
}

void Nubra4RhinoData::ReportDamagedClouds() {
  // A file another program rewrote, cut short or deleted since it was opened
  // is not damaged: it is told apart, with why it cannot be read again (in
  // the user's words) and the way to open it as it is now.
  const std::string kChanged = "the file has changed since it was opened";
  const std::string kNotAgain = "cannot read the file again: ";
  std::wstring damaged, changed;
  for (const nbbase::NbmPointCloud* cloud : m_files.GetPointCloudArray()) {
    if (cloud == nullptr || cloud->DamagedBlocks().empty() || !m_reportedDamage.insert(cloud->GetSerial()).second)
      continue;
    const std::string& first = cloud->DamagedBlocks().begin()->second;
    const bool replaced = std::all_of(cloud->DamagedBlocks().begin(), cloud->DamagedBlocks().end(), [&](const auto& b) {
      return b.second == kChanged || b.second.rfind(kNotAgain, 0) == 0;
    });
    const std::wstring name = std::wstring(L"\n") + cloud->GetName() + L" (" + cloud->GetPocFilePath() + L"): ";
    if (replaced)
      changed += name + CloudReasonText(first.rfind(kNotAgain, 0) == 0 ? first.substr(kNotAgain.size()) : first);
    else
      damaged += name + PointCountText(*cloud) + L": " + DamageReasonsText(*cloud);
  }
  if (damaged.empty() && changed.empty()) return;
  NotifyFilesChanged();
  if (!changed.empty()) NB4RHINO_SHOW_FAILURE(L"PocFiles", L"ChangedFiles", changed.substr(1));
  if (!damaged.empty()) NB4RHINO_SHOW_FAILURE(L"PocFiles", L"DamagedBlocks", damaged.substr(1));
}

bool Nubra4RhinoData::OnDataIdle(long) {
  RedrawCloudsChangedOnDisk();
  ReportDamagedClouds();
  for (const auto& section : m_sections) section->OnIdleUpdate(0);
  for (const auto& section : m_sections) {
    if (!section->m_bViewUpdatePending) continue;
    section->ApplyViewFollow();
    section->m_bViewUpdatePending = false;
  }

  Nubra4RhinoDraw* drawer = GetDrawer();
  const double scale = drawer != nullptr ? drawer->m_manager.GetDrawScale() : 1.0;
  // A restored state is done with: the view's next section saves the view
  // as it is then, not as it was before the first one.
  for (auto it = m_savedViews.begin(); it != m_savedViews.end();) {
    CRhinoView* view = it->first;
    const SavedViewState state = it->second;
    if (!state.m_bRestore) {
      ++it;
      continue;
    }
    it = m_savedViews.erase(it);
    if (!ViewExists(view)) continue;
    CRhinoViewport& viewport = view->ActiveViewport();
    viewport.SetName(state.m_name.c_str());
    ON_3dmConstructionPlane cplane = viewport.ConstructionPlane();
    cplane.m_plane.CreateFromFrame(state.m_origin * scale, state.m_xAxis, state.m_yAxis);
    viewport.SetConstructionPlane(cplane);
    viewport.SetVP(state.m_viewport, false, true);
    m_bRedrawPending = true;
  }

  if (m_bRedrawPending && drawer != nullptr) {
    m_bRedrawPending = false;
    std::set<CRhinoView*> sectioned;
    for (const auto& section : m_sections) {
      if (!section->m_bActive || section->m_pView == nullptr) continue;
      section->m_pView->SetRedrawDisplayHint(3);
      drawer->m_manager.InvalidateGLDepthAndColorBuffer(drawer->GetViewId(section->m_pView));
      sectioned.insert(section->m_pView);
    }
    const auto views = drawer->m_mapViewToId;
    for (const auto& entry : views) entry.first->Redraw(sectioned.count(entry.first) != 0 ? 3 : 4);
  }
  return true;
}
