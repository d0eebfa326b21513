// Speed of the pre-scan that tallies entity instances before the toolkit
// reads a file: simple instances, complex units, strings and comments.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "reader/PreScanStepFile.h"

namespace {

// 100 × 1024 × 1024 = 104,857,600 bytes of instance text, before the header and trailer.
constexpr long kTargetBytes = 100L * 1024 * 1024;

std::string Generate() {
  // The static lambda generates the file once per process, in a fresh folder from mkdtemp.
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellam-bench-XXXXXX").string();
    const std::string file_path = std::string(mkdtemp(pattern.data())) + "/big.stp";
    std::FILE* file = std::fopen(file_path.c_str(), "w");
    std::fputs(
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('big','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n/* geometry */\n",
        file);
    // fprintf returns the bytes it wrote, and the loop stops after the first group that passes the
    // target, so the file is slightly larger.
    long written = 0;
    // Each group writes the five instances #id to #id+4. For id = 1 the point is
    // #1=CARTESIAN_POINT('',(1.25,-3.5,0.125)).
    for (long id = 1; written < kTargetBytes; id += 5) {
      written += std::fprintf(file, "#%ld=CARTESIAN_POINT('',(%ld.25,-%ld.5,0.125));\n", id, id, id * 3);
      written += std::fprintf(file, "#%ld=DIRECTION('',(0.,0.70710678118654757,0.70710678118654757));\n", id + 1);
      written += std::fprintf(file, "#%ld=AXIS2_PLACEMENT_3D('',#%ld,#%ld,#%ld);\n", id + 2, id, id + 1, id + 1);
      // A complex instance of three parts.
      written += std::fprintf(file, "#%ld=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n", id + 3);
      // A string with doubled quotes and a list broken across lines.
      written += std::fprintf(file, "#%ld=ADVANCED_FACE('face ''%ld''',(#%ld,\n#%ld),#%ld,.T.);\n", id + 4, id, id,
                              id + 1, id + 2);
    }
    std::fputs("ENDSEC;\nEND-ISO-10303-21;\n", file);
    std::fclose(file);
    return file_path;
  }();
  return path;
}

void PreScan(benchmark::State& state) {
  const std::string path = Generate();
  for (auto _ : state) {
    // A fresh record on each iteration keeps the tallies from accumulating.
    PreScanRecord record;
    record.path = path;
    if (PreScanStepFile(&record) != kPreScanDone) state.SkipWithError("pre-scan failed");
    // Keeps the pre-scan's result from being optimised away.
    benchmark::DoNotOptimize(record.total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
}

BENCHMARK(PreScan)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
