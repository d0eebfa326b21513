#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/OptionText.h"

// The frame STEP2gav and gav2STEP share: the scan of the command line with the
// shared switches, the entry of scan codes into the XML log, the exit codes.
namespace frame {

enum ExitCode : int {
  kSuccess = 0,
  kReadFailed = 30,
  kWriteFailed = 40,
  kFileCheckFailed = 99,
  kEnvironmentFailed = 101,
  kNoInputName = 110,
  kInputNameTooLong = 120,
  kInputNotFound = 130,
  kNoOutputName = 210,
  kOutputNameTooLong = 220,
  kSchemaPathTooLong = 320,
  kException = 999,
};

// The scan printed the usage on request (--help, -?): the program ends with 0.
inline constexpr int kUsageShown = -1;

// Scan codes below this only warn; from it on they end the run.
inline constexpr int kFirstStopCode = 100;

// An option value that leaves the run nothing sound to do (an -e that names no
// instance) ends the run, once its logs are open, as a failed read.
inline constexpr int kValueError = kReadFailed;

// Scan warnings; never exit codes.
enum ScanWarning : int { kIgnoredArgument = 10, kTextLogNameTooLong = 20, kConfigFileNotFound = 60 };

// What the scan needs of one direction's option record and functions.
struct Direction {
  bool gav_to_step = false;
  // The short usage: synopsis, main switches, where the full list is.
  const char* usage = "";
  OptionText* SchemaFilesPath = nullptr;
  OptionText* XmlLogFileName = nullptr;
  OptionText* TextLogFileName = nullptr;
  OptionText* ShareProgressInfoName = nullptr;
  long* DebugLevel = nullptr;
  long* ProductId = nullptr;
  const bool* ExportP28Xml = nullptr;  // gav2STEP only

  std::function<void()> set_defaults;
  // A switch letter of this program only, with the text after it; false when the letter is none of its.
  std::function<bool(char letter, const char* value)> own_switch;
  std::function<void(const std::string& config_path)> read_config_file;
  std::function<void()> apply_product_profile;  // gav2STEP only
  std::function<void()> read_environment;
  // Called with the input path (STEP2gav) or the output path (gav2STEP).
  std::function<void(const std::string& path)> adjust_options;
  std::function<void(const std::string& input, const std::string& output)> show_settings;  // STEP2gav only
};

// A message of the scan with the code it set, kept for the XML log, which
// opens after the scan.
struct ScanMessageRecord {
  int number;
  std::string text;
  bool error = false;
};
using ScanLog = std::vector<ScanMessageRecord>;

// Local code page to UTF-8; the empty text when the argument cannot be converted.
std::string LocalToUtf8(const char* text);

// Local code page to UTF-8 for a text that must come through whole (a path):
// false, utf8 untouched, when it cannot be converted.
bool ArgumentToUtf8(const char* text, std::string& utf8);

// An argument as the console shows it: in UTF-8, or, when it cannot be
// converted, with every byte outside printable ASCII as "\xHH".
std::string ShownArgument(const char* argument);

// The scan code: 0, a warning below 100, a stop code of 100 or more, or
// kUsageShown. Without an input name the usage follows the error. The scan's
// messages go to the console and into log.
int ScanCommandLine(int argc, char** argv, std::string& input, std::string& output, const Direction& direction,
                    ScanLog& log);

// Enters a scan code into the kernel's XML log.
void LogArgumentError(int code);

// The stop codes of a missing, too long or absent input or output name: they
// end a run before its logs are opened.
bool IsFileNameError(int scan_code);

// After the logs are opened: enters every message of the scan (log), with the code
// it set, into the XML log when one is kept (xml_log_file_name not empty), and
// a stop code as its error entry; true when the code ends the run.
bool LogScanCode(int scan_code, const ScanLog& log, const char* xml_log_file_name);

// The status log of a run (STEP2GAV.log, GAV2STEP.log): opened for the run's
// stages; a run that fails ends it with a line naming the failure and its code.
class StatusLog {
 public:
  explicit StatusLog(const char* name);
  ~StatusLog();
  StatusLog(const StatusLog&) = delete;
  StatusLog& operator=(const StatusLog&) = delete;
  // Records how the run ended; returns exit_code.
  int End(int exit_code);
  // The same for the end the scan's code makes.
  int EndScan(int scan_code);

 private:
  int Record(int exit_code, const char* cause);
  const char* name_;
  bool opened_;
  bool ended_ = false;
};

// Under a limit of the address space or of data (ulimit -v, -d) every thread
// allocates from the one malloc arena; true when so set. A thread's own arena
// reserves 128 MiB to place 64 MiB; where the limit refuses that, malloc asks
// again at each call of the thread: four reader threads so spent minutes of
// system time before the run ended.
bool ShareOneMallocArenaUnderAMemoryLimit();

// Runs a program body; an exception that reaches it prints "an exception
// occurred." and gives 999 (the body's objects are destroyed on the way). A
// write past the limit on the size of files fails, rather than ending the
// process by its signal, and malloc shares one arena under a memory limit.
int GuardedMain(const std::function<int()>& body);

}  // namespace frame
