#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestFolder.h"

// Runs a program as a user would: arguments, environment, working folder;
// collects the exit status and what it printed.
namespace testing_support {

struct ProgramRun {
  int exit_status = -1;  // what the shell sees (8 bits); -1 when killed by a signal
  std::string console;   // standard output and standard error, interleaved
  std::vector<std::string> Lines() const;
  bool HasLine(const std::string& line) const;
};

// The texts of the Message entries of an XML log, in order, and their numbers.
struct LoggedMessage {
  std::string severity;
  int number = 0;
  std::string text;
};
std::vector<LoggedMessage> XmlLogMessages(const std::string& xml);

// Every WARNING and ERROR line the run showed is a Message entry of its XML
// log, in the same order, with its severity and a number.
void ExpectXmlLogHoldsShownMessages(const ProgramRun& run, const std::string& xml);

// Environment: the caller's, with `set` applied (an empty value unsets).
// Every Part 21 file that a successful gav2STEP run writes or changes beside
// its output (-o) is checked against its schema; a fault fails the test.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_folder, const std::map<std::string, std::string>& set = {});

// The same with argv[0] given apart from the program file (it may even be empty).
ProgramRun RunProgramAs(const std::string& program, const std::string& argv0, const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_folder,
                        const std::map<std::string, std::string>& set = {});

// A fresh empty folder for the test, removed at its end.
using ScratchFolder = ::TestFolder;

}  // namespace testing_support
