// ISO 10303-28 write and read, plain and zipped, of the design read from a
// ~100 MB AP214 Part 21 file of repeated real geometry; peak memory of the
// read against the XML size shows that the document streams through.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "BigFile.h"
#include "step_toolkit/step_toolkit.h"

namespace {

std::string sharedDir() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  return env && *env ? env : PELLAM_SHARED_DIR;
}

// The Part 21 benchmark's file, read once.
RoseDesign* bigDesign() {
  static std::unique_ptr<RoseDesign> design;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string dir = sharedDir() + "/corpus/";
    std::vector<std::string> sources = {
        dir + "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
        dir + "nist/nist_ftc_06_asme1_ap242-e1.stp",
    };
    std::string path = (std::filesystem::temp_directory_path() / "pellam_step21_bench.stp").string();
    RoseContext::instance().errorReporter()->minimumSeverity(4);
    if (makeBigStepFile(path, sources, size_t(100) << 20)) design = RoseP21Reader::readFile(path).design;
  }
  return design.get();
}

std::string xmlPath(bool zipped) {
  return (std::filesystem::temp_directory_path() / (zipped ? "pellam_step28_bench.zp28" : "pellam_step28_bench.xml"))
      .string();
}

long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Write(benchmark::State& state) {
  const bool zipped = state.range(0) != 0;
  RoseDesign* d = bigDesign();
  if (!d) {
    state.SkipWithError("no corpus to build the file from");
    return;
  }
  size_t size = 0;
  for (auto _ : state) {
    if (!RoseP28Writer::writeFile(*d, xmlPath(zipped), zipped)) state.SkipWithError("write failed");
    size = std::filesystem::file_size(xmlPath(zipped));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * size));
  state.counters["file_MB"] = double(size) / 1e6;
  state.counters["instances"] = double(d->instanceCount());
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Read(benchmark::State& state) {
  const bool zipped = state.range(0) != 0;
  RoseDesign* d = bigDesign();
  if (!d || !std::filesystem::exists(xmlPath(zipped))) {
    state.SkipWithError("run BM_Write first");
    return;
  }
  const size_t xmlSize = std::filesystem::file_size(xmlPath(false));
  const size_t modelBytes = d->memoryUsed();
  long before = peakRssKb();
  for (auto _ : state) {
    RoseReadResult r = RoseP28Reader::readFile(xmlPath(zipped));
    if (!r.design || r.design->instanceCount() != d->instanceCount()) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * xmlSize));  // XML bytes parsed, zipped or not
  state.counters["xml_MB"] = double(xmlSize) / 1e6;
  // Growth of the process's peak over the read against the design's own size:
  // near 1 means only the model was kept, not the document.
  state.counters["peak_growth_vs_model"] = double(peakRssKb() - before) * 1024 / double(modelBytes);
  state.counters["peak_growth_vs_xml"] = double(peakRssKb() - before) * 1024 / double(xmlSize);
}
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
