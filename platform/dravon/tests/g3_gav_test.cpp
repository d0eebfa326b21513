// The second layer in GAV files: written and read back equal, absent from revision 1.0 files, and
// damaged LAY2 chunks failing cleanly.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../src/gav_io.hpp"
#include "../src/model.hpp"
#include "dravon/dravon.h"
#include "g3_sample.hpp"
#include "gav_file_test.hpp"
#include "sample_model.hpp"

namespace fs = std::filesystem;

namespace {

class G3GavTest : public dravon_test::GavFileTest {
 protected:
  // Offset of the chunk with the tag, or 0.
  static size_t Find(const std::vector<char>& bytes, const char* tag) {
    const std::vector<size_t> starts = ChunkStarts(bytes);
    for (size_t i = 0; i + 1 < starts.size(); ++i)
      if (std::memcmp(bytes.data() + starts[i], tag, 4) == 0) return starts[i];
    return 0;
  }
  static uint64_t Length(const std::vector<char>& b, size_t chunk) {
    uint64_t length;
    std::memcpy(&length, b.data() + chunk + 8, 8);
    return length;
  }
  static void Reseal(std::vector<char>& b, size_t chunk) {
    const uint64_t length = Length(b, chunk);
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const unsigned char*>(b.data() + chunk), 16 + length));
    std::memcpy(b.data() + chunk + 16 + length, &crc, 4);
  }
  // A failed read leaves nothing behind: no body, no second layer.
  static void ExpectEmptyModel() {
    int n = -1;
    dv_Handle* bodies = nullptr;
    dv_GetModelAllBody(dv_GetModel(), &n, &bodies);
    dv_free(&bodies);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dravon::TheModel().second_layer, nullptr);
  }
};

TEST_F(G3GavTest, SecondLayerReadsBackEqual) {
  ASSERT_TRUE(dravon_test::BuildSecondLayerSample());
  const std::string path = Path("layer2.gav");
  ASSERT_EQ(Write(path), 0);
  const std::string before = dravon_test::DumpSecondLayer();
  for (const char* expected :
       {"polygon representation", "annotation 198 \"Note", "polyline2D", "camera \"Front\"",
        "shows annotation 0 annotation 2 9:0", "stack 1 2", "face group 2 layer 2 -1 visible 0",
        "visible 1 1/103 0/-1 0/-1", "visible 1 0/-1 1/6 0/-1", "completed 0 at 0 0 0 visible 1 0/-1 0/-1 1/21",
        "related 9:0 6:201 6:211 10:2", "plane 1 2 3 0 2 0 1 0 1 matrix 0"})
    EXPECT_NE(before.find(expected), std::string::npos) << expected << "\n" << before;
  const std::vector<char> bytes = Bytes(path);
  EXPECT_EQ(bytes[10], 1) << "revision 1";
  ASSERT_NE(Find(bytes, "LAY2"), 0u);

  ASSERT_EQ(Read(path), 0);
  // Writing what was read gives the same bytes (before the dump asks for what is made on demand).
  const std::string again = Path("again.gav");
  ASSERT_EQ(Write(again), 0);
  EXPECT_EQ(Bytes(again), bytes);
  EXPECT_EQ(dravon_test::DumpSecondLayer(), before);
  // The faceted part stays one body: the conversion finds its component standing for it.
  ASSERT_EQ(g3_CnvOccTreeToV2AssemblyAll(0), 0);
  EXPECT_EQ(dravon_test::DumpSecondLayer(), before);
}

TEST_F(G3GavTest, AFileWithoutTheSecondLayerIsRevisionZero) {
  ASSERT_TRUE(dravon_test::BuildSampleModel());
  const std::string path = Path("first.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> bytes = Bytes(path);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(Find(bytes, "LAY2"), 0u);
  EXPECT_EQ(Read(path), 0);
}

TEST_F(G3GavTest, RevisionZeroLeavesTheSecondLayerOut) {
  ASSERT_TRUE(dravon_test::BuildSecondLayerSample());
  const std::string path = Path("old.gav");
  ASSERT_EQ(dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1), 0);
  ASSERT_EQ(dv_SetOldFileSwitchWithRev(1, 0), 0);
  ASSERT_EQ(dv_wrtall(), 0);
  dv_CloseNeutralFiles();
  ExpectDocumented(path);
  const std::vector<char> bytes = Bytes(path);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(Find(bytes, "LAY2"), 0u);
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(dravon::TheModel().second_layer, nullptr);

  ASSERT_EQ(dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1), 0);
  ASSERT_EQ(dv_SetOldFileSwitchWithRev(1, dv_GavFormatRevision + 1), 0);  // a later revision than this kernel knows
  EXPECT_NE(dv_wrtall(), 0);
  dv_CloseNeutralFiles();
}

