// The plug-in's state in a host document: saved from the document being
// written, opened back into the data singleton, refused whole when damaged,
// and left alone by a merge.
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "DocumentChunkSamples.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "PlugInHostTest.h"
#include "SessionTestSupport.h"
#include "nubrabase/PocFile.h"
#include "rhino_sdk/DocumentFile.h"

namespace {

using namespace nubra4rhino_test;
using rhino_host::DecodeDocumentFile;
using rhino_host::DocumentFile;
using rhino_host::EncodeDocumentFile;

const ON_UUID kPlugInId = [] {
  ON_UUID id;
  ON_UuidFromString(L"8c3e5a71-2d4b-4f6e-9a1c-5b7d3e9f0a24", &id);
  return id;
}();

// What a read may change at once or stage, to compare before and after.
struct Snapshot {
  std::wstring project_path;
  std::vector<std::wstring> layer_names;
  std::vector<std::uint8_t> layer_bytes;  // visibility, H and L colours
  std::vector<double> settings;
  std::wstring pending_path;
  std::size_t pending_clouds, pending_views, pending_sections, pending_saved;
  bool operator==(const Snapshot&) const = default;
};

// The plug-in's chunk of a saved host document.
std::vector<std::uint8_t> PlugInChunkOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string error;
  const auto file = DecodeDocumentFile(bytes.data(), bytes.size(), &error);
  EXPECT_TRUE(file) << error;
  if (file)
    for (const auto& chunk : file->chunks)
      if (chunk.plug_in_id == kPlugInId) return chunk.bytes;
  ADD_FAILURE() << "no chunk of the plug-in in " << path;
  return {};
}

struct DocumentDataTest : PlugInHostTest {
  void SetUp() override {
    PlugInHostTest::SetUp();
    LoadWithWorkFolder();
    host.NewDocument();
    data = PlugInData();
    drawer = PlugInDrawer();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(drawer, nullptr);
  }

  std::string Path(const char* name) const { return (root / name).string(); }
  int ViewId(CRhinoView* view) {
    auto* get = PlugInSymbol<int(Nubra4RhinoDraw*, CRhinoView*)>("_ZN15Nubra4RhinoDraw9GetViewIdEP10CRhinoView");
    return get != nullptr ? get(drawer, view) : -1;
  }
  nb4rhino::CNubra4RhinoSectionData* AddSection(int type) {
    using Add = nb4rhino::CNubra4RhinoSectionData*(Nubra4RhinoData*, int, CRhinoView*);
    auto* add = PlugInSymbol<Add>("_ZN15Nubra4RhinoData10AddSectionEiP10CRhinoView");
    return add != nullptr ? add(data, type, nullptr) : nullptr;
  }
  std::vector<CRhinoView*> Views() const {
    ON_SimpleArray<CRhinoView*> list;
    host.ActiveDoc()->GetViewList(list, true, true);
    std::vector<CRhinoView*> views;
    for (int i = 0; i < list.Count(); ++i) views.push_back(list[i]);
    return views;
  }

