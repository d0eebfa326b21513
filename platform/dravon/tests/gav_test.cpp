// GAV files: write -> read round trips, and damaged files failing cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "dravon/limits.h"
#include "gav_file_test.hpp"
#include "sample_model.hpp"

namespace fs = std::filesystem;
using dravon_test::BuildSampleModel;
using dravon_test::DumpModel;

namespace {

// Rewrites a chunk's checksum after editing its payload, so that the reader's own checks are hit.
void Reseal(std::vector<char>& b, size_t chunk);

class GavTest : public dravon_test::GavFileTest {
 protected:
  // The reader written from the document takes the same decision on damaged bytes.
  static void ExpectSameVerdict(bool read, const std::vector<char>& bytes, size_t which) {
    const gav_reference::Result r = gav_reference::Read(bytes);
    std::string message;
    dv_GetLastFileError(&message);
    EXPECT_EQ(read, r.ok) << "case " << which << ": kernel \"" << message << "\", document: at byte " << r.error_offset
                          << ": " << r.error;
  }
};

TEST_F(GavTest, RoundTripKeepsEveryStoredValue) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("sample.gav");
  ASSERT_EQ(Write(path), 0);
  const std::string before = DumpModel();  // after the write: lengths are millimetres now
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(DumpModel(), before);
  // Reading again and writing again gives the same bytes: nothing drifts.
  const std::string again = Path("again.gav");
  ASSERT_EQ(Write(again), 0);
  EXPECT_EQ(Bytes(again), Bytes(path));
}

// The vertices made at a curve's ends get their point only when it is asked
// for; the file is the same either way.
TEST_F(GavTest, VertexPointsMadeOnFirstUseWriteTheSameFile) {
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_addbdy(1, -1, 1, &body), 0);
  const double a[3] = {0, 0, 0}, b[3] = {3, 4, 0};
  NbcHandle line = dravon_test::Line(a, b);
  dv_Handle curve = nullptr, edge = nullptr;
  ASSERT_EQ(dv_crecrv2Owned(1, 1, 1, nullptr, 1, 1, 0, &line, &curve), 0);
  ASSERT_EQ(dv_creedg(1, curve, &edge), 0);
  ASSERT_EQ(dv_CreateVertexForEdge(nullptr, edge), 0);
  dv_Handle ends[2] = {nullptr, nullptr};
  dv_GetEdgeStartVertex(edge, &ends[0]);
  dv_GetEdgeEndVertex(edge, &ends[1]);
  for (dv_Handle vertex : ends) dv_SetVertexLayer(vertex, 7);  // the vertex's display, not its point's
  const std::string without = Path("without.gav");
  ASSERT_EQ(Write(without), 0);
  for (dv_Handle vertex : ends) {
    dv_Handle point = nullptr, again = nullptr, owner = nullptr;
    ASSERT_EQ(dv_GetVertexPoint(vertex, &point), 0);
    ASSERT_EQ(dv_GetVertexPoint(vertex, &again), 0);
    EXPECT_NE(point, nullptr);
    EXPECT_EQ(point, again);
    ASSERT_EQ(dv_GetElementBody(point, &owner), 0);
    EXPECT_EQ(owner, body);
  }
  const std::string with = Path("with.gav");
  ASSERT_EQ(Write(with), 0);
  EXPECT_EQ(Bytes(with), Bytes(without));
}

// A read that does not keep the uv curves gives the same model without them.
TEST_F(GavTest, UvCurvesAreLeftOutOnlyWhenNotAsked) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("sample.gav");
  ASSERT_EQ(Write(path), 0);
  ASSERT_EQ(Read(path), 0);
  const std::string kept = DumpModel();
  ASSERT_NE(kept.find("uv: order"), std::string::npos);  // the sample has uv curves
  std::string expected;
  std::istringstream lines(kept);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("uv: ");
    expected += (at == std::string::npos ? line : line.substr(0, at) + "uv: none") + "\n";
  }
  ASSERT_EQ(dv_stflrd(path.c_str()), 0);
  ASSERT_EQ(dv_rednut2(0), 0);
  dv_CloseNeutralFiles();
  EXPECT_EQ(DumpModel(), expected);
}

