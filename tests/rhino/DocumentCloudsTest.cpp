// The clouds a document stored, found again when it opens: beside the
// document, in its "PointCloud" folder, or in a folder the user names; and
// kept, not dropped, when they are nowhere.
#include "DocumentClouds.h"

#include <algorithm>
#include <optional>

#include "FilePageTestSupport.h"
#include "mfc/CommonDialogs.h"
#include "TestFolder.h"

namespace nubra4rhino_test {
namespace {

std::wstring W(const fs::path& path) { return win32::Utf8ToWide(path.string().c_str()); }

// Whether the engine log has an error entry with this text.
bool LoggedAsError(const std::wstring& text) {
  return std::any_of(LogEntries().begin(), LogEntries().end(), [&](const std::wstring& entry) {
    return entry.starts_with(L"ERROR ") && entry.ends_with(L": " + text);
  });
}

PendingPointCloud Record(const std::wstring& path, const wchar_t* name = L"") {
  PendingPointCloud record;
  record.m_path = path;
  record.m_name = name;
  return record;
}

TEST(RelocateCloudFiles, StoredFilesWinThenBesideTheDocumentThenItsPointCloudFolder) {
  TestFolder temp;
  const fs::path root = temp.path(), doc = root / "doc";
  for (const fs::path& file :
       {root / "elsewhere" / "keep.poc", doc / "keep.poc", doc / "beside.poc", doc / "PointCloud" / "below.poc",
        doc / "PointCloud" / "beside.poc", root / "chosen" / "lost.poc"}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  const std::wstring document = W(doc / "drawing.3dm");
  std::vector<PendingPointCloud> records = {
      Record(W(root / "elsewhere" / "keep.poc")),  // exists: stays, though a namesake lies beside the document
      Record(W(root / "gone" / "beside.poc")),     // beside wins over the PointCloud folder
      Record(L"C:\\old scans\\below.poc"),         // a path from another machine
      Record(W(root / "gone" / "lost.poc")),
  };
  EXPECT_FALSE(RelocateCloudFiles(records, document));
  EXPECT_EQ(records[0].m_path, W(root / "elsewhere" / "keep.poc"));
  EXPECT_EQ(records[1].m_path, W(doc) + L"\\beside.poc");
  EXPECT_EQ(records[2].m_path, W(doc) + L"\\PointCloud\\below.poc");
  EXPECT_EQ(records[3].m_path, W(root / "gone" / "lost.poc")) << "kept as stored";

  RelocateCloudFilesToFolder(records, W(root / "chosen"));
  EXPECT_EQ(records[3].m_path, W(root / "chosen") + L"\\lost.poc");
  EXPECT_EQ(records[0].m_path, W(root / "elsewhere" / "keep.poc"));
  EXPECT_TRUE(RelocateCloudFiles(records, document));
  std::vector<PendingPointCloud> none;
  EXPECT_TRUE(RelocateCloudFiles(none, document));
}

// Stands in for the document reader: stages the records while the document
// opens, before the page takes them over.
struct Stager : CRhinoEventWatcher {
  Stager(Nubra4RhinoData* data, std::vector<PendingPointCloud> records, std::wstring path)
      : data(data), records(std::move(records)), path(std::move(path)) {
    Register();
    Enable(true);
  }
  ~Stager() override { UnRegister(); }
  void OnBeginOpenDocument(CRhinoDoc&, const wchar_t*, BOOL, BOOL) override {
    data->m_pending.m_documentPath = path;
    data->m_pending.m_clouds = records;
  }
  Nubra4RhinoData* data;
  std::vector<PendingPointCloud> records;
  std::wstring path;
};

TEST_F(FilePageTest, OpeningADocumentReopensItsCloudsAndKeepsThoseItCannotFind) {
  // A document file without the plug-in's data: the records are staged here.
  const fs::path doc = root / "doc" / "drawing.hdoc";
  fs::create_directories(doc.parent_path());
  host.NewDocument();
  std::string error;
  ASSERT_TRUE(host.SaveDocument(doc.string(), &error)) << error;
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  WriteCloudFile(doc.parent_path() / "a.poc", 10);
  WriteCloudFile(doc.parent_path() / "PointCloud" / "b.poc", 20);
  WriteCloudFile(root / "later" / "c.poc", 30);
  PendingPointCloud a = Record(W(root / "old" / "a.poc"), L"Alpha");
  a.m_bShow = false;
  a.m_bMatrixGiven = true;
  a.m_matrix(0, 3) = 42;
  Stager stager(Data(), {a, Record(W(root / "old" / "b.poc")), Record(W(root / "old" / "c.poc"), L"C")}, W(doc));

  // c is nowhere: the user cancels the folder browser; a and b still open,
  // and c's record stays for the next save.
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_EQ(browses[0].flags, 0x51u);
  EXPECT_EQ(browses[0].initial_selection, L"");
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"Alpha", L"b"}));
  const auto& clouds = Data()->m_files.GetPointCloudArray();
  EXPECT_FALSE(clouds[0]->IsShow());
  EXPECT_EQ(clouds[0]->GetTotalMatrix()(0, 3), 42.0);
  EXPECT_FALSE(List().GetCheck(0));
  ASSERT_EQ(Data()->m_pending.m_clouds.size(), 1u);
  EXPECT_EQ(Data()->m_pending.m_clouds[0].m_name, L"C");
  // The user is told which cloud stayed closed, and the log keeps it.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(W(root / "old" / "c.poc") + L": "), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
  EXPECT_EQ(boxes[0].find(L"a.poc"), std::wstring::npos);
  EXPECT_TRUE(LoggedAsError(boxes[0]));