  // Live state in every part of the chunk.
  void MakeLiveState() {
    const std::string poc = Path("one.poc");
    nbbase::PocWriter writer;
    ASSERT_TRUE(writer.Open(poc, 0, 1, 0, 16, nullptr));
    const float p[3] = {1, 2, 3};
    ASSERT_TRUE(writer.Add(p, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(writer.Finish(nullptr));
    for (int i = 0; i < 2; ++i) {
      auto* cloud = new nbbase::NbmPointCloud;
      ASSERT_TRUE(cloud->Open(win32::Utf8ToWide(poc.c_str()).c_str()));
      cloud->SetName(i == 0 ? L"first" : L"second");
      cloud->SetShow(i == 0);
      double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.0 * i, 20, 30, 1};
      cloud->SetMatrix(m);
      data->m_files.CreatePointCloud(cloud);
    }
    data->m_files.SetLastReadProjectFilePath(L"C:\\scans\\site.nbprojx");
    data->m_files.SetPointCloudLayerName(3, L"walls");
    data->m_files.ChangePointCloudLayerVisible(4, false);
    const std::uint8_t h[4] = {9, 8, 7, 6}, l[4] = {1, 2, 3, 4};
    data->m_files.ChangePointCloudLayerColorHRGBA(5, h);
    data->m_files.ChangePointCloudLayerColorLRGBA(5, l);
    data->m_sliceMode = 0;
    data->m_sliceThickness = 125;
    data->m_bShowSliceBoundary = true;
    data->m_sliceStep = 42;
    data->m_slicePosition = -7;
    data->m_bUseSectionColor = true;
    data->m_sectionColor[1] = 17;
    data->m_cadObjectIds = {Id(70), Id(71), Id(72)};

    page = host.AddPageView(L"Page 1", 300, 200);
    std::vector<CRhinoView*> views = Views();
    ASSERT_EQ(views.size(), 5u);
    CRhinoView* front = views[1];
    const int id = ViewId(front);
    ASSERT_GE(id, 0);
    drawer->m_manager.SetMinDrawPixelReciprocal(id, 3);
    drawer->m_manager.SetPointSize(id, 4);
    drawer->m_manager.SetEnabledAdaptivePointSize(id, true);
    nbbase::NbvPointColorOverrideMethod* method = drawer->m_manager.GetColorOverrideMethod(id);
    ASSERT_NE(method, nullptr);
    method->SetUseColorByHeight();
    method->SetUseColorHeightTop(750);
    method->SetIntensityRangeMax(4000);
    method->m_bShowColorBar = true;

    nb4rhino::CNubra4RhinoSectionData* section = AddSection(nb4rhino::SECTION_NORMAL);
    ASSERT_NE(section, nullptr);
    section->m_pView = front;
    section->m_origin[0] = 1500;
    section->m_normal[1] = 1;
    section->m_current.distance = 12;

    SavedViewState saved;
    saved.m_origin = ON_3dPoint(5, 6, 7);
    saved.m_name = L"Front";
    saved.m_viewport = SampleViewport(3);
    data->m_savedViews[front] = saved;
  }

  Snapshot Snap() const {
    Snapshot s;
    s.project_path = data->m_files.GetLastReadProjectFilePath();
    const std::uint8_t* visible = data->m_files.GetPointCloudLayerVisibleArray();
    for (int n = 0; n < 256; ++n) {
      s.layer_names.emplace_back(data->m_files.GetPointCloudLayerName(n));
      s.layer_bytes.push_back(visible != nullptr ? visible[n] : 1);
      for (int c = 0; c < 4; ++c) {
        s.layer_bytes.push_back(data->m_files.GetPointCloudLayerColorHRGBAArray()[4 * n + c]);
        s.layer_bytes.push_back(data->m_files.GetPointCloudLayerColorLRGBAArray()[4 * n + c]);
      }
    }
    s.settings = {double(data->m_sliceMode),
                  data->m_sliceThickness,
                  double(data->m_bShowSliceLines),
                  double(data->m_bShowSliceBoundary),
                  double(data->m_bFixSliceLines),
                  data->m_sliceStep,
                  data->m_slicePosition,
                  double(data->m_bInterlockCPlane),
                  double(data->m_bUseSectionColor),
                  double(data->m_sectionColor[0]),
                  double(data->m_sectionColor[1])};
    s.pending_path = data->m_pending.m_documentPath;
    s.pending_clouds = data->m_pending.m_clouds.size();
    s.pending_views = data->m_pending.m_viewSettings.size();
    s.pending_sections = data->m_pending.m_sections.size();
    s.pending_saved = data->m_pending.m_savedViews.size();
    return s;
  }

  std::vector<std::uint8_t> SavedChunk(const std::string& path) { return PlugInChunkOf(path); }
  // A host document holding the chunk, or no chunk of the plug-in.
  std::string WriteDocument(const char* name, const std::optional<std::vector<std::uint8_t>>& chunk) {
    DocumentFile file;
    if (chunk) file.chunks.push_back({kPlugInId, *chunk});
    const auto bytes = EncodeDocumentFile(file);
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  bool Save(const std::string& path) {
    std::string error;
    return host.SaveDocument(path, &error);
  }
  bool Open(const std::string& path, bool merge = false) {
    std::string error;
    const bool opened = host.OpenDocument(path, &error, merge);
    EXPECT_TRUE(opened) << error;
    return opened;
  }

  Nubra4RhinoData* data = nullptr;
  Nubra4RhinoDraw* drawer = nullptr;
  CRhinoView* page = nullptr;
};

TEST_F(DocumentDataTest, WriteThenReadGivesTheSameState) {
  MakeLiveState();
  std::vector<ON_UUID> view_ids;  // the views go with the document
  for (CRhinoView* view : Views()) view_ids.push_back(view->ViewId());
  const std::string saved = Path("saved.hostdoc");
  ASSERT_TRUE(Save(saved));

  // The chunk as written: every view of the document, standard and page, in
  // view-list order, with its text; only live saved views.
  DocumentChunk chunk;
  {
    const auto bytes = SavedChunk(saved);
    ON_BufferArchive a(bytes.data(), bytes.size());
    ASSERT_EQ(ReadDocumentChunk(a, chunk), ChunkReadResult::kRead);
  }
  EXPECT_EQ(chunk.m_minor, 7);
  ASSERT_EQ(chunk.m_views.size(), 5u);
  for (std::size_t i = 0; i < view_ids.size(); ++i) {
    EXPECT_EQ(chunk.m_views[i].m_id, view_ids[i]);
    EXPECT_EQ(chunk.m_colorBars[i].m_viewIdText, ViewIdText(view_ids[i]));
    EXPECT_EQ(chunk.m_colorBars[i].m_bShow, i == 1);
  }
  EXPECT_EQ(chunk.m_layers.size(), 256u);
  ASSERT_EQ(chunk.m_clouds.size(), 2u);
  ASSERT_EQ(chunk.m_sections.size(), 1u);
  EXPECT_EQ(chunk.m_sections[0].m_viewId, view_ids[1]);
  ASSERT_EQ(chunk.m_savedViews.size(), 1u);
  EXPECT_EQ(chunk.m_savedViews[0].m_viewId, view_ids[1]);

  const Snapshot before = Snap();
  data->m_files.SetLastReadProjectFilePath(L"");
  data->m_sliceThickness = 1;
  data->m_files.SetPointCloudLayerName(3, L"changed");
  ASSERT_TRUE(Open(saved));

  // Applied at once.
  Snapshot after = Snap();
  EXPECT_EQ(after.project_path, before.project_path);
  EXPECT_EQ(after.layer_names, before.layer_names);
  EXPECT_EQ(after.layer_bytes, before.layer_bytes);
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(data->m_cadObjectIds, (std::vector<ON_UUID>{Id(70), Id(71), Id(72)}));
  // Staged, then taken by the views and files they belong to.
  const PendingDocumentState& pending = data->m_pending;
  EXPECT_EQ(pending.m_documentPath, win32::Utf8ToWide(saved.c_str()));
  // The clouds are open again (their file is where it was).
  EXPECT_TRUE(pending.m_clouds.empty());
  const auto& clouds = data->m_files.GetPointCloudArray();
  ASSERT_EQ(clouds.size(), 2u);
  EXPECT_EQ(std::wstring(clouds[1]->GetName()), L"second");
  EXPECT_EQ(std::wstring(clouds[1]->GetPocFilePath()), win32::Utf8ToWide(Path("one.poc").c_str()));
  EXPECT_FALSE(clouds[1]->IsShow());
  double m[16];
  clouds[1]->GetMatrix(m);
  EXPECT_EQ(m[12], 10.0);
  // Given to the document's views at once, drawn or not.
  EXPECT_TRUE(pending.m_viewSettings.empty());
  EXPECT_TRUE(pending.m_bViewSettingsChanged);
  const std::vector<CRhinoView*> views = Views();
  ASSERT_EQ(views.size(), 5u);
  const int front = ViewId(views[1]);
  EXPECT_EQ(drawer->m_manager.GetMinDrawPixelReciprocal(front), 3);
  EXPECT_EQ(drawer->m_manager.GetPointSize(front), 4.0f);
  EXPECT_TRUE(drawer->m_manager.IsEnabledAdaptivePointSize(front));
  const nbbase::NbvPointColorOverrideMethod* method = drawer->m_manager.GetColorOverrideMethod(front);
  ASSERT_NE(method, nullptr);
  EXPECT_TRUE(method->IsUseColorByHeight());
  EXPECT_EQ(method->GetUseColorHeightTop(), 750.0f);
  EXPECT_EQ(method->GetIntensityRangeMax(), 4000);
  EXPECT_TRUE(method->m_bShowColorBar);
  EXPECT_FALSE(drawer->m_manager.GetColorOverrideMethod(ViewId(views[0]))->m_bShowColorBar);
  EXPECT_TRUE(pending.m_sections.empty());
  EXPECT_TRUE(pending.m_bSectionsChanged);
  ASSERT_EQ(data->m_sections.size(), 1u);
  EXPECT_EQ(data->m_sections[0]->m_pView, views[1]);
  EXPECT_EQ(data->m_sections[0]->m_origin[0], 1500);
  EXPECT_EQ(data->m_sections[0]->m_current.distance, 12);
  EXPECT_TRUE(pending.m_savedViews.empty());
  ASSERT_EQ(data->m_savedViews.count(views[1]), 1u);
  const SavedViewState& state = data->m_savedViews.at(views[1]);
  EXPECT_EQ(state.m_name, L"Front");
  EXPECT_EQ(state.m_origin, ON_3dPoint(5, 6, 7));
  EXPECT_EQ(state.m_viewport.CameraLocation(), SampleViewport(3).CameraLocation());
  EXPECT_FALSE(state.m_bRestore);
  EXPECT_TRUE(boxes.empty());
}

// A saved view state whose view is no longer one of the document's is not
// followed: the save neither crashes nor writes it.
TEST_F(DocumentDataTest, SavedViewOfAGoneViewIsNotWritten) {
  data->m_savedViews[reinterpret_cast<CRhinoView*>(std::uintptr_t{0x10})] = SavedViewState();
  const std::string saved = Path("saved.hostdoc");
  ASSERT_TRUE(Save(saved));
  DocumentChunk chunk;
  const auto bytes = SavedChunk(saved);
  ON_BufferArchive a(bytes.data(), bytes.size());
  ASSERT_EQ(ReadDocumentChunk(a, chunk), ChunkReadResult::kRead);
  EXPECT_TRUE(chunk.m_savedViews.empty());
  EXPECT_EQ(chunk.m_views.size(), 4u);
  data->m_savedViews.clear();
}

// A text the archive cannot carry fails the write before any byte is
// written; the empty chunk then reads as damaged and changes nothing.
TEST_F(DocumentDataTest, FailedWriteLeavesNoPartialChunk) {
  MakeLiveState();
  data->m_files.SetPointCloudLayerName(200, L"\xD800");
  const std::string saved = Path("saved.hostdoc");
  ASSERT_TRUE(Save(saved));
  EXPECT_TRUE(SavedChunk(saved).empty());
  data->m_files.SetPointCloudLayerName(200, L"ok");
  ASSERT_TRUE(Open(WriteDocument("plain.hostdoc", std::nullopt)));
  const Snapshot before = Snap();
  ASSERT_TRUE(Open(saved));
  EXPECT_EQ(Snap(), before);
}

TEST_F(DocumentDataTest, UnknownMajorVersionShowsTheMessageAndChangesNothing) {
  MakeLiveState();
  // What a document without the plug-in's data leaves after the good one:
  // closing it took its clouds, project and layers.
  ASSERT_TRUE(Open(WriteDocument("good.hostdoc", TestWriter(SampleWithTexts(), 1, 7))));
  ASSERT_TRUE(Open(WriteDocument("plain.hostdoc", std::nullopt)));
  const Snapshot before = Snap();
  for (const auto& [major, minor] : {std::pair{2, 7}, {1, 8}}) {
    ASSERT_TRUE(Open(WriteDocument("good.hostdoc", TestWriter(SampleWithTexts(), 1, 7))));
    boxes.clear();
    ASSERT_TRUE(Open(WriteDocument("future.hostdoc", TestWriter(SampleWithTexts(), major, minor))));
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Unknown document data version"});
    EXPECT_EQ(Snap(), before);
  }
}

// Damaged chunks: cut short at many points, lying counts, a short colour-bar
// text. Each is reported and leaves what a document without the plug-in's
// data leaves after the last good read.
TEST_F(DocumentDataTest, DamagedChunksChangeNothing) {
  const auto good = TestWriter(SampleWithTexts(), 1, 7);
  ASSERT_TRUE(Open(WriteDocument("good.hostdoc", good)));
  ASSERT_EQ(std::wstring(data->m_files.GetLastReadProjectFilePath()), SampleChunk().m_projectPath);
  ASSERT_TRUE(Open(WriteDocument("plain.hostdoc", std::nullopt)));
  const Snapshot before = Snap();

  std::vector<std::vector<std::uint8_t>> damaged;
  for (std::size_t size = 0; size < good.size(); size += 41) damaged.emplace_back(good.begin(), good.begin() + size);
  damaged.emplace_back(good.begin(), good.end() - 1);
  for (const CountOverride& counts :
       {CountOverride{.clouds = -1}, CountOverride{.views = 1 << 30}, CountOverride{.sections = 101},
        CountOverride{.saved_views = -3}, CountOverride{.cad_objects = 20000000}})
    damaged.push_back(TestWriter(SampleWithTexts(), 1, 7, counts));
  DocumentChunk short_text = SampleWithTexts();
  short_text.m_colorBars[2].m_viewIdText = L"1";
  damaged.push_back(TestWriter(short_text, 1, 7));

  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("damaged chunk " + std::to_string(i));
    ASSERT_TRUE(Open(WriteDocument("good.hostdoc", good)));
    boxes.clear();
    ASSERT_TRUE(Open(WriteDocument("damaged.hostdoc", damaged[i])));
    EXPECT_EQ(Snap(), before);
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Archive.DamagedDataMessage"});
  }
}

// A chunk that cannot be read is kept: saving writes it back as it was until
// the user answers that the current state replaces it.
TEST_F(DocumentDataTest, AnUnreadableChunkIsKeptUntilTheUserReplacesIt) {
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "later version");
    std::vector<std::uint8_t> unread = TestWriter(SampleWithTexts(), 1, damaged ? 7 : 9);
    if (damaged) unread.resize(unread.size() / 2);
    ASSERT_TRUE(Open(WriteDocument("unread.hostdoc", unread)));
    EXPECT_TRUE(data->m_files.GetPointCloudArray().empty());

