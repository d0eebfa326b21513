#include "ProgramFrame.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "OptionSources.h"
#include "core/KernelCalls.h"
#include "core/LocalText.h"
#include "facade/Pellam.h"
#include "win32/Files.h"

namespace frame {
namespace {

// Longest switch argument that may carry a path, minus sign and letter included
// (bytes of the local code page): a path of at most 260 bytes is accepted.
constexpr std::size_t kLongestPathArgument = 262;

constexpr const char* kEnvironmentFailure = "Failed to initialize the GAV kernel's environment";

void ScanMessage(ScanLog& log, int number, const std::string& text) {
  // A warning lets the run go on; an error ends it.
  const bool error = number >= kFirstStopCode || number == kValueError;
  dv_ShowMessageString(error ? kErrorMessage : kWarningMessage, 0, text.c_str());
  log.push_back({number, text, error});
}

// Once a stop code is set no later event replaces it: a failed kernel set-up
// or a schema path that is too long must still end the run, whatever follows;
// a value error gives way to a stop code only.
void SetScanCode(int& code, int event) {
  if (code >= kFirstStopCode || (code == kValueError && event < kFirstStopCode)) return;
  code = event;
}

// What the option sources noted since the last call: warnings (scan code 10)
// and value errors.
void ShowValueNotes(option_sources::NoteCollector& notes, int& code, ScanLog& log) {
  for (const option_sources::ValueNote& note : notes.Take()) {
    const int number = note.error ? kValueError : kIgnoredArgument;
    ScanMessage(log, number, note.text);
    SetScanCode(code, number);
  }
}

// What the kernel says of a configuration file it reads (a line it ignores, a
// file it cannot read) goes to its message channel, before any log is open:
// caught while the file is read, each warning is the scan's, for the XML log too.
class ConfigFileMessages {
 public:
  ConfigFileMessages() {
    Caught = &caught_;
    dv_SetFuncShowMessageString(Catch);
  }
  ~ConfigFileMessages() { Stop(); }
  ConfigFileMessages(const ConfigFileMessages&) = delete;
  ConfigFileMessages& operator=(const ConfigFileMessages&) = delete;
  // Shows the caught messages, warnings with code 60.
  void Show(int& code, ScanLog& log) {
    Stop();
    for (const auto& [type, text] : caught_) {
      if (type == kWarningMessage || type == kErrorMessage) {
        ScanMessage(log, kConfigFileNotFound, text);
        SetScanCode(code, kConfigFileNotFound);
      } else {
        dv_ShowMessageString(type, 0, text.c_str());
      }
    }
    caught_.clear();
  }

