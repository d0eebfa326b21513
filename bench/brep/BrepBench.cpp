// STEP B-rep loading speed and memory: the toolkit's read, then every shape
// representation of the design into a body of its own, as the product loader
// does per part; on ~25 and ~100 MB files of repeated real geometry (time per
// MB shows whether it is linear), and Open CASCADE's read and transfer of the
// same files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BigFile.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"
#include "reader/STEP2VOD.h"

#ifdef BREP_WITH_OCCT
#include <STEPControl_Reader.hxx>
#endif

namespace {

// A non-empty PELLAM_SHARED_DIR in the environment wins; when it is unset or set to an empty
// string, the directory fixed at compile time is used.
std::string SharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  return env && *env ? env : PELLAM_SHARED_DIR;
}

// The benchmarks treat an empty path from brepBenchFile as a file that could not be built from the
// corpus, and skip.
const std::string& BigFile(int megabytes) { return brepBenchFile(SharedDir(), megabytes); }

// ru_maxrss is the process-wide high-water mark, in kilobytes on Linux, so it also covers
// everything done before this call, not just the timed loop.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_LoadBreps(benchmark::State& state) {
  const std::string& path = BigFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  // The size is read once, before the loop, and feeds only the counters.
  const double size = static_cast<double>(std::filesystem::file_size(path));
  // Error reporting is limited and kernel messages go to a callback that drops them, so printing
  // adds nothing to the measured time.
  rose_context().errorReporter()->minimumSeverity(4);
  dv_SetFuncShowMessageString([](int, int, const char*) {});
  ko_QnStepToGavOpt options;
  long faces = 0;
  for (auto _ : state) {
    RoseDesign* design = rose_context().readDesign(path);
    if (design == nullptr) {
      state.SkipWithError("read failed");
      return;
    }
    design->buildBackPointers();
    STEP2VOD reader(&options);
    // The kernel model is cleared before loading, so the bodies of this pass are the only ones in
    // it.
    dv_clrall();
    dv_SetDefaultTolerance();
    // Body numbers start at 1 and go up by one for each shape representation loaded.
    int number = 1;
    for (RoseObject* representation : design->instancesOf("representation")) {
      // instancesOf gives every representation; only those that are a shape_representation become
      // bodies.
      if (!representation->isa("shape_representation")) continue;
      dv_Handle body = nullptr;
      dv_addbdy(number++, 0, 0, &body);
      RosePtrList list;
      list.add(representation);
      const ContextUnits units =
          reader.StartBodyUnits(rose_cast<stp_representation>(representation)->context_of_items(), body);
      reader.LoadShapeRepresentation(list, nullptr, body, "body", nullptr, nullptr, units);
    }
    // The face count is read after the last representation, and only the last iteration's value is
    // reported.
    faces = static_cast<long>(reader.Progress.TranslatedEntityCounts[kFaceCount]);
    rose_context().deleteDesign(design);
  }
  state.counters["file_MB"] = size / 1e6;
  // The value is MB x 1e-3 per iteration; as a rate it is divided by seconds, and inverted it
  // becomes seconds per thousandth of a MB, which is ms per MB: 25 MB in 5 s gives 5 / 0.025 =
  // 200.
  state.counters["ms_per_MB"] = benchmark::Counter(
      size / 1e6 * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["faces"] = static_cast<double>(faces);
  // Peak resident bytes over file size: 500 MB peak on a 100 MB file gives 5.
  state.counters["peak_memory_ratio"] = static_cast<double>(PeakRssKb()) * 1024 / size;
  // The bodies of the last pass are cleared, so the next benchmark does not start with them.
  dv_clrall();
}
BENCHMARK(BM_LoadBreps)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef BREP_WITH_OCCT
void BM_OpenCascadeReadAndTransfer(benchmark::State& state) {
  const std::string& path = BigFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  const double size = static_cast<double>(std::filesystem::file_size(path));
  int shapes = 0;
  for (auto _ : state) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
      state.SkipWithError("Open CASCADE could not read the file");
      return;
    }
    // TransferRoots returns the number of roots transferred, reported as "roots".
    shapes = reader.TransferRoots();
  }
  state.counters["file_MB"] = size / 1e6;
  state.counters["ms_per_MB"] = benchmark::Counter(
      size / 1e6 * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["roots"] = shapes;
  state.counters["peak_memory_ratio"] = static_cast<double>(PeakRssKb()) * 1024 / size;
}
BENCHMARK(BM_OpenCascadeReadAndTransfer)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
