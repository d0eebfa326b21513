#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProgramRunner.h"

namespace testing_support {

// Root may open every file: a run that must meet the system's refusal drops to
// the unprivileged user nobody. That user may not reach the build (a clone in a
// folder only its owner can enter, such as root's home), so the program and the
// project's own shared libraries it loads are copied into a folder anyone may
// enter, and it runs from there. Run as any other user, the program runs as it is.
class OtherUserProgram {
 public:
  // program: the program's path; environment: what the runs will set (the
  // libraries are looked up under it).
  explicit OtherUserProgram(const std::string& program, const std::map<std::string, std::string>& environment = {});
  OtherUserProgram(const OtherUserProgram&) = delete;
  OtherUserProgram& operator=(const OtherUserProgram&) = delete;

  // True when the runs switch to another user (the tests run as root).
  bool switches_user() const { return switches_user_; }
  // The folder the program runs from when it switches ("" otherwise).
  const std::filesystem::path& folder() const { return folder_.path(); }

  ProgramRun Run(const std::vector<std::string>& arguments, const std::filesystem::path& working_folder) const;

 private:
  bool switches_user_;
  std::string program_;
  std::map<std::string, std::string> environment_;
  ScratchFolder folder_;
};

}  // namespace testing_support