 private:
  static void Catch(int type, int level, const char* text) {
    if (level <= dv_GetDebugLevel() && Caught != nullptr) Caught->emplace_back(type, text != nullptr ? text : "");
  }
  void Stop() {
    if (Caught != &caught_) return;
    Caught = nullptr;
    dv_SetFuncShowMessageString(nullptr);
  }
  static inline std::vector<std::pair<int, std::string>>* Caught = nullptr;
  std::vector<std::pair<int, std::string>> caught_;
};

// Anything at the name, a FIFO or a folder too: such an input is found, and
// the file check refuses it as no file it can read. A name the system cannot
// look up (a folder this user may not enter) may name a file all the same:
// the file check then says why it cannot be read.
bool InputExists(const std::string& path) {
  struct stat info {};
  if (::stat(win32::ToNativePath(path.c_str()).c_str(), &info) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// How long a path argument is, beside the longest taken (the letter and its sign not counted).
std::string TooLong(std::size_t argument_length) {
  return ": " + std::to_string(argument_length - 2) + " bytes, at most " + std::to_string(kLongestPathArgument - 2) +
         " are taken";
}

// The file name of an -i or -o argument (`which`: "Input", "Output"); 0, or
// the stop code of a name too long or one that does not convert.
int PathOfArgument(const char* argument, int too_long, int unconverted, const char* which, std::string& path,
                   ScanLog& log) {
  const std::size_t length = std::strlen(argument);
  if (length > kLongestPathArgument) {
    ScanMessage(log, too_long, std::string(which) + " file name is too long" + TooLong(length));
    return too_long;
  }
  if (!ArgumentToUtf8(argument + 2, path)) {
    ScanMessage(
        log, unconverted,
        std::string(which) + " file name cannot be converted from the local code page: " + ShownArgument(argument));
    return unconverted;
  }
  return 0;
}

bool OnlyBlanks(const char* text) {
  for (; *text != '\0'; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

// Why a configuration file cannot be read (an errno value); 0 when it can.
int ConfigFileProblem(const std::string& path) {
  const std::string native = win32::ToNativePath(path.c_str());
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (::access(native.c_str(), R_OK) != 0) return errno;
  return 0;
}

// A path whose last part names no file: "", "dir/", "dir\", ".", "..".
bool NamesNoFile(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  return name.empty() || name == "." || name == "..";
}

// Why an output name names no file the programs can write ("" when it may):
// they write a file under a temporary name and rename it at the end, which
// standard output cannot take. (A FIFO or device elsewhere fails the file check.)
std::string OutputStreamProblem(const std::string& output) {
  if (output == "-") return "- stands for the standard output, which the programs do not write to";
  // /dev/stdout redirected into a file is that file: the rename at the end
  // would replace the link in /dev, and the name with an extension added
  // would be a new file there. Nothing in /dev or /proc is an output.
  for (const char* system : {"/dev/", "/proc/"})
    if (output.rfind(system, 0) == 0)
      return output + " is no file but a device or a process's stream (standard output, say); the programs write " +
             "files only";
  return "";
}

// The file the run writes for the output name given.
std::string WrittenOutput(const std::string& output, const Direction& direction) {
  return Pellam::OutputFileName(output, direction.gav_to_step ? dv_GavToStep : dv_StepToGav,
                                direction.ExportP28Xml != nullptr && *direction.ExportP28Xml);
}

// The status log: in the current folder, one for each program.
std::string StatusLogName(const Direction& direction) {
  return std::string(direction.gav_to_step ? "GAV2STEP" : "STEP2GAV") + ".log";
}

// A file the logs must leave alone, and how a warning names it.
struct KeptFile {
  std::string path;
  std::string role;  // "the input file"
};

// Where one log is written: never over a file the run reads or writes, and
// never over another log (the status log keeps its history). A log named as
// the status log or as a log placed before it is written beside it, with
// "_log" after its name; one named as a data file, or whose "_log" name is
// taken too, is not written. Each says so.
void PlaceLog(OptionText& name, const char* what, int warning, const std::vector<KeptFile>& data_files,
              std::vector<KeptFile>& logs, int& code, ScanLog& log) {
  if (name[0] == '\0') return;
  auto taken = [&](const std::string& path) -> const KeptFile* {
    for (const std::vector<KeptFile>* files : {&data_files, static_cast<const std::vector<KeptFile>*>(&logs)})
      for (const KeptFile& file : *files)
        if (win32::IsSameFile(path.c_str(), file.path.c_str())) return &file;
    return nullptr;
  };
  const std::string given = name;
  const KeptFile* clash = taken(given);
  if (clash == nullptr) {
    logs.push_back({given, std::string("the ") + what + " " + given});
    return;
  }
  const bool data_file = clash >= data_files.data() && clash < data_files.data() + data_files.size();
  std::string text;
  if (data_file && (clash->role == "the input file" || clash->role == "the output file")) {
    // The words users and their scripts know for this case.
    text = std::string(what[0] == 'X' ? "XML log" : "Log") +
           " file name is the name of the input or output file: " + given +
           (what[0] == 'X' ? ". The XML log is not written." : ". The log is not written.");
    SetOptionText(name, "");
  } else {
    text = std::string("The ") + what + " " + given + " would take the place of " + clash->role;
    const std::string beside = given + "_log";
    if (!data_file && beside.size() < kOptionTextSize && taken(beside) == nullptr) {
      text += ": it is written to " + beside;
      SetOptionText(name, beside);
      logs.push_back({beside, std::string("the ") + what + " " + beside});
    } else {
      text += std::string(": the ") + what + " is not written" + (data_file ? "" : " (" + beside + " is taken too)");
      SetOptionText(name, "");
    }
  }
  ScanMessage(log, warning, text);
  SetScanCode(code, warning);
}

// The logs of a run apart from its data files and from each other.
void PlaceLogs(const std::string& input, const std::string& output, const std::string& config_path,
               const Direction& direction, int& code, ScanLog& log) {
  std::vector<KeptFile> data_files = {{WrittenOutput(output, direction), "the output file"}, {input, "the input file"}};
  if (!config_path.empty()) data_files.push_back({config_path, "the configuration file " + config_path});
  const std::string status_log = StatusLogName(direction);
  std::vector<KeptFile> logs = {{status_log, "the status log " + status_log}};
  PlaceLog(*direction.TextLogFileName, "text log", kTextLogNameTooLong, data_files, logs, code, log);
  PlaceLog(*direction.XmlLogFileName, "XML log", kIgnoredArgument, data_files, logs, code, log);
}

// The folder of the running program followed by "schemas".
std::string DefaultSchemaDirectory(const char* program) {
  std::string path = LocalToUtf8(program);
  // Both separators: a Linux program path is spelt with "/".
  std::size_t cut = std::string::npos;
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] == '\\' || path[i] == '/') {
      cut = i;
      break;
    }
  }
  path = cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
  return path + "schemas";
}

}  // namespace

std::string LocalToUtf8(const char* text) { return STEPUtil::LocalToUtf8(text); }

bool ArgumentToUtf8(const char* text, std::string& utf8) {
  std::string converted = STEPUtil::LocalToUtf8(text);
  // Only the empty text converts to nothing.
  if (converted.empty() && text != nullptr && *text != '\0') return false;
  utf8 = std::move(converted);
  return true;
}

std::string ShownArgument(const char* argument) {
  std::string utf8;
  if (ArgumentToUtf8(argument, utf8)) return utf8;
  std::string shown;
  for (const char* c = argument; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(*c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown;
}

int ScanCommandLine(int argc, char** argv, std::string& input, std::string& output, const Direction& direction,
                    ScanLog& log) {
  log.clear();
  int code = dv_inienv(argc, argv);
  if (code != 0) {
    ScanMessage(log, code, kEnvironmentFailure);
  }
  direction.set_defaults();

  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-?") == 0) {
      std::fputs(direction.usage, stdout);
      std::fflush(stdout);
      return kUsageShown;
    }
  }

  option_sources::NoteCollector notes;
  std::string config_path;
  // A switch given twice takes its last value: -i and -o are checked once the
  // whole line is read.
  const char* input_argument = nullptr;
  const char* output_argument = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const std::size_t length = std::strlen(argument);
    const char letter = argument[0] == '-' ? argument[1] : '\0';
    const char* value = length >= 2 ? argument + 2 : "";

    auto ignore = [&] {
      ScanMessage(log, kIgnoredArgument, "Ignored an invalid command-line argument " + ShownArgument(argument));
      SetScanCode(code, kIgnoredArgument);
    };
    // A path that does not convert would be stored empty and name another file.
    std::string path;
    const bool converted = ArgumentToUtf8(value, path);
    auto unconverted = [&](int number, const char* what) {
      ScanMessage(log, number,
                  std::string(what) + " cannot be converted from the local code page: " + ShownArgument(argument));
    };

    if (letter == '\0') {
      ignore();
      continue;
    }
    // "-i part.stp": the name belongs right after the letter, and the next
    // argument would otherwise be ignored with no word on why.
    // A name of blanks only is no name either, as in the configuration file.
    if (OnlyBlanks(value) && std::strchr("ixlcs", letter) != nullptr) {
      if (letter == 'i') {
        // The last -i decides: an earlier one, empty or not, is not checked.
        input_argument = argument;
        continue;
      }
      const int warning = letter == 'l' ? kTextLogNameTooLong : letter == 'c' ? kConfigFileNotFound : kIgnoredArgument;
      ScanMessage(log, warning,
                  value[0] == '\0' ? std::string("-") + letter + " has no name: write it right after -" + letter +
                                         ", with no blank (-" + letter + "<file>). The argument is ignored."
                                   : std::string("-") + letter +
                                         " has only blanks, which count as no value. The argument is ignored.");
      SetScanCode(code, warning);
      continue;
    }
    switch (letter) {
      case 'i': input_argument = argument; break;
      case 'o': output_argument = argument; break;
      case 's':
        if (!converted) {
          unconverted(kSchemaPathTooLong, "Schema file path name");
          SetScanCode(code, kSchemaPathTooLong);
        } else if (length > kLongestPathArgument || !SetOptionText(*direction.SchemaFilesPath, path)) {
          ScanMessage(log, kSchemaPathTooLong, "Schema file path name is too long");
          SetScanCode(code, kSchemaPathTooLong);
        }
        break;
      case 'x':
        if (!converted) {
          unconverted(kIgnoredArgument, "XML log file name");
          SetScanCode(code, kIgnoredArgument);
        } else if (length > kLongestPathArgument || !SetOptionText(*direction.XmlLogFileName, path)) {
          ScanMessage(log, kIgnoredArgument, "XML log file name is too long.");
          SetScanCode(code, kIgnoredArgument);
        }
        break;
      case 'l':
        if (!converted) {
          unconverted(kTextLogNameTooLong, "Log file name");
          SetScanCode(code, kTextLogNameTooLong);
        } else if (length > kLongestPathArgument || !SetOptionText(*direction.TextLogFileName, path)) {
          ScanMessage(log, kTextLogNameTooLong, "Log file name is too long.");
          SetScanCode(code, kTextLogNameTooLong);
        }
        break;
      case 'c':
        config_path = path;
        if (!converted) {
          unconverted(kConfigFileNotFound, "Config file name");
          config_path.clear();
          SetScanCode(code, kConfigFileNotFound);
        } else if (const int problem = ConfigFileProblem(config_path); problem != 0) {
          ScanMessage(log, kConfigFileNotFound,
                      std::string(problem == ENOENT ? "Config file is not found: " : "Config file cannot be read: ") +
                          config_path + ": " + std::strerror(problem) + ". The argument is ignored.");
          config_path.clear();
          SetScanCode(code, kConfigFileNotFound);
        }
        break;
      case '@':
        if (value[0] == '1') {
          std::string name;
          if (!ArgumentToUtf8(value + 1, name) || !SetOptionText(*direction.ShareProgressInfoName, name)) ignore();
        }
        break;
      case 'd': option_sources::SwitchLong(letter, value, *direction.DebugLevel); break;
      case 'P': option_sources::SwitchLong(letter, value, *direction.ProductId); break;
      default:
        if (!direction.own_switch || !direction.own_switch(letter, value)) ignore();
        break;
    }
    ShowValueNotes(notes, code, log);
  }