TEST_F(G3GavTest, DamagedSecondLayerFailsCleanly) {
  ASSERT_TRUE(dravon_test::BuildSecondLayerSample());
  const std::string path = Path("damaged.gav");
  ASSERT_EQ(Write(path), 0);
  const std::vector<char> good = Bytes(path);
  const size_t chunk = Find(good, "LAY2");
  ASSERT_NE(chunk, 0u);
  const size_t payload = chunk + 16, length = Length(good, chunk);

  // Decoded from memory (as dv_rednut does after mapping the file): false leaves a model to clear.
  auto decode = [](const std::vector<char>& bytes) {
    dravon::Model& m = dravon::TheModel();
    m.Clear();
    dravon::gav::HeaderValues header;
    std::string error;
    const bool ok =
        dravon::gav::DecodeModel(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), m, header, error);
    if (ok)
      dravon_test::DumpSecondLayer();  // whatever is accepted holds together
    else
      EXPECT_NE(error.find("LAY2"), std::string::npos) << error;
    m.Clear();
    return ok;
  };
  // Cut short at every length: the chunk's own length and checksum agree, its content does not.
  size_t refused = 0;
  for (size_t keep = 0; keep < length; ++keep) {
    std::vector<char> bytes(good.begin(), good.begin() + static_cast<long>(payload + keep));
    bytes.insert(bytes.end(), 4, 0);
    const uint64_t cut = keep;
    std::memcpy(bytes.data() + chunk + 8, &cut, 8);
    Reseal(bytes, chunk);
    bytes.insert(bytes.end(), good.begin() + static_cast<long>(payload + length + 4), good.end());
    refused += decode(bytes) ? 0 : 1;
    if (keep == length / 2) {
      Save(path, bytes);
      EXPECT_NE(Read(path), 0);
      ExpectEmptyModel();
    }
  }
  EXPECT_EQ(refused, length);

  // Every byte replaced by 0xFF and every word by a huge value, resealed: refused or read.
  refused = 0;
  size_t tried = 0;
  for (size_t at = payload; at < payload + length; ++at) {
    for (size_t width : {1, 4}) {
      if (at + width > payload + length) continue;
      std::vector<char> bytes = good;
      std::memset(bytes.data() + at, 0xFF, width);
      if (width == 4) bytes[at] = static_cast<char>(0xF0);
      Reseal(bytes, chunk);
      refused += decode(bytes) ? 0 : 1;
      ++tried;
    }
  }
  EXPECT_GT(refused, tried / 2);
}

TEST_F(G3GavTest, ChunkOrderIsChecked) {
  ASSERT_TRUE(dravon_test::BuildSecondLayerSample());
  const std::string path = Path("order.gav");
  ASSERT_EQ(Write(path), 0);
  std::vector<char> good = Bytes(path);
  const size_t chunk = Find(good, "LAY2"), notes = Find(good, "MNOT");
  const size_t end = chunk + 16 + Length(good, chunk) + 4;
  // LAY2 moved before MNOT: the notes come too late. LAY2 twice: refused.
  std::vector<char> moved(good.begin(), good.begin() + static_cast<long>(notes));
  moved.insert(moved.end(), good.begin() + static_cast<long>(chunk), good.begin() + static_cast<long>(end));
  moved.insert(moved.end(), good.begin() + static_cast<long>(notes), good.begin() + static_cast<long>(chunk));
  moved.insert(moved.end(), good.begin() + static_cast<long>(end), good.end());
  std::vector<char> twice = good;
  twice.insert(twice.begin() + static_cast<long>(end), good.begin() + static_cast<long>(chunk),
               good.begin() + static_cast<long>(end));
  for (const auto& bytes : {moved, twice}) {
    Save(path, bytes);
    EXPECT_NE(Read(path), 0);
    ExpectEmptyModel();
  }
}

}  // namespace
