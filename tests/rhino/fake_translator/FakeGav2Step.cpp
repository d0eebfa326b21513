// Stands in for the translator in the CAD import tests. What it does comes
// from NUBRA4RHINO_FAKE_TRANSLATOR, which the plug-in's child inherits:
//   "exit:<n>"     writes nothing, exits with n;
//   "signal:<n>"   writes nothing, is ended by signal n (no core file);
//   "hang"         never ends on its own (gives up after two minutes);
//   "hang-with-child:FILE"  the same, with a helper process of its own
//                  whose id it writes to FILE;
//   "empty"        writes nothing and reports success;
//   "copy:<file>"  writes that file as the -o output and exits 0.
// With NUBRA4RHINO_FAKE_TRANSLATOR_RECORD set it first writes its process id,
// its working folder and each argument to that file, one a line.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("NUBRA4RHINO_FAKE_TRANSLATOR_RECORD"); record != nullptr) {
    std::ofstream out(record, std::ios::binary);
    char cwd[4096];
    out << getpid() << '\n';
    out << (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << '\n';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  const char* mode_text = std::getenv("NUBRA4RHINO_FAKE_TRANSLATOR");
  const std::string mode = mode_text != nullptr ? mode_text : "";
  if (mode.rfind("exit:", 0) == 0) return std::atoi(mode.c_str() + 5);
  if (mode.rfind("signal:", 0) == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const int number = std::atoi(mode.c_str() + 7);
    std::signal(number, SIG_DFL);
    std::raise(number);
    return 998;
  }
  if (mode == "hang") {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  if (mode.rfind("hang-with-child:", 0) == 0) {
    const pid_t helper = ::fork();
    if (helper == 0) {
      std::this_thread::sleep_for(std::chrono::minutes(2));
      std::_Exit(0);
    }
    std::ofstream(mode.substr(16)) << helper << "\n";
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  if (mode == "empty") return 0;
  if (mode.rfind("copy:", 0) == 0) {
    std::string output;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).rfind("-o", 0) == 0) output = argv[i] + 2;
    // The translator's own rule: "\" separates folders.
    for (char& c : output)
      if (c == '\\') c = '/';
    std::ifstream in(mode.substr(5), std::ios::binary);
    std::ofstream out(output, std::ios::binary);
    if (!in || !out) return 99;
    out << in.rdbuf();
    return out ? 0 : 40;
  }
  return 999;
}
