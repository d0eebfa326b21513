/*
 * Runs a program in a child process with a chosen argv[0], arguments, environment and working
 * folder, and returns its exit status with its standard output and error, which both go to one
 * file in a temporary folder. For gav2STEP, the folder of its -o output is snapshotted before the
 * run. After a run that exits 0, each regular file in that folder that is new or changed and
 * starts with the Part 21 header is checked against its schema. Other helpers split the console
 * into lines and match the WARNING and ERROR lines it shows to the Message entries of an XML log.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "StepSchemaCheck.h"

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The folder gav2STEP writes into: that of its -o file, else none.
fs::path OutputFolder(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& working_folder) {
  // Only a program file named exactly gav2STEP gets a folder; the empty path returned for any
  // other program turns off the snapshot and the check.
  if (fs::path(program).filename() != "gav2STEP") return {};
  for (const std::string& argument : arguments) {
    if (argument.rfind("-o", 0) != 0 || argument.size() <= 2) continue;
    const fs::path output = fs::path(argument.substr(2));
    // A relative path is resolved against the folder the child runs in: "-oout/a.stp" with working
    // folder /w gives /w/out. A bare "-o" was skipped above.
    return (output.is_absolute() ? output : working_folder / output).parent_path();
  }
  return {};
}

using FolderState = std::map<fs::path, std::pair<fs::file_time_type, std::uintmax_t>>;

FolderState Snapshot(const fs::path& folder) {
  FolderState state;
  std::error_code error;
  if (folder.empty()) return state;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file(error)) state[entry.path()] = {entry.last_write_time(error), entry.file_size(error)};
  return state;
}

bool IsPart21(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // 13 is the length of "ISO-10303-21;", so a shorter file is never taken as Part 21.
  char head[13] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string(head, sizeof head) == "ISO-10303-21;";
}

void CheckWrittenFiles(const fs::path& folder, const FolderState& before) {
  // Only files present after the run are walked, so a file the run deleted is not checked.
  for (const auto& [file, stamp] : Snapshot(folder)) {
    const auto old = before.find(file);
    if (old != before.end() && old->second == stamp) continue;
    if (IsPart21(file)) pellam_test::ExpectSchemaValid(file);
  }
}

}  // namespace

std::vector<std::string> ProgramRun::Lines() const {
  std::vector<std::string> lines;
  std::istringstream stream(console);
  // "a\nb\n" gives two lines, with no empty line after the final newline.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool ProgramRun::HasLine(const std::string& line) const {
  for (const std::string& candidate : Lines())
    if (candidate == line) return true;
  return false;
}

std::vector<LoggedMessage> XmlLogMessages(const std::string& xml) {
  auto unescape = [](std::string text) {
    // "&amp;" is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
        text.replace(at, std::strlen(entity), character);
    return text;
  };
  auto attribute = [](const std::string& tag, const std::string& name) {
    // The leading space stops a name from matching the tail of a longer attribute name. begin
    // skips the space, the name, '=' and the quote: 11 characters for "severity".
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return std::string();
    const std::size_t begin = at + name.size() + 3;
    return tag.substr(begin, tag.find('"', begin) - begin);
  };
  std::vector<LoggedMessage> messages;
  for (std::size_t at = xml.find("<Message "); at != std::string::npos; at = xml.find("<Message ", at + 1)) {
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    const std::size_t text = xml.find("<Text>", at);
    const std::size_t end = xml.find("</Text>", text);
    // Text is searched from the tag onward, not within its element. The first Message with no Text
    // after it ends the scan.
    if (text == std::string::npos || end == std::string::npos) break;
    LoggedMessage message;
    message.severity = attribute(tag, "severity");
    message.number = std::atoi(attribute(tag, "number").c_str());
    message.text = unescape(xml.substr(text + 6, end - text - 6));
    messages.push_back(message);
  }
  return messages;
}

void ExpectXmlLogHoldsShownMessages(const ProgramRun& run, const std::string& xml) {
  std::vector<std::string> shown;
  std::vector<std::string> severities;
  for (const std::string& line : run.Lines()) {
    if (line.rfind("WARNING: ", 0) == 0)
      severities.push_back("warning");
    else if (line.rfind("ERROR  : ", 0) == 0)
      severities.push_back("error");
    else
      continue;
    // Both prefixes are 9 characters long, so substr(9) leaves only the message text.
    shown.push_back(line.substr(9));
  }
  const std::vector<LoggedMessage> logged = XmlLogMessages(xml);
  // ASSERT returns before the loop below can index past either vector.
  ASSERT_EQ(logged.size(), shown.size()) << run.console << "\n" << xml;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(logged[i].text, shown[i]);
    EXPECT_EQ(logged[i].severity, severities[i]) << shown[i];
    // A missing number attribute reads as 0 and fails here.
    EXPECT_GT(logged[i].number, 0) << shown[i];
  }
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_folder, const std::map<std::string, std::string>& set) {
  return RunProgramAs(program, program, arguments, working_folder, set);
}

ProgramRun RunProgramAs(const std::string& program, const std::string& argv0, const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_folder, const std::map<std::string, std::string>& set) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : set) {
    // An empty value removes the variable, so no variable can be passed set to an empty string.
    if (value.empty())
      environment.erase(name);
    else
      environment[name] = value;
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : environment) env_texts.push_back(name + "=" + value);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(argv0.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // argv and envp point into argv0, arguments and env_texts, which must stay unchanged until
  // execve.
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  const fs::path output_folder = OutputFolder(program, arguments, working_folder);
  // The snapshot is taken before fork so that files already present are told apart from those the
  // run writes.
  const FolderState before = Snapshot(output_folder);
  const TestFolder console_folder;
  const std::filesystem::path console_file = console_folder / "console.txt";
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The file is opened before chdir, so a relative console path resolves against the parent's
    // folder.
    int fd = ::open(console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This exits 127, the same status a failed execve gives.
    if (fd < 0 || ::chdir(working_folder.c_str()) != 0) ::_exit(127);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // A program meets the file-size signal as a login shell leaves it, whatever
    // the test runner that started this one ignores (an ignored signal is inherited).
    ::signal(SIGXFSZ, SIG_DFL);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);

  ProgramRun run;
  // WEXITSTATUS keeps only the low 8 bits, so exit(286) reads as 30.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(console_file, std::ios::binary);
  run.console.assign(std::istreambuf_iterator<char>(in), {});
  if (run.exit_status == 0 && !output_folder.empty()) CheckWrittenFiles(output_folder, before);
  return run;
}

}  // namespace testing_support
