// The host loads and drives a small plug-in module: static order, exports,
// commands with scripted input, document chunks, events, idle, mouse, dock
// bars and drawing. Each test runs in its own process (fresh statics).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dummy/DummyState.h"
#include "gl_test_support/Image.h"
#include "rhino_sdk/DocumentFile.h"
#include "rhino_sdk/Host.h"

namespace {

using rhino_host::Host;
using rhino_host::Input;
using rhino_host::kMaxViewNameBytes;

// Before each test, loads the plug-in module, reaches its DummyState through an exported function,
// and opens a millimetre document of 200 by 150 pixels, the size the drawing tests expect their
// images to have. TearDown unloads the plug-in.
struct HostTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.LoadPlugIn(DUMMY_PLUGIN, &error)) << error;
    // RTLD_NOLOAD returns a handle only to a module already resident, so this finds the copy
    // LoadPlugIn loaded rather than loading a second one. The dlclose just after drops only the
    // reference this dlopen added.
    void* module = dlopen(DUMMY_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto state_of = reinterpret_cast<DummyState* (*)()>(dlsym(module, "DummyStateOfModule"));
    dlclose(module);
    ASSERT_NE(state_of, nullptr);
    // The state lives in the plug-in module, so this pointer is usable only while the plug-in
    // stays loaded, until TearDown.
    state = state_of();
    doc = &host.NewDocument(ON::LengthUnitSystem::Millimeters, 200, 150);
  }
  void TearDown() override { host.UnloadPlugIn(); }
  std::string TempPath(const std::string& name) {
    // The directory is named by process id. Since each test runs in its own process, tests never
    // share temporary files.
    auto dir = std::filesystem::temp_directory_path() / ("rhino_host_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }
  // Host is one shared instance, and every test in the process works on it.
  Host& host = Host::Get();
  DummyState* state = nullptr;
  CRhinoDoc* doc = nullptr;
};

TEST_F(HostTest, LoadsThePlugInObjectFirstThenInitsReadsExportsAndLoads) {
  ASSERT_FALSE(host.StaticOrder().empty());
  EXPECT_EQ(host.StaticOrder()[0], "plug-in");
  // The plug-in object is built before any command, and the three commands follow in the order
  // their static objects are built.
  EXPECT_EQ(host.StaticOrder(), (std::vector<std::string>{"plug-in", "command DummyPick", "command DummyCurves",
                                                          "command DummyOptionView"}));
  for (CRhinoCommand* c : host.Commands()) EXPECT_EQ(c->PlugIn(), host.PlugIn()) << "registered under the plug-in";
  // InitInstance comes before OnLoadPlugIn, and no other plug-in call has been made by the end of
  // SetUp.
  EXPECT_EQ(state->calls, (std::vector<std::string>{"InitInstance", "OnLoadPlugIn"}));
  const auto& e = host.Exports();
  EXPECT_EQ(e.name, L"Nubra4Rhino");
  EXPECT_EQ(e.id, L"4f1c2a10-5b3e-4d2a-9c7e-0a1b2c3d4e5f");
  EXPECT_EQ(e.version, "1.0.0");
  EXPECT_EQ(e.sdk_version, RHINO_SDK_VERSION);
  EXPECT_TRUE(e.uses_mfc);
  EXPECT_EQ(e.update_url, e.website);
  ON_wString file;
  host.PlugIn()->GetPlugInFileName(file);
  EXPECT_EQ(std::filesystem::path(file.ToUtf8()).filename(), "Nubra4Rhino.rhp");
}

TEST_F(HostTest, CommandsTakeScriptedInputAndLogPrompts) {
  host.QueueInput(Input::Point(ON_3dPoint(1, 2, 3), L"Top"));
  // One queued point carries both the location and the view it was picked in.
  EXPECT_EQ(host.RunCommand(L"DummyPick"), CRhinoCommand::success);
  EXPECT_DOUBLE_EQ(state->picked.y, 2);
  EXPECT_EQ(state->view_name, L"Top");

  host.QueueInput(Input::Option(L"Skip"));
  // The lower-case name still finds DummyPick, and the Skip option ends the command with nothing.
  // This run passes false, and its prompt shows up in the log below with "(scripted)" added.
  EXPECT_EQ(host.RunCommand(L"dummypick", false), CRhinoCommand::nothing) << "names match in any case";
  host.QueueInput(Input::Cancel());
  EXPECT_EQ(host.RunCommand(L"DummyPick"), CRhinoCommand::cancel);
  // Nothing is queued, so the getter has no input to read and the command cancels.
  EXPECT_EQ(host.RunCommand(L"DummyPick"), CRhinoCommand::cancel) << "an empty queue cancels";
  EXPECT_EQ(host.PromptLog(),
            (std::vector<std::wstring>{L"Pick a point", L"Pick a point (scripted)", L"Pick a point", L"Pick a point"}));

  host.QueueInput(Input::Option(L"Second"));
  host.QueueInput(Input::View(L"Front"));
  // The two queued inputs are taken in queue order: the option first, then the view.
  EXPECT_EQ(host.RunCommand(L"DummyOptionView"), CRhinoCommand::success);
  EXPECT_EQ(state->option_index, 2);
  EXPECT_EQ(state->view_name, L"Front");
  // An unknown name returns unknown_command and adds no event. The last event is still
  // DummyOptionView's end.
  EXPECT_EQ(host.RunCommand(L"NoSuchCommand"), CRhinoCommand::unknown_command);
  EXPECT_EQ(state->events.back(), "end command DummyOptionView 0");
}

TEST_F(HostTest, ObjectGetterFiltersAndTakesPreselectedObjects) {
  const auto* line = doc->AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
  ON_Mesh mesh;
  mesh.AppendVertex(ON_3dPoint(0, 0, 0));
  const auto* mesh_object = doc->AddMeshObject(mesh);
  host.QueueInput(Input::Objects({line->Id(), mesh_object->Id()}));
  EXPECT_EQ(host.RunCommand(L"DummyCurves"), CRhinoCommand::success);
  // Both ids are offered, but the getter keeps only curves, so one object is got.
  EXPECT_EQ(state->objects_got, 1) << "the mesh is filtered out";
  host.QueueInput(Input::Objects({mesh_object->Id()}));
  // With only the mesh offered, nothing passes the filter and the command cancels.
  EXPECT_EQ(host.RunCommand(L"DummyCurves"), CRhinoCommand::cancel);

  // What an import script leaves selected is taken without input.
  host.SetImporter([](CRhinoDoc& d, const std::wstring& path) {
    if (path != L"/data/model one.stp") return false;
    for (int i = 0; i < 3; ++i)
      d.AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(i, 0, 0), ON_3dPoint(i, 1, 0))))->Select(true);
    return true;
  });
  // The unquoted path keeps its blank up to _Enter. The importer accepts only the whole path, so
  // splitting it at the space would fail the import.
  EXPECT_TRUE(RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"~_-Import /data/model one.stp _Enter", 0));
  // The three curves the importer left selected are taken as preselected, with no input queued.
  EXPECT_EQ(host.RunCommand(L"DummyCurves"), CRhinoCommand::success);
  EXPECT_EQ(state->objects_got, 3);
  EXPECT_TRUE(RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_Delete _Enter", 0));
  // What remains are the line and the mesh added at the start.
  EXPECT_EQ(doc->Objects().size(), 2u) << "the selection is deleted";
  // A quoted path is one word: its blanks, and words like "_Enter", are its own.
  host.SetImporter([](CRhinoDoc& d, const std::wstring& path) {
    if (path != L"/data/a  b/_Enter x.stp") return false;
    d.AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 1, 0))))->Select(true);
    return true;
  });
  EXPECT_TRUE(RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"~_-Import \"/data/a  b/_Enter x.stp\" _Enter", 0));
  EXPECT_EQ(doc->SelectedObjects().size(), 1u);
  // A serial number that belongs to no document makes RunScript fail.
  EXPECT_FALSE(RhinoApp().RunScript(doc->RuntimeSerialNumber() + 1000, L"_Cancel _Enter", 0)) << "unknown document";
  EXPECT_TRUE(RhinoApp().ExecuteCommand(doc->RuntimeSerialNumber(), L"DummyCurves"));
}

