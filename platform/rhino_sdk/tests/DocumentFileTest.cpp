// The host document container: round trip, and one case per rule of
// docs/host-document.md, each with the checksum resealed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "rhino_sdk/DocumentFile.h"

namespace {

using namespace rhino_host;

// Version 1: no views.
DocumentFile Sample() {
  DocumentFile file;
  file.version = 1;
  file.unit_system = 4;
  ON_UUID a, b;
  ON_UuidFromString(L"4f1c2a10-5b3e-4d2a-9c7e-0a1b2c3d4e5f", &a);
  ON_UuidFromString(L"11111111-2222-3333-4444-555555555555", &b);
  // Two chunks, the first holding three bytes and the second none, so an empty chunk is written
  // and read too. With no views the chunk count sits at offset 16 and the chunks follow: first id
  // at 20, its length at 36, its bytes at 40 to 42, and the second chunk's id at 43. The rule
  // cases below write to these offsets.
  file.chunks = {{a, {1, 2, 3}}, {b, {}}};
  return file;
}

// Version 2 with two views, the second active.
DocumentFile SampleWithViews() {
  DocumentFile file = Sample();
  file.version = 2;
  for (int i = 0; i < 2; ++i) {
    DocumentView view;
    ON_UuidFromString(i == 0 ? L"aaaaaaaa-0000-0000-0000-000000000001" : L"aaaaaaaa-0000-0000-0000-000000000002",
                      &view.id);
    view.kind = static_cast<std::uint32_t>(i);
    // The second name is "Page " and a two-byte UTF-8 letter, 7 bytes in all. The first, "Top", is
    // the 3-byte name the offsets in EachViewRuleRejectsItsBreach count on.
    view.name = i == 0 ? "Top" : "Page \xc3\xa9";
    view.viewport = {1, 2, 3};
    // The first view's plane begins with 0.0 and the second's with 5.5, so the round trip compares
    // a zero and a non-zero double.
    view.construction_plane[0] = 5.5 * i;
    file.views.push_back(view);
  }
  // With two views the valid indices are 0 and 1, so the breaches that write 2 land just out of
  // range.
  file.active_view = 1;
  return file;
}

// Recomputes the CRC over everything but the last four bytes and writes it back low byte first.
// Without it, every edited file would be refused for its checksum, as the unresealed case at the
// end of EachRuleRejectsItsBreach shows, and the rule under test would never be reached.
void Reseal(std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = DocumentFileCrc32(bytes.data(), bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(DocumentFile, RoundTrips) {
  std::vector<std::uint8_t> bytes = EncodeDocumentFile(Sample());
  std::string error;
  auto file = DecodeDocumentFile(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->unit_system, 4);
  ASSERT_EQ(file->chunks.size(), 2u);
  EXPECT_EQ(file->chunks[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // The second chunk is empty, so only its id is left to compare.
  EXPECT_EQ(file->chunks[1].plug_in_id, Sample().chunks[1].plug_in_id);
}

TEST(DocumentFile, ViewsRoundTripInVersion2) {
  const DocumentFile sample = SampleWithViews();
  std::vector<std::uint8_t> bytes = EncodeDocumentFile(sample);
  std::string error;
  auto file = DecodeDocumentFile(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->version, 2u);
  EXPECT_EQ(file->active_view, 1u);
  ASSERT_EQ(file->views.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(file->views[i].id, sample.views[i].id);
    EXPECT_EQ(file->views[i].kind, sample.views[i].kind);
    EXPECT_EQ(file->views[i].name, sample.views[i].name);
    EXPECT_EQ(file->views[i].viewport, sample.views[i].viewport);
    EXPECT_EQ(file->views[i].construction_plane[0], sample.views[i].construction_plane[0]);
  }
  EXPECT_EQ(file->chunks.size(), 2u);
  // Encoding the decoded file must give back the same bytes: decoding keeps every field and
  // encoding this sample is repeatable.
  EXPECT_EQ(EncodeDocumentFile(*file), bytes);
}

TEST(DocumentFile, EachViewRuleRejectsItsBreach) {
  // Offsets: view count 16, active 20, first view: id 24, kind 40, name length 44, name 48 (3 bytes),
  // viewport length 51, viewport 55 (3 bytes), plane 58 (9 doubles).
  struct Case {
    const char* rule;
    std::function<void(std::vector<std::uint8_t>&)> breach;
    const char* message;
  };
  // Lengths and counts are little-endian. b[17] = 4 turns the view count 2 into 2 + 4 * 256 =
  // 1026. Bytes 45 and 44 give a name length of 0x0401 = 1025, one past kMaxViewNameBytes. Bytes
  // 52 and 51 give 0x1001 = 4097, one past kMaxViewportBytes. Bytes 6 and 7 of the first double
  // become 0x7FF0, an all-ones exponent over the first view's 0.0, which gives infinity. The
  // memcpy writes the first id over the second view's id at 58 + 9 * 8 = 130.
  const Case cases[] = {
      {"view count limit", [](auto& b) { b[17] = 0x04; }, "too many views"},
      {"active view", [](auto& b) { b[20] = 2; }, "active view out of range"},
      {"view kind", [](auto& b) { b[40] = 2; }, "unknown view kind"},
      {"name length", [](auto& b) { b[45] = 0x04, b[44] = 1; }, "view name too long"},
      {"viewport length", [](auto& b) { b[52] = 0x10, b[51] = 1; }, "viewport too long"},
      {"plane", [](auto& b) { b[58 + 6] = 0xF0, b[58 + 7] = 0x7F; }, "construction plane not finite"},
      {"one view per id", [](auto& b) { std::memcpy(&b[130], &b[24], 16); }, "two views of one id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case starts from a fresh encoding, so breaches never add up.
    std::vector<std::uint8_t> bytes = EncodeDocumentFile(SampleWithViews());
    c.breach(bytes);
    Reseal(bytes);
    std::string error;
    EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(DocumentFile, EachRuleRejectsItsBreach) {
  // Offsets: magic 0, version 8, units 12, count 16, first chunk id 20, its length 36, its bytes 40.
  struct Case {
    const char* rule;
    std::function<void(std::vector<std::uint8_t>&)> breach;
    const char* message;
  };
  // b[17] = 0x20 makes the little-endian chunk count 2 + 0x20 * 256 = 8194, past
  // kMaxDocumentChunks. A length of 0xFFFF for the first chunk runs far past the file's end. The
  // plug-in case copies the first id over the second chunk's id at 20 + 16 + 4 + 3 = 43. Cutting
  // the file to 30 bytes ends it inside the first chunk's id.
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "not a host document"},
      {"version", [](auto& b) { b[8] = 3; }, "unknown format version"},
      {"unit system", [](auto& b) { b[12] = 26; }, "unit system out of range"},
      {"chunk count limit", [](auto& b) { b[17] = 0x20; }, "too many chunks"},
      {"chunk length", [](auto& b) { b[36] = 0xFF, b[37] = 0xFF; }, "chunk longer than the file"},
      {"one chunk per plug-in", [](auto& b) { std::memcpy(&b[20 + 16 + 4 + 3], &b[20], 16); }, "two chunks"},
      {"truncated", [](auto& b) { b.resize(30); }, "file ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<std::uint8_t> bytes = EncodeDocumentFile(Sample());
    c.breach(bytes);
    // A 30-byte file ends inside a chunk id and holds no checksum. Resealing it would write four
    // bytes of that id, so only longer files are resealed.
    if (bytes.size() > 30) Reseal(bytes);
    std::string error;
    EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The checksum and trailing-byte rules are tested outside the loop. Resealing would undo the
  // first, and the second concerns bytes beyond the checksum.
  std::vector<std::uint8_t> bytes = EncodeDocumentFile(Sample());
  bytes[41] ^= 1;  // a chunk byte, not resealed
  std::string error;
  EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  bytes = EncodeDocumentFile(Sample());
  // One byte appended after the intact checksum must still be refused.
  bytes.push_back(0);
  EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
  EXPECT_NE(error.find("bytes after the checksum"), std::string::npos) << error;
}

// Writer and reader hold a file to the same limits: at each limit the check
// passes and the file reads back; one past it, the check refuses what the
// reader would refuse.
TEST(DocumentFile, TheWritersCheckKeepsTheReadersLimits) {
  struct Case {
    const char* field;
    std::function<void(DocumentFile&, std::size_t)> set;  // the field at this size
    std::size_t limit;
    const char* check_message;
    const char* read_message;
  };
  // Returns the first view by reference, so the case lambdas that capture it change that view in
  // place.
  const auto view = [](DocumentFile& f) -> DocumentView& { return f.views[0]; };
  const Case cases[] = {
      {"name", [&](DocumentFile& f, std::size_t n) { view(f).name.assign(n, 'a'); }, kMaxViewNameBytes,
       "name is 1025 bytes", "view name too long"},
      {"viewport", [&](DocumentFile& f, std::size_t n) { view(f).viewport.assign(n, 7); }, kMaxViewportBytes,
       "viewport is 4097 bytes", "viewport too long"},
      {"views",
       [](DocumentFile& f, std::size_t n) {
         // The copies all carry views[0]'s id, so each gets a distinct Data1. Without that, the
         // one-view-per-id rule would refuse the file before the count limit is tested.
         f.views.resize(n, f.views[0]);
         for (std::size_t i = 0; i < n; ++i) f.views[i].id.Data1 = static_cast<std::uint32_t>(i);
       },
       kMaxDocumentViews, "1001 views", "too many views"},
      {"chunks",
       [](DocumentFile& f, std::size_t n) {
         f.chunks.resize(n);
         // Distinct Data1 values keep the resized chunks from sharing an id, so the
         // one-chunk-per-plug-in rule stays out of the way.
         for (std::size_t i = 0; i < n; ++i) f.chunks[i].plug_in_id.Data1 = static_cast<std::uint32_t>(i);
       },
       kMaxDocumentChunks, "4097 chunks", "too many chunks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Each field is tried at its limit and one past it. For names the second pass sets 1025 bytes,
    // the size the check's message names.
    for (const std::size_t size : {c.limit, c.limit + 1}) {
      DocumentFile file = SampleWithViews();
      c.set(file, size);
      std::string checked, read;
      const bool passes = CheckDocumentFile(file, &checked);
      // The file is encoded even when the check refuses it, so the test sees what the reader does
      // with bytes the check would have stopped.
      const std::vector<std::uint8_t> bytes = EncodeDocumentFile(file);
      const bool reads = DecodeDocumentFile(bytes.data(), bytes.size(), &read).has_value();
      EXPECT_EQ(passes, size == c.limit) << checked;
      // Reading must succeed exactly when the check passes. A mismatch means the writer's limits
      // and the reader's limits differ.
      EXPECT_EQ(reads, passes) << read;
      if (size > c.limit) {
        EXPECT_NE(checked.find(c.check_message), std::string::npos) << checked;
        EXPECT_NE(read.find(c.read_message), std::string::npos) << read;
      }
    }
  }
  // The other rules of the reader a writer could break.
  const struct {
    const char* rule;
    std::function<void(DocumentFile&)> breach;
    const char* message;
  } rules[] = {
      {"unit system", [](DocumentFile& f) { f.unit_system = 26; }, "unit system out of range"},
      {"active view", [](DocumentFile& f) { f.active_view = 2; }, "active view out of range"},
      {"view kind", [](DocumentFile& f) { f.views[1].kind = 2; }, "view 1 (Page \xc3\xa9): unknown view kind"},
      {"plane", [](DocumentFile& f) { f.views[0].construction_plane[4] = NAN; }, "construction plane not finite"},
      {"view ids", [](DocumentFile& f) { f.views[1].id = f.views[0].id; }, "two views of one id"},
      {"chunk ids", [](DocumentFile& f) { f.chunks[1].plug_in_id = f.chunks[0].plug_in_id; }, "two chunks"},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.rule);
    // Each rule is broken on a fresh sample, so only one rule fails at a time.
    DocumentFile file = SampleWithViews();
    r.breach(file);
    std::string error;
    EXPECT_FALSE(CheckDocumentFile(file, &error));
    EXPECT_NE(error.find(r.message), std::string::npos) << error;
  }
}

}  // namespace
