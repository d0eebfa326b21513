// The .poc and .nbprojx formats: round trips, and every damaged file refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "Fixtures.h"
#include "TestFolder.h"
#include "nubrabase/Checksum.h"
#include "nubrabase/PocFile.h"
#include "nubrabase/ProjectFile.h"

using namespace nbbase;

namespace {

// Reads a whole file block by block; false at the first fault.
bool ReadInOrder(const std::string& path, std::uint64_t& points, std::string& error) {
  // Next returns 1 for each block, 0 at a clean end and anything else at a fault, so only 0 counts
  // as success.
  PocReader reader;
  points = 0;
  if (!reader.Open(path, &error)) return false;
  PocBlock block;
  int r;
  while ((r = reader.Next(block, &error)) == 1) points += block.size();
  return r == 0;
}

// Reads a whole file through its index, each block into memory of the
// caller's; false at the first fault.
bool ReadByIndex(const std::string& path, std::uint64_t& points, std::string& error) {
  PocReader reader;
  std::vector<PocReader::BlockIndex> index;
  points = 0;
  if (!reader.Open(path, &error) || !reader.ReadIndex(index, &error)) return false;
  for (const PocReader::BlockIndex& entry : index) {
    // The buffer is exactly count times the bytes per point for the header's attributes.
    std::vector<std::uint8_t> memory(entry.count * PocPointBytes(reader.header().attributes));
    PocBlockView view;
    if (!reader.ReadAt(entry, memory.data(), view, &error)) {
      EXPECT_TRUE(view.positions == nullptr && view.count == 0) << "a damaged block is never handed out";
      return false;
    }
    points += view.count;
  }
  return true;
}

// Both ways agree; the error is the one read in order.
bool ReadAll(const std::string& path, std::uint64_t& points, std::string& error) {
  std::uint64_t indexed = 0;
  std::string why;
  // The indexed read runs first with its own error string, so error ends up holding the in-order
  // message the tests compare.
  const bool byIndex = ReadByIndex(path, indexed, why);
  const bool inOrder = ReadInOrder(path, points, error);
  // Both paths must agree on success, and when both succeed they must agree on the point count.
  EXPECT_EQ(byIndex, inOrder) << path << ": " << why << " / " << error;
  if (byIndex && inOrder) {
    EXPECT_EQ(indexed, points) << path;
  }
  return inOrder;
}

}  // namespace

// The files' checksum keeps its values: every size around the word, the
// lanes and the runs it is computed in, and words that sum to the modulus.
TEST(PocFormat, ChecksumKeepsItsValues) {
  // Each byte of the 2 MiB pattern is i * 131 + 7 truncated to 8 bits. The expected sums are fixed
  // values the checksum must keep reproducing.
  std::vector<std::uint8_t> bytes(1 << 21);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const struct {
    std::size_t size;
    std::uint32_t sum;
  } cases[] = {{0, 0x00000001u},  {1, 0x00080009u},     {5, 0x8429AA05u},      {16, 0x54B66888u},
               {17, 0xC518D1F1u}, {16387, 0x271570C6u}, {262150, 0x2CE2FB23u}, {1300001, 0x3FA9041Cu}};
  for (const auto& c : cases) EXPECT_EQ(Checksum32(bytes.data(), c.size), c.sum) << c.size;
  const std::vector<std::uint8_t> ones(1 << 20, 0xFF);
  EXPECT_EQ(Checksum32(ones.data(), ones.size()), 0x00100005u);
}

