// Test fixture for GAV files: a private folder, write and read through the kernel,
// raw bytes and the chunk layout for damaging files on purpose.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "gav_reference_reader.hpp"

namespace dravon_test {

class GavFileTest : public ::testing::Test {
 protected:
  explicit GavFileTest(const char* folder_prefix) : prefix_(folder_prefix) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (prefix_ + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    dv_SetFuncShowMessageString([](int, int, const char*) {});  // failures are asserted, not printed
  }
  void TearDown() override {
    dv_SetFuncShowMessageString(nullptr);
    std::filesystem::remove_all(dir_);
    dv_clrall();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Every file written goes through the reader written from the document as well.
  static int Write(const std::string& path) {
    if (int rc = dv_stflwt(path.c_str(), 198, 0, 198001, 7, 2, 1)) return rc;
    int rc = dv_wrtall();
    dv_CloseNeutralFiles();
    if (rc == 0) ExpectDocumented(path);
    return rc;
  }
  static void ExpectDocumented(const std::string& path) {
    const gav_reference::Result r = gav_reference::ReadFile(path);
    EXPECT_TRUE(r.ok) << path << " breaks the document at byte " << r.error_offset << ": " << r.error;
  }
  static int Read(const std::string& path) {
    if (int rc = dv_stflrd(path.c_str())) return rc;
    int rc = dv_rednut();
    dv_CloseNeutralFiles();
    return rc;
  }
  static std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Save(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Offsets where each chunk starts (after the 16-byte file header), and the file end.
  static std::vector<size_t> ChunkStarts(const std::vector<char>& bytes) {
    std::vector<size_t> starts;
    size_t pos = 16;
    while (pos + 20 <= bytes.size()) {
      starts.push_back(pos);
      uint64_t length;
      std::memcpy(&length, bytes.data() + pos + 8, 8);
      pos += 16 + length + 4;
    }
    starts.push_back(bytes.size());
    return starts;
  }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace dravon_test