    std::vector<win32::MessageBoxRequest> questions;
    int answer = win32::IDYES;
    win32::SetMessageBoxResponder([&](const win32::MessageBoxRequest& request) {
      questions.push_back(request);
      return answer;
    });
    ASSERT_TRUE(Save(Path("kept.hostdoc")));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, L"Archive.KeepUnreadDataQuestion");
    EXPECT_EQ(questions[0].type, win32::MB_YESNO);
    EXPECT_EQ(SavedChunk(Path("kept.hostdoc")), unread) << "kept byte for byte";

    answer = win32::IDNO;
    ASSERT_TRUE(Save(Path("replaced.hostdoc")));
    DocumentChunk chunk;
    const auto bytes = SavedChunk(Path("replaced.hostdoc"));
    ON_BufferArchive a(bytes.data(), bytes.size());
    EXPECT_EQ(ReadDocumentChunk(a, chunk), ChunkReadResult::kRead);
    ASSERT_TRUE(Save(Path("replaced.hostdoc")));
    EXPECT_EQ(questions.size(), 2u) << "asked once";
    win32::SetMessageBoxResponder([this](const win32::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return win32::IDOK;
    });
  }
}

// Older chunks: what they do not hold keeps its default or its current value.
TEST_F(DocumentDataTest, OlderChunksStageWhatTheyHold) {
  DocumentChunk chunk = SampleWithTexts();
  chunk.m_views[1].m_id = chunk.m_views[0].m_id;                   // the first record of an id wins
  chunk.m_colorBars[2].m_viewIdText = ColorBarText(Id(99), true);  // no view record: nothing
  data->m_files.SetLastReadProjectFilePath(L"closed");
  ASSERT_TRUE(Open(WriteDocument("old.hostdoc", TestWriter(chunk, 1, 2))));
  EXPECT_EQ(std::wstring(data->m_files.GetLastReadProjectFilePath()), L"")
      << "no project path before 1.6; the closed document's went with it";
  const PendingDocumentState& pending = data->m_pending;
  ASSERT_EQ(pending.m_clouds.size(), 2u);
  EXPECT_FALSE(pending.m_clouds[0].m_bMatrixGiven);
  EXPECT_EQ(pending.m_clouds[0].m_name, L"");
  ASSERT_EQ(pending.m_viewSettings.size(), 2u);
  const PendingViewSettings& first = pending.m_viewSettings.at(ViewIdText(Id(0)));
  EXPECT_EQ(first.m_minDrawPixelReciprocal, 2);
  EXPECT_FALSE(first.m_bAdaptivePointSize) << "not held before 1.6";
  EXPECT_FALSE(first.m_bShowColorBar);
  EXPECT_FALSE(pending.m_viewSettings.at(ViewIdText(Id(2))).m_bShowColorBar);
  EXPECT_TRUE(pending.m_sections.empty());
  EXPECT_EQ(std::wstring(data->m_files.GetPointCloudLayerName(1)), L"layer 1");
  EXPECT_EQ(data->m_sliceThickness, 500.0) << "no section settings before 1.3";
}