TEST(PocFormat, RoundTripKeepsEveryAttributeAndBlockBoxes) {
  TestFolder folder;
  const std::string path = folder.Path("grid.poc");
  ASSERT_TRUE(nbtest::WriteGridCloud(path, 20, 0.5f, 2.0f, 64));
  PocReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, &error)) << error;
  const PocHeader& h = reader.header();
  EXPECT_EQ(h.pointCount, 400u);
  // 20 by 20 = 400 points at a capacity of 64 per block.
  EXPECT_EQ(h.blockCount, 7u);  // 6 x 64 + 16
  EXPECT_EQ(h.cloudVersion, 3);
  EXPECT_EQ(h.attributes, std::uint32_t{kPocAllAttributes});
  // The largest x is 19 * 0.5 = 9.5, and every z is 2.
  EXPECT_FLOAT_EQ(h.box[1][0], 9.5f);
  EXPECT_FLOAT_EQ(h.box[0][2], 2.0f);
  std::vector<PocReader::BlockIndex> index;
  ASSERT_TRUE(reader.ReadIndex(index, &error)) << error;
  PocBlock block;
  std::size_t k = 0;
  for (std::size_t b = 0; reader.Next(block, &error) == 1; ++b) {
    // The same block read into memory of the caller's.
    ASSERT_LT(b, index.size());
    // One spare byte lets the view start at memory + 1, which checks that ReadAt works on a buffer
    // that is not aligned.
    std::vector<std::uint8_t> memory(index[b].count * PocPointBytes(h.attributes) + 1);
    PocReader again;
    PocBlockView view;
    ASSERT_TRUE(again.Open(path, &error) && again.ReadAt(index[b], memory.data() + 1, view, &error)) << error;
    ASSERT_EQ(view.count, block.size());
    EXPECT_EQ(0, std::memcmp(view.box, block.box, sizeof view.box));
    EXPECT_EQ(0, std::memcmp(view.positions, block.positions.data(), block.positions.size() * 4));
    EXPECT_EQ(0, std::memcmp(view.normals, block.normals.data(), block.normals.size() * 4));
    EXPECT_EQ(0, std::memcmp(view.rgba, block.rgba.data(), block.rgba.size()));
    EXPECT_EQ(0, std::memcmp(view.values, block.values.data(), block.values.size()));
    for (std::size_t p = 0; p < block.size(); ++p) ASSERT_EQ(view.Intensity(p), block.intensities[p]);
    for (std::size_t p = 0; p < block.size(); ++p, ++k) {
      // Points keep write order, and the writer's inner loop runs over j, so point k sits at i = k
      // / 20 and j = k % 20.
      const int i = static_cast<int>(k) / 20, j = static_cast<int>(k) % 20;
      ASSERT_FLOAT_EQ(block.positions[p * 3], i * 0.5f);
      ASSERT_FLOAT_EQ(block.positions[p * 3 + 1], j * 0.5f);
      for (int a = 0; a < 3; ++a) {
        ASSERT_GE(block.positions[p * 3 + a], block.box[0][a]);
        ASSERT_LE(block.positions[p * 3 + a], block.box[1][a]);
      }
      std::uint8_t rgba[4];
      nbtest::GridColour(i, j, 20, rgba);
      ASSERT_EQ(0, std::memcmp(&block.rgba[p * 4], rgba, 4));
      ASSERT_EQ(block.values[p], (i + j) % 4);
      ASSERT_EQ(block.intensities[p], i * 1000);
      ASSERT_FLOAT_EQ(block.normals[p * 3 + 2], 1.0f);
    }
  }
  EXPECT_EQ(k, 400u) << error;
}

TEST(PocFormat, PositionsOnlyAndEmptyClouds) {
  TestFolder folder;
  // Counts around the 4096 capacity: an empty cloud, one point, exactly one full block, and one
  // full block plus a block of one point.
  for (int n : {0, 1, 4096, 4097}) {
    const std::string path = folder.Path("p" + std::to_string(n) + ".poc");
    PocWriter writer;
    ASSERT_TRUE(writer.Open(path, 1, 1, 0, 4096, nullptr));
    for (int i = 0; i < n; ++i) {
      const float p[3] = {static_cast<float>(i), -1.f, 0.f};
      ASSERT_TRUE(writer.Add(p, nullptr, nullptr, 0, 0));
    }
    ASSERT_TRUE(writer.Finish(nullptr));
    std::uint64_t points = 0;
    std::string error;
    EXPECT_TRUE(ReadAll(path, points, error)) << n << " " << error;
    EXPECT_EQ(points, static_cast<std::uint64_t>(n));
  }
}

TEST(PocFormat, EveryDamagedVariantFailsCleanly) {
  TestFolder folder;
  const std::string good = folder.Path("good.poc");
  ASSERT_TRUE(nbtest::WriteGridCloud(good, 12, 1.0f, 0.0f, 32));
  const std::string bytes = folder.Read(good);
  ASSERT_GT(bytes.size(), 200u);
  std::uint64_t points = 0;
  std::string error;
  // Every truncation.
  for (std::size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 7)) {
    const std::string path = folder.Write("cut.poc", bytes.substr(0, cut));
    EXPECT_FALSE(ReadAll(path, points, error)) << "cut at " << cut;
  }
  // Every header and block-header byte changed, and a spread of payload bytes.
  for (std::size_t at = 0; at < bytes.size(); at += (at < 200 ? 1 : 5)) {
    std::string damaged = bytes;
    // XOR with 0x5A changes every bit pattern it touches, so no flip leaves the byte unchanged.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    const std::string path = folder.Write("flip.poc", damaged);
    EXPECT_FALSE(ReadAll(path, points, error)) << "byte " << at;
  }
  // A huge point count.
  {
    std::string damaged = bytes;
    // 2^63 - 1 is written over the 8 bytes at offset 32, where the test places the point count.
    const std::uint64_t huge = ~std::uint64_t{0} / 2;
    std::memcpy(&damaged[32], &huge, 8);
    const std::string path = folder.Write("huge.poc", damaged);
    EXPECT_FALSE(ReadAll(path, points, error));
  }
  // The undamaged bytes still read, so the failures above come from the damage alone.
  EXPECT_TRUE(ReadAll(folder.Write("again.poc", bytes), points, error)) << error;
  EXPECT_FALSE(ReadAll(folder.Path("missing.poc"), points, error));
  EXPECT_EQ(error, "cannot open " + folder.Path("missing.poc") + ": no such file");
}

