/*
 * Checks the binary archive on a buffer and on a file. Every primitive and a viewport round-trip,
 * and every truncation fails. The byte encoding is fixed, and bad values and misuse fail and keep
 * failing. Viewport records survive awkward camera pairs, while a zeroed direction or a newer
 * version is refused.
 */
#include "opennurbs/BinaryArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "TestFolder.h"
#include "opennurbs/Viewport.h"

namespace {

// Every byte differs, so a swapped field or byte order would show.
const ON_UUID kUuid{0x01020304, 0x0506, 0x0708, {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF}};
// Signed zero, a tiny value and infinity must survive bit-exact.
const double kDoubles[4] = {0.0, -0.0, 1.0e-300, std::numeric_limits<double>::infinity()};
// An empty string, plain text, non-ASCII text with a backslash path, and a character beyond the
// 16-bit range that needs a surrogate pair.
const wchar_t* const kStrings[] = {L"", L"Nubra", L"\u6E2C\u5B9A\u70B9 C:\\data\\a.poc", L"\U0001F600x"};

// The frustum goes in before the projection because perspective needs a positive near. The port
// runs from 480 down to 0.
ON_Viewport PerspectiveViewport() {
  ON_Viewport vp;
  vp.SetFrustum(-1, 1, -0.75, 0.75, 2, 500);
  vp.SetProjection(ON::perspective_view);
  vp.SetCameraLocation({1, 2, 3});
  vp.SetCameraDirection({-1, -2, -3});
  vp.SetCameraUp({0, 0, 1});
  vp.SetScreenPort(0, 640, 480, 0);
  vp.SetTargetPoint({0.5, 0.5, 0.5});
  return vp;
}

// Every primitive once, extremes where they matter.
bool WriteEverything(ON_BinaryArchive& a) {
  // Minor version 7 lets the reader check that the minor number survives too.
  bool ok = a.Write3dmChunkVersion(1, 7);
  ok = ok && a.WriteInt(std::numeric_limits<int>::min()) && a.WriteInt(-1) && a.WriteInt(0x7FFFFFFF);
  ok = ok && a.WriteShort(0xFFFF) && a.WriteShort(1) && a.WriteChar(0xFE) && a.WriteBool(true) && a.WriteBool(false);
  ok = ok && a.WriteFloat(-1.5f) && a.WriteDouble(3.141592653589793) && a.WriteDouble(4, kDoubles);
  for (const wchar_t* s : kStrings) ok = ok && a.WriteString(s);
  ok = ok && a.WriteUuid(kUuid) && a.WritePoint({1, -2, 3.25}) && a.WriteVector({-0.5, 0, 1e10});
  return ok && PerspectiveViewport().Write(a);
}

// Reads back what WriteEverything wrote; false at the first failing read or
// wrong value.
bool ReadEverything(ON_BinaryArchive& a) {
  int major = 0, minor = 0, i[3] = {};
  unsigned short s[2] = {};
  unsigned char c = 0;
  // The booleans start opposite to the expected values, so a read that writes nothing cannot pass.
  bool b[2] = {false, true};
  float f = 0;
  double d = 0, ds[4] = {};
  if (!a.Read3dmChunkVersion(&major, &minor) || major != 1 || minor != 7) return false;
  for (int& v : i)
    if (!a.ReadInt(&v)) return false;
  EXPECT_EQ(i[0], std::numeric_limits<int>::min());
  EXPECT_EQ(i[1], -1);
  EXPECT_EQ(i[2], 0x7FFFFFFF);
  if (!a.ReadShort(&s[0]) || !a.ReadShort(&s[1]) || !a.ReadChar(&c) || !a.ReadBool(&b[0]) || !a.ReadBool(&b[1]))
    return false;
  EXPECT_EQ(s[0], 0xFFFF);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(c, 0xFE);
  EXPECT_TRUE(b[0]);
  EXPECT_FALSE(b[1]);
  if (!a.ReadFloat(&f) || !a.ReadDouble(&d) || !a.ReadDouble(4, ds)) return false;
  EXPECT_EQ(f, -1.5f);
  EXPECT_EQ(d, 3.141592653589793);
  // Sign bits are compared because 0.0 == -0.0 would hide a lost sign.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::signbit(ds[k]), std::signbit(kDoubles[k])) << k;
  EXPECT_EQ(ds[2], 1.0e-300);
  EXPECT_EQ(ds[3], std::numeric_limits<double>::infinity());
  for (const wchar_t* expected : kStrings) {
    // A non-empty starting value shows that ReadString replaces the text rather than appending to
    // it.
    ON_wString text = L"stale";
    if (!a.ReadString(text)) return false;
    EXPECT_EQ(text, expected);
  }
  ON_UUID uuid;
  ON_3dPoint p;
  ON_3dVector v;
  if (!a.ReadUuid(uuid) || !a.ReadPoint(p) || !a.ReadVector(v)) return false;
  EXPECT_EQ(uuid, kUuid);
  EXPECT_EQ(p, ON_3dPoint(1, -2, 3.25));
  EXPECT_EQ(v, ON_3dVector(-0.5, 0, 1e10));
  ON_Viewport vp;
  if (!vp.Read(a)) return false;
  const ON_Viewport expected = PerspectiveViewport();
  EXPECT_TRUE(vp.IsPerspectiveProjection());
  EXPECT_EQ(vp.CameraLocation(), expected.CameraLocation());
  EXPECT_EQ(vp.CameraDirection(), expected.CameraDirection());
  // CameraX is derived, so a match shows that Read rebuilt the frame.
  EXPECT_EQ(vp.CameraX(), expected.CameraX());
  double fr[6], ex[6];
  vp.GetFrustum(&fr[0], &fr[1], &fr[2], &fr[3], &fr[4], &fr[5]);
  expected.GetFrustum(&ex[0], &ex[1], &ex[2], &ex[3], &ex[4], &ex[5]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(fr[k], ex[k]);
  int port[4];
  vp.GetScreenPort(&port[0], &port[1], &port[2], &port[3]);
  EXPECT_EQ(port[1], 640);
  EXPECT_EQ(port[2], 480);
  EXPECT_EQ(vp.TargetPoint(), expected.TargetPoint());
  return true;
}

// The reader must end exactly where the writer did. One read past that end fails and marks the
// archive failed.
TEST(BinaryArchive, BufferRoundTripsEveryPrimitive) {
  ON_BufferArchive out;
  ASSERT_TRUE(WriteEverything(out));
  EXPECT_FALSE(out.Failed());
  EXPECT_EQ(out.CurrentPosition(), out.Buffer().size());
  ON_BufferArchive in(out.Buffer().data(), out.Buffer().size());
  EXPECT_TRUE(ReadEverything(in));
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(in.CurrentPosition(), out.Buffer().size());
  unsigned char extra = 0;
  EXPECT_FALSE(in.ReadChar(&extra));  // past the end
  EXPECT_TRUE(in.Failed());
}

TEST(BinaryArchive, FileRoundTripsEveryPrimitive) {
  TestFolder folder;
  const std::string path = folder.Path("archive.bin");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    ON_BinaryFile out(ON::archive_mode::write, file);
    EXPECT_TRUE(WriteEverything(out));
  }
  std::fclose(file);
  file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ON_BinaryFile in(ON::archive_mode::read, file);
  EXPECT_TRUE(ReadEverything(in));
  int more = 0;
  EXPECT_FALSE(in.ReadInt(&more));
  EXPECT_TRUE(in.Failed());
  std::fclose(file);
}

TEST(BinaryArchive, TruncationAtEveryByteFailsCleanly) {
  ON_BufferArchive out;
  ASSERT_TRUE(WriteEverything(out));
  const auto& bytes = out.Buffer();
  // Every proper prefix, including the empty one, must make the reads fail and leave the archive
  // failed.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    ON_BufferArchive in(bytes.data(), size);
    EXPECT_FALSE(ReadEverything(in)) << "cut at " << size;
    EXPECT_TRUE(in.Failed()) << "cut at " << size;
  }
}