// Merging reads the merged chunk (a bad version still says so) but takes
// nothing from it: the open document keeps its state and CAD object ids.
TEST_F(DocumentDataTest, MergingKeepsTheOpenDocumentsState) {
  ASSERT_TRUE(Open(WriteDocument("open.hostdoc", TestWriter(SampleWithTexts(), 1, 7))));
  ASSERT_EQ(boxes.size(), 1u) << "the sample's clouds are on no drive here";
  boxes.clear();
  const int front = ViewId(host.FindView(L"Front"));
  drawer->m_manager.SetPointSize(front, 6);
  const Snapshot before = Snap();
  const std::vector<ON_UUID> ids = data->m_cadObjectIds;
  ASSERT_EQ(ids.size(), 2u);

  DocumentChunk other = SampleWithTexts();
  other.m_projectPath = L"other.nbprojx";
  other.m_layers[1].m_name = L"other";
  other.m_sectionSettings.m_sliceThickness = 1;
  other.m_cadObjectIds = {Id(5)};
  other.m_clouds.pop_back();
  ASSERT_TRUE(Open(WriteDocument("merged.hostdoc", TestWriter(other, 1, 7)), true));
  EXPECT_EQ(Snap(), before);
  EXPECT_EQ(data->m_cadObjectIds, ids);
  EXPECT_EQ(drawer->m_manager.GetPointSize(ViewId(host.FindView(L"Front"))), 6.0f) << "view settings survive";
  EXPECT_TRUE(boxes.empty());

  ASSERT_TRUE(Open(WriteDocument("future.hostdoc", TestWriter(other, 3, 0)), true));
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Unknown document data version"});
  EXPECT_EQ(Snap(), before);
}

