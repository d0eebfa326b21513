// The plug-in's state in the host document: written from the live state of
// the document being saved, read whole before anything is applied.
#include <algorithm>

#include "DocumentChunk.h"
#include "PlugInServices.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Nubra4RhinoPlugIn.h"
#include "ViewDrawSetup.h"
#include "nubrabase/NubraBaseEnv.h"
#include "win32/Shell.h"

using nb4rhino::ChunkReadResult;
using nb4rhino::DocumentChunk;

namespace {

std::vector<CRhinoView*> ViewsOf(const CRhinoDoc& doc) {
  ON_SimpleArray<CRhinoView*> list;
  doc.GetViewList(list, true, true);
  std::vector<CRhinoView*> views;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] != nullptr) views.push_back(list[i]);
  return views;
}

// A view's drawing settings; the engine's defaults stand in for a view that
// has no colouring method, so every view still gets its record.
PendingViewSettings ViewSettingsOf(nbbase::NbvDrawMethodManager& manager, int id) {
  static const nbbase::NbvPointColorOverrideMethod kDefaults;
  const nbbase::NbvPointColorOverrideMethod* method = manager.GetColorOverrideMethod(id);
  if (method == nullptr) method = &kDefaults;
  PendingViewSettings s;
  s.m_minDrawPixelReciprocal = manager.GetMinDrawPixelReciprocal(id);
  s.m_pointSize = manager.GetPointSize(id);
  s.m_bAdaptivePointSize = manager.IsEnabledAdaptivePointSize(id);
  s.m_bColorByOriginal = method->IsUseColorByOriginal();
  s.m_bColorByIntensity = method->IsUseColorByIntensity();
  s.m_bColorByHeight = method->IsUseColorByHeight();
  method->GetColorBarLineColor(s.m_colorBarLine);
  method->GetColorBarStringColor(s.m_colorBarText);
  s.m_intensityColorSet = method->GetUseColorIntensityColors();
  s.m_intensityContrast = method->GetUseColorIntensityContrastCoef();
  s.m_intensityMin = method->GetIntensityRangeMin();
  s.m_intensityMax = method->GetIntensityRangeMax();
  s.m_heightTintsDirection = method->GetHeightTintsDirectionType();
  s.m_heightTop = method->GetUseColorHeightTop();
  s.m_heightBottom = method->GetUseColorHeightBottom();
  s.m_heightColorSet = method->GetUseColorHeightColors();
  s.m_heightRepeatType = method->GetUseColorHeightRepeatType();
  s.m_bShowColorBar = method->m_bShowColorBar;
  return s;
}

