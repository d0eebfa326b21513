// A whole STEP2gav run on generated assemblies: one part placed N times under
// one assembly, a tree four levels deep with about N usages in all, and N
// levels each placing the one below twice. Each usage is placed through a
// context-dependent shape representation, as most systems write it. Time must
// grow linearly with N.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "AssemblyFile.h"

#ifdef PRODUCTS_WITH_OCCT
#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The generated files live for the run and go with it.
struct BenchFiles {
  fs::path folder = fs::temp_directory_path() / ("pellam-products-bench-" + std::to_string(getpid()));
  BenchFiles() { fs::create_directories(folder); }
  ~BenchFiles() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

fs::path BenchFolder() {
  static BenchFiles files;
  return files.folder;
}

enum class Shape { kFlat, kTree, kShared };

fs::path Generated(Shape shape, long count) {
  const char* name = shape == Shape::kFlat ? "flat" : shape == Shape::kTree ? "tree" : "shared";
  const fs::path path = BenchFolder() / (name + std::to_string(count) + ".stp");
  if (fs::exists(path)) return path;
  if (shape == Shape::kFlat) writeFlatAssembly(path, count);
  if (shape == Shape::kTree) writeTreeAssembly(path, count);
  if (shape == Shape::kShared) writeSharedAssembly(path, count);
  return path;
}

int RunStep2Gav(const fs::path& input, const fs::path& output) {
  const std::string in = "-i" + input.string();
  const std::string out = "-o" + output.string();
  char* argv[] = {const_cast<char*>(STEP2GAV_PATH), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, STEP2GAV_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Step2Gav(benchmark::State& state, Shape shape) {
  const fs::path input = Generated(shape, state.range(0));
  const fs::path output = input.parent_path() / "out.gav";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code = RunStep2Gav(input, output);
    const auto end = std::chrono::steady_clock::now();
    if (code != 0) state.SkipWithError("STEP2gav failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters[shape == Shape::kShared ? "levels" : "instances"] = static_cast<double>(state.range(0));
}

void Step2GavFlat(benchmark::State& state) { Step2Gav(state, Shape::kFlat); }
void Step2GavTree(benchmark::State& state) { Step2Gav(state, Shape::kTree); }
// Levels, not instances: linear in the levels, whatever the 2^N paths.
void Step2GavShared(benchmark::State& state) { Step2Gav(state, Shape::kShared); }

BENCHMARK(Step2GavFlat)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Step2GavTree)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Step2GavShared)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef PRODUCTS_WITH_OCCT
// Open CASCADE's read and transfer into an assembly document: quadratic in the
// number of instances, so only the two smaller files.
void OpenCascadeFlat(benchmark::State& state) {
  const fs::path input = Generated(Shape::kFlat, state.range(0));
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    if (reader.ReadFile(input.c_str()) != IFSelect_RetDone || !reader.Transfer(document))
      state.SkipWithError("Open CASCADE failed");
    application->Close(document);
  }
}
BENCHMARK(OpenCascadeFlat)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
