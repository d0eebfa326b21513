/*
 * Tests the context's error reporter. A reporter with a log file takes messages inside nested
 * trace frames, after them and from a message entry; its threshold is then lowered, and the log is
 * read back. Messages below the minimum severity are counted but not written, and each open trace
 * frame prefixes its text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "TestFolder.h"

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ErrorReporter, FiltersBySeverityAndPrefixesTraceContexts) {
  TestFolder folder;
  std::filesystem::path log = folder / "reporter.log";
  RoseContext& ctx = RoseContext::instance();
  auto* reporter = new RoseErrorReporter();  // owned by the context from here
  ctx.errorReporter(reporter);
  EXPECT_EQ(ctx.errorReporter(), reporter);
  EXPECT_EQ(reporter->minimumSeverity(), ROSE_WARNING);
  EXPECT_EQ(reporter->fatalSeverity(), ROSE_FATAL);
  ASSERT_TRUE(reporter->logFileName(log.string()));
  {
    RoseErrorTrace outer("reading part.stp");
    RoseErrorTrace inner("#12");
    ctx.error(ROSE_MINOR, "not shown %d", 1);
    ctx.error(ROSE_ERROR, "bad value %s", "x");
  }
  ctx.error(ROSE_WARNING, "after the frames");
  // The entry's format gets "FOO" in place of %s from report().
  MessageEntry entry{2013, ROSE_WARNING, "schema %s not supported", 0, 0};
  ctx.report(entry, "FOO");
  reporter->minimumSeverity(0);
  ctx.error(ROSE_MINOR, "now shown");
  // Two minor messages: the one filtered at the warning threshold still counts, as does "now
  // shown".
  EXPECT_EQ(reporter->count(ROSE_MINOR), 2u);
  EXPECT_EQ(reporter->count(ROSE_WARNING), 2u);
  EXPECT_FALSE(reporter->fatalReported());
  // Both frames ended with their scope, so none remain.
  EXPECT_TRUE(ctx.traces().empty());
  reporter->ownLogFile(false);  // closes the log; messages go to the stream from here
  EXPECT_EQ(readFile(log),
            "Error: reading part.stp: #12: bad value x\n"
            "Warning: after the frames\n"
            "Warning: schema FOO not supported\n"
            "Note: now shown\n");
  ctx.errorReporter(nullptr);  // back to one made on demand
  EXPECT_NE(ctx.errorReporter(), nullptr);
}

}  // namespace
