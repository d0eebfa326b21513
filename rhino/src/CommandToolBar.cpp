// The commands of the toolbar buttons: show and hide the point clouds, zoom
// views to the shown clouds, and read the clouds or the project again.
#include <string>
#include <vector>

#include "DocumentClouds.h"
#include "Ids.h"
#include "PlugInServices.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ZoomViewToBox.h"
#include "nubrabase/Nbu.h"
#include "nubrabase/NubraBaseEnv.h"
#include "rhino_sdk/rhinoSdk.h"
#include "win32/Wide.h"

namespace {

// Writes a level-2 log entry with no text, tagged with this command group's name and the line
// where the macro is used; the commands use it when the data singleton is missing.
#define NB4RHINO_TOOLBAR_LOG() nbbase::g_NbWriteLog(2, nullptr, 0, false, "cmdNubra4RhinoToolBar", __LINE__)

// Asks for a redraw of each view that GetViewList returns for the document.
void InvalidateAllViews(CRhinoDoc& doc) {
  ON_SimpleArray<CRhinoView*> views;
  doc.GetViewList(views, true, true);
  for (int i = 0; i < views.Count(); ++i) views[i]->Invalidate(true);
}

// Drops the renderer's GL depth and colour buffers for all views, so the next draw rebuilds them;
// nothing happens without a drawer.
void InvalidateRendererBuffers() {
  if (Nubra4RhinoDraw* drawer = GetDrawer()) drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
}

// Show and hide: the renderer's switches, then a redraw, and a notice for
// the View page.
CRhinoCommand::result SetPointCloudDrawing(bool show, bool simple_draw) {
  Nubra4RhinoDraw* drawer = GetDrawer();
  // Without a drawer nothing is switched, yet the command still reports success.
  if (drawer == nullptr) return CRhinoCommand::success;
  drawer->m_manager.SetShowPointCloud(show);
  // Simple draw is set only when showing: ShowPointCloud turns it on, ShaderOff turns it off, and
  // Hide leaves the last choice in place.
  if (show) drawer->m_manager.SetEnabledPointCloudSimpleDraw(simple_draw);
  drawer->m_manager.InvalidateGLDepthAndColorBuffer_For_AllViews();
  // Only the active document is redrawn; with none, the switches still take effect at the next
  // draw.
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    doc->SetRedrawDisplayHint(3, false);
    doc->Redraw();
  }
  // The flag is raised even when no document was redrawn.
  if (Nubra4RhinoData* data = GetData()) data->m_pending.m_bViewSettingsChanged = true;
  return CRhinoCommand::success;
}

// Box of the shown clouds; false (logged only without the data singleton)
// when there is none, which the command line tells: no cloud shown, or none
// with a point.
bool ShownCloudsBox(double box[6]) {
  Nubra4RhinoData* data = GetData();
  if (data == nullptr) {
    NB4RHINO_TOOLBAR_LOG();
    return false;
  }
  // Null entries and hidden clouds are left out of the box.
  std::vector<nbbase::NbmPointCloud*> shown;
  for (nbbase::NbmPointCloud* cloud : data->m_files.ModifyPointCloudArray())
    if (cloud != nullptr && cloud->IsShow()) shown.push_back(cloud);
  // Whether noise counts towards the box is the data's m_bFitWithoutNoise setting; the six values
  // are filled in by GetPocFilesMMB.
  if (nbbase::NbuCalcMMBox::GetPocFilesMMB(shown, box, data->m_bFitWithoutNoise)) return true;
  // The message is printed both when no cloud is shown and when the shown ones give no box.
  RhinoApp().Print((nbbase::NubraBaseEnv::LoadStringW(L"PocFiles", L"NothingToFit") + L"\n").c_str());
  return false;
}

// Shows the clouds with simple draw on.
class CCommandNubra4Rhino_ShowPointCloud : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"525101f8-c933-405d-abb8-753f6fd040e7"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_ShowPointCloud"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_ShowPointCloud"; }
  result RunCommand(const CRhinoCommandContext&) override { return SetPointCloudDrawing(true, true); }
};

// Shows the clouds with simple draw off.
class CCommandNubra4Rhino_ShowPointCloud_ShaderOff : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"5bbb4d12-5a6d-4ff7-a9bd-3f841d4fefe4"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_ShowPointCloud_ShaderOff"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_ShowPointCloud_ShaderOff"; }
  result RunCommand(const CRhinoCommandContext&) override { return SetPointCloudDrawing(true, false); }
};

class CCommandNubra4Rhino_HidePointCloud : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"d2ec8991-a86e-478c-95cc-df50e5ed8187"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_HidePointCloud"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_HidePointCloud"; }
  result RunCommand(const CRhinoCommandContext&) override { return SetPointCloudDrawing(false, false); }
};

// Zooms only the active view to the shown clouds.
class CCommandNubra4Rhino_Fit : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"798751ae-c624-46d9-a09a-b1597839bf33"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_Fit"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_Fit"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoView* view = RhinoApp().ActiveView();
    if (view == nullptr) return failure;
    double box[6];
    // ShownCloudsBox has already printed why there is nothing to fit.
    if (!ShownCloudsBox(box)) return failure;
    ZoomViewToBox(view, box);
    view->Invalidate(true);
    return success;
  }
};

