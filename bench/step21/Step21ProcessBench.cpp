// What a user sees: the toolkit's read and STEP2gav as whole processes on
// generated Part 21 files, beside Open CASCADE's read of the same file in the
// same run. Per run: wall time, CPU time, peak resident memory and page faults
// of the child, taken from wait4.
//
// Usage: step21_process_bench [--sizes=25,50,100,200] [--rounds=3]
//                             [--occt-max-mb=110] [--dir=<temp folder>]
//                             [--cpus=N]
// The points file (100 MB of points and polylines, no product) is always run.
// The toolkit's read runs on one thread and on N cores (default: all this
// process may use; the children are bound to the first N of them, so a busy
// machine can lend a few), and STEP2gav on the same N cores.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BigFile.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  double wall_s = 0;
  double cpu_s = 0;
  long peak_kb = 0;
  long minor_faults = 0;
  long major_faults = 0;
  int status = -1;
};

// The cores children may run on (none: as this process).
cpu_set_t g_childCpus;
bool g_bindChildren = false;

// Runs `argv` in `folder` with its output discarded.
Run runProcess(const std::vector<std::string>& argv, const fs::path& folder) {
  Run run;
  std::fflush(stdout);  // or the child's stream would print it again
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    if (g_bindChildren && ::sched_setaffinity(0, sizeof g_childCpus, &g_childCpus) != 0) ::_exit(127);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  rusage usage{};
  int status = 0;
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kb = usage.ru_maxrss;
  run.minor_faults = usage.ru_minflt;
  run.major_faults = usage.ru_majflt;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Reads the file once so every run finds it in the page cache.
void warm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(size_t(1) << 20);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
  }
}

void report(const std::string& file, size_t bytes, const std::string& what, const std::vector<Run>& runs) {
  if (runs.empty()) return;
  std::vector<Run> sorted = runs;
  std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.wall_s < b.wall_s; });
  const Run& best = sorted.front();
  const double mb = double(bytes) / 1e6;
  long peak = 0;
  for (const Run& r : runs) peak = std::max(peak, r.peak_kb);
  std::printf("%-10s %8.1f  %-12s %7.3f-%-7.3f %7.3f %8.1f %8.1f %9.0f %5.2fx %9ld %4d\n", file.c_str(), mb,
              what.c_str(), best.wall_s, sorted.back().wall_s, best.cpu_s, mb / best.wall_s, mb / best.cpu_s,
              double(peak) / 1024, double(peak) * 1024 / double(bytes), best.minor_faults, best.status);
  std::fflush(stdout);
}

std::vector<std::string> sourceFiles() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  std::string dir = std::string(env && *env ? env : PELLAM_SHARED_DIR) + "/corpus/";
  return {dir + "kicad/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
          dir + "nist/nist_ftc_06_asme1_ap242-e1.stp"};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes_mb = {25, 50, 100, 200};
  int rounds = 3;
  size_t occt_max_mb = 110;
  fs::path dir = fs::temp_directory_path();
  int cpus = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes_mb.clear();
      std::stringstream list(a.substr(8));
      for (std::string item; std::getline(list, item, ',');) sizes_mb.push_back(std::stoul(item));
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(a.c_str() + 9));
    } else if (a.rfind("--occt-max-mb=", 0) == 0) {
      occt_max_mb = std::stoul(a.substr(14));
    } else if (a.rfind("--cpus=", 0) == 0) {
      cpus = std::max(1, std::atoi(a.c_str() + 7));
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = a.substr(6);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sizes=25,50,100,200] [--rounds=3] [--occt-max-mb=110] [--dir=folder] [--cpus=N]\n",
                   argv[0]);
      return 2;
    }
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ::sched_getaffinity(0, sizeof mine, &mine);
  if (cpus > 0 && cpus < CPU_COUNT(&mine)) {
    CPU_ZERO(&g_childCpus);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cpus; ++c)
      if (CPU_ISSET(c, &mine)) {
        CPU_SET(c, &g_childCpus);
        ++taken;
      }
    g_bindChildren = true;
  } else {
    cpus = CPU_COUNT(&mine);
  }
  const std::string threads = std::to_string(cpus);
  const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string our_read = (self / "step21_read").string();
  const std::string occt_read = (self / "step21_occt_read").string();
  const bool have_occt = fs::exists(occt_read);
  const fs::path scratch = dir / ("pellam_step21_process_" + std::to_string(::getpid()));
  fs::create_directories(scratch);

  struct Input {
    std::string name;
    fs::path path;
  };
  std::vector<Input> inputs;
  for (size_t mb : sizes_mb) {
    fs::path path = dir / ("pellam_step21_geometry_" + std::to_string(mb) + "MB.stp");
    if (makeBigStepFile(path.string(), sourceFiles(), mb * 1000 * 1000))
      inputs.push_back({"geometry", path});
    else
      std::fprintf(stderr, "cannot build %s (no corpus?)\n", path.c_str());
  }
  fs::path points = dir / "pellam_step21_points_100MB.stp";
  if (makePointsFile(points.string(), size_t(100) * 1000 * 1000)) inputs.push_back({"points", points});

  std::printf("load average at start: %s; %d rounds; fastest run shown, wall range over the rounds; N = %d cores\n",
              loadAverage().c_str(), rounds, cpus);
  std::printf("%-10s %8s  %-12s %15s %7s %8s %8s %9s %6s %9s %4s\n", "file", "MB", "process", "wall s", "cpu s", "MB/s",
              "MB/cpu-s", "peak MB", "/file", "min.flt", "exit");
  for (const Input& input : inputs) {
    const size_t bytes = size_t(fs::file_size(input.path));
    warm(input.path);
    std::vector<Run> ours, oursN, program, occt;
    for (int r = 0; r < rounds; ++r) {
      const bool bound = g_bindChildren;
      g_bindChildren = false;
      ours.push_back(runProcess({our_read, "--threads=1", input.path.string()}, scratch));
      g_bindChildren = bound;
      oursN.push_back(runProcess({our_read, input.path.string()}, scratch));
      program.push_back(runProcess({STEP2GAV_PATH, "-i" + input.path.string(), "-oout.gav"}, scratch));
      fs::remove(scratch / "out.gav");
    }
    report(input.name, bytes, "read 1 thr", ours);
    report(input.name, bytes, "read N thr", oursN);
    report(input.name, bytes, "STEP2gav", program);
    // Open CASCADE is some thirty times slower: one round, on the smaller files.
    if (have_occt && bytes <= occt_max_mb * 1000 * 1000) {
      const bool bound = g_bindChildren;
      g_bindChildren = false;
      occt.push_back(runProcess({occt_read, input.path.string()}, scratch));
      g_bindChildren = bound;
      report(input.name, bytes, "OCCT read", occt);
    }
  }
  std::printf("load average at end: %s\n", loadAverage().c_str());
  fs::remove_all(scratch);
  return 0;
}