TEST(BinaryArchive, EncodingIsLittleEndianAndCompact) {
  ON_BufferArchive out;
  out.WriteInt(0x01020304);
  out.WriteShort(0xA1B2);
  out.Write3dmChunkVersion(1, 7);
  out.WriteBool(true);
  out.WriteDouble(1.0);
  out.WriteString(L"A\U0001F600");
  out.WriteUuid(kUuid);
  // Integers and doubles are little-endian, and the chunk version and the bool take one byte each.
  // A UUID's first three fields are little-endian, while Data4 keeps its byte order.
  const std::vector<unsigned char> expected = {
      0x04, 0x03, 0x02, 0x01, 0xB2, 0xA1, 0x17, 0x01, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F,  //
      3,    0,    0,    0,    'A',  0,    0x3D, 0xD8, 0x00, 0xDE,  // count, then UTF-16
      0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF};
  EXPECT_EQ(out.Buffer(), expected);
}

TEST(BinaryArchive, RejectsBadValuesAndStaysFailed) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool (*read)(ON_BinaryArchive&);
  };
  auto read_bool = [](ON_BinaryArchive& a) {
    bool b = false;
    return a.ReadBool(&b);
  };
  auto read_string = [](ON_BinaryArchive& a) {
    ON_wString s;
    return a.ReadString(s);
  };
  // Each case is a whole record that must be refused: a bool byte other than 0 or 1, a negative or
  // oversized string count, and unpaired UTF-16 surrogates.
  const Case cases[] = {
      {"bool byte 2", {2}, read_bool},
      {"negative string count", {0xFF, 0xFF, 0xFF, 0xFF}, read_string},
      {"count far beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, read_string},
      {"lone low surrogate", {1, 0, 0, 0, 0x00, 0xDC}, read_string},
      {"high surrogate at the end", {1, 0, 0, 0, 0x00, 0xD8}, read_string},
      {"high surrogate before a letter", {2, 0, 0, 0, 0x00, 0xD8, 'a', 0}, read_string},
  };
  for (const Case& c : cases) {
    ON_BufferArchive in(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(c.read(in)) << c.name;
    EXPECT_TRUE(in.Failed()) << c.name;
    unsigned char byte = 0;
    EXPECT_FALSE(in.ReadChar(&byte)) << c.name;  // sticky, even with bytes left
  }

  ON_BufferArchive out;
  // A major version of 16 cannot be written, and the failure blocks later writes too.
  EXPECT_FALSE(out.Write3dmChunkVersion(16, 0));
  EXPECT_TRUE(out.Failed());
  EXPECT_FALSE(out.WriteInt(1));

  ON_BufferArchive bad_text;
  // A lone high surrogate cannot be written as text.
  EXPECT_FALSE(bad_text.WriteString(std::wstring(1, static_cast<wchar_t>(0xD800))));

  // The direction is fixed at construction: an archive built empty only writes, and one built from
  // bytes only reads.
  ON_BufferArchive writer;
  int value = 0;
  EXPECT_FALSE(writer.ReadInt(&value));  // wrong direction
  const unsigned char one[4] = {1, 0, 0, 0};
  ON_BufferArchive reader(one, 4);
  EXPECT_FALSE(reader.WriteInt(1));
}

// Cameras looking along the default up vector, or whose up is the default
// direction, read back as written.
TEST(BinaryArchive, ViewportRecordsOfEveryCameraDirectionReadBack) {
  // Setting direction and then up may pass through a parallel pair, such as direction (0, 1, 0)
  // against the default up. Read sets both at once, so each record must still read back.
  const ON_3dVector directions[][2] = {
      {{0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, -1, 0}, {0, 0, -1}}};
  for (const auto& [direction, up] : directions) {
    ON_Viewport vp;
    vp.SetCameraDirection(direction);  // may pass through an invalid pair on the way
    vp.SetCameraUp(up);
    ASSERT_TRUE(vp.IsValidCamera());
    ON_BufferArchive out;
    ASSERT_TRUE(vp.Write(out));
    ON_BufferArchive in(out.Buffer().data(), out.Buffer().size());
    ON_Viewport back;
    ASSERT_TRUE(back.Read(in)) << direction.x << " " << direction.y << " " << direction.z;
    EXPECT_EQ(back.CameraDirection(), direction);
    EXPECT_EQ(back.CameraUp(), up);
  }
}

TEST(BinaryArchive, ViewportRecordWithImpossibleCameraIsRefused) {
  ON_BufferArchive out;
  ON_Viewport vp;
  ASSERT_TRUE(vp.Write(out));
  std::vector<unsigned char> bytes = out.Buffer();
  // Camera direction (after version byte, projection int and location) zeroed.
  const std::size_t direction = 1 + 4 + 24;
  std::fill(bytes.begin() + direction, bytes.begin() + direction + 24, 0);
  ON_BufferArchive in(bytes.data(), bytes.size());
  ON_Viewport back;
  // A known location shows whether a failed Read altered the viewport.
  back.SetCameraLocation({7, 7, 7});
  EXPECT_FALSE(back.Read(in));
  EXPECT_EQ(back.CameraLocation(), ON_3dPoint(7, 7, 7));  // unchanged

  bytes = out.Buffer();
  // With the version held in one byte, 0x20 is major 2, minor 0, which Read refuses.
  bytes[0] = 0x20;  // major version 2
  ON_BufferArchive newer(bytes.data(), bytes.size());
  EXPECT_FALSE(back.Read(newer));
}

}  // namespace
