#include "facade/Pellam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "core/ConversionFlags.h"
#include "core/FileReadability.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "core/Version.h"
#include "facade/GavOutputPath.h"
#include "facade/PellamState.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseP28.h"
#include "step_toolkit/RoseSchema.h"
#include "win32/Files.h"
#include "win32/LogFiles.h"
#include "win32/Locale.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "writer/WriterPaths.h"

bool Part28Enabled = false;
std::unique_ptr<STEPErrorReporter> ErrorReporterInstance;

namespace {

ConversionFlags& flags = CurrentConversionFlags;

enum FileCheckResult : long { kInputNotReadable = 140, kOutputNotWritable = 240 };

// Whether the folder takes a new file, proved by one of the check's own: the
// output's name is never created, so a run that finishes meanwhile keeps its
// file and a concurrent run's file never fails this check. 0, or why not (an
// errno value).
int FolderRefusesNewFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  const std::string stem = (folder == "/" ? std::string() : folder) + "/.pellam-check-" + std::to_string(::getpid());
  for (int n = 0; n < 100; ++n) {
    const std::string probe = stem + "-" + std::to_string(n);
    const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
      ::close(made);
      ::unlink(probe.c_str());
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Writability without harm: an existing output must be a regular file this
// user may write (it is opened for appending, never truncated, and a FIFO or
// device is never opened), and its folder must take a new file, since the
// writers put the new file in place of the old one through a file beside it.
// Empty, or why the file cannot be written, in the user's words.
std::string WhyNotWritable(const std::string& name) {
  const std::string native = win32::ToNativePath(name.c_str());
  if (native.empty()) return "the name cannot be converted to the local code page";
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  struct stat info {};
  if (::stat(native.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) return "it is not a regular file";
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  const int refused = FolderRefusesNewFile(folder);
  if (refused == 0) return std::string();
  return std::strerror(refused);
}

// Whether a log may be opened at the name, tried without harm: a file that
// is there is not emptied, one that is not is not left behind.
bool LogMayBeOpened(const char* name) {
  struct stat info {};
  const bool existed = ::lstat(win32::ToNativePath(name).c_str(), &info) == 0;
  std::FILE* file = win32::OpenLogFile(name, "a");
  if (file == nullptr) return false;
  std::fclose(file);
  if (!existed) win32::remove(name);
  return true;
}

// The held text so far into the log's file; false when it cannot be written.
bool CopyHeldLog(std::FILE* held, std::FILE* log) {
  std::rewind(held);
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, held)) > 0;)
    if (std::fwrite(block, 1, n, log) != n) return false;
  return std::fflush(log) == 0;
}

}  // namespace

void Pellam::KeepLogsOffFilesRead(const std::vector<std::string>& files_read) {
  auto read = [&](const std::string& name) {
    for (const std::string& file : files_read)
      if (win32::IsSameFile(name.c_str(), file.c_str())) return true;
    return false;
  };
  // Beside the part: "_log" after the log's name, unless that is a part too or the other log.
  auto beside = [&](const std::string& name, const std::string& other_log) {
    const std::string target = name + "_log";
    return read(target) || win32::IsSameFile(target.c_str(), other_log.c_str()) ? std::string() : target;
  };
  std::string text_log_name = HeldTextLogName;
  if (LogInitialized && read(XmlLogName)) {
    const std::string target = beside(XmlLogName, text_log_name);
    std::string text = "The XML log " + XmlLogName + " is a part file the input refers to, which it would replace";
    if (!target.empty() && dv_LogMoveTo(target.c_str()) == 0) {
      text += ": it is written to " + target;
      XmlLogName = target;
    } else {
      text += ": the XML log is not written";
      dv_LogMoveTo(nullptr);
      LogInitialized = false;
      KernelLogEnabled = false;
    }
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
  if (HeldTextLogName.empty()) return;
  HeldTextLogName.clear();
  if (read(text_log_name)) {
    const std::string target = beside(text_log_name, XmlLogName);
    std::string text = "The text log " + text_log_name + " is a part file the input refers to, which it would empty";
    text += target.empty() ? ": its messages follow on the console" : ": it is written to " + target;
    ShowMessage(kWarningMessage, 0, text.c_str());
    text_log_name = target;
  }
  std::FILE* held = TextLogFile;
  // A held log that took no more has sent its messages to the console since
  // (and said so): what it took goes to its file, as far as that takes it.
  if (TextLogHandle != held) {
    if (std::FILE* log = text_log_name.empty() ? nullptr : win32::OpenLogFile(text_log_name.c_str(), "w")) {
      CopyHeldLog(held, log);
      std::fclose(log);
    }
    std::fclose(held);
    TextLogFile = nullptr;
    return;
  }
  std::FILE* log = text_log_name.empty() ? nullptr : win32::OpenLogFile(text_log_name.c_str(), "w");
  int reason = errno;
  errno = 0;
  const bool copied = log != nullptr && CopyHeldLog(held, log);
  if (log != nullptr && !copied) reason = errno != 0 ? errno : EIO;
  TextLogFile = log;
  TextLogHandle = log;
  ErrorReporterInstance->stream(log);
  if (!copied) {
    // The messages held so far come to the console, as every later one.
    if (log != nullptr) std::fclose(log);
    TextLogFile = nullptr;
    TextLogHandle = nullptr;
    ErrorReporterInstance->stream(nullptr);
    std::rewind(held);
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, held)) > 0;) std::fwrite(block, 1, n, stdout);
    std::fflush(stdout);
    if (log != nullptr) {
      // Opened, but it takes no more (a full disk): as a log that fills up later.
      const std::string text =
          std::string("The log cannot be written (") + std::strerror(reason) + "); its messages follow here.";
      ShowMessage(kWarningMessage, 0, text.c_str());
    } else if (!text_log_name.empty()) {
      const std::string text = "Error opening Log file " + text_log_name + ": " + win32::LogRefusalReason(reason);
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
  }
  std::fclose(held);
}

