// The fuzz seeds and every input that once broke the reader, under the
// normal and the sanitizer build: each reads or fails cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace {

TEST(FuzzInputs, SeedsAndRegressionsReadOrFailCleanly) {
  step_test::QuietReporter quiet;
  size_t files = 0;
  for (const char* sub : {"seeds", "regressions"}) {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(STEP_FUZZ_DIR) / sub)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      RoseReadResult r = step_test::readText(s.str());
      SCOPED_TRACE(e.path().string());
      if (std::string(sub) == "seeds") {
        ASSERT_TRUE(r.design) << r.firstError;
        EXPECT_EQ(r.errors, 0u) << r.firstError;
        RoseReadResult back = step_test::readText(RoseP21Writer::writeString(*r.design));
        ASSERT_TRUE(back.design);
        EXPECT_EQ(step_test::compareDesigns(*r.design, *back.design), "");
      } else {
        EXPECT_GT(r.errors, 0u);
      }
      ++files;
    }
  }
  EXPECT_GE(files, 4u);
}

}  // namespace