  if (input_argument != nullptr) {
    const std::size_t length = std::strlen(input_argument);
    if (length == 2 || OnlyBlanks(input_argument + 2)) {
      ScanMessage(log, kNoInputName,
                  length == 2 ? "Input file name is not specified: write it right after -i, with no blank (-i<file>)"
                              : "Input file name is not specified: -i has only blanks, which count as no value");
      std::fputs(direction.usage, stderr);
      return kNoInputName;
    }
    if (const int stop = PathOfArgument(input_argument, kInputNameTooLong, kNoInputName, "Input", input, log))
      return stop;
    if (!InputExists(input)) {
      if (direction.gav_to_step && InputExists(input + ".gav")) {
        input += ".gav";
      } else {
        ScanMessage(log, kInputNotFound,
                    "Input file is not found: " + input +
                        (input == "-" ? " (- stands for the standard input, which the programs do not read: "
                                        "name a file)"
                                      : ""));
        return kInputNotFound;
      }
    }
  }
  if (output_argument != nullptr) {
    if (const int stop = PathOfArgument(output_argument, kOutputNameTooLong, kNoOutputName, "Output", output, log))
      return stop;
  }
  const bool input_seen = input_argument != nullptr;
  const bool output_seen = output_argument != nullptr;

  ConfigFileMessages config_messages;
  direction.read_config_file(config_path);
  // A file that gives the program nothing is as good as none: warning 60.
  const char* section = direction.gav_to_step ? "GAV2STEP" : "STEP2GAV";
  const bool section_used = config_path.empty() || option_sources::NoteUnknownKeys(config_path, section);
  config_messages.Show(code, log);
  if (!section_used) {
    ScanMessage(log, kConfigFileNotFound,
                "The configuration file " + config_path + " has nothing in the section [" + section +
                    "], the one this program reads: nothing of it is used");
    SetScanCode(code, kConfigFileNotFound);
  }
  if (direction.gav_to_step && direction.apply_product_profile) direction.apply_product_profile();
  direction.read_environment();
  if (direction.gav_to_step) direction.adjust_options(output);
  ShowValueNotes(notes, code, log);

