/*
 * Gets each view ready for its clouds to be drawn and holds the small drawing helpers used around
 * that draw. ApplyPendingToView hands a view what a document read left waiting for it: display
 * settings, the saved state, then sections. PrepareViewForDraw calls it, then sets the view's clip
 * planes, section markers and section colour on the drawer's manager. Sections wait in the pending
 * state until none still names an open view that has not been set up, and then are all made at
 * once. The matrix helpers come in pairs: whatever PushViewMatrices pushed, PopViewMatrices pops,
 * and DrawDebugOverlay uses the same pop for its own pushes.
 */
#include "ViewDrawSetup.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <map>
#include <utility>
#include <vector>

#include "DeveloperState.h"
#include "DeveloperTools.h"
#include "PlugInServices.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "Nubra4RhinoDrawBitmap.h"

using nb4rhino::CNubra4RhinoSectionData;

namespace {

// The view's id as UUID text, the key under which the pending state files what belongs to a view.
std::wstring ViewIdText(const CRhinoView& view) {
  ON_wString text;
  ON_UuidToString(view.ViewId(), text);
  return static_cast<const wchar_t*>(text);
}

// Both strings must have equal length, and every pair of characters must be equal after towlower,
// so ids that differ only in letter case match: "AB-1" and "ab-1" are the same.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Copies one view's pending display settings onto its manager entry and its colour method. Only
// one colour mode is set, taken in the order intensity, height, original, none, so a record with
// both the intensity and the height flag colours by intensity.
void ApplyViewSettings(nbbase::NbvDrawMethodManager& manager, int id, nbbase::NbvPointColorOverrideMethod& method,
                       const PendingViewSettings& s) {
  using Colours = nbbase::NbvPointColorOverrideMethod::UseColorSetColorsType;
  manager.SetMinDrawPixelReciprocal(id, s.m_minDrawPixelReciprocal);
  manager.SetPointSize(id, static_cast<float>(s.m_pointSize));
  manager.SetEnabledAdaptivePointSize(id, s.m_bAdaptivePointSize);
  if (s.m_bColorByIntensity)
    method.SetUseColorByIntensity();
  else if (s.m_bColorByHeight)
    method.SetUseColorByHeight();
  else if (s.m_bColorByOriginal)
    method.SetUseColorByOriginal();
  else
    method.SetUseColorByNone();
  method.m_bShowColorBar = s.m_bShowColorBar;
  method.SetColorBarLineColor(s.m_colorBarLine);
  method.SetColorBarStringColor(s.m_colorBarText);
  // The stored colour-set numbers are cast straight to the method's colour-set type.
  method.SetUseColorIntensityColors(static_cast<Colours>(s.m_intensityColorSet));
  method.SetUseColorIntensityContrastCoef(s.m_intensityContrast);
  method.SetIntensityRangeMin(s.m_intensityMin);
  method.SetIntensityRangeMax(s.m_intensityMax);
  method.SetHeightTintsDirectionType(s.m_heightTintsDirection);
  method.SetUseColorHeightBottom(s.m_heightBottom);
  method.SetUseColorHeightTop(s.m_heightTop);
  method.SetUseColorHeightColors(static_cast<Colours>(s.m_heightColorSet));
  method.SetUseColorHeightRepeatType(s.m_heightRepeatType);
}

// False when a section cannot be made: the set-up of this draw ends.
bool CreatePendingSections(Nubra4RhinoData& data, CRhinoView& view) {
  // Moves into the scratch map every pending section whose view is this view or is no longer in
  // the document, each paired with this view; the rest stay pending. The scratch sections are made
  // only when nothing is left pending, so sections of several views come out together, in the
  // scratch map's key order.
  PendingDocumentState& pending = data.m_pending;
  const std::wstring id_text = ViewIdText(view);
  // A section of a view the document no longer has would wait for ever and
  // hold back every other section: it goes to the first view drawn.
  std::vector<std::wstring> view_ids;
  // Without an active document the list stays empty and every pending section counts as orphaned,
  // so all of them go to this view.
  if (const CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    ON_SimpleArray<CRhinoView*> views;
    doc->GetViewList(views, true, true);
    for (int i = 0; i < views.Count(); ++i) view_ids.push_back(ViewIdText(*views[i]));
  }
  const auto orphaned = [&view_ids](const std::wstring& text) {
    return std::none_of(view_ids.begin(), view_ids.end(),
                        [&text](const std::wstring& id) { return SameTextIgnoringCase(id, text); });
  };
  for (auto it = pending.m_sections.begin(); it != pending.m_sections.end();) {
    if (SameTextIgnoringCase(it->second.m_viewIdText, id_text) || orphaned(it->second.m_viewIdText)) {
      // The section is paired with this view even when it is orphaned, which is how an orphaned
      // section lands on the first view set up.
      data.m_sectionScratch[it->first] = {it->second, &view};
      it = pending.m_sections.erase(it);
    } else {
      ++it;
    }
  }
  // Sections of other open views still wait: returning true lets this draw go on, and a later
  // view's set-up makes them all.
  if (!pending.m_sections.empty()) return true;
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Each section is made on the view it was paired with and given the saved activity, colour,
  // normal, axis and origin. Its path curve is looked up in the active document by id and set only
  // when that object is still a curve.
  for (const auto& [position, entry] : data.m_sectionScratch) {
    const PendingSection& record = entry.first;
    CNubra4RhinoSectionData* section = data.AddSection(record.m_type, entry.second);
    if (section == nullptr) {
      NB4RHINO_LOG_ERROR();
      // On the first failure the scratch is emptied and false ends the caller's set-up; sections
      // made before it remain in the data.
      data.m_sectionScratch.clear();
      return false;
    }
    section->m_bActive = record.m_bActive;
    for (int i = 0; i < 4; ++i) section->m_color[i] = record.m_color[i];
    section->SetNormal(record.m_normal);
    section->SetAxis(record.m_axis);
    section->SetOrigin(record.m_origin);
    if (record.m_bHasPathCurve && doc != nullptr)
      if (const auto* curve = dynamic_cast<const CRhinoCurveObject*>(doc->LookupObject(record.m_pathCurveId)))
        section->SetPathCurve(curve);
    // The move comes last, once normal, axis, origin and path curve are set, to the saved sample
    // of parameter, distance and point.
    section->MoveToSample({record.m_t, record.m_distance, record.m_point});
  }
  data.m_sectionScratch.clear();
  // Raised once for the whole batch of sections, not once per section.
  pending.m_bSectionsChanged = true;
  return true;
}

// Whether a section's marker shows in a view looking along dir. along holds when the view
// direction lies within a degree of the plane, meaning |dir·normal| is below cos 89°: for dir
// (0,0,1) and normal (1,0,0) the product is 0, so along is true. Normal sections show only in
// other views with parallel projection that see the plane edge-on. Two-point sections show in
// their own parallel view or in edge-on parallel views. Curve sections show in every view, and
// unknown types log and stay hidden.
bool MarkerShows(const CNubra4RhinoSectionData& section, CRhinoView& view, const double dir[3]) {
  const bool parallel = view.ActiveViewport().VP().IsParallelProjection();
  const double* n = section.m_normal;
  const bool along = std::fabs(dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2]) < kCos89Degrees;
  const bool own = section.m_pView == &view;
  switch (section.m_type) {
    case nb4rhino::SECTION_NORMAL: return parallel && !own && along;
    case nb4rhino::SECTION_TWO_POINTS: return parallel && (own || along);
    case nb4rhino::SECTION_CURVE: return true;
    default: NB4RHINO_LOG_ERROR(); return false;
  }
}

}  // namespace

