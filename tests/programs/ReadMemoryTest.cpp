// STEP2gav's peak memory on a file that is mostly one long list: what the
// list adds to the peak is a small multiple of what it adds to the file.
// (Its CPU time on long chains and lists is measured by bench/read-growth.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "Sanitized.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

struct PeakRun {
  int exit_status = -1;
  long peak_bytes = 0;  // the largest resident set of the run
};

// STEP2gav on `input` in `folder`, its output thrown away; the peak comes
// from the kernel's account of the finished child.
PeakRun RunMeasured(const fs::path& folder, const std::string& input) {
  const std::string in = "-i" + (folder / input).string();
  const std::string out = "-o" + (folder / "out.gav").string();
  const std::string log = "-x" + (folder / "run.xml").string();
  std::vector<char*> argv = {const_cast<char*>(STEP2GAV_PATH), const_cast<char*>(in.c_str()),
                             const_cast<char*>(out.c_str()), const_cast<char*>(log.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  PeakRun run;
  const int spawned = posix_spawn(&child, STEP2GAV_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return run;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.peak_bytes = usage.ru_maxrss * 1024L;  // kilobytes on Linux
  return run;
}

std::string ExampleBlock() {
  std::ifstream file(EXAMPLE_STEP_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The example block with `line` replaced and `added` put at the end of its data.
std::string BlockWith(const std::string& line, const std::string& replacement, const std::string& added) {
  std::string text = ExampleBlock();
  const size_t at = text.find(line);
  const size_t end = text.rfind("ENDSEC;");
  if (at == std::string::npos || end == std::string::npos || end < at) return {};
  text.insert(end, added);
  return text.replace(at, line.size(), replacement);
}

std::string Id(long id) { return "#" + std::to_string(id); }

// The example block with one face's edge loop listing its four oriented
// edges `rounds` times over.
std::string LoopGoingRound(size_t rounds) {
  std::string text = ExampleBlock();
  const std::string loop = "#48=EDGE_LOOP('',(#34,#39,#43,#47));";
  const size_t at = text.find(loop);
  if (at == std::string::npos) return {};
  std::string edges;
  edges.reserve(rounds * 16);
  for (size_t i = 0; i < rounds; ++i) edges += i ? ",#34,#39,#43,#47" : "#34,#39,#43,#47";
  return text.replace(at, loop.size(), "#48=EDGE_LOOP('',(" + edges + "));");
}

// One circle written as n segments of a composite curve: they are one piece
// of curve, read once. Each was read, the whole curve going round n times: a
// 32 MB file peaked at 1.4 GB and wrote 164 MB.
TEST(ReadMemory, SegmentsOfOneCurveStayWithinTenTimesTheFilePlusTheOutput) {
  if (PELLAM_TEST_ASAN) GTEST_SKIP() << "the address sanitizer's own memory would be measured";
  constexpr int kSegments = 100'000;
  std::string segments = "#1000=CIRCLE('',#129,5.);\n#1002=COMPOSITE_CURVE('',(";
  std::string listed;
  for (int i = 0; i < kSegments; ++i) {
    segments += (i > 0 ? "," : "") + Id(2000 + i);
    listed += Id(2000 + i) + "=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#1000);\n";
  }
  const std::string text = BlockWith("#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
                                     "#130=SHAPE_REPRESENTATION('block',(#129,#127,#1003),#13);",
                                     segments + "),.F.);\n#1003=GEOMETRIC_CURVE_SET('',(#1002));\n" + listed);
  ASSERT_FALSE(text.empty()) << "the example block changed";
  ScratchFolder folder;
  folder.Write("segments.stp", text);
  const PeakRun run = RunMeasured(folder.path(), "segments.stp");
  ASSERT_EQ(run.exit_status, 0);
  const long output = long(fs::file_size(folder / "out.gav"));
  EXPECT_LT(run.peak_bytes, long(10 * text.size()) + output)
      << "file of " << text.size() << " bytes, output of " << output;
  EXPECT_LT(output, long(text.size())) << "the circle read " << kSegments << " times";
}

// Each entry takes 4 bytes of text; read into 16-byte values on a stack that
// doubles, it cost some 46 bytes at the peak (11 times its text).
TEST(ReadMemory, ALongListAddsLittleMoreThanItsTextToThePeak) {
  if (PELLAM_TEST_ASAN) GTEST_SKIP() << "the address sanitizer's own memory would be measured";
  ScratchFolder folder;
  const std::string small = LoopGoingRound(50'000), big = LoopGoingRound(200'000);
  ASSERT_FALSE(small.empty()) << "the example has no edge loop #48";
  folder.Write("small.stp", small);
  folder.Write("big.stp", big);
  const PeakRun smallRun = RunMeasured(folder.path(), "small.stp");
  const PeakRun bigRun = RunMeasured(folder.path(), "big.stp");
  ASSERT_EQ(smallRun.exit_status, 0);
  ASSERT_EQ(bigRun.exit_status, 0);
  const double added = double(bigRun.peak_bytes - smallRun.peak_bytes) / double(big.size() - small.size());
  // The list itself (8 bytes an entry) and the index of users (4) make 3.
  EXPECT_LT(added, 5.0) << "peaks " << smallRun.peak_bytes << " and " << bigRun.peak_bytes << " bytes";
  EXPECT_LT(bigRun.peak_bytes, long(10 * big.size())) << "file of " << big.size() << " bytes";
}

}  // namespace
