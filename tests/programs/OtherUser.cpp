/*
 * Builds runs that can drop root's rights. When the tests' effective user is root, the constructor
 * copies the program into a scratch folder anyone may enter. It also copies every shared library
 * ldd resolves outside the system folders, points LD_LIBRARY_PATH at that folder, and moves any
 * leak sanitizer suppressions file there. Run then starts the copy through setpriv as user and
 * group 65534 with no supplementary groups. For any other user, both construction and run leave
 * the program as given.
 */
#include "OtherUser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The shared libraries the program loads (as the loader resolves them under
// environment) that lie outside the system's folders: the project's own.
std::vector<fs::path> ProjectLibraries(const std::string& program,
                                       const std::map<std::string, std::string>& environment) {
  std::string command;
  // Each variable goes before ldd as NAME='value', so the loader resolves libraries under the
  // run's own environment.
  for (const auto& [name, value] : environment) command += name + "='" + value + "' ";
  command += "ldd '" + program + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<fs::path> libraries;
  // Without a pipe no library is found, and only the program itself is copied.
  if (!pipe) return libraries;
  std::string text;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe.get())) > 0;) text.append(block, n);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // "\tlibPellam.so.7 => /work/build/engine/libPellam.so.7 (0x...)"
    const std::size_t arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    // The path lies between the arrow and the last " ("; in the example that is
    // /work/build/engine/libPellam.so.7.
    const std::string path = line.substr(arrow + 3, line.rfind(" (") - arrow - 3);
    bool system = false;
    for (const char* folder : {"/lib/", "/lib32/", "/lib64/", "/usr/"}) system = system || path.rfind(folder, 0) == 0;
    if (!system) libraries.emplace_back(path);
  }
  return libraries;
}

// The value of key in a sanitizer's option list ("a=1:suppressions=/x:b=2").
std::string OptionValue(const std::string& options, const std::string& key) {
  for (std::size_t at = 0; at <= options.size();) {
    const std::size_t end = std::min(options.find(':', at), options.size());
    const std::string item = options.substr(at, end - at);
    // Matching the key plus '=' keeps it from matching a longer key: key a does not match ab=1.
    if (item.rfind(key + "=", 0) == 0) {
      std::string value = item.substr(key.size() + 1);
      // A value in quotes (a path with blanks) without them.
      if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      return value;
    }
    // In the example with key suppressions, a=1 is skipped, at moves to 4, and the next item
    // yields /x.
    at = end + 1;
  }
  return "";
}

}  // namespace

OtherUserProgram::OtherUserProgram(const std::string& program, const std::map<std::string, std::string>& environment)
    : switches_user_(::geteuid() == 0), program_(program), environment_(environment) {
  if (!switches_user_) return;
  EXPECT_TRUE(fs::exists(kSetpriv)) << "running as root without " << kSetpriv;
  // Owner gets all rights; group and others may read and enter (0755), so user 65534 can reach the
  // copies.
  fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  const auto copy_options = fs::copy_options::overwrite_existing;
  const fs::path copy = folder_ / fs::path(program).filename();
  fs::copy_file(program, copy, copy_options);
  // Libraries are listed from the original program under the caller's environment, before
  // LD_LIBRARY_PATH is replaced below.
  for (const fs::path& library : ProjectLibraries(program, environment))
    fs::copy_file(library, folder_ / library.filename(), copy_options);
  program_ = copy.string();
  // The loader takes LD_LIBRARY_PATH before the program's run path into the build.
  environment_["LD_LIBRARY_PATH"] = folder_.path().string();
  // A leak suppressions file in the checkout is as far out of reach.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // The run's own LSAN_OPTIONS win over the test process's. With neither, the text is empty and
  // nothing is copied.
  const std::string options = environment_.count("LSAN_OPTIONS") ? environment_["LSAN_OPTIONS"] : lsan ? lsan : "";
  if (const std::string suppressions = OptionValue(options, "suppressions"); !suppressions.empty()) {
    const fs::path reachable = folder_ / "lsan-suppressions.txt";
    fs::copy_file(suppressions, reachable, copy_options);
    std::string rewritten = options;
    // Only the path text is replaced, so any quotes around it stay in place.
    rewritten.replace(rewritten.find(suppressions), suppressions.size(), reachable.string());
    environment_["LSAN_OPTIONS"] = rewritten;
  }
}

ProgramRun OtherUserProgram::Run(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_folder) const {
  if (!switches_user_) return RunProgram(program_, arguments, working_folder, environment_);
  // --clear-groups also drops root's supplementary groups, so no group permission carries over to
  // the run.
  std::vector<std::string> switched = {"--reuid=65534", "--regid=65534", "--clear-groups", program_};
  switched.insert(switched.end(), arguments.begin(), arguments.end());
  return RunProgram(kSetpriv, switched, working_folder, environment_);
}

}  // namespace testing_support
