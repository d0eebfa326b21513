// A small plug-in module for the host's tests: a plug-in object built first,
// commands that ask each kind of getter, a document chunk, a conduit that
// draws a red square, a draw callback, an idle watcher, an event watcher, a
// mouse callback and a dock bar with a client dialog.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "DummyState.h"
#include "rhino_sdk/rhinoSdk.h"

namespace {
// A function-local static is built on first use, so the plug-in, command and app objects can reach
// it during static construction whatever their order; DummyStateOfModule hands its address to
// tests.
DummyState& State() {
  static DummyState state;
  return state;
}
const wchar_t kPlugInId[] = L"4f1c2a10-5b3e-4d2a-9c7e-0a1b2c3d4e5f";
const wchar_t kDockBarId[] = L"7a2b3c4d-1111-2222-3333-444455556666";
// Parses the textual id into an ON_UUID for the id overrides below.
ON_UUID Uuid(const wchar_t* text) {
  ON_UUID id;
  ON_UuidFromString(text, &id);
  return id;
}

// Built before the plug-in object in this file: only the plug-in object's
// priority puts it first.
class PickCommand : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return Uuid(L"00000000-0000-0000-0000-000000000001"); }
  const wchar_t* EnglishCommandName() override { return L"DummyPick"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoGetPoint get;
    // The prompt tells interactive runs from scripted ones.
    get.SetCommandPrompt(context.IsInteractive() ? L"Pick a point" : L"Pick a point (scripted)");
    get.AddCommandOption(RHCMDOPTNAME(L"Skip"));
    CRhinoGet::result r = get.GetPoint(nullptr, false);
    // Choosing the Skip option ends the command with nothing; any outcome other than a point, such
    // as a cancel, returns what the getter reports.
    if (r == CRhinoGet::option) return nothing;
    if (r != CRhinoGet::point) return get.CommandResult();
    // On a point, both the point and the name of the view it came from are kept for the tests.
    State().picked = get.Point();
    State().view_name = get.View()->ActiveViewport().Name();
    return success;
  }
} pick_command;
}  // namespace

class DummyDialog : public CRhinoUiDockBarDialog {
  DECLARE_DYNCREATE(DummyDialog)
 public:
  DummyDialog() : CRhinoUiDockBarDialog(5015) {}

 protected:
  // The message map below binds this to clicks on control 5005, the Import button in the dock
  // bar's template.
  void OnButton() { State().events.push_back("dock button"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(DummyDialog, CDialog)
BEGIN_MESSAGE_MAP(DummyDialog, CRhinoUiDockBarDialog)
ON_BN_CLICKED(5005, OnButton)
END_MESSAGE_MAP()

class DummyDockBar : public CRhinoUiDockBar {
  DECLARE_DYNCREATE(DummyDockBar)
 public:
  UUID DockBarID() const override { return Uuid(kDockBarId); }
  const wchar_t* DockBarName(int) const override { return L"Nubra4Rhino"; }
  bool CreateDockBarControls() override {
    // The template must be registered under 5015 before CreateDockBarClientDialog builds the
    // client dialog from that id; DummyDialog's constructor names the same id.
    RegisterDialogTemplate(
        5015, DialogTemplate{L"", {0, 0, 120, 200}, {{ControlKind::kButton, 5005, L"Import", {4, 4, 60, 18}}}});
    return CreateDockBarClientDialog(5015, RUNTIME_CLASS(DummyDialog), AfxGetStaticModuleState());
  }
};
IMPLEMENT_DYNCREATE(DummyDockBar, CWnd)

class DummyPlugIn : public CRhinoUtilityPlugIn {
 public:
  GUID PlugInID() const override { return Uuid(kPlugInId); }
  const wchar_t* PlugInName() const override { return L"Nubra4Rhino"; }
  const wchar_t* PlugInVersion() const override { return L"1.0.0"; }
  // The load succeeds only if the dock bar is created; the call is logged in the same list as
  // InitInstance and ExitInstance, so tests can check their order.
  BOOL OnLoadPlugIn() override {
    State().calls.push_back("OnLoadPlugIn");
    return RhinoUiDockBarManager().CreateRhinoDockBar(RUNTIME_CLASS(DummyDockBar), PlugInID(), false,
                                                      AFX_IDW_DOCKBAR_RIGHT, 0x5000, nullptr, 0x1434);
  }
  void OnUnloadPlugIn() override { State().calls.push_back("OnUnloadPlugIn"); }
  BOOL CallWriteDocument(const CRhinoFileWriteOptions&) override { return TRUE; }
  // Writes a chunk version of 1.0 followed by document_value, the layout ReadDocument expects.
  BOOL WriteDocument(CRhinoDoc&, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) override {
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(State().document_value);
  }
  BOOL ReadDocument(CRhinoDoc&, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options) override {
    int major = 0, minor = 0, value = 0;
    // Any major version but 1 is rejected and any minor accepted; on failure State keeps its
    // previous value and path.
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadInt(&value)) return FALSE;
    State().document_value = value;
    State().read_path = options.FilePath();
    return TRUE;
  }
};

// The plug-in object: the first static object of the module.
__attribute__((init_priority(101))) DummyPlugIn the_plug_in;

namespace {
class ObjectsCommand : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return Uuid(L"00000000-0000-0000-0000-000000000002"); }
  const wchar_t* EnglishCommandName() override { return L"DummyCurves"; }
  // Curves already selected before the command are accepted, so a preceding selection, such as an
  // import's, is counted without picking.
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetObject get;
    get.SetCommandPrompt(L"Select curves");
    get.SetGeometryFilter(CRhinoGetObject::curve_object);
    get.EnableAlreadySelectedObjectSelect(true);
    // Anything but objects, such as a cancel, returns the getter's result and leaves objects_got
    // unchanged.
    if (get.GetObjects(1, 0) != CRhinoGet::object) return get.CommandResult();
    State().objects_got = get.ObjectCount();
    return success;
  }
} objects_command;

