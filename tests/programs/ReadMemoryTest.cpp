// STEP2gav's peak memory on a file that is mostly one long list: what the
// list adds to the peak is a small multiple of what it adds to the file. And
// its CPU time on files that are mostly one long chain or list of a kind:
// four times the input takes about four times the time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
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
  long peak_bytes = 0;       // the largest resident set of the run
  double cpu_seconds = 0.0;  // user and system time of the run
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
  run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

const char* const kShapeLink = "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#130);";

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

// The block's shape joined to the part through a chain of n representations,
// each link a shape relationship (with a transformation that moves nothing).
std::string RelationshipChain(int n, bool transformed) {
  std::string chain;
  long previous = 130;
  for (int i = 0; i < n; ++i) {
    const long at = 10000 + 3L * i;
    chain += Id(at) + "=SHAPE_REPRESENTATION('',(#129),#13);\n";
    if (transformed)
      chain += Id(at + 1) + "=ITEM_DEFINED_TRANSFORMATION('','',#129,#129);\n" + Id(at + 2) +
               "=(REPRESENTATION_RELATIONSHIP('',''," + Id(previous) + "," + Id(at) +
               ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + Id(at + 1) +
               ")SHAPE_REPRESENTATION_RELATIONSHIP());\n";
    else
      chain += Id(at + 1) + "=SHAPE_REPRESENTATION_RELATIONSHIP('',''," + Id(at) + "," + Id(previous) + ");\n";
    previous = at;
  }
  return BlockWith(kShapeLink, "#131=SHAPE_DEFINITION_REPRESENTATION(#8," + Id(previous) + ");", chain);
}

// The block placed n times under one assembly, a usage and a placement each.
std::string BlockPlacedNTimes(int n) {
  std::string text =
      "#900000=PRODUCT('top','top','',(#3));\n#900001=PRODUCT_DEFINITION_FORMATION('1','',#900000);\n"
      "#900002=PRODUCT_DEFINITION('design','',#900001,#6);\n#900003=PRODUCT_DEFINITION_SHAPE('','',#900002);\n"
      "#900004=AXIS2_PLACEMENT_3D('',#128,#72,#35);\n"
      "#900005=PRODUCT_RELATED_PRODUCT_CATEGORY('assembly','',(#900000));\n"
      "#900006=SHAPE_DEFINITION_REPRESENTATION(#900003,#900007);\n";
  std::string axes = "#900004";
  for (long j = 0; j < n; ++j) {
    const std::string u = "'u" + std::to_string(j) + "'";
    text += Id(1000000 + j) + "=CARTESIAN_POINT('',(" + std::to_string(30 * j) + ".,0.,0.));\n" + Id(2000000 + j) +
            "=AXIS2_PLACEMENT_3D(''," + Id(1000000 + j) + ",#72,#35);\n" + Id(3000000 + j) +
            "=NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + u + "," + u + ",'',#900002,#7,$);\n" + Id(4000000 + j) +
            "=PRODUCT_DEFINITION_SHAPE('',''," + Id(3000000 + j) + ");\n" + Id(5000000 + j) +
            "=ITEM_DEFINED_TRANSFORMATION('','',#129," + Id(2000000 + j) + ");\n" + Id(6000000 + j) +
            "=(REPRESENTATION_RELATIONSHIP('','',#130,#900007)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
            Id(5000000 + j) + ")SHAPE_REPRESENTATION_RELATIONSHIP());\n" + Id(7000000 + j) +
            "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + Id(6000000 + j) + "," + Id(4000000 + j) + ");\n";
    axes += "," + Id(2000000 + j);
  }
  text += "#900007=SHAPE_REPRESENTATION('top',(" + axes + "),#13);\n";
  return BlockWith(kShapeLink, kShapeLink, text);
}