// Colours on instance paths need revision 2: written and read back whole; a writer asked for an
// older revision leaves them out and names each instance; a file without them stays revision 0.
TEST_F(GavTest, InstanceColoursNeedRevisionTwoAndAreNamedWhenLeftOut) {
  static std::vector<std::string> messages;
  messages.clear();
  dv_SetFuncShowMessageString([](int, int, const char* text) { messages.push_back(text); });
  ASSERT_TRUE(BuildSampleModel());
  const std::string plain = Path("plain.gav");
  ASSERT_EQ(Write(plain), 0);
  EXPECT_EQ(Bytes(plain)[10], 0) << "revision";

  ASSERT_TRUE(dravon_test::AddInstanceColours());
  const std::string path = Path("colours.gav");
  ASSERT_EQ(Write(path), 0);
  EXPECT_EQ(Bytes(path)[10], 2) << "revision";
  const std::string before = DumpModel();
  ASSERT_NE(before.find("instance colour sub#1 block#1: 1 0.5 0"), std::string::npos) << before;
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(DumpModel(), before);

  for (int revision : {0, 1}) {
    SCOPED_TRACE(revision);
    ASSERT_TRUE(BuildSampleModel());
    ASSERT_TRUE(dravon_test::AddInstanceColours());
    messages.clear();
    const std::string older = Path("older.gav");
    ASSERT_EQ(dv_stflwt(older.c_str(), 198, 0, 198001, 7, 2, 1), 0);
    dv_SetOldFileSwitchWithRev(1, revision);
    ASSERT_EQ(dv_wrtall(), 0);
    dv_CloseNeutralFiles();
    ExpectDocumented(older);
    EXPECT_EQ(Bytes(older)[10], 0) << "revision";
    int named = 0;
    for (const std::string& m : messages)
      for (const char* instance : {"\"block#1\"", "\"wire#1\"", "\"sub#1\""})
        if (m.find("has no instance colours") != std::string::npos && m.find(instance) != std::string::npos) ++named;
    EXPECT_EQ(named, 3);
    ASSERT_EQ(Read(older), 0);
    EXPECT_EQ(DumpModel().find("instance colour"), std::string::npos);
  }
}

// Equal apart from numbers that differ in the last digits; lines naming units are skipped.
void ExpectSameModel(const std::string& a, const std::string& b) {
  std::istringstream la(a), lb(b);
  std::string x, y;
  int line = 0;
  while (std::getline(la, x)) {
    ASSERT_TRUE(std::getline(lb, y)) << "second dump ends at line " << line;
    ++line;
    const auto first = x.find_first_not_of(' ');
    if (x.compare(first, 6, "model ") == 0 || x.compare(first, 5, "body ") == 0) continue;
    std::istringstream ta(x), tb(y);
    std::string u, v;
    while (ta >> u) {
      ASSERT_TRUE(tb >> v) << "line " << line << ": " << x << " | " << y;
      for (std::string* t : {&u, &v}) std::erase_if(*t, [](char c) { return c == '(' || c == ')'; });
      char* end_u = nullptr;
      char* end_v = nullptr;
      const double du = std::strtod(u.c_str(), &end_u), dv = std::strtod(v.c_str(), &end_v);
      if (*end_u == '\0' && *end_v == '\0' && end_u != u.c_str() && end_v != v.c_str())
        EXPECT_NEAR(du, dv, 1e-9 * (1.0 + std::fabs(du))) << "line " << line << ": " << x << " | " << y;
      else
        EXPECT_EQ(u, v) << "line " << line;
    }
  }
}

TEST_F(GavTest, InchBodyIsWrittenInMillimetres) {
  ASSERT_TRUE(BuildSampleModel({}));
  const std::string mm_path = Path("mm.gav");
  ASSERT_EQ(Write(mm_path), 0);
  ASSERT_EQ(Read(mm_path), 0);
  const std::string in_mm = DumpModel();

  ASSERT_TRUE(BuildSampleModel({25.4}));  // the same solid handed over in inches
  const std::string inch_path = Path("inch.gav");
  ASSERT_EQ(Write(inch_path), 0);
  ASSERT_EQ(Read(inch_path), 0);
  ExpectSameModel(in_mm, DumpModel());
  dv_Handle first = nullptr;
  ASSERT_EQ(dv_GetModelFirstBody(dv_GetModel(), &first), 0);
  double unit = 0;
  dv_GetBodyOrgUnit(first, &unit);
  EXPECT_EQ(unit, 25.4);  // the originating unit stays recorded
}