class OptionViewCommand : public CRhinoCommand {
 public:
  UUID CommandUUID() override { return Uuid(L"00000000-0000-0000-0000-000000000003"); }
  const wchar_t* EnglishCommandName() override { return L"DummyOptionView"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetOption option;
    option.SetCommandPrompt(L"Choose");
    option.AddCommandOption(RHCMDOPTNAME(L"First"));
    option.AddCommandOption(RHCMDOPTNAME(L"Second"));
    if (option.GetOption() != CRhinoGet::option) return option.CommandResult();
    // The option index is stored before the view is asked for, so a cancelled view pick still
    // leaves option_index set.
    State().option_index = option.Option()->m_option_index;
    CRhinoGetView view;
    view.SetCommandPrompt(L"Pick a view");
    if (view.GetView() != CRhinoGet::view) return view.CommandResult();
    State().view_name = view.View()->ActiveViewport().Name();
    return success;
  }
} option_view_command;

// Channels 8, 16, 128 and 256: a box, the far distance, a red square of
// 20 x 20 units at the origin in the z = 0 plane.
class Conduit : public CRhinoDisplayConduit {
 public:
  // 0x198 is 8 + 16 + 128 + 256, the sum of the channels listed above.
  Conduit() : CRhinoDisplayConduit(0x198) {}
  bool ExecConduit(CRhinoDisplayPipeline& pipeline, unsigned channel, bool&) override {
    // Every call is logged, including channels with no branch below, and the conduit returns true
    // in every case.
    State().channels.push_back(channel);
    // Widening the pipeline's box to the square lets a zoom of the view take the square in.
    if (channel == 8) pipeline.m_BoundingBox.Union(ON_BoundingBox(ON_3dPoint(-10, -10, 0), ON_3dPoint(10, 10, 0)));
    // Records the far distance the pipeline holds when this channel runs.
    if (channel == 16) State().far_distance_seen = pipeline.m_dFarDistance;
    if (channel == 128) {
      // Immediate-mode GL draws the quad in the current colour, so pure red is set first.
      glColor3ub(255, 0, 0);
      glBegin(GL_QUADS);
      glVertex3d(-10, -10, 0), glVertex3d(10, -10, 0), glVertex3d(10, 10, 0), glVertex3d(-10, 10, 0);
      glEnd();
    }
    return true;
  }
};

class DrawCallback : public CRhinoDrawCallback {
 public:
  // The same square as the conduit's box, so the two bounds agree.
  ON_BoundingBox BoundingBox(const CRhinoViewport&, const CRhinoDoc&) override {
    return ON_BoundingBox(ON_3dPoint(-10, -10, 0), ON_3dPoint(10, 10, 0));
  }
  // Values 1001 to 1004 mark the four callback stages in the same channels list, apart from the
  // conduit's channel numbers.
  void DrawBackground(CRhinoView&, CRhinoViewport&) override { State().channels.push_back(1001); }
  void DrawMiddleground(CRhinoView&, CRhinoViewport&) override { State().channels.push_back(1002); }
  void DrawForeground(CRhinoView&, CRhinoViewport&) override { State().channels.push_back(1003); }
  void DrawDecorations(CRhinoView&, CRhinoViewport& viewport) override {
    State().channels.push_back(1004);
    // A green diagonal over the square: drawn after the conduit, on top.
    COLORREF previous = viewport.SetDrawColor(RGB(0, 255, 0));
    // The line sits at z = 0.01, just above the square at z = 0.
    viewport.DrawLine(ON_3dPoint(-10, -10, 0.01), ON_3dPoint(10, 10, 0.01));
    // The previous draw colour is restored so later drawing is not left green.
    viewport.SetDrawColor(previous);
  }
};