  if (!input_seen) {
    ScanMessage(log, kNoInputName, "Input file name is not specified");
    std::fputs(direction.usage, stderr);
    return kNoInputName;
  }
  // "-o" alone or a folder: there is no output file name.
  if (!output_seen || NamesNoFile(output) || OnlyBlanks(output.c_str())) {
    ScanMessage(log, kNoOutputName,
                output_seen && output.empty() ? "Output file name is not specified: write it right after "
                                                "-o, with no blank (-o<file>)"
                : output_seen && OnlyBlanks(output.c_str())
                    ? "Output file name is not specified: -o has only blanks, which count as no value"
                : output_seen ? "Output file name is not specified: " + output + " names no file"
                              : std::string("Output file name is not specified"));
    return kNoOutputName;
  }
  if (const std::string problem = OutputStreamProblem(output); !problem.empty()) {
    ScanMessage(log, kNoOutputName, "Output file name is not specified: " + problem);
    return kNoOutputName;
  }
  // The output written over the input would destroy it; the files are
  // compared, not the spellings.
  if (win32::IsSameFile(WrittenOutput(output, direction).c_str(), input.c_str())) {
    ScanMessage(log, kNoOutputName, "Output file name is the name of the input file: " + output);
    return kNoOutputName;
  }
  // Nor may it replace the status log's history, which the next run would append to it.
  if (const std::string status_log = StatusLogName(direction);
      win32::IsSameFile(WrittenOutput(output, direction).c_str(), status_log.c_str())) {
    ScanMessage(
        log, kNoOutputName,
        "Output file name is the name of the status log " + status_log + ", whose history it would replace: " + output);
    return kNoOutputName;
  }
  if (!direction.gav_to_step) {
    direction.adjust_options(input);
    ShowValueNotes(notes, code, log);
  }

