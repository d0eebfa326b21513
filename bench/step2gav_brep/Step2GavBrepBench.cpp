// STEP2gav end to end on files of real B-rep geometry, against Open CASCADE's
// read and transfer of the same file in the same run. Every run is a process of
// its own (Open CASCADE's too: this program started again with
// --open-cascade-child), so wall time, CPU time (user + sys) and peak resident
// memory are each process's own. The machine may be shared: the load average
// is reported beside the figures, and CPU time is the steadier measure.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BigFile.h"

#ifdef STEP2GAV_BREP_WITH_OCCT
#include <STEPControl_Reader.hxx>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kOpenCascadeChild = "--open-cascade-child";

std::string SharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  return env && *env ? env : PELLAM_SHARED_DIR;
}

// The generated files are the B-rep benchmark's (same sources, same names), so
// the two benchmarks measure the same bytes and a file is built once.
std::string GeneratedFile(int megabytes) { return brepBenchFile(SharedDir(), megabytes); }

// Largest real files of the corpus, as they are.
const std::vector<std::string>& CorpusFiles() {
  static const std::vector<std::string> files = {
      "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
      "nist/nist_ctc_03_asme1_ap203.stp",
  };
  return files;
}

struct ProcessFigures {
  int exit_code = -1;
  double wall_s = 0.0;
  double cpu_s = 0.0;  // user + sys
  long peak_kb = 0;
};

ProcessFigures RunProcess(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // STEP2gav writes its status log into the current folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  ProcessFigures figures;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  figures.peak_kb = usage.ru_maxrss;
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

fs::path WorkFolder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("pellam-step2gav-brep-bench-" + std::to_string(getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

void Report(benchmark::State& state, const std::string& path, const ProcessFigures& figures) {
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
  state.SetIterationTime(figures.wall_s);
  state.counters["file_MB"] = megabytes;
  state.counters["wall_ms_per_MB"] = figures.wall_s * 1e3 / megabytes;
  state.counters["cpu_ms_per_MB"] = figures.cpu_s * 1e3 / megabytes;
  state.counters["cpu_s"] = figures.cpu_s;
  state.counters["peak_MB"] = static_cast<double>(figures.peak_kb) * 1024 / 1e6;
  state.counters["peak_memory_ratio"] = static_cast<double>(figures.peak_kb) * 1024 / (megabytes * 1e6);
  double load[1] = {0.0};
  if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
}

void RunStep2Gav(benchmark::State& state, const std::string& path) {
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("no corpus to read or build the file from");
    return;
  }
  const fs::path output = WorkFolder() / "out.gav";
  ProcessFigures figures;
  for (auto _ : state) {
    figures = RunProcess({STEP2GAV_PATH, "-i" + path, "-o" + output.string()}, WorkFolder());
    if (figures.exit_code != 0) {
      state.SkipWithError("STEP2gav failed");
      return;
    }
  }
  Report(state, path, figures);
  fs::remove(output);
}

void BM_Step2GavGenerated(benchmark::State& state) {
  RunStep2Gav(state, GeneratedFile(static_cast<int>(state.range(0))));
}
void BM_Step2GavCorpus(benchmark::State& state) {
  RunStep2Gav(state, SharedDir() + "/corpus/" + CorpusFiles()[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_Step2GavGenerated)->Arg(25)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step2GavCorpus)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef STEP2GAV_BREP_WITH_OCCT
int ReadWithOpenCascade(const char* path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path) != IFSelect_RetDone) return 1;
  return reader.TransferRoots() > 0 ? 0 : 2;
}

void RunOpenCascade(benchmark::State& state, const std::string& path) {
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("no corpus to read or build the file from");
    return;
  }
  ProcessFigures figures;
  for (auto _ : state) {
    figures = RunProcess({fs::read_symlink("/proc/self/exe").string(), kOpenCascadeChild, path}, WorkFolder());
    if (figures.exit_code != 0) {
      state.SkipWithError("Open CASCADE could not read or transfer the file");
      return;
    }
  }
  Report(state, path, figures);
}

void BM_OpenCascadeGenerated(benchmark::State& state) {
  RunOpenCascade(state, GeneratedFile(static_cast<int>(state.range(0))));
}
void BM_OpenCascadeCorpus(benchmark::State& state) {
  RunOpenCascade(state, SharedDir() + "/corpus/" + CorpusFiles()[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_OpenCascadeGenerated)->Arg(25)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCascadeCorpus)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef STEP2GAV_BREP_WITH_OCCT
  if (argc == 3 && std::strcmp(argv[1], kOpenCascadeChild) == 0) return ReadWithOpenCascade(argv[2]);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(WorkFolder(), ignored);
  return 0;
}
