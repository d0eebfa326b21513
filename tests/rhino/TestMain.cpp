// The plug-in's module keeps its statics (and the host its registrations)
// until the process ends, and the engine's environment is set once a process:
// each test needs a fresh process. Run with more than one test selected, the
// program runs itself once per test and sums up; a single test (as ctest runs
// them) and a listing run here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kChildVariable[] = "NUBRA4RHINO_TEST_ONE_PROCESS";

// The full names of the tests the arguments select, as --gtest_list_tests
// prints them: a suite line ends with ".", a test line is indented; the
// comments after "#" dropped.
std::vector<std::string> SelectedTests(const std::string& self, const std::vector<std::string>& args) {
  std::string command = "'" + self + "' --gtest_list_tests";
  for (const std::string& arg : args)
    if (arg.rfind("--gtest_filter=", 0) == 0 || arg == "--gtest_also_run_disabled_tests") command += " '" + arg + "'";
  std::vector<std::string> names;
  FILE* listing = ::popen(command.c_str(), "r");
  if (listing == nullptr) return names;
  std::string suite;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, listing) != nullptr) {
    std::string line = buffer;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ' ')
      suite = line;
    else
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
  }
  ::pclose(listing);
  return names;
}

int RunOnePerProcess(const std::string& self, const std::vector<std::string>& args,
                     const std::vector<std::string>& tests) {
  std::vector<std::string> failed;
  for (const std::string& test : tests) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv(kChildVariable, "1", 1);
      std::vector<std::string> child_args{self};
      for (const std::string& arg : args)
        if (arg.rfind("--gtest_filter=", 0) != 0) child_args.push_back(arg);
      child_args.push_back("--gtest_filter=" + test);
      std::vector<char*> argv;
      for (std::string& arg : child_args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(self.c_str(), argv.data());
      std::perror("execv");
      std::_Exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed.push_back(test);
  }
  std::printf("%zu tests, each in a process of its own: %zu passed, %zu failed\n", tests.size(),
              tests.size() - failed.size(), failed.size());
  for (const std::string& test : failed) std::printf("  failed: %s\n", test.c_str());
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool listing = false;
  for (const std::string& arg : args) listing = listing || arg == "--gtest_list_tests" || arg == "--help";
  if (!listing && std::getenv(kChildVariable) == nullptr) {
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
      const std::vector<std::string> tests = SelectedTests(self, args);
      if (tests.size() > 1) return RunOnePerProcess(self, args, tests);
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