  // Paths keep the separators they were given with: messages show them as the
  // user wrote them, and every open takes "\\" and "/" alike.
  if (direction.SchemaFilesPath[0][0] == '\0') {
    // A program folder too deep for the field leaves it empty rather than
    // naming a cut, wrong folder; the user did nothing wrong.
    SetOptionText(*direction.SchemaFilesPath, DefaultSchemaDirectory(argc > 0 ? argv[0] : nullptr));
  }
  PlaceLogs(input, output, config_path, direction, code, log);
  dv_stdbfg(static_cast<int>(*direction.DebugLevel));
  if (!direction.gav_to_step && *direction.DebugLevel > 0 && direction.show_settings)
    direction.show_settings(input, output);
  return code;
}

bool IsFileNameError(int scan_code) {
  switch (scan_code) {
    case kNoInputName:
    case kInputNameTooLong:
    case kInputNotFound:
    case kNoOutputName:
    case kOutputNameTooLong: return true;
    default: return false;
  }
}

bool LogScanCode(int scan_code, const ScanLog& log, const char* xml_log_file_name) {
  if (xml_log_file_name[0] != '\0') {
    // Every message of the scan with its code; the code that ends the run also as its error entry.
    for (const ScanMessageRecord& message : log) {
      dv_LogMessage(dv_GetModel(), message.error ? kErrorMessage : kWarningMessage, message.number,
                    message.text.c_str());
      if (scan_code == kValueError && message.error && message.number == kValueError)
        dv_LogErrorInfo(dv_GetModel(), kReadingCategory, 0, nullptr, message.text.c_str());
    }
    if (scan_code >= kFirstStopCode) LogArgumentError(scan_code);
  }
  return scan_code >= kFirstStopCode || scan_code == kValueError;
}

void LogArgumentError(int code) {
  if (code == 0) return;
  struct Row {
    int code;
    const char* text;
    int category;
  };
  static constexpr Row kRows[] = {
      {kNoInputName, "Input file name is not specified", kInputFileCategory},
      {kInputNameTooLong, "Input file name is too long", kInputFileCategory},
      {kInputNotFound, "Input file is not found", kInputFileCategory},
      {kNoOutputName, "Output file name is not specified", kOutputFileCategory},
      {kOutputNameTooLong, "Output file name is too long", kOutputFileCategory},
      {kSchemaPathTooLong, "Schema file path name is too long", kSchemaCategory},
      {kEnvironmentFailed, kEnvironmentFailure, kScanWarningCategory},
  };
  const char* text = "";
  int category = kScanWarningCategory;
  for (const Row& row : kRows) {
    if (row.code == code) {
      text = row.text;
      category = row.category;
    }
  }
  dv_LogErrorInfo(dv_GetModel(), category, 0, nullptr, text);
}

StatusLog::StatusLog(const char* name) : name_(name), opened_(dv_InitializeStatusLogFile(name) == 0) {}

StatusLog::~StatusLog() {
  // An exception on its way to the last guard ends the run with 999.
  if (!ended_ && std::uncaught_exceptions() > 0) End(kException);
}

int StatusLog::EndScan(int scan_code) {
  return Record(scan_code, scan_code == kValueError ? "a command-line value is in error" : nullptr);
}

int StatusLog::End(int exit_code) { return Record(exit_code, nullptr); }

int StatusLog::Record(int exit_code, const char* cause) {
  ended_ = true;
  if (exit_code == kSuccess || !opened_) return exit_code;
  if (cause == nullptr) {
    switch (exit_code) {
      case kReadFailed: cause = "reading the input failed"; break;
      case kWriteFailed: cause = "writing the output failed"; break;
      case kFileCheckFailed: cause = "the input or the output file cannot be used"; break;
      case kEnvironmentFailed: cause = "the GAV kernel's environment could not be set up"; break;
      case kSchemaPathTooLong: cause = "the schema path is too long"; break;
      case kException: cause = "an exception occurred"; break;
      default: cause = "a command-line error"; break;
    }
  }
  // The conversion calls close the log at their end: it is opened again to append.
  if (dv_InitializeStatusLogFile(name_) != 0) return exit_code;
  const std::string line = "Run failed with exit code " + std::to_string(exit_code) + ": " + cause + ".";
  dv_ShowMessageInStatusLog(line.c_str());
  dv_TerminateStatusLogFile();
  return exit_code;
}

bool ShareOneMallocArenaUnderAMemoryLimit() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return ::mallopt(M_ARENA_MAX, 1) == 1;
  }
  return false;
}

int GuardedMain(const std::function<int()>& body) {
  // A write past the limit on the size of files (ulimit -f) fails with EFBIG
  // instead of killing the process: the failed write is reported, the run
  // ends with its step's code and its temporary files are removed.
  std::signal(SIGXFSZ, SIG_IGN);
  ShareOneMallocArenaUnderAMemoryLimit();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Out of memory where no layer below could fail its step: the same code,
    // with the reason.
    std::fprintf(stderr, "ERROR  : Out of memory\n");
    std::printf("an exception occurred.\n");
    std::fflush(stdout);
    return kException;
  } catch (...) {
    // The last guard: whatever the library lets out, of any type, ends as
    // 999 with its message rather than in std::terminate with none.
    std::printf("an exception occurred.\n");
    std::fflush(stdout);
    return kException;
  }
}

}  // namespace frame
