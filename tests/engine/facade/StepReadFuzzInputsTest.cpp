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

TEST(StepReadFuzzInputs, SeedsAndFindsAreReadOrRefusedCleanly) {
  const std::vector<fs::path> seeds = Inputs("corpus"), finds = Inputs("regressions");
  EXPECT_FALSE(seeds.empty()) << "no seed in " << STEP_READ_FUZZ_DIR << "/corpus";
  std::vector<fs::path> inputs = seeds;
  inputs.insert(inputs.end(), finds.begin(), finds.end());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The read's messages go to both streams, as STEP2gav's do.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
  }
}

}  // namespace