long Pellam::DefaultLayer() { return flags.default_layer; }
bool Pellam::IsConvertLayer() { return flags.convert_layer; }
bool Pellam::IsConvertVisibility() { return flags.convert_visibility; }
bool Pellam::IsConvertLineType() { return flags.convert_line_type; }
bool Pellam::IsConvertLineWidth() { return flags.convert_line_width; }
bool Pellam::IsRead1byteEncodedChar() { return flags.read_1byte_encoded_char; }
void Pellam::DefaultLayer(long layer) { flags.default_layer = layer < 0 ? -1 : layer; }
void Pellam::ConvertLayer(bool on) { flags.convert_layer = on; }
void Pellam::ConvertVisibility(bool on) { flags.convert_visibility = on; }
void Pellam::ConvertLineType(bool on) { flags.convert_line_type = on; }
void Pellam::ConvertLineWidth(bool on) { flags.convert_line_width = on; }
void Pellam::Read1byteEncodedChar(bool on) { flags.read_1byte_encoded_char = on; }

Pellam::Pellam(const char* text_log_name, __tag_dv_process_type__ process_type, bool part28, long default_layer,
               bool convert_layer, bool convert_visibility, bool convert_line_type, bool convert_line_width,
               bool read_1byte_encoded_char, const char* schema_directory)
    : ProcessType(process_type) {
  DefaultLayer(default_layer);
  ConvertLayer(convert_layer);
  ConvertVisibility(convert_visibility);
  ConvertLineType(convert_line_type);
  ConvertLineWidth(convert_line_width);
  Read1byteEncodedChar(read_1byte_encoded_char);

  ShownCatalogueWarnings.emplace();
  if (ErrorReporterInstance == nullptr) ErrorReporterInstance = std::make_unique<STEPErrorReporter>();
  // Its own log file goes off before it learns the name: naming it would
  // otherwise open (and truncate) a file under a name still spelt for Windows.
  ErrorReporterInstance->ownLogFile(false);
  ErrorReporterInstance->logFileName(text_log_name ? text_log_name : "");
  ErrorReporterInstance->stream(TextLogFile);

  RoseContext& toolkit = rose_context();
  toolkit.errorReporter(new ToolkitMessageReporter());
  toolkit.errorReporter()->minimumSeverity(ROSE_WARNING);
  toolkit.errorReporter()->fatalSeverity(ROSE_FATAL);
  if (schema_directory != nullptr) toolkit.schemaDirectory(schema_directory);
  RoseSchema::merged();

  if (part28 || process_type == dv_StepToGav) {
    Part28Enabled = true;
    rose_p28::registerFormats();
  }

  toolkit.headerOrganization({"Koravel, Inc.", "https://www.koravel.example"});
  char preprocessor_version[64];
  std::snprintf(preprocessor_version, sizeof preprocessor_version, "Kestrin Pellam v%d.%d.%d.%d", pellam::kVersionMajor,
                pellam::kVersionMinor, pellam::kVersionRelease, pellam::kVersionBuild);
  toolkit.preprocessorVersion(preprocessor_version);

  const char* locale = win32::LocaleNameOfPrimaryLanguage(win32::PRIMARYLANGID(win32::GetUserDefaultLangID()));
  if (locale != nullptr) win32::setlocale(LC_CTYPE, locale);

  dv_RegisterWarningCallback(dv_GetModel(), OnKernelWarning, nullptr);
  dv_SetFuncShowMessageString(ShowMessage);
}

Pellam::~Pellam() {
  // A run that ended before its read still puts its text log in place.
  if (!HeldTextLogName.empty()) KeepLogsOffFilesRead({});
  EndProgressLine();
  ShownCatalogueWarnings.reset();
  if (LogInitialized) {
    dv_LogEndTime();
    dv_LogWriteAllStoredInfo();
    dv_LogTerminate();
    KernelLogEnabled = false;
  }
  if (ProgressShared) {
    dv_EndShareProgressInfoFromKernelSide();
    ProgressShared = false;
  }
  dv_TerminateStatusLogFile();
  dv_clrall();
  if (TextLogFile != nullptr) {
    std::fclose(TextLogFile);
    TextLogFile = nullptr;
    TextLogHandle = nullptr;
  }
  ErrorReporterInstance.reset();
  rose_context().errorReporter(nullptr);
  // The conversion's temporary files that were neither put in place nor kept
  // go with it: a step an exception ended (out of memory in the middle of a
  // save) never removed its own.
  win32::RemoveAllTemporaryFiles();
}

