// The STEP writer on a large kernel model: N bodies, each written as a product
// with its formation, definition, shape, context and uncertainty, saved as
// Part 21 and rewritten by the final text pass (the default). Reports MB/s of
// the written file and the resident memory the write added, against the
// bytes written and the design's own size. Time and memory must grow
// linearly with N.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dravon/dravon.h"
#include "facade/Pellam.h"
#include "writer/VOD2STEP.h"

namespace {

namespace fs = std::filesystem;

void BuildModel(int bodies) {
  dv_clrall();
  for (int i = 1; i <= bodies; ++i) {
    dv_Handle body = nullptr;
    dv_addbdy(i, -1, -1, &body);
    const std::string name = "part " + std::to_string(i);
    dv_SetBodyName(body, name.c_str());
  }
}

long CurrentResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_WriteStep(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  static Pellam facade(nullptr, dv_GavToStep, false, 0, false, false, false, false, false, nullptr);
  const fs::path folder = fs::temp_directory_path() / ("writer_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  BuildModel(bodies);
  ko_QnGavToStepOpt options;
  std::uintmax_t bytes = 0;
  long added_kb = 0;
  std::size_t design_bytes = 0;
  for (auto _ : state) {
    const long before_kb = CurrentResidentKb();
    {
      VOD2STEP writer(&options, nullptr, nullptr);
      if (!writer.Write("bench.stp")) state.SkipWithError("write failed");
      design_bytes = writer.CurrentDesign != nullptr ? writer.CurrentDesign->memoryUsed() : 0;
      added_kb = CurrentResidentKb() - before_kb;
    }
    bytes = fs::file_size("bench.stp");
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["design_MB"] = static_cast<double>(design_bytes) / 1e6;
  state.counters["rss_added_MB"] = static_cast<double>(added_kb) / 1e3;
  fs::current_path(previous);
  fs::remove_all(folder);
  dv_clrall();
}

// Saving alone: the Part 21 writer, the final text pass and the rename, on a
// design already built.
void BM_SaveDesign(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  static Pellam facade(nullptr, dv_GavToStep, false, 0, false, false, false, false, false, nullptr);
  const fs::path folder = fs::temp_directory_path() / ("writer_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  BuildModel(bodies);
  ko_QnGavToStepOpt options;
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    if (!writer.Write("bench.stp")) state.SkipWithError("write failed");
    const long before_kb = CurrentResidentKb();
    for (auto _ : state)
      if (!writer.SaveDesign("bench")) state.SkipWithError("save failed");
    state.counters["rss_added_MB"] = static_cast<double>(CurrentResidentKb() - before_kb) / 1e3;
  }
  const auto bytes = fs::file_size("bench.stp");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  fs::current_path(previous);
  fs::remove_all(folder);
  dv_clrall();
}

}  // namespace

BENCHMARK(BM_WriteStep)->Arg(25000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveDesign)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