// A document opened and saved again before any of its views is drawn keeps
// all it held, and what it holds shows at once: the section in the Section
// list and as a marker in the other views, Top's large intensity points.
using DocumentSessionTest = SessionTest;
TEST_F(DocumentSessionTest, ADocumentSavedBeforeItsViewsAreDrawnKeepsAllItHeld) {
  const std::string first = (root / "first.hostdoc").string(), second = (root / "second.hostdoc").string();
  const std::string made = Start() + "file \"" EXAMPLES_DIR "/grid.poc\"\nclick 5002\nactivate Top\nzoom Top\n" +
                           "tab 1\nclick 5015\nclick 5015\nclick 5015\nclick 5044\n" +  // 8-pixel points by intensity
                           "command Nubra4Rhino_AddNormalSection\nidle\n";
  const std::string drawn =
      "draw Top " + Quoted(Picture("top-before")) + "\ndraw Front " + Quoted(Picture("front-before")) + "\n";
  const std::string reopened = "save " + Quoted(first) + "\nopen " + Quoted(first) + "\nsave " + Quoted(second) +
                               "\nopen " + Quoted(second) + "\n";
  ASSERT_EQ(Run(made + drawn + reopened + "idle\npage 2 " + Quoted(Picture("section-page")) + "\n"), "") << output;
  EXPECT_EQ(PlugInChunkOf(second), PlugInChunkOf(first)) << "saved again as it was";
  EXPECT_EQ(fs::file_size(second), fs::file_size(first));

  // Not drawn yet, and already listed.
  Nubra4RhinoData* data = Data();
  ASSERT_EQ(data->m_sections.size(), 1u);
  CRhinoView& top = *host.FindView(L"Top");
  CRhinoView& front = *host.FindView(L"Front");
  EXPECT_EQ(data->m_sections[0]->m_pView, &top);
  auto* tabs = dynamic_cast<CRhinoUiTabPageCtrl*>(ShowDockBarTabs());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(dynamic_cast<CListCtrl*>(tabs->Page(2)->GetDlgItem(5064))->GetItemCount(), 1);

  ASSERT_EQ(Run("draw Top " + Quoted(Picture("top-after")) + "\ndraw Front " + Quoted(Picture("front-after")) + "\n"),
            "")
      << output;
  const gl_test_support::Image top_before = ReadPicture("top-before"), top_after = ReadPicture("top-after");
  const gl_test_support::Image front_before = ReadPicture("front-before"), front_after = ReadPicture("front-after");
  EXPECT_EQ(top_after.rgba, top_before.rgba);
  EXPECT_EQ(front_after.rgba, front_before.rgba);
  // The grid's corner points (0 and 5 mm) as 8-pixel squares.
  for (const ON_3dPoint& corner : {ON_3dPoint(0, 0, 0), ON_3dPoint(5, 5, 0)}) {
    const ON_2iPoint p = Pixel(top, corner);
    EXPECT_EQ(DrawnPixels(top_after, p.x - 6, p.y - 6, p.x + 7, p.y + 7), 64) << p.x << ", " << p.y;
  }
  // The section's plane seen edge on from Front: its marker crosses the view.
  const double* origin = data->m_sections[0]->m_origin;
  const int row = Pixel(front, ON_3dPoint(origin[0], origin[1], origin[2])).y;
  EXPECT_GT(DrawnPixels(front_after, 0, row - 1, front_after.width, row + 2), front_after.width);
}