TEST_F(GavTest, WriteIsAtomicAndFailuresLeaveNoFile) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("out.gav");
  Save(path, {'o', 'l', 'd'});
  ASSERT_EQ(dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1), 0);
  EXPECT_EQ(Bytes(path), (std::vector<char>{'o', 'l', 'd'}));  // untouched until the write completes
  dv_SetOldFileSwitchWithRev(3, 0);                            // a version this kernel cannot write
  EXPECT_NE(dv_wrtall(), 0);
  dv_CloseNeutralFiles();
  EXPECT_EQ(Bytes(path), (std::vector<char>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "temporary file left";
  EXPECT_NE(dv_stflwt(Path("missing/dir/x.gav").c_str(), 198, 0, 198001, 7, 2, 1), 0);
  EXPECT_NE(dv_wrtall(), 0);
}

TEST_F(GavTest, TruncatedAtAnyChunkBoundaryFails) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("whole.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> bytes = Bytes(path);
  std::vector<size_t> cuts = ChunkStarts(bytes);
  ASSERT_GE(cuts.size(), 6u);  // HEAD, 2 BODY, ASMB, MNOT, END
  cuts.pop_back();
  for (size_t c : std::vector<size_t>(cuts)) cuts.insert(cuts.end(), {c + 3, c + 17, c + 40});
  cuts.insert(cuts.end(), {0, 5, 15, bytes.size() - 1});
  for (size_t cut : cuts) {
    if (cut >= bytes.size()) continue;
    Save(path, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    EXPECT_NE(Read(path), 0) << "cut at " << cut;
    int count = -1;
    dv_Handle* bodies = nullptr;
    dv_GetModelAllBody(dv_GetModel(), &count, &bodies);
    EXPECT_EQ(count, 0) << "partial model left behind a failure, cut at " << cut;
    dv_free(&bodies);
  }
}

// A chain of assemblies, each holding the next, the first at the top of the model.
void BuildAssemblyChain(int levels) {
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<dv_Handle> chain(static_cast<size_t>(levels));
  for (int i = 0; i < levels; ++i)
    ASSERT_EQ(dv_CreateAssembly(i + 1, 0, 0, ("level " + std::to_string(i + 1)).c_str(), &chain[size_t(i)]), 0);
  ASSERT_EQ(dv_AttachAssemblyToModel(chain[0]), 0);
  for (int i = levels - 1; i > 0; --i) {
    dv_Handle instance = nullptr;
    ASSERT_EQ(dv_CreateAssemblyInstance(levels + i, chain[size_t(i)], "", kIdentity, &instance), 0);
    ASSERT_EQ(dv_AttachAssemblyInstance(chain[size_t(i) - 1], instance), 0);
  }
}

// The programs walk assembly trees by recursion: a chain deeper than the limit is refused
// when read, with a message naming the limit, and so is any file but a regular one.
TEST_F(GavTest, AssemblyChainsDeeperThanTheLimitAreRefused) {
  for (int levels : {dv_MaxAssemblyDepth, dv_MaxAssemblyDepth + 1}) {
    SCOPED_TRACE(levels);
    dv_clrall();
    BuildAssemblyChain(levels);
    const std::string path = Path("chain.gav");
    ASSERT_EQ(dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1), 0);
    ASSERT_EQ(dv_wrtall(), 0);
    dv_CloseNeutralFiles();
    const bool read = Read(path) == 0;
    EXPECT_EQ(read, levels <= dv_MaxAssemblyDepth);
    ExpectSameVerdict(read, Bytes(path), static_cast<size_t>(levels));
    std::string message;
    dv_GetLastFileError(&message);
    if (!read) {
      EXPECT_NE(message.find("deeper than " + std::to_string(dv_MaxAssemblyDepth)), std::string::npos) << message;
    }
  }
  const std::string fifo = Path("fifo.gav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(Read(fifo), 0);  // refused at once, not waiting for a writer
}

TEST_F(GavTest, DamagedHeadersAndCountsGiveClearErrors) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("bad.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> good = Bytes(path);
  struct Case {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    const char* message;
  };
  auto put32 = [](std::vector<char>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  const Case cases[] = {
      {"wrong magic", [](std::vector<char>& b) { b[1] = 'X'; }, "not a GAV file"},
      {"header checksum", [](std::vector<char>& b) { b[11] ^= 1; }, "checksum"},
      {"chunk checksum", [](std::vector<char>& b) { b[40] ^= 0x10; }, "checksum mismatch"},
      {"huge chunk length", [&](std::vector<char>& b) { put32(b, 16 + 12, 0x7fffffff); }, "more than the file holds"},
      {"trailing garbage", [](std::vector<char>& b) { b.push_back(0); }, "after the END chunk"},
      {"unknown critical chunk",
       [](std::vector<char>& b) {
         const size_t assemblies = ChunkStarts(b)[3];
         b[assemblies] = 'Z';
         Reseal(b, assemblies);
       },
       "ZSMB is required but unknown"},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = good;
    c.damage(bytes);
    Save(path, bytes);
    EXPECT_NE(Read(path), 0) << c.name;
    std::string message;
    dv_GetLastFileError(&message);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

TEST_F(GavTest, HostileCountsAndReferencesAreRefused) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("hostile.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> good = Bytes(path);
  const std::vector<size_t> starts = ChunkStarts(good);
  const size_t body = starts[1];  // first BODY chunk
  // Every 4-byte word of the first body set to a huge value, then resealed: refused or read, never a crash.
  size_t refused = 0, words = 0;
  for (size_t at = body + 16; at + 4 <= starts[2] - 4; at += 4, ++words) {
    std::vector<char> bytes = good;
    uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(bytes.data() + at, &huge, 4);
    Reseal(bytes, body);
    Save(path, bytes);
    const bool read = Read(path) == 0;
    refused += read ? 0 : 1;
    ExpectSameVerdict(read, bytes, at);
  }
  EXPECT_GT(refused, words / 4);
}

void Reseal(std::vector<char>& b, size_t chunk) {
  uint64_t length;
  if (chunk + 20 > b.size()) return;
  std::memcpy(&length, b.data() + chunk + 8, 8);
  if (length > b.size() - chunk - 20) return;  // a damaged length: nothing to seal
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const unsigned char*>(b.data() + chunk), 16 + length));
  std::memcpy(b.data() + chunk + 16 + length, &crc, 4);
}

TEST_F(GavTest, RandomByteFlipsNeverCrash) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("flip.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> good = Bytes(path);
  const std::vector<size_t> starts = ChunkStarts(good);
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<char> bytes = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
    // Half of the rounds get valid checksums so that the decoder itself meets the damage.
    if (round % 2 == 0)
      for (size_t i = 0; i + 1 < starts.size(); ++i) Reseal(bytes, starts[i]);
    Save(path, bytes);
    const bool read = Read(path) == 0;
    if (read) DumpModel();  // whatever was accepted must be a sound model
    ExpectSameVerdict(read, bytes, static_cast<size_t>(round));
  }
}

TEST_F(GavTest, RegressionInputsFailCleanly) {
  int files = 0;
  ASSERT_TRUE(fs::is_directory(DRAVON_GAV_REGRESSIONS));
  for (const auto& entry : fs::directory_iterator(DRAVON_GAV_REGRESSIONS)) {
    if (entry.path().extension() == ".md") continue;
    std::vector<char> bytes = Bytes(entry.path().string());
    if (bytes.size() > 16)
      for (size_t chunk : ChunkStarts(bytes))
        if (chunk < bytes.size()) Reseal(bytes, chunk);
    const std::string path = Path("regression.gav");
    Save(path, bytes);
    const bool read = Read(path) == 0;
    if (read) DumpModel();
    ExpectSameVerdict(read, bytes, static_cast<size_t>(files));
    ++files;
  }
  EXPECT_GE(files, 3) << "the regression inputs are missing";
}

// Notes that name a body sit in its list beside the body's own notes: each is written once, by
// its owner, and reading and writing again changes nothing.
TEST_F(GavTest, NotesNamingABodyAreWrittenOnceByTheirOwner) {
  ASSERT_TRUE(BuildSampleModel());
  dv_Handle body = nullptr;
  ASSERT_EQ(dv_GetModelFirstBody(dv_GetModel(), &body), 0);
  dv_Handle own = nullptr, model_note = nullptr;
  ASSERT_EQ(dv_CreateNote2(7, body, 1, &body, &own), 0);
  ASSERT_EQ(dv_CreateNote2(8, dv_GetModel(), 1, &body, &model_note), 0);
  auto notes_of_body = [] {
    dv_Handle first = nullptr;
    dv_GetModelFirstBody(dv_GetModel(), &first);
    int count = 0;
    dv_Handle* notes = nullptr;
    dv_GetElementNote(first, &count, &notes);
    dv_free(&notes);
    return count;
  };
  const int before = notes_of_body();
  const std::string path = Path("notes.gav"), again = Path("notes-again.gav");
  ASSERT_EQ(Write(path), 0);
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(notes_of_body(), before);
  ASSERT_EQ(Write(again), 0);
  EXPECT_EQ(Bytes(again), Bytes(path));
}

// A body's note may name the body itself: the body is still being read when its notes are.
TEST_F(GavTest, ABodyNoteMayNameItsOwnBody) {
  for (const char* name : {"body-note-names-its-own-first-body.gav", "body-note-names-its-own-second-body.gav"}) {
    ASSERT_EQ(Read(std::string(DRAVON_GAV_REGRESSIONS) + "/" + name), 0) << name;
    int count = 0;
    dv_Handle* bodies = nullptr;
    ASSERT_EQ(dv_GetModelAllBody(dv_GetModel(), &count, &bodies), 0);
    dv_Handle* notes = nullptr;
    int notes_count = 0;
    EXPECT_EQ(dv_GetElementNote(bodies[count - 1], &notes_count, &notes), 0);
    EXPECT_EQ(notes_count, 1) << name;
    dv_free(&notes);
    dv_free(&bodies);
  }
  // A later body does not exist yet.
  EXPECT_NE(Read(std::string(DRAVON_GAV_REGRESSIONS) + "/body-note-names-a-later-body.gav"), 0);
  std::string message;
  dv_GetLastFileError(&message);
  EXPECT_NE(message.find("body reference 2 is not available"), std::string::npos) << message;
}

TEST_F(GavTest, UnknownOptionalChunksAreSkipped) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("future.gav");
  ASSERT_EQ(Write(path), 0);
  ASSERT_EQ(Read(path), 0);
  const std::string expected = DumpModel();
  std::vector<char> bytes = Bytes(path);
  const size_t at = ChunkStarts(bytes)[1];
  std::vector<char> chunk = {'X', 'T', 'R', 'A', 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
  bytes.insert(bytes.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
  Reseal(bytes, at);
  Save(path, bytes);
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(DumpModel(), expected);
  bytes[at + 4] = 1;  // the same chunk marked critical: a newer writer's data this reader cannot skip
  Reseal(bytes, at);
  Save(path, bytes);
  EXPECT_NE(Read(path), 0);
  std::string message;
  dv_GetLastFileError(&message);
  EXPECT_NE(message.find("XTRA"), std::string::npos) << message;
}

// The reader takes a big file in windows: chunks that straddle a window's edge or are larger than a
// window read as any other, and an error behind them still names its byte in the file.
TEST_F(GavTest, ChunksAcrossAndBeyondTheReadWindowRead) {
  ASSERT_TRUE(BuildSampleModel());
  const std::string path = Path("big.gav");
  ASSERT_EQ(Write(path), 0);
  ASSERT_EQ(Read(path), 0);
  const std::string expected = DumpModel();
  const std::vector<char> original = Bytes(path);
  const size_t at = ChunkStarts(original)[1];
  const size_t window = size_t(1) << 20;
  // An optional chunk after HEAD ending just before the first window's edge (the next chunk's header
  // straddles it), one crossing it, and one three windows long.
  for (size_t payload : {window - at - 20 - 8, window - at - 20 + 40, 3 * window + 5}) {
    std::vector<char> bytes = original;
    std::vector<char> chunk = {'X', 'T', 'R', 'A', 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) chunk.push_back(static_cast<char>((uint64_t(payload) >> (8 * i)) & 0xFF));
    chunk.resize(chunk.size() + payload + 4, 'x');
    bytes.insert(bytes.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
    Reseal(bytes, at);
    Save(path, bytes);
    ASSERT_EQ(Read(path), 0) << "payload " << payload;
    EXPECT_EQ(DumpModel(), expected) << "payload " << payload;

    const std::vector<size_t> starts = ChunkStarts(bytes);
    const size_t end = starts[starts.size() - 2];  // the END chunk
    bytes[end + 16] ^= 1;
    Save(path, bytes);
    EXPECT_NE(Read(path), 0);
    std::string message;
    dv_GetLastFileError(&message);
    EXPECT_NE(message.find("at byte " + std::to_string(end + 16 + 8) + ": chunk END"), std::string::npos) << message;
  }
}

}  // namespace