TEST_F(HostTest, DocumentChunksAreWrittenAndReadBack) {
  // The plug-in writes document_value into its chunk on save. Zeroing it before the open shows
  // that 4242 came back from the file.
  state->document_value = 4242;
  std::string path = TempPath("doc.hdoc"), error;
  ASSERT_TRUE(host.SaveDocument(path, &error)) << error;
  state->document_value = 0;
  state->events.clear();
  ASSERT_TRUE(host.OpenDocument(path, &error)) << error;
  EXPECT_EQ(state->document_value, 4242);
  EXPECT_EQ(ON_wString(state->read_path.c_str()).ToUtf8(), path);
  // Opening first closes the current document and destroys its four views, then brackets the read
  // with begin-open and end-open events.
  EXPECT_EQ(state->events,
            (std::vector<std::string>{"close document", "destroy view Perspective", "destroy view Right",
                                      "destroy view Front", "destroy view Top", "begin open", "end open"}));

  // A damaged file opens nothing and leaves the open document alone.
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // One bit flipped mid-file, with no reseal, breaks the checksum.
  bytes[bytes.size() / 2] ^= 0x40;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  CRhinoDoc* before = host.ActiveDoc();
  EXPECT_FALSE(host.OpenDocument(path, &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  // Nothing was read, so the same document must stay active.
  EXPECT_EQ(host.ActiveDoc(), before);
}

// A save never puts a regular file in place of a FIFO (or a device or a socket).
TEST_F(HostTest, ADocumentIsNotSavedOverAFifo) {
  const std::string fifo = TempPath("fifo.hdoc");
  // mkfifo fails on an existing path, so any leftover is removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(host.SaveDocument(fifo, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // The path must still be a FIFO: the save neither replaced it nor removed it.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  std::filesystem::remove(fifo);
}

// Views go with the document: ids, names, kinds, cameras, construction
// planes, sizes and the active view come back; a damaged view opens nothing.
TEST_F(HostTest, ViewsAreSavedAndOpenedWithTheirIds) {
  CRhinoView* top = host.FindView(L"Top");
  ON_Viewport vp = top->ActiveViewport().VP();
  // Camera, a 320 by 240 screen port and a construction plane with its x axis along world y are
  // set on Top, so each can be checked after the round trip.
  vp.SetCameraLocation(ON_3dPoint(12, -7, 900));
  vp.SetScreenPort(0, 320, 240, 0);
  ASSERT_TRUE(top->ActiveViewport().SetVP(vp));
  ON_3dmConstructionPlane plane;
  ASSERT_TRUE(plane.m_plane.CreateFromFrame(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0)));
  top->ActiveViewport().SetConstructionPlane(plane);
  // A page view with a non-ASCII name is added as the fifth view, so the page kind and a
  // multi-byte name must both survive.
  CRhinoView* page = host.AddPageView(L"Sheet \u00e9", 300, 200);
  // Top is made active, so after opening the active view must be views[0].
  host.SetActiveView(top);
  std::vector<ON_UUID> ids;
  std::vector<std::wstring> names;
  for (CRhinoView* view :
       {host.FindView(L"Top"), host.FindView(L"Front"), host.FindView(L"Right"), host.FindView(L"Perspective"), page}) {
    ids.push_back(view->ViewId());
    names.emplace_back(view->ActiveViewport().Name());
  }
  std::string path = TempPath("views.hdoc"), error;
  ASSERT_TRUE(host.SaveDocument(path, &error)) << error;
  ASSERT_TRUE(host.OpenDocument(path, &error)) << error;

  ON_SimpleArray<CRhinoView*> views;
  host.ActiveDoc()->GetViewList(views, true, true);
  ASSERT_EQ(views.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(views[i]->ViewId(), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::wstring(views[i]->ActiveViewport().Name()), names[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(views[4]->Kind(), CRhinoView::page_view);
  EXPECT_EQ(host.ActiveView(), views[0]);
  const ON_Viewport& opened = views[0]->ActiveViewport().VP();
  EXPECT_EQ(opened.CameraLocation(), ON_3dPoint(12, -7, 900));
  EXPECT_EQ(opened.ScreenPortWidth(), 320);
  EXPECT_EQ(opened.ScreenPortHeight(), 240);
  EXPECT_EQ(views[0]->ActiveViewport().ConstructionPlane().m_plane.origin, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(views[0]->ActiveViewport().ConstructionPlane().m_plane.xaxis, ON_3dVector(0, 1, 0));

  // A view whose viewport does not read: nothing opens, the document stays.
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto file = rhino_host::DecodeDocumentFile(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(file) << error;
  // Cutting view 2's viewport to 5 bytes and encoding again gives a container that is valid, with
  // a fresh checksum. The refusal therefore comes from the host failing to restore that viewport,
  // not from the container rules.
  file->views[2].viewport.resize(5);
  bytes = rhino_host::EncodeDocumentFile(*file);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  CRhinoDoc* before = host.ActiveDoc();
  EXPECT_FALSE(host.OpenDocument(path, &error));
  EXPECT_NE(error.find("view 2 is damaged"), std::string::npos) << error;
  EXPECT_EQ(host.ActiveDoc(), before);
}

// A view name a document could not hold back: the host refuses it where it
// is given; one a plug-in set through the SDK stops the save, and the file
// saved before stays as it was.
TEST_F(HostTest, NoDocumentIsSavedThatCannotBeOpenedAgain) {
  CRhinoView* front = host.FindView(L"Front");
  // U+8996 takes 3 bytes in UTF-8. longest is 1024 / 3 = 341 characters, or 1023 bytes, within the
  // limit. longer adds one character for 1026 bytes, which is past it.
  const std::wstring longest(kMaxViewNameBytes / 3, L'\u8996'), longer = longest + L"\u8996";  // 3 bytes each
  // RenameView refuses the long name and leaves Front's name as it was.
  EXPECT_FALSE(host.RenameView(front, longer.c_str()));
  EXPECT_EQ(std::wstring(front->ActiveViewport().Name()), L"Front");
  ASSERT_TRUE(host.RenameView(front, longest.c_str()));
  const std::string path = TempPath("names.hdoc");
  std::string error;
  ASSERT_TRUE(host.SaveDocument(path, &error)) << error;
  ASSERT_TRUE(host.OpenDocument(path, &error)) << error;
  ASSERT_NE(host.FindView(longest), nullptr);
  // Reads the whole file, so its bytes before and after the refused save can be compared.
  const auto bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<char> saved = bytes();

  // SetName goes around RenameView's check, so the long name reaches the document and only the
  // save's check can stop it.
  host.FindView(longest)->ActiveViewport().SetName(longer.c_str());
  EXPECT_FALSE(host.SaveDocument(path, &error));
  EXPECT_NE(error.find("its name is 1026 bytes in UTF-8, more than 1024"), std::string::npos) << error;
  // The refused save leaves the earlier file byte for byte the same, and that file still opens.
  EXPECT_EQ(bytes(), saved);
  EXPECT_TRUE(host.OpenDocument(path, &error)) << error;
}

TEST_F(HostTest, EventsReachTheWatcher) {
  state->events.clear();
  const auto* curve = doc->AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0))));
  ON_UUID id = curve->Id();
  // The moved curve replaces the old one under the same id, so the lookup by id finds a curve
  // whose start has y 5.
  CRhinoObject* moved =
      doc->TransformObject(CRhinoObjRef(curve), ON_Xform::TranslationTransformation(ON_3dVector(0, 5, 0)));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Id(), id) << "a replaced object keeps its id";
  EXPECT_DOUBLE_EQ(CRhinoObjRef(doc->LookupObject(id)).Curve()->PointAt(0).y, 5);
  doc->DeleteObject(CRhinoObjRef(doc->LookupObject(id)));
  EXPECT_EQ(doc->LookupObject(id), nullptr);
  host.SetActiveView(host.FindView(L"Top"));
  // Closing the active Top view makes Front active, as the last event shows, and leaves three
  // views.
  host.CloseView(host.FindView(L"Top"));
  EXPECT_EQ(state->events, (std::vector<std::string>{"replace object", "delete object", "active view Top",
                                                     "destroy view Top", "active view Front"}));
  ON_SimpleArray<CRhinoView*> views;
  doc->GetViewList(views, true, true);
  EXPECT_EQ(views.Count(), 3);
}

TEST_F(HostTest, IdleNotifiesEachCycleAndMouseCallbacksCanStopDefault) {
  // Three idle cycles give three notifications.
  host.Idle(3);
  EXPECT_EQ(state->idle_notifications, 3);
  state->events.clear();
  CRhinoView& top = *host.FindView(L"Top");
  host.MouseDown(top, CRhinoMouseCallback::left_mouse_button, ON_2iPoint(10, 20));
  host.MouseDown(top, CRhinoMouseCallback::right_mouse_button, ON_2iPoint(1, 2));
  host.MouseMove(top, ON_2iPoint(3, 4));
  host.MouseUp(top, CRhinoMouseCallback::left_mouse_button, ON_2iPoint(3, 4));
  std::string serial = std::to_string(top.RuntimeSerialNumber());
  // Each event carries the view's serial number and the pixel. Only the first left press logs
  // "down" after its "begin down". For the right press, the move and the release, the log holds
  // only the begin callback.
  EXPECT_EQ(state->events, (std::vector<std::string>{"begin down " + serial + " 10,20", "down",
                                                     "begin down " + serial + " 1,2", "begin move", "begin up"}));
  // The serial number leads back to the same view object.
  EXPECT_EQ(CRhinoView::FromRuntimeSerialNumber(top.RuntimeSerialNumber()), &top);
}

TEST_F(HostTest, DockBarIsCreatedHiddenAndItsDialogOnFirstShow) {
  ON_UUID id;
  ON_UuidFromString(L"7a2b3c4d-1111-2222-3333-444455556666", &id);
  // The bar already exists after SetUp, hidden and with no client window. Its dialog is made on
  // the first show.
  CRhinoUiDockBar* bar = RhinoUiDockBarManager().FindDockBar(id);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(RhinoUiDockBarManager().IsDockBarVisible(id));
  EXPECT_EQ(bar->DockBarClientWnd(), nullptr);
  EXPECT_EQ(RhinoUiDockBarManager().Bars()[0].dock_side, AFX_IDW_DOCKBAR_RIGHT);
  ASSERT_TRUE(RhinoUiDockBarManager().ShowDockBar(id, true, false));
  EXPECT_TRUE(RhinoUiDockBarManager().IsDockBarVisible(id));
  ASSERT_NE(bar->DockBarClientWnd(), nullptr);
  // Control 5005 of the dialog is a button, and clicking it logs "dock button" through the
  // plug-in.
  auto* button = dynamic_cast<CButton*>(bar->DockBarClientWnd()->GetDlgItem(5005));
  ASSERT_NE(button, nullptr);
  button->TestClick();
  EXPECT_EQ(state->events.back(), "dock button");
  RhinoUiDockBarManager().ShowDockBar(id, false, false);
  EXPECT_FALSE(RhinoUiDockBarManager().IsDockBarVisible(id));
}

TEST_F(HostTest, DrawViewRunsChannelsThenHooksAndTheProbesFindTheSquare) {
  CRhinoView& top = *host.FindView(L"Top");
  top.Invalidate(true);
  // Invalidate sets the pending redraw flag, and DrawView clears it.
  EXPECT_EQ(top.PendingRedrawFlag(), 1);
  gl_test_support::Image image;
  std::string error;
  ASSERT_TRUE(host.DrawView(top, &image, &error)) << error;
  // Numbers are recorded in the order they ran: the four channels first, then the hooks numbered
  // 1001 to 1004.
  EXPECT_EQ(state->channels, (std::vector<unsigned>{8, 16, 128, 256, 1001, 1002, 1003, 1004}));
  EXPECT_EQ(top.PendingRedrawFlag(), 0);
  EXPECT_EQ(host.draw_count(top), 1);
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 150);
  // Top: 100 units tall over 150 pixels, x to the right, y up, centred.
  ON_Xform to_screen;
  ASSERT_TRUE(top.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, to_screen));
  // At 100 units over 150 pixels one unit is 1.5 pixels, so the 20-unit square spans 30. World y
  // points up, so (-10, 10) maps to the screen corner with the smaller x and y.
  ON_3dPoint corner = to_screen * ON_3dPoint(-10, 10, 0), opposite = to_screen * ON_3dPoint(10, -10, 0);
  EXPECT_NEAR(opposite.x - corner.x, 30, 0.5) << "20 units are 30 pixels";
  const gl_test_support::Rgba red{255, 0, 0, 255}, grey{160, 160, 160, 255}, green{0, 255, 0, 255};
  // Two pixels are dropped on every side of the square, so only pixels inside it are counted.
  int x0 = static_cast<int>(corner.x) + 2, x1 = static_cast<int>(opposite.x) - 2;
  int y0 = static_cast<int>(corner.y) + 2, y1 = static_cast<int>(opposite.y) - 2;
  int inside = (x1 - x0) * (y1 - y0);
  int lit = gl_test_support::CountPixelsOfColour(image, x0, y0, x1, y1, red) +
            gl_test_support::CountPixelsOfColour(image, x0, y0, x1, y1, green);
  // Every counted pixel must be red or green, with more than 10 of them green.
  EXPECT_EQ(lit, inside) << "the square is red with the green diagonal";
  EXPECT_GT(gl_test_support::CountPixelsOfColour(image, x0, y0, x1, y1, green), 10);
  // Points outside the square show the grey background.
  EXPECT_EQ(image.At(5, 5), grey);
  EXPECT_EQ(image.At(199, 149), grey);
  // When this environment variable names a directory, the picture is also written there as a PNG.
  // The test does not check that write.
  if (const char* dir = std::getenv("PELLAM_GL_TEST_OUTPUT"))
    gl_test_support::WritePng(image, std::string(dir) + "/host_top.png", &error);

  // Printing: the pipeline says so while drawing, and interruption is the host's answer.
  host.SetInterruptDrawing([] { return true; });
  EXPECT_TRUE(top.DisplayPipeline()->InterruptDrawing());
  // The fourth argument draws as printing with no image. Once the draw is done, the pipeline no
  // longer reports printing.
  ASSERT_TRUE(host.DrawView(top, nullptr, &error, true)) << error;
  EXPECT_FALSE(top.DisplayPipeline()->IsPrinting());
}