// Applies the view's pending display settings once and removes them, then its saved state, then
// the sections. Without a colour method nothing is applied and false is returned; with no sections
// pending the result is true.
bool ApplyPendingToView(Nubra4RhinoData& data, Nubra4RhinoDraw& drawer, CRhinoView& view) {
  nbbase::NbvDrawMethodManager& manager = drawer.m_manager;
  const int id = drawer.GetViewId(&view);
  nbbase::NbvPointColorOverrideMethod* method = manager.GetColorOverrideMethod(id);
  if (method == nullptr) return false;
  PendingDocumentState& pending = data.m_pending;
  const std::wstring id_text = ViewIdText(view);
  if (auto found = pending.m_viewSettings.find(id_text); found != pending.m_viewSettings.end()) {
    ApplyViewSettings(manager, id, *method, found->second);
    pending.m_viewSettings.erase(found);
    // The flag ends true only when this view's record was the last one waiting, and false while
    // other views still have records.
    pending.m_bViewSettingsChanged = pending.m_viewSettings.empty();
  }
  // The state the document saved is the view's before it showed a section:
  // it goes in before the sections, which would take the view as it is now.
  if (auto found = pending.m_savedViews.find(id_text); found != pending.m_savedViews.end()) {
    // Keyed by the view pointer from now on; the pending entry is erased so that it goes in only
    // once.
    data.m_savedViews.emplace(&view, found->second);
    pending.m_savedViews.erase(found);
  }
  return pending.m_sections.empty() || CreatePendingSections(data, view);
}