// A view renamed to the longest name a document holds (341 Japanese
// characters, 1023 bytes in UTF-8) saves, opens with it and saves again byte
// for byte; one character more is refused where it is typed, and the view
// keeps its name.
TEST_F(DocumentSessionTest, AViewNameADocumentCannotHoldIsRefusedWhereItIsGiven) {
  std::string longest, longer;
  for (int i = 0; i < 341; ++i) longest += "\xe8\xa6\x96";  // U+8996
  longer = longest + "\xe8\xa6\x96";
  const std::string first = (root / "first.hostdoc").string(), second = (root / "second.hostdoc").string();
  ASSERT_EQ(Run(Start() + "rename Front " + longest + "\nsave " + Quoted(first) + "\nopen " + Quoted(first) +
                "\nsave " + Quoted(second) + "\n"),
            "")
      << output;
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(second), bytes(first));
  const std::wstring name = win32::Utf8ToWide(longest.c_str());
  ASSERT_NE(host.FindView(name), nullptr);

  EXPECT_EQ(Run("rename " + longest + " " + longer + "\n"), "line 1: a view name holds at most 1024 bytes in UTF-8");
  EXPECT_NE(host.FindView(name), nullptr);
  EXPECT_EQ(Run("rename Top " + longer + "\n"), "line 1: a view name holds at most 1024 bytes in UTF-8");
  EXPECT_NE(host.FindView(L"Top"), nullptr);
  ASSERT_EQ(Run("save " + Quoted(second) + "\nopen " + Quoted(second) + "\n"), "") << output;
  EXPECT_EQ(bytes(second), bytes(first));
}