// Computes the box once and zooms every listed view of the active document to it.
class CCommandNubra4Rhino_FitAll : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"3b4672e4-9807-43e1-893d-92a8da404497"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_FitAll"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_FitAll"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (doc == nullptr) return failure;
    double box[6];
    if (!ShownCloudsBox(box)) return failure;
    ON_SimpleArray<CRhinoView*> views;
    doc->GetViewList(views, true, true);
    for (int i = 0; i < views.Count(); ++i) {
      ZoomViewToBox(views[i], box);
      views[i]->Invalidate(true);
    }
    return success;
  }
};

class CCommandNubra4Rhino_ReopenPocFiles : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"837b4b2b-1941-4ee2-9448-1d1496590f06"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_ReopenPocFiles"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_ReopenPocFiles"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (doc == nullptr) return failure;
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) {
      NB4RHINO_TOOLBAR_LOG();
      return failure;
    }
    // A cloud that failed before is tried again: the drive it lies on may be
    // back. Those that stay closed are named to the user.
    std::wstring unopened;
    for (nbbase::NbmPointCloud* cloud : data->m_files.ModifyPointCloudArray()) {
      // A cloud with an empty file path has nothing to reopen and is skipped.
      if (cloud == nullptr || *cloud->GetPocFilePath() == 0) continue;
      const std::wstring path = cloud->GetPocFilePath();  // the open below replaces what it points to
      // Each failure adds a newline, the path and the reason from LastError; for example, two
      // failures give "\nA: r\nB: r".
      if (!cloud->Open(path.c_str())) unopened += L"\n" + path + L": " + CloudReasonText(cloud->LastError());
    }
    // substr(1) drops the leading newline, giving "A: r\nB: r"; HeadingKey chooses between the
    // singular and the plural heading from that list.
    if (!unopened.empty())
      NB4RHINO_SHOW_FAILURE(L"PocFiles",
                            HeadingKey(unopened.substr(1), L"CannotReopenPocFile", L"CannotReopenPocFiles"),
                            unopened.substr(1));
    // Buffers and views are refreshed even after failures, since the other clouds may have
    // reopened.
    InvalidateRendererBuffers();
    InvalidateAllViews(*doc);
    return success;
  }
};

class CCommandNubra4Rhino_ReopenProjectFile : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return nb4rhino::UuidOf(L"8b48f40d-cf2e-482e-aa67-f40c0c63e96a"); }
  const wchar_t* EnglishCommandName() override { return L"Nubra4Rhino_ReopenProjectFile"; }
  const wchar_t* LocalCommandName() const override { return L"Nubra4Rhino_ReopenProjectFile"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (doc == nullptr) return failure;
    Nubra4RhinoData* data = GetData();
    if (data == nullptr) {
      NB4RHINO_TOOLBAR_LOG();
      return failure;
    }
    // A command tells on the command line, not in a box, and the log keeps it.
    std::wstring text;
    // An empty path means no project has been read, so there is nothing to read again.
    if (*data->m_files.GetLastReadProjectFilePath() == 0)
      text = nbbase::NubraBaseEnv::LoadStringW(L"PocFiles", L"NoProject");
    else if (!data->m_files.RereadProject())
      text = nbbase::NubraBaseEnv::LoadStringW(L"PocFiles", L"CannotReadProject") + L" " +
             data->m_files.GetLastReadProjectFilePath() + L": " + ProjectReasonText(data->m_files.LastError());
    if (!text.empty()) {
      // After a failure the text is logged and printed, and the command returns before anything is
      // redrawn or notified.
      nbbase::g_NbWriteLog(2, text.c_str(), 0, false, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__);
      RhinoApp().Print((text + L"\n").c_str());
      return failure;
    }
    // Read again, with the clouds that opened; those that did not are named.
    if (const std::wstring unopened = UnopenedProjectClouds(data->m_files); !unopened.empty()) {
      text = nbbase::NubraBaseEnv::LoadStringW(L"PocFiles", UnopenedProjectCloudsKey(data->m_files)) + L"\n" + unopened;
      nbbase::g_NbWriteLog(2, text.c_str(), 0, false, nb4rhino::SourceUnit(__FILE__).c_str(), __LINE__);
      RhinoApp().Print((text + L"\n").c_str());
    }
    // The redraw requests come first, then the two notices, in this order.
    InvalidateRendererBuffers();
    InvalidateAllViews(*doc);
    data->NotifyFilesChanged();
    data->NotifyProjectReloaded();
    return success;
  }
};

// Each command exists as one static object; a Rhino SDK command registers itself when it is
// constructed, so these objects are the whole registration.
CCommandNubra4Rhino_ShowPointCloud the_show_point_cloud_command;
CCommandNubra4Rhino_ShowPointCloud_ShaderOff the_show_point_cloud_shader_off_command;
CCommandNubra4Rhino_HidePointCloud the_hide_point_cloud_command;
CCommandNubra4Rhino_Fit the_fit_command;
CCommandNubra4Rhino_FitAll the_fit_all_command;
CCommandNubra4Rhino_ReopenPocFiles the_reopen_poc_files_command;
CCommandNubra4Rhino_ReopenProjectFile the_reopen_project_file_command;

}  // namespace
