// Read-and-resolve and write speed of the Part 21 reader and writer on a
// ~100 MB AP214 file made of repeated real geometry; peak memory as a ratio
// of the file size; Open CASCADE reading the same file when available.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "BigFile.h"
#include "step_toolkit/step_toolkit.h"

#ifdef STEP21_WITH_OCCT
#include <STEPControl_Reader.hxx>
#endif

namespace {

// The environment variable wins when it is set and non-empty; otherwise the path compiled in as
// PELLAM_SHARED_DIR is used.
std::string sharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  return env && *env ? env : PELLAM_SHARED_DIR;
}

// Builds the big file once per process and returns its path, or an empty path that makes each
// benchmark skip; a failed build is tried again on the next call because the path stays empty.
const std::string& bigFile() {
  static std::string path;
  if (path.empty()) {
    std::string dir = sharedDir() + "/corpus/";
    std::vector<std::string> sources = {
        dir + "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
        dir + "nist/nist_ftc_06_asme1_ap242-e1.stp",
    };
    std::string out = (std::filesystem::temp_directory_path() / "pellam_step21_bench.stp").string();
    // size_t(100) << 20 is 104,857,600 bytes, the target size handed to makeBigStepFile.
    if (makeBigStepFile(out, sources, size_t(100) << 20)) path = out;
  }
  return path;
}

// ru_maxrss is the process's peak resident size in kilobytes since it started, so it only grows.
long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_ReadAndResolve(benchmark::State& state) {
  const std::string& path = bigFile();
  if (path.empty()) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  size_t size = std::filesystem::file_size(path);
  RoseContext::instance().errorReporter()->minimumSeverity(4);
  // Taken after the file is built, so peak_growth_ratio counts only what reading adds above the
  // earlier peak; if building had already peaked higher, the growth is 0.
  long before = peakRssKb();
  size_t instances = 0;
  for (auto _ : state) {
    RoseReadResult r = RoseP21Reader::readFile(path);
    if (!r.design) {
      state.SkipWithError("read failed");
      return;
    }
    // Only the last iteration's count is kept.
    instances = r.design->instanceCount();
  }
  // With Iterations(3) and a 104,857,600-byte file this reports 314,572,800 bytes.
  state.SetBytesProcessed(int64_t(state.iterations() * size));
  state.counters["file_MB"] = double(size) / 1e6;
  state.counters["instances"] = double(instances);
  // Peak resident memory of the process over the read, against the file size.
  state.counters["peak_memory_ratio"] = double(peakRssKb()) * 1024 / double(size);
  state.counters["peak_growth_ratio"] = double(peakRssKb() - before) * 1024 / double(size);
}
BENCHMARK(BM_ReadAndResolve)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Write(benchmark::State& state) {
  const std::string& path = bigFile();
  if (path.empty()) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  // Read once before the loop so that only writing is timed.
  RoseReadResult r = RoseP21Reader::readFile(path);
  if (!r.design) {
    state.SkipWithError("read failed");
    return;
  }
  std::string out = path + ".out.stp";
  size_t size = 0;
  for (auto _ : state) {
    RoseP21Writer::writeFile(*r.design, out);
    // The size of the written file, not of the input, goes into the bytes processed.
    size = std::filesystem::file_size(out);
  }
  std::filesystem::remove(out);
  state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef STEP21_WITH_OCCT
void BM_OcctReadFile(benchmark::State& state) {
  const std::string& path = bigFile();
  if (path.empty()) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  for (auto _ : state) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) state.SkipWithError("Open CASCADE could not read the file");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(path)));
}
// A single iteration for Open CASCADE.
BENCHMARK(BM_OcctReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