// Everything the chunk holds, taken from the live state. Views are those of
// the document being written; a saved view state is written only while its
// view is one of them, so a key left by a closed view is never followed.
DocumentChunk CollectChunk(const CRhinoDoc& doc, Nubra4RhinoData& data, Nubra4RhinoDraw& drawer) {
  DocumentChunk chunk;
  for (const nbbase::NbmPointCloud* cloud : data.m_files.GetPointCloudArray()) {
    if (cloud == nullptr) continue;
    PendingPointCloud c;
    c.m_position = static_cast<int>(chunk.m_clouds.size());
    c.m_path = cloud->GetPocFilePath();
    c.m_bShow = cloud->IsShow();
    c.m_name = cloud->GetName();
    c.m_matrix = cloud->Matrix();
    c.m_bMatrixGiven = true;
    chunk.m_clouds.push_back(c);
  }
  // Clouds of the document that could not be opened (a drive offline, say)
  // are written again rather than lost.
  for (const PendingPointCloud& unopened : data.m_pending.m_clouds) {
    chunk.m_clouds.push_back(unopened);
    chunk.m_clouds.back().m_position = static_cast<int>(chunk.m_clouds.size()) - 1;
  }
  chunk.m_projectPath = data.m_files.GetLastReadProjectFilePath();

  const std::vector<CRhinoView*> views = ViewsOf(doc);
  for (CRhinoView* view : views)
    chunk.m_views.push_back({view->ViewId(), ViewSettingsOf(drawer.m_manager, drawer.GetViewId(view))});

  const std::uint8_t* visible = data.m_files.GetPointCloudLayerVisibleArray();
  const std::uint8_t* color_h = data.m_files.GetPointCloudLayerColorHRGBAArray();
  const std::uint8_t* color_l = data.m_files.GetPointCloudLayerColorLRGBAArray();
  chunk.m_layers.resize(nb4rhino::kChunkLayerCount);
  for (int n = 0; n < nb4rhino::kChunkLayerCount; ++n) {
    nb4rhino::ChunkLayer& layer = chunk.m_layers[static_cast<std::size_t>(n)];
    const wchar_t* name = data.m_files.GetPointCloudLayerName(n);
    layer.m_name = name != nullptr ? name : L"";
    layer.m_visible = visible != nullptr ? visible[n] : 1;
    for (int c = 0; c < 4; ++c) {
      layer.m_colorH[c] = color_h != nullptr ? color_h[4 * n + c] : 0;
      layer.m_colorL[c] = color_l != nullptr ? color_l[4 * n + c] : 0;
    }
  }

  for (const auto& section : data.m_sections) {
    nb4rhino::ChunkSection s;
    s.m_viewId = section->m_pView != nullptr ? section->m_pView->ViewId() : ON_nil_uuid;
    s.m_section.m_bActive = section->m_bActive;
    std::copy_n(section->m_color, 4, s.m_section.m_color);
    std::copy_n(section->m_origin, 3, s.m_section.m_origin);
    std::copy_n(section->m_normal, 3, s.m_section.m_normal);
    std::copy_n(section->m_axis, 3, s.m_section.m_axis);
    s.m_section.m_type = section->m_type;
    s.m_section.m_bHasPathCurve = section->m_pPathCurve != nullptr;
    if (section->m_pPathCurve != nullptr) s.m_section.m_pathCurveId = section->m_pPathCurve->Id();
    s.m_section.m_t = section->m_current.t;
    s.m_section.m_distance = section->m_current.distance;
    s.m_section.m_point = section->m_current.point;
    chunk.m_sections.push_back(s);
  }

  nb4rhino::ChunkSectionSettings& settings = chunk.m_sectionSettings;
  settings.m_sliceMode = data.m_sliceMode;
  settings.m_sliceThickness = data.m_sliceThickness;
  settings.m_bShowSliceLines = data.m_bShowSliceLines;
  settings.m_bShowSliceBoundary = data.m_bShowSliceBoundary;
  settings.m_bFixSliceLines = data.m_bFixSliceLines;
  settings.m_sliceStep = data.m_sliceStep;
  settings.m_slicePosition = data.m_slicePosition;
  settings.m_bInterlockCPlane = data.m_bInterlockCPlane;
  settings.m_bUseSectionColor = data.m_bUseSectionColor;
  std::copy_n(data.m_sectionColor, 4, settings.m_sectionColor);

  for (const auto& [view, state] : data.m_savedViews)
    if (std::find(views.begin(), views.end(), view) != views.end())
      chunk.m_savedViews.push_back({view->ViewId(), state});
  chunk.m_cadObjectIds = data.m_cadObjectIds;
  return chunk;
}

// Kept until the views it belongs to take it (when the read ends, or when a
// view the document did not have yet is first drawn) and the files it names
// are reopened.
PendingDocumentState StageChunk(const DocumentChunk& chunk, const wchar_t* document_path) {
  PendingDocumentState pending;
  pending.m_documentPath = document_path != nullptr ? document_path : L"";
  pending.m_clouds = chunk.m_clouds;
  for (const nb4rhino::ChunkView& view : chunk.m_views)
    pending.m_viewSettings.emplace(nb4rhino::ViewIdText(view.m_id), view.m_settings);  // the first record wins
  for (const nb4rhino::ChunkColorBar& bar : chunk.m_colorBars) {
    const auto found = pending.m_viewSettings.find(bar.m_viewIdText);
    if (found != pending.m_viewSettings.end()) found->second.m_bShowColorBar = bar.m_bShow;
  }
  for (std::size_t i = 0; i < chunk.m_sections.size(); ++i) {
    PendingSection section = chunk.m_sections[i].m_section;
    section.m_viewIdText = nb4rhino::ViewIdText(chunk.m_sections[i].m_viewId);
    pending.m_sections.emplace(static_cast<int>(i), section);
  }
  for (const nb4rhino::ChunkSavedView& saved : chunk.m_savedViews)
    pending.m_savedViews.emplace(nb4rhino::ViewIdText(saved.m_viewId), saved.m_state);
  return pending;
}

