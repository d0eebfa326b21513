// The whole-read fuzz target's own entry point, run on every input it keeps:
// its seeds and the finds in engine/facade/fuzz/regressions. Each must be read
// or refused without a crash, a hang or a sanitizer report, in both suites.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(STEP_READ_FUZZ_DIR) / folder))
    if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
  return files;
}

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The read's messages (both streams, as STEP2gav's) and the target's answer.
std::string ReadThroughTheTarget(const std::string& bytes, int* result) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  *result = LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::string errors = testing::internal::GetCapturedStderr();
  return testing::internal::GetCapturedStdout() + errors;
}

TEST(StepReadFuzzInputs, SeedsAndFindsAreReadOrRefusedCleanly) {
  const std::vector<fs::path> seeds = Inputs("corpus"), finds = Inputs("regressions");
  EXPECT_FALSE(seeds.empty()) << "no seed in " << STEP_READ_FUZZ_DIR << "/corpus";
  std::vector<fs::path> inputs = seeds;
  inputs.insert(inputs.end(), finds.begin(), finds.end());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    int result = -1;
    ReadThroughTheTarget(Text(input), &result);
    EXPECT_EQ(result, 0);
  }
}

// Two oriented edges of a loop naming each other (a find: the read recursed
// until the stack ran out) use no edge; the reader says so for each.
TEST(StepReadFuzzInputs, OrientedEdgesNamingEachOtherAreReportedAndLeftOut) {
  const fs::path input = fs::path(STEP_READ_FUZZ_DIR) / "regressions" / "oriented-edges-naming-each-other.stp";
  int result = -1;
  const std::string console = ReadThroughTheTarget(Text(input), &result);
  EXPECT_EQ(result, 0);
  for (const char* edge : {"#34", "#39"})
    EXPECT_NE(console.find(std::string("oriented_edge ") + edge +
                           " names an oriented edge that leads back to itself, and no edge: not read"),
              std::string::npos)
        << console;
}

}  // namespace