// A point outside its block's box, or not a number, is refused though every
// checksum is right: wherever it stands among the block's points.
TEST(PocFormat, APointOutsideItsBlocksBoxIsRefused) {
  TestFolder folder;
  const std::string good = folder.Path("seven.poc");
  PocWriter writer;
  ASSERT_TRUE(writer.Open(good, 0, 1, 0, 64, nullptr));
  for (int i = 0; i < 7; ++i) {
    const float p[3] = {static_cast<float>(i), 2.0f * i, 1.0f};
    ASSERT_TRUE(writer.Add(p, nullptr, nullptr, 0, 0));
  }
  ASSERT_TRUE(writer.Finish(nullptr));
  const std::string bytes = folder.Read(good);
  // kBlock is the offset of the first block header; the 7 positions follow it at kPayload, 12
  // bytes each.
  constexpr std::size_t kBlock = kPocHeaderBytes, kPayload = kBlock + kPocBlockHeaderBytes;
  const struct {
    int point, axis;
    float value;
  } cases[] = {{1, 0, 6.5f}, {2, 1, std::nanf("")}, {3, 2, 0.5f}, {6, 0, -1.0f}, {5, 2, 1.5f}};
  for (const auto& c : cases) {
    std::string damaged = bytes;
    // Point p, axis a lies at kPayload + (p * 3 + a) * 4; point 1's x is at byte 12 of the
    // payload.
    std::memcpy(&damaged[kPayload + (c.point * 3 + c.axis) * 4], &c.value, 4);
    // The payload checksum over 7 * 12 = 84 bytes is stored first, at block + 28, because the
    // header checksum over the block header's first 32 bytes covers that field.
    const std::uint32_t payload = Checksum32(damaged.data() + kPayload, 7 * 12);
    std::memcpy(&damaged[kBlock + 28], &payload, 4);
    const std::uint32_t head = Checksum32(damaged.data() + kBlock, 32);
    std::memcpy(&damaged[kBlock + 32], &head, 4);
    std::uint64_t points = 0;
    std::string error;
    EXPECT_FALSE(ReadAll(folder.Write("outside.poc", damaged), points, error)) << c.point;
    EXPECT_EQ(error, "point outside its block's box") << c.point;
    // The indexed path alone must give the same message.
    EXPECT_FALSE(ReadByIndex(folder.Path("outside.poc"), points, error));
    EXPECT_EQ(error, "point outside its block's box") << c.point;
  }
  std::uint64_t points = 0;
  std::string error;
  EXPECT_TRUE(ReadAll(folder.Write("again.poc", bytes), points, error)) << error;
  EXPECT_EQ(points, 7u);
}

TEST(ProjectFormat, RoundTrip) {
  ProjectData p;
  p.revisions = {{1, "first \"quoted\""}, {2, "second"}};
  ProjectData::Cloud c;
  c.revision = 2;
  c.path = "PointCloud\\a b.poc";
  c.name = "a b";
  c.show = false;
  c.matrix[12] = 1234.5;
  p.clouds.push_back(c);
  ProjectData::RefModel r;
  r.revision = 2;
  r.gavPath = "CadModel\\S.gav";
  r.matrix[13] = -0.1;
  p.refModels.push_back(r);
  // The initializer order is index, name, visible, colorH, then colorL, so colorL[3] is 8.
  p.layers.push_back({7, "seven", false, {1, 2, 3, 4}, {5, 6, 7, 8}});
  p.hasCondition = true;
  p.condition = {2.5f, 1, 3.0, 1, false};
  p.clipPlanes.push_back({3, true, {0, 0, 1}, -0.25});
  ProjectData back;
  std::string error;
  // The text is formatted, parsed, and formatted again; identical text shows nothing was lost or
  // reordered.
  ASSERT_TRUE(ParseProject(FormatProject(p), back, &error)) << error;
  EXPECT_EQ(FormatProject(back), FormatProject(p));
  ASSERT_EQ(back.clouds.size(), 1u);
  EXPECT_EQ(back.clouds[0].path, c.path);
  EXPECT_EQ(back.revisions[0].label, "first \"quoted\"");
  EXPECT_EQ(back.clouds[0].matrix[12], 1234.5);
  EXPECT_EQ(back.layers[0].colorL[3], 8);
  EXPECT_FLOAT_EQ(back.condition.pointSize, 2.5f);
}