// Views of one size draw into one frame buffer (a new one a frame is fresh
// memory each frame); another size gets its own, and each picture is whole.
TEST_F(HostTest, AFrameBufferIsKeptWhileTheSizeStays) {
  CRhinoView& top = *host.FindView(L"Top");
  CRhinoView& front = *host.FindView(L"Front");
  const gl_test_support::Rgba grey{160, 160, 160, 255};
  std::string error;
  // A size no other test draws at first: the host keeps its frame buffer
  // from one document to the next.
  ASSERT_TRUE(host.SetViewSize(top, 123, 77));
  ASSERT_TRUE(host.DrawView(top, nullptr, &error)) << error;
  // Frame buffers made so far. The steps count from here.
  const int before = host.frame_buffers_made();
  struct Step {
    CRhinoView* view;
    int width, height, made;
  };
  // Expected counts: the first 200 by 150 draw makes a buffer, while the repeat and Front at the
  // same size reuse it. 320 by 240 makes a second buffer, and Front back at 200 by 150 needs a
  // third, so the earlier 200 by 150 buffer was not kept.
  for (const Step& step : {Step{&top, 200, 150, 1}, Step{&top, 200, 150, 1}, Step{&front, 200, 150, 1},
                           Step{&top, 320, 240, 2}, Step{&front, 200, 150, 3}}) {
    ASSERT_TRUE(host.SetViewSize(*step.view, step.width, step.height));
    gl_test_support::Image image;
    ASSERT_TRUE(host.DrawView(*step.view, &image, &error)) << error;
    EXPECT_EQ(host.frame_buffers_made() - before, step.made) << step.width << " x " << step.height;
    ASSERT_EQ(image.width, step.width);
    ASSERT_EQ(image.height, step.height);
    // Grey at two opposite corners shows each frame was drawn whole at its size.
    EXPECT_EQ(image.At(1, 1), grey);
    EXPECT_EQ(image.At(step.width - 1, step.height - 1), grey);
  }
}

TEST_F(HostTest, ZoomExtentsFitsTheDrawCallbackBox) {
  CRhinoView& top = *host.FindView(L"Top");
  // ZoomExtents fits the view to the box the plug-in's draw callback reports: the square from -10
  // to 10.
  ASSERT_TRUE(host.ZoomExtents(top));
  ON_Xform to_screen;
  ASSERT_TRUE(top.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, to_screen));
  ON_3dPoint a = to_screen * ON_3dPoint(-10, -10, 0), b = to_screen * ON_3dPoint(10, 10, 0);
  for (const ON_3dPoint& p : {a, b}) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 200);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 150);
  }
  // Over 75 pixels is more than half of the 150-pixel height.
  EXPECT_GT(std::abs(b.y - a.y), 75) << "the box fills most of the height";
}

// Runs without the fixture, so no plug-in is loaded first. Loading a path that does not exist must
// fail and leave a message.
TEST(HostLoading, RefusesAModuleWithoutAPlugIn) {
  std::string error;
  EXPECT_FALSE(Host::Get().LoadPlugIn("/nonexistent/Nubra4Rhino.rhp", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
