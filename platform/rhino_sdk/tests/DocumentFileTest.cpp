// The host document container: round trip, and one case per rule of
// docs/host-document.md, each with the checksum resealed.
#include <gtest/gtest.h>

#include <cstring>

#include "rhino_sdk/DocumentFile.h"

namespace {

using namespace rhino_host;

DocumentFile Sample() {
  DocumentFile file;
  file.unit_system = 4;
  ON_UUID a, b;
  ON_UuidFromString(L"4f1c2a10-5b3e-4d2a-9c7e-0a1b2c3d4e5f", &a);
  ON_UuidFromString(L"11111111-2222-3333-4444-555555555555", &b);
  file.chunks = {{a, {1, 2, 3}}, {b, {}}};
  return file;
}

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
  EXPECT_EQ(file->chunks[1].plug_in_id, Sample().chunks[1].plug_in_id);
}

TEST(DocumentFile, EachRuleRejectsItsBreach) {
  // Offsets: magic 0, version 8, units 12, count 16, first chunk id 20, its length 36, its bytes 40.
  struct Case {
    const char* rule;
    std::function<void(std::vector<std::uint8_t>&)> breach;
    const char* message;
  };
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "not a host document"},
      {"version", [](auto& b) { b[8] = 2; }, "unknown format version"},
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
    if (bytes.size() > 30) Reseal(bytes);
    std::string error;
    EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::vector<std::uint8_t> bytes = EncodeDocumentFile(Sample());
  bytes[41] ^= 1;  // a chunk byte, not resealed
  std::string error;
  EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  bytes = EncodeDocumentFile(Sample());
  bytes.push_back(0);
  EXPECT_FALSE(DecodeDocumentFile(bytes.data(), bytes.size(), &error));
  EXPECT_NE(error.find("bytes after the checksum"), std::string::npos) << error;
}

}  // namespace
