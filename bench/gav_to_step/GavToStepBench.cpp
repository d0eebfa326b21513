// gav2STEP against Open CASCADE's STEPControl_Writer on the same shapes: the
// ~100 MB file of repeated real geometry is read into a GAV file by STEP2gav
// and into shapes by Open CASCADE (neither timed); then gav2STEP writes the
// GAV file as AP214 (a process: reading the GAV file, writing, saving and the
// final rewrite) and Open CASCADE transfers and writes its shapes. Prints
// wall time and peak memory of each.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>

#include "BigFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  int status = -1;
  double seconds = 0.0;
  long peak_kb = 0;
};

// The program with its arguments, its output thrown away.
Run RunProgram(const std::vector<std::string>& arguments) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  rusage usage{};
  wait4(child, &run.status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_kb = usage.ru_maxrss;
  return run;
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const char* shared = std::getenv("PELLAM_SHARED_DIR");
  const std::string dir = std::string(shared && *shared ? shared : PELLAM_SHARED_DIR) + "/corpus/";
  const fs::path work = fs::temp_directory_path() / ("pellam_gav_to_step_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string source = (fs::temp_directory_path() / "pellam_brep_bench_100.stp").string();
  if (makeBigStepFile(source,
                      {dir + "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
                       dir + "nist/nist_ctc_02_asme1_ap242-e2.stp"},
                      size_t{100} << 20) == 0) {
    std::fprintf(stderr, "no corpus to build the file from\n");
    return 1;
  }
  const std::string gav = (work / "big.gav").string(), ours = (work / "ours.stp").string();
  if (RunProgram({STEP2GAV_PATH, "-i" + source, "-o" + gav}).status != 0) return 1;
  const Run write = RunProgram({GAV2STEP_PATH, "-i" + gav, "-o" + ours, "-f214"});
  std::printf("source %.1f MB, GAV %.1f MB\n", fs::file_size(source) / 1e6, fs::file_size(gav) / 1e6);
  std::printf("gav2STEP:            %7.2f s, peak %6.0f MB, wrote %.1f MB (exit %d)\n", write.seconds,
              write.peak_kb / 1e3, fs::file_size(ours) / 1e6, WEXITSTATUS(write.status));

  // Open CASCADE in a child of its own, so that its peak is its own.
  const pid_t child = fork();
  if (child == 0) {
    STEPControl_Reader reader;
    if (reader.ReadFile(source.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) _exit(1);
    const TopoDS_Shape shape = reader.OneShape();
    const long before_kb = PeakKb();
    const auto start = Clock::now();
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    STEPControl_Writer writer;
    const std::string theirs = (work / "theirs.stp").string();
    writer.Transfer(shape, STEPControl_AsIs);
    writer.Write(theirs.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("STEPControl_Writer:  %7.2f s, peak %6.0f MB (%.0f MB with its reading), wrote %.1f MB\n", seconds,
                (PeakKb() - before_kb) / 1e3, PeakKb() / 1e3, fs::file_size(theirs) / 1e6);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(work);
  return 0;
}