// An open shell of n square faces in a row on one plane, sharing their edges,
// as the block's shape.
std::string FacesOnOnePlane(int n) {
  std::string text =
      "#900000=DIRECTION('',(0.,1.,0.));\n#900001=VECTOR('',#35,1.);\n#900002=VECTOR('',#900000,1.);\n"
      "#900003=PLANE('',#129);\n";
  const auto point = [](long i, long j) { return 1000000 + 2 * i + j; };
  const auto vertex = [](long i, long j) { return 2000000 + 2 * i + j; };
  const auto rung = [](long i) { return 3000000 + 2 * i; };  // its line one after
  const auto rail = [](long i, long j) { return 4000000 + 4 * i + 2 * j; };
  std::string faces;
  for (long i = 0; i <= n; ++i) {
    for (long j = 0; j < 2; ++j)
      text += Id(point(i, j)) + "=CARTESIAN_POINT('',(" + std::to_string(i) + ".," + std::to_string(10 * j) +
              ".,0.));\n" + Id(vertex(i, j)) + "=VERTEX_POINT(''," + Id(point(i, j)) + ");\n";
    text += Id(rung(i) + 1) + "=LINE(''," + Id(point(i, 0)) + ",#900002);\n" + Id(rung(i)) + "=EDGE_CURVE(''," +
            Id(vertex(i, 0)) + "," + Id(vertex(i, 1)) + "," + Id(rung(i) + 1) + ",.T.);\n";
  }
  for (long i = 0; i < n; ++i) {
    for (long j = 0; j < 2; ++j)
      text += Id(rail(i, j) + 1) + "=LINE(''," + Id(point(i, j)) + ",#900001);\n" + Id(rail(i, j)) + "=EDGE_CURVE(''," +
              Id(vertex(i, j)) + "," + Id(vertex(i + 1, j)) + "," + Id(rail(i, j) + 1) + ",.T.);\n";
    const long at = 5000000 + 8 * i;
    text += Id(at) + "=ORIENTED_EDGE('',*,*," + Id(rail(i, 0)) + ",.T.);\n" + Id(at + 1) + "=ORIENTED_EDGE('',*,*," +
            Id(rung(i + 1)) + ",.T.);\n" + Id(at + 2) + "=ORIENTED_EDGE('',*,*," + Id(rail(i, 1)) + ",.F.);\n" +
            Id(at + 3) + "=ORIENTED_EDGE('',*,*," + Id(rung(i)) + ",.F.);\n" + Id(at + 4) + "=EDGE_LOOP('',(" + Id(at) +
            "," + Id(at + 1) + "," + Id(at + 2) + "," + Id(at + 3) + "));\n" + Id(at + 5) + "=FACE_OUTER_BOUND(''," +
            Id(at + 4) + ",.T.);\n" + Id(at + 6) + "=ADVANCED_FACE('',(" + Id(at + 5) + "),#900003,.T.);\n";
    faces += (i > 0 ? "," : "") + Id(at + 6);
  }
  text += "#900004=OPEN_SHELL('',(" + faces + "));\n#900005=SHELL_BASED_SURFACE_MODEL('strip',(#900004));\n";
  return BlockWith("#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
                   "#130=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('block',(#129,#900005),#13);", text);
}

struct GrowthCase {
  const char* name;
  std::string (*make)(int n);
  int n;  // the smaller size; the larger is four times it
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.name; }

// Each was quadratic: a representation listed once by a search of the list so
// far, the assembly's items searched for each placement's item, the plane's
// users looked through for each of its faces (4n took 9 to 16 times n).
const GrowthCase kGrowthCases[] = {
    {"RelationshipChain", [](int n) { return RelationshipChain(n, false); }, 24000},
    {"RelationshipChainWithTransformations", [](int n) { return RelationshipChain(n, true); }, 16000},
    {"PartPlacedManyTimes", BlockPlacedNTimes, 8000},
    {"FacesOnOnePlane", FacesOnOnePlane, 2000},
};

class ReadGrowth : public ::testing::TestWithParam<GrowthCase> {};

// The least CPU time of three runs of each size, which a busy machine only
// lengthens: linear work takes about 4 times as long, quadratic 16.
TEST_P(ReadGrowth, FourTimesTheInputTakesAboutFourTimesTheTime) {
  const GrowthCase& c = GetParam();
  ScratchFolder folder;
  const std::string small = c.make(c.n), big = c.make(4 * c.n);
  ASSERT_FALSE(small.empty()) << "the example block changed";
  folder.Write("small.stp", small);
  folder.Write("big.stp", big);
  double least[2] = {1e9, 1e9};
  for (int round = 0; round < 3; ++round)
    for (const int size : {0, 1}) {
      const PeakRun run = RunMeasured(folder.path(), size == 0 ? "small.stp" : "big.stp");
      ASSERT_EQ(run.exit_status, 0) << (size == 0 ? "small" : "big");
      least[size] = std::min(least[size], run.cpu_seconds);
    }
  EXPECT_LT(least[1], 7.0 * least[0]) << least[0] << " s then " << least[1] << " s";
}

INSTANTIATE_TEST_SUITE_P(LongInputs, ReadGrowth, ::testing::ValuesIn(kGrowthCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
