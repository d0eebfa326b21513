// Real files from other systems: every one reads without errors, and a
// read -> write -> read round trip keeps every instance and value.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(CorpusRoundTrip, EveryFileReadsAndRoundTrips) {
  std::vector<std::filesystem::path> files = step_test::stepFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no corpus under " << step_test::sharedDir();
  step_test::QuietReporter quiet;
  size_t instances = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    RoseReadResult first = RoseP21Reader::readFile(file.string());
    ASSERT_TRUE(first.design) << first.firstError;
    EXPECT_EQ(first.errors, 0u) << first.firstError;
    std::string text = RoseP21Writer::writeString(*first.design);
    RoseReadResult second = RoseP21Reader::readBuffer(text, file.filename().string());
    ASSERT_TRUE(second.design) << second.firstError;
    EXPECT_EQ(second.errors, 0u) << second.firstError;
    EXPECT_EQ(step_test::compareDesigns(*first.design, *second.design), "");
    instances += first.design->instanceCount();
  }
  std::printf("%zu files, %zu instances\n", files.size(), instances);
}

}  // namespace