void Pellam::InitializeLog(const char* xml_log_name, const char* text_log_name, const std::string& native_file,
                           __tag_dv_process_type__ process_type) {
  if (xml_log_name != nullptr && *xml_log_name != '\0') {
    errno = 0;
    const int opened = dv_LogInitialize(xml_log_name, process_type, 1, 1);
    const int reason = errno;
    dv_LogStartTime();
    if (opened == 0) {
      LogInitialized = true;
      XmlLogName = xml_log_name;
      if (ErrorReporterInstance != nullptr) KernelLogEnabled = true;
    } else {
      const std::string text = std::string("The XML log ") + xml_log_name + " is not written: " +
                               (reason != 0 ? win32::LogRefusalReason(reason) : "the name cannot be used");
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
    // Room for any Linux path: the program's folder may be deep.
    char module[4096] = {};
    win32::GetModuleFileNameA(nullptr, module, sizeof module);
    dv_LogModuleName(module);
    dv_SetModelProductVer(dv_GetModel(), pellam::kVersionMajor, pellam::kVersionMinor, pellam::kVersionRelease,
                          pellam::kVersionBuild);
    dv_SetNativeFileName(dv_GetModel(), native_file.c_str());
    dv_LogOutputNativeFileName(native_file.c_str());
  }

  if (text_log_name != nullptr && *text_log_name != '\0' && ErrorReporterInstance != nullptr) {
    // Never through a link, never another user's file, never a FIFO. A STEP
    // file may refer to a part file of the log's name, which the log must
    // neither empty before it is read nor replace: STEP2gav's log is held
    // apart until the read has found its part files.
    if (process_type == dv_StepToGav && LogMayBeOpened(text_log_name)) TextLogFile = std::tmpfile();
    if (TextLogFile != nullptr)
      HeldTextLogName = text_log_name;
    else
      TextLogFile = win32::OpenLogFile(text_log_name, "w");
    TextLogHandle = TextLogFile;
    if (TextLogFile != nullptr) {
      ErrorReporterInstance->stream(TextLogFile);
    } else {
      const int reason = errno;
      // The run goes on, its messages on the console.
      const std::string text =
          std::string("Error opening Log file ") + text_log_name + ": " + win32::LogRefusalReason(reason);
      ShowMessage(kWarningMessage, 0, text.c_str());
    }
  }
}

std::string Pellam::OutputFileName(const std::string& output, __tag_dv_process_type__ process_type, bool part28) {
  if (process_type == dv_GavToStep) return NameStepOutput(output, part28).Path();
  if (process_type == dv_StepToGav) return GavOutputPath(output);
  return output;
}

pellam::Status Pellam::CheckFileStatus(const std::string& input, const std::string& output,
                                       __tag_dv_process_type__ process_type) {
  if (!input.empty()) {
    if (const std::string why = WhyNotReadable(input); !why.empty()) {
      ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr,
                  ("Cannot open input file: " + input + ": " + why).c_str());
      return pellam::Error{pellam::ErrorKind::kInputNotReadable, kInputNotReadable, input};
    }
  }
  if (output.empty()) return pellam::Status();

  const std::string test_name = OutputFileName(output, process_type, Part28Enabled);
  if (process_type == dv_GavToStep && test_name != output) {
    const std::string text =
        "Output file extension is automatically set as \"." + NameStepOutput(output, Part28Enabled).extension + "\"";
    ReportMessage("CheckFileStatus", 1, text.c_str());
  }

  // A folder's name gets the extension like any other: the output lands beside the folder.
  struct stat given {};
  if (test_name != output && ::stat(win32::ToNativePath(output.c_str()).c_str(), &given) == 0 &&
      S_ISDIR(given.st_mode)) {
    const std::string text = "Output file name " + output + " is a folder: the output is written to " + test_name;
    ShowMessage(kWarningMessage, 0, text.c_str());
  }

  CheckedOutput = test_name;
  if (const std::string why = WhyNotWritable(test_name); !why.empty()) {
    ReportError(dv_GetModel(), kOutputFileCategory, 0, nullptr,
                ("Cannot open output file: " + output + ": " + why).c_str());
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kOutputNotWritable, test_name};
  }
  return pellam::Status();
}

void Pellam::PrepareConversion(long debug_level, const char* progress_channel) {
  dv_stdbfg(static_cast<int>(debug_level));
  if (debug_level > 3) rose_context().errorReporter()->minimumSeverity(0);
  if (progress_channel[0] != '\0') {
    ProgressShared = true;
    dv_StartShareProgressInfoFromKernelSide(progress_channel);
    dv_ActivateProcessMeterMain(0);
    dv_ActivateProcessMeterSub(0);
  }
}