// Goes through the document's views in list order and stops at the first one whose set-up fails.
// Later views keep their pending state and take it when PrepareViewForDraw runs for them.
void ApplyPendingToViews(const CRhinoDoc& doc) {
  Nubra4RhinoData* data = GetData();
  Nubra4RhinoDraw* drawer = GetDrawer();
  if (data == nullptr || drawer == nullptr) return;
  ON_SimpleArray<CRhinoView*> views;
  doc.GetViewList(views, true, true);
  for (int i = 0; i < views.Count(); ++i)
    if (views[i] != nullptr && !ApplyPendingToView(*data, *drawer, *views[i])) return;
}

// Readies the manager for one viewport's draw. It takes the scale and unit of the active document
// (1.0 and "mm" without one), then the view's pending state, then the clip planes of its active
// sections, the section markers, developer overrides and the one-colour mode. It returns early,
// leaving clip planes and colours as they were, when the drawer, view, data or colour method is
// missing or pending sections cannot be made.
void PrepareViewForDraw(CRhinoViewport& viewport) {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  const double scale = doc != nullptr ? DrawScaleOf(doc->UnitSystem()) : 1.0;
  const wchar_t* unit = doc != nullptr ? UnitTextOf(doc->UnitSystem()) : L"mm";

  Nubra4RhinoDraw* drawer = GetDrawer();
  CRhinoView* view = viewport.ParentView();
  Nubra4RhinoData* data = GetData();
  if (drawer == nullptr || view == nullptr || data == nullptr) return;
  nbbase::NbvDrawMethodManager& manager = drawer->m_manager;
  const int id = drawer->GetViewId(view);
  // Draw scale and unit are set for the manager as a whole, before the per-view checks, so they
  // hold even if this view's set-up stops below.
  manager.SetDrawScale(scale);
  manager.SetDrawScaleUnitString(unit);
  nbbase::NbvPointColorOverrideMethod* method = manager.GetColorOverrideMethod(id);
  if (method == nullptr) return;

  if (!ApplyPendingToView(*data, *drawer, *view)) return;

  bool has_active = false;
  double dir[3];
  const bool has_direction = nb4rhino::GetViewDirection(viewport.VP(), dir);
  // Every active section owned by this view sets its clip planes in turn, so with several the last
  // in the list wins. Every section's marker is switched on or off on each draw; without a view
  // direction all of them are off.
  for (const auto& owned : data->m_sections) {
    CNubra4RhinoSectionData* section = owned.get();
    if (section->m_bActive && section->m_pView == view) {
      manager.SetClipPlanes(id, section->GetClipPlanes());
      has_active = true;
    }
    if (section->m_bActive && has_direction && MarkerShows(*section, *view, dir))
      section->SetMarkerView(view, &manager, true);
    else
      section->SetMarkerView(view, &manager, false);
  }
  // When no section of this view is active, empty planes clear any left from an earlier draw.
  if (!has_active) manager.SetClipPlanes(id, nbbase::NbvClipPlanes());
  // In the developer check mode, its clip planes, when there are any, replace the sections'
  // planes, and its cuboids go onto the colour method.
  if (nb4rhino::Developer().m_sdkCheckMode) {
    if (const nbbase::NbvClipPlanes* planes = nb4rhino::GetDeveloperClipPlanes()) manager.SetClipPlanes(id, *planes);
    nb4rhino::ApplyColoredCuboids(method);
  }
  // One colour for the whole view only while a section of it is active and the data asks for the
  // section colour; otherwise the mode is switched off on each draw.
  const bool one_colour = has_active && data->m_bUseSectionColor;
  method->SetUseColorOne(one_colour);
  if (one_colour) method->SetColorOne(data->m_sectionColor);
}