TEST(ProjectFormat, DamagedFilesFailWithTheLine) {
  // A valid header and revision 1, so each case breaks exactly one rule.
  const std::string head = "NBPROJX 1\nrevision 1 \"r\"\n";
  const std::string matrix = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other version", "NBPROJX 2\nend\n"},
      {"no end: truncated", head},
      {"cloud of unknown revision", head + "cloud 9 \"a.poc\" 1 \"a\"" + matrix + "\nend\n"},
      {"absolute path", head + "cloud 1 \"/etc/a.poc\" 1 \"a\"" + matrix + "\nend\n"},
      {"path leaving the folder", head + "cloud 1 \"../../../../etc/passwd\" 1 \"a\"" + matrix + "\nend\n"},
      {"model path leaving the folder", head + "refmodel 1 \"CadModel\\\\..\\\\..\\\\S.gav\" 1" + matrix + "\nend\n"},
      {"huge matrix value", head + "cloud 1 \"a.poc\" 1 \"a\" 1e308 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n"},
      {"short matrix", head + "cloud 1 \"a.poc\" 1 \"a\" 1 0 0\nend\n"},
      {"nan in matrix", head + "refmodel 1 \"S.gav\" 1 nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nend\n"},
      {"layer 256", head + "layer 256 \"x\" 1 0 0 0 0 0 0 0 0\nend\n"},
      {"repeated layer", head + "layer 1 \"x\" 1 0 0 0 0 0 0 0 0\nlayer 1 \"x\" 1 0 0 0 0 0 0 0 0\nend\n"},
      {"colour 300", head + "layer 1 \"x\" 1 300 0 0 0 0 0 0 0\nend\n"},
      {"open quote", head + "revision 2 \"r\nend\n"},
      {"clip plane 6", head + "clipplane 6 1 0 0 1 0\nend\n"},
      {"unknown record", head + "cloudz 1\nend\n"},
      {"after end", head + "end\nrevision 3 \"x\"\n"},
      {"huge count", head + "revision 99999999999999999999 \"x\"\nend\n"},
  };
  for (const auto& c : cases) {
    ProjectData p;
    std::string error;
    EXPECT_FALSE(ParseProject(c.text, p, &error)) << c.why;
    // rfind at position 0 checks that the message starts with "line ".
    EXPECT_EQ(error.rfind("line ", 0), 0u) << c.why << ": " << error;
  }
  ProjectData p;
  EXPECT_TRUE(ParseProject(head + "end\n", p, nullptr));
  // Blanks and tabs, a comment ending in CRLF, and an empty line after end are all accepted.
  EXPECT_TRUE(ParseProject(head + " \t \n# note\r\nend\n\n", p, nullptr));
}

// A FIFO named as a cloud or a project is refused at once: reading it would
// wait for a writer and hold the host.
TEST(FileFormats, AFifoIsRefusedWithoutWaiting) {
  TestFolder folder;
  const std::string fifo = (folder.path() / "cloud.poc").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::uint64_t points = 0;
  std::string error;
  EXPECT_FALSE(ReadAll(fifo, points, error));
  // The .poc reader's message must name the file as not regular. The project reader fails earlier,
  // at its regular-file check.
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  ProjectData project;
  EXPECT_FALSE(ReadProjectFile(fifo, project, &error));
}

// Texts written by hand: a single backslash is itself, the two escapes keep
// their meaning, names with dots are no escape from the folder, and a broken
// quote says what is wrong.
TEST(ProjectFormat, BackslashesAndQuotesInTexts) {
  const std::string head = "NBPROJX 1\nrevision 1 \"r\"\n";
  const std::string matrix = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  ProjectData p;
  std::string error;
  ASSERT_TRUE(ParseProject(head + "cloud 1 \"scan\\north..v2.poc\" 1 \"say \\\"hi\\\" \\\\ \\\"\"" + matrix + "\nend\n",
                           p, &error))
      << error;
  EXPECT_EQ(p.clouds[0].path, "scan\\north..v2.poc");
  EXPECT_EQ(p.clouds[0].name, "say \"hi\" \\ \"");
  EXPECT_FALSE(ParseProject(head + "revision 2 \"r\\\"\nend\n", p, &error));
  EXPECT_EQ(error, "line 3: text not closed by a double quote");
}