// Saving over a document keeps its mode, and a new document takes the
// umask's; both hold the same bytes. A save that cannot be made names the
// document, not the temporary file it is written through.
TEST_F(DocumentSessionTest, SavingKeepsTheDocumentsModeAndARefusalNamesTheDocument) {
  const fs::path existing = root / "shared.hostdoc", made = root / "made.hostdoc";
  std::ofstream(existing) << "an earlier document";
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
  const mode_t mask = umask(022);
  const std::string saved =
      Run(Start() + "save " + Quoted(existing.string()) + "\nsave " + Quoted(made.string()) + "\n");
  umask(mask);
  ASSERT_EQ(saved, "") << output;
  EXPECT_EQ(fs::status(existing).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(made).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  std::ifstream a(existing, std::ios::binary), b(made, std::ios::binary);
  const std::string first((std::istreambuf_iterator<char>(a)), {}), second((std::istreambuf_iterator<char>(b)), {});
  EXPECT_GT(first.size(), 100u);
  EXPECT_EQ(first, second) << "the same document, byte by byte";

  const fs::path nowhere = root / "no such folder" / "plan.hostdoc";
  const std::string refused = Run("save " + Quoted(nowhere.string()) + "\n");
  EXPECT_NE(refused.find("cannot write " + nowhere.string() + ": "), std::string::npos) << refused;
  EXPECT_EQ(refused.find(".tmp"), std::string::npos) << refused;

  // A folder of the path that is a file is named, not the document.
  const fs::path file = root / "notes.txt";
  std::ofstream(file) << "notes";
  for (const fs::path& under : {file / "plan.hostdoc", file / "sub" / "plan.hostdoc"}) {
    const std::string told = Run("save " + Quoted(under.string()) + "\n");
    EXPECT_NE(told.find("cannot write " + under.string() + ": " + file.string() + " is a file, not a folder"),
              std::string::npos)
        << told;
  }
}

}  // namespace