// Each matrix is loaded as identity times the getter's matrix, so the view's matrices replace what
// was current. On return the matrix mode is modelview.
bool PushViewMatrices(Nubra4RhinoDraw* drawer, int view_id) {
  auto* getter = drawer != nullptr ? drawer->m_manager.GetViewInfoGetter() : nullptr;
  if (getter == nullptr) {
    NB4RHINO_LOG_ERROR();
    return false;
  }
  nbbase::NbbMatrix4 projection, modelview;
  getter->GetProjectionMatrix(view_id, projection);
  getter->GetWorldToCameraMatrix(view_id, modelview);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMultMatrixd(projection.Data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMultMatrixd(modelview.Data());
  return true;
}

// Pops modelview, then projection, the reverse of the pushes, and leaves the mode at modelview.
void PopViewMatrices() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// When the pipeline has no viewport, this logs and returns one static default viewport shared by
// all such calls, so callers always get a reference.
CRhinoViewport& GetPipelineViewport(CRhinoDisplayPipeline& pipeline) {
  if (CRhinoViewport* viewport = pipeline.GetRhinoVP()) return *viewport;
  NB4RHINO_LOG_ERROR();
  static CRhinoViewport fallback;
  return fallback;
}

// Gives a right-aligned count with commas every three digits, at least three groups wide (11
// characters). Groups are taken from the low end. Before the first non-zero group, zero groups
// become blanks and separators become spaces. 1234567 gives groups 567, 234, 1 and the text "
// 1,234,567". 42 gives nine blanks then "42", and 0 gives eleven blanks. Values from 10^9 up add
// groups and width.
std::wstring FormatGroupedNumber(std::uint64_t count) {
  std::vector<unsigned> groups;
  do {
    groups.push_back(static_cast<unsigned>(count % 1000));
    count /= 1000;
  } while (count != 0);
  while (groups.size() < 3) groups.push_back(0);
  std::wstring text;
  bool written = false;  // a non-zero group has been written
  for (std::size_t i = groups.size(); i-- > 0;) {
    if (i + 1 != groups.size()) text += written ? L',' : L' ';
    wchar_t cell[8];
    if (!written && groups[i] == 0)
      std::swprintf(cell, 8, L"   ");
    else if (!written)
      std::swprintf(cell, 8, L"%3u", groups[i]);
    else
      std::swprintf(cell, 8, L"%03u", groups[i]);
    written = written || groups[i] != 0;
    text += cell;
  }
  return text;
}

// Draws the lines in a grey box at the bottom right of the view's screen port. The box is 14
// pixels a line plus 8 high, and at least 6 pixels per character plus 8 wide. The width grows from
// 50.5 in steps of 6: a 20-character line needs 128, so the width becomes 128.5. Depth test and
// lighting go off for the box and the text, and come back only if they were on before.
void DrawDebugOverlay(CRhinoView* view, const std::vector<std::wstring>& lines) {
  if (view == nullptr) return;
  const double height = 14.0 * static_cast<double>(lines.size()) + 8;
  double width = 50.5;
  for (const std::wstring& line : lines)
    while (width < 6.0 * static_cast<double>(line.size()) + 8) width += 6;

  GLint gl_viewport[4];
  glGetIntegerv(GL_VIEWPORT, gl_viewport);
  // Put back what the host had, not a guess of it.
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Orthographic pixel space over the GL viewport, with the origin at the top left and y growing
  // downward.
  glOrtho(0, gl_viewport[2], gl_viewport[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);

  int left = 0, right = 0, bottom = 0, top = 0;
  view->ActiveViewport().VP().GetScreenPort(&left, &right, &bottom, &top);
  // Anchored at the screen port's right and bottom, the box reaches width to the left and height
  // upward.
  const double x1 = right, y1 = bottom, x0 = x1 - width, y0 = y1 - height;
  const GLdouble vertices[] = {x0, y0, x1, y0, x1, y1, x0, y1};
  const GLfloat colours[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                             0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_DOUBLE, 0, vertices);
  glColorPointer(4, GL_FLOAT, 0, colours);
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // Undoes the two pushes above, modelview first.
  PopViewMatrices();

  glColor4f(1, 1, 1, 1);
  Nubra4RhinoDrawBitmap text(view, 10, 15);
  text.m_charWidth = 6;
  text.m_lineHeight = 12;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each line is drawn 4 pixels in from the box's left, and its y steps 14 pixels per line from
    // 4 pixels below the box's top.
    const int position[2] = {static_cast<int>(x0) + 4, static_cast<int>(y0) + 4 + 14 * static_cast<int>(i + 1)};
    text.DrawTextAt(lines[i].c_str(), -1, position);
  }
  if (depth_test) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
}

// For intensity colouring, the labels sit half = 0.5 / 2^(contrast/5) of the range on either side
// of its middle, with the range at least 1. Min 0, max 1000 and contrast 5 give half 0.25 and
// labels 250 and 750; contrast 0 gives 0 and 1000. Otherwise the height bottom and top are
// multiplied by the manager's draw scale and printed with two decimals and its unit: 1.5 with
// scale 2 and "mm" gives "3.00 mm".
void DrawColourBarLabels(CRhinoView* view, Nubra4RhinoDraw& drawer, int view_id) {
  int bar[4];
  const nbbase::NbvPointColorOverrideMethod* colouring = drawer.m_manager.GetColorOverrideMethod(view_id);
  if (view == nullptr || colouring == nullptr || !drawer.m_manager.GetColourBarRect(view_id, bar)) return;
  // The values the scale shows at its bottom and its top.
  wchar_t low[64], high[64];
  if (colouring->IsUseColorByIntensity()) {
    // The contrast stretches the scale about its middle.
    const double min = colouring->GetIntensityRangeMin();
    const double range = std::max(1.0, colouring->GetIntensityRangeMax() - min);
    const double half = 0.5 / std::pow(2.0, colouring->GetUseColorIntensityContrastCoef() / 5.0);
    std::swprintf(low, 64, L"%.0f", min + (0.5 - half) * range);
    std::swprintf(high, 64, L"%.0f", min + (0.5 + half) * range);
  } else {
    const double scale = drawer.m_manager.GetDrawScale();
    const wchar_t* unit = drawer.m_manager.GetDrawScaleUnitString();
    std::swprintf(low, 64, L"%.2f %ls", colouring->GetUseColorHeightBottom() * scale, unit);
    std::swprintf(high, 64, L"%.2f %ls", colouring->GetUseColorHeightTop() * scale, unit);
  }
  GLint gl_viewport[4];
  glGetIntegerv(GL_VIEWPORT, gl_viewport);
  const int height = gl_viewport[3];
  std::uint8_t rgba[4];
  colouring->GetColorBarStringColor(rgba);
  // Saves the enable flags and the current colour, so glPopAttrib gives the host back its depth
  // test, lighting and colour.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  // The text colour is the colour bar's string colour, with alpha forced to 255.
  glColor4ub(rgba[0], rgba[1], rgba[2], 255);
  Nubra4RhinoDrawBitmap text(view, 6, 12);
  // Right-aligned 4 pixels left of the bar, each centred on its end.
  for (const auto& [label, y] : {std::pair<const wchar_t*, int>{low, bar[1]}, {high, bar[3]}}) {
    // x puts the label's right end 4 pixels left of bar[0], at 6 pixels a character, so "250"
    // starts 22 pixels left of it. y is the bar's coordinate mirrored about the GL viewport
    // height, plus 6.
    const int position[2] = {bar[0] - 4 - 6 * static_cast<int>(std::wcslen(label)), height - y + 6};
    text.DrawTextAt(label, -1, position);
  }
  glPopAttrib();
}