// What needs no view and no file is applied at once.
void ApplyChunk(const DocumentChunk& chunk, Nubra4RhinoData& data) {
  if (chunk.m_minor >= 6) data.m_files.SetLastReadProjectFilePath(chunk.m_projectPath.c_str());
  for (int n = 0; n < static_cast<int>(chunk.m_layers.size()); ++n) {
    const nb4rhino::ChunkLayer& layer = chunk.m_layers[static_cast<std::size_t>(n)];
    if (!layer.m_name.empty()) data.m_files.SetPointCloudLayerName(n, layer.m_name.c_str());
    data.m_files.ChangePointCloudLayerVisible(n, layer.m_visible != 0);
    data.m_files.ChangePointCloudLayerColorHRGBA(n, layer.m_colorH);
    data.m_files.ChangePointCloudLayerColorLRGBA(n, layer.m_colorL);
  }
  if (chunk.m_minor >= 3) {
    const nb4rhino::ChunkSectionSettings& s = chunk.m_sectionSettings;
    data.m_sliceMode = s.m_sliceMode;
    data.m_sliceThickness = s.m_sliceThickness;
    data.m_bShowSliceLines = s.m_bShowSliceLines;
    data.m_bShowSliceBoundary = s.m_bShowSliceBoundary;
    data.m_bFixSliceLines = s.m_bFixSliceLines;
    if (chunk.m_minor >= 4) {
      data.m_sliceStep = s.m_sliceStep;
      data.m_slicePosition = s.m_slicePosition;
    }
    data.m_bInterlockCPlane = s.m_bInterlockCPlane;
    data.m_bUseSectionColor = s.m_bUseSectionColor;
    std::copy_n(s.m_sectionColor, 4, data.m_sectionColor);
  }
  if (chunk.m_minor >= 7) data.m_cadObjectIds = chunk.m_cadObjectIds;
}

}  // namespace

// Everything is collected and encoded before the first byte is written: a
// failure leaves the chunk empty rather than cut short. A chunk the document
// came with but that could not be read is written back as it was, unless the
// user chooses to replace it.
BOOL CNubra4RhinoPlugIn::WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) {
  Nubra4RhinoData* data = GetData();
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (data == nullptr || drawer == nullptr) {
    NB4RHINO_LOG_ERROR();
    return FALSE;
  }
  if (!data->m_unreadChunk.empty()) {
    // "Yes" keeps the old data: a host that answers for an absent user keeps it.
    const int answer =
        win32::MessageBoxW(nullptr, nbbase::NubraBaseEnv::LoadStringW(L"Archive", L"KeepUnreadDataQuestion").c_str(),
                           L"", win32::MB_YESNO);
    if (answer != win32::IDNO) {
      for (unsigned char byte : data->m_unreadChunk)
        if (!archive.WriteChar(byte)) return FALSE;
      return TRUE;
    }
    data->m_unreadChunk.clear();
  }
  // Encoded aside first: a text the archive refuses must not leave half a
  // chunk behind.
  ON_BufferArchive encoded;
  if (!nb4rhino::WriteDocumentChunk(encoded, CollectChunk(doc, *data, *drawer))) {
    NB4RHINO_LOG_ERROR();
    return FALSE;
  }
  for (unsigned char byte : encoded.Buffer())
    if (!archive.WriteChar(byte)) return FALSE;
  return TRUE;
}

// The chunk is read whole and checked before anything changes, so a damaged
// chunk leaves the plug-in as it was. A merge reads the chunk but takes
// nothing from it: the open document keeps its clouds, view settings,
// layers, sections, settings and CAD object ids, and the merged document's
// view ids name no view of it.
//
// A chunk that cannot be read (damaged, or of a later version) is shown to
// the user and kept whole, so that saving the document does not lose it.
BOOL CNubra4RhinoPlugIn::ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options) {
  Nubra4RhinoData* data = GetData();
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (data == nullptr || drawer == nullptr) {
    NB4RHINO_LOG_ERROR();
    return FALSE;
  }
  std::vector<std::uint8_t> bytes;
  for (unsigned char byte = 0; archive.ReadChar(&byte);) bytes.push_back(byte);
  ON_BufferArchive copy(bytes.data(), bytes.size());
  DocumentChunk chunk;
  const ChunkReadResult result = nb4rhino::ReadDocumentChunk(copy, chunk);
  if (result != ChunkReadResult::kRead) {
    const wchar_t* key =
        result == ChunkReadResult::kUnknownVersion ? L"VersionErrorDiffVesionMessage" : L"DamagedDataMessage";
    win32::MessageBoxW(nullptr, nbbase::NubraBaseEnv::LoadStringW(L"Archive", key).c_str(), L"", win32::MB_OK);
    if (!options.m_merge) data->m_unreadChunk = std::move(bytes);
    return FALSE;
  }
  if (options.m_merge) return TRUE;
  drawer->ResetViews();
  data->m_sectionScratch.clear();
  data->m_unreadChunk.clear();
  ApplyChunk(chunk, *data);
  data->m_pending = StageChunk(chunk, options.FilePath());
  // The views are there: what belongs to them is theirs now, drawn or not.
  // The clouds wait for the end of the open.
  drawer->UseUnitsOf(doc);
  ApplyPendingToViews(doc);
  return TRUE;
}