class Idle : public CRhinoIsIdle {
 public:
  // Registered under the plug-in's id; each notification only bumps a counter.
  Idle() : CRhinoIsIdle(Uuid(kPlugInId)) {}
  void Notify(long) override { ++State().idle_notifications; }
};

class Watcher : public CRhinoEventWatcher {
 public:
  void OnNewDocument(CRhinoDoc&) override { State().events.push_back("new document"); }
  void OnCloseDocument(CRhinoDoc&) override { State().events.push_back("close document"); }
  void OnBeginOpenDocument(CRhinoDoc&, const wchar_t*, BOOL, BOOL) override { State().events.push_back("begin open"); }
  void OnEndOpenDocument(CRhinoDoc&, const wchar_t*, BOOL, BOOL) override { State().events.push_back("end open"); }
  void OnDestroyView(CRhinoView* view) override {
    // Each event becomes a string in events, with views named by their active viewport.
    State().events.push_back("destroy view " + ON_wString(view->ActiveViewport().Name()).ToUtf8());
  }
  void OnSetActiveView(CRhinoView* view) override {
    State().events.push_back("active view " + ON_wString(view->ActiveViewport().Name()).ToUtf8());
  }
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext&, CRhinoCommand::result r) override {
    // The result is written as its integer value; const_cast is needed because EnglishCommandName
    // is not const.
    State().events.push_back("end command " +
                             ON_wString(const_cast<CRhinoCommand&>(command).EnglishCommandName()).ToUtf8() + " " +
                             std::to_string(r));
  }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject&) override { State().events.push_back("delete object"); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject&, CRhinoObject&) override {
    State().events.push_back("replace object");
  }
};

class Mouse : public CRhinoMouseCallback {
 public:
  // Logs the serial and the point; a right press while right_button_stops is set clears go.
  void OnBeginMouseDown(unsigned serial, mouse_button button, unsigned, const ON_2iPoint& p, bool& go) override {
    State().events.push_back("begin down " + std::to_string(serial) + " " + std::to_string(p.x) + "," +
                             std::to_string(p.y));
    if (button == right_mouse_button && State().right_button_stops) go = false;
  }
  void OnMouseDown(unsigned, mouse_button, unsigned, const ON_2iPoint&) override { State().events.push_back("down"); }
  void OnBeginMouseMove(unsigned, unsigned, const ON_2iPoint&) override { State().events.push_back("begin move"); }
  void OnBeginMouseUp(unsigned, mouse_button, unsigned, const ON_2iPoint&, bool&) override {
    State().events.push_back("begin up");
  }
};

class DummyApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    State().calls.push_back("InitInstance");
    // The idle object and the watcher are registered before being enabled.
    conduit.Enable();
    callback.Enable();
    idle.Register();
    idle.Enable(true);
    watcher.Register();
    watcher.Enable(true);
    mouse.Enable(true);
    return TRUE;
  }
  int ExitInstance() override {
    State().calls.push_back("ExitInstance");
    // Each object set up in InitInstance is disabled or unregistered here.
    conduit.Disable();
    callback.Disable();
    idle.UnRegister();
    watcher.UnRegister();
    mouse.Enable(false);
    return 0;
  }
  Conduit conduit;
  DrawCallback callback;
  Idle idle;
  Watcher watcher;
  Mouse mouse;
} the_app;
}  // namespace

// These exports describe the plug-in to the host; the name, id and version match those of
// DummyPlugIn.
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInName() { return L"Nubra4Rhino"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInId() { return kPlugInId; }
RHINO_PLUG_IN_EXPORT const char* RhinoPlugInVersion() { return "1.0.0"; }
// The SDK, MFC and compiler versions come from the build's macros.
RHINO_PLUG_IN_EXPORT int RhinoPlugInSdkVersion() { return RHINO_SDK_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInSdkServiceRelease() { return RHINO_SDK_SERVICE_RELEASE; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInMfcVersion() { return RHINO_PLUG_IN_MFC_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInMscVersion() { return RHINO_PLUG_IN_MSC_VERSION; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInUsesMfc() { return 1; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperOrganization() { return L"Test organisation"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperAddress() { return L"1 Test Street"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperCountry() { return L"Testland"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperPhone() { return L"000"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperFax() { return L"001"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperEmail() { return L"test@example.invalid"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperWebsite() { return L"https://example.invalid"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInUpdateURL() { return RhinoPlugInDeveloperWebsite(); }
// Lets tests that dlopen the module reach the same State the plug-in writes.
RHINO_PLUG_IN_EXPORT DummyState* DummyStateOfModule() { return &State(); }