  // A folder whose path cannot be read counts as a cancel.
  browse_answer = L"/" + std::wstring(300, L'x');
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_EQ(browses.size(), 2u);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"Alpha", L"b"}));
  EXPECT_EQ(boxes.size(), 2u);

  // The folder that holds c.
  browse_answer = W(root / "later");
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"Alpha", L"b", L"C"}));
  EXPECT_TRUE(Data()->m_pending.m_clouds.empty());
  EXPECT_EQ(boxes.size(), 2u) << "every cloud opened: no message";

  // Closing the document removes its clouds; one that stored none leaves the
  // list as it is.
  host.CloseDocument();
  EXPECT_TRUE(RowNames().empty());
  stager.records.clear();
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_TRUE(RowNames().empty());
  EXPECT_EQ(browses.size(), 3u);
}

// The clouds of a saved document open with it even when the dock bar has
// never been shown; the page lists them once it is.
TEST_F(FilePageTest, ADocumentOpenedBeforeThePageWasShownOpensItsClouds) {
  LoadWithDocument();
  const fs::path doc = root / "doc" / "site.hdoc";
  fs::create_directories(doc.parent_path());
  WriteCloudFile(root / "scans" / "a.poc", 10);
  auto* cloud = new nbbase::NbmPointCloud();
  ASSERT_TRUE(cloud->Open(W(root / "scans" / "a.poc").c_str()));
  Data()->m_files.CreatePointCloud(cloud);
  std::string error;
  ASSERT_TRUE(host.SaveDocument(doc.string(), &error)) << error;
  host.CloseDocument();
  EXPECT_TRUE(Data()->m_files.GetPointCloudArray().empty()) << "the clouds went with the document";

  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  ASSERT_EQ(Data()->m_files.GetPointCloudArray().size(), 1u);
  EXPECT_TRUE(Data()->m_files.GetPointCloudArray()[0]->IsOpen());
  EXPECT_TRUE(browses.empty());
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"a"}));
}

// A cloud file that is there but cannot be read: the message names it with
// the engine's reason; the record is kept for the next save.
TEST_F(FilePageTest, ACloudThatDoesNotOpenWithItsDocumentIsNamedWithTheReason) {
  LoadWithDocument();
  const fs::path cloud = root / "scans" / "a.poc", doc = root / "doc" / "site.hdoc";
  fs::create_directories(doc.parent_path());
  WriteCloudFile(cloud, 10);
  auto* opened = new nbbase::NbmPointCloud();
  ASSERT_TRUE(opened->Open(W(cloud).c_str()));
  Data()->m_files.CreatePointCloud(opened);
  std::string error;
  ASSERT_TRUE(host.SaveDocument(doc.string(), &error)) << error;
  host.CloseDocument();

  std::ofstream(cloud, std::ios::trunc) << "not a cloud";
  nbbase::NbmPointCloud probe;
  ASSERT_FALSE(probe.Open(W(cloud).c_str()));
  // The engine's reason, in the user's words.
  const std::wstring reason = CloudReasonText(probe.LastError());
  ASSERT_FALSE(reason.empty());

  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_TRUE(browses.empty()) << "the file is there";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(W(cloud) + L": " + reason), std::wstring::npos) << win32::WideToUtf8(boxes[0]);
  EXPECT_TRUE(LoggedAsError(boxes[0]));
  EXPECT_TRUE(Data()->m_files.GetPointCloudArray().empty());
  ASSERT_EQ(Data()->m_pending.m_clouds.size(), 1u);
  EXPECT_EQ(Data()->m_pending.m_clouds[0].m_path, W(cloud));
}

TEST_F(FilePageTest, ACloudWhoseFileIsAwayOutlivesASaveAndOpensOnceItIsBack) {
  LoadWithDocument();
  ASSERT_NE(Page(), nullptr);
  const fs::path scans = root / "scans", doc = root / "doc" / "site.hdoc";
  fs::create_directories(doc.parent_path());
  WriteCloudFile(scans / "a.poc", 10);
  WriteCloudFile(scans / "b.poc", 20);
  SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    return std::vector<std::wstring>{W(scans / "a.poc"), W(scans / "b.poc")};
  });
  Button(kAdd).TestClick();
  std::string error;
  ASSERT_TRUE(host.SaveDocument(doc.string(), &error)) << error;

  // b's drive is away: the user cancels the browser; saving keeps b.
  fs::rename(scans / "b.poc", root / "b.away");
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_EQ(browses.size(), 1u);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"a"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(W(scans / "b.poc")), std::wstring::npos);
  ASSERT_TRUE(host.SaveDocument(doc.string(), &error)) << error;

  fs::rename(root / "b.away", scans / "b.poc");
  ASSERT_TRUE(host.OpenDocument(doc.string(), &error)) << error;
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(browses.size(), 1u) << "nothing missing: no question";
}

}  // namespace
}  // namespace nubra4rhino_test
