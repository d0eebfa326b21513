#include "ProgramFrame.h"

#include <cstdio>
#include <cstring>

#include "OptionSources.h"
#include "core/KernelCalls.h"
#include "core/Messages.h"
#include "core/TextEncoding.h"

namespace frame {
namespace {

// Longest switch argument that may carry a path, minus sign and letter included
// (bytes of the local code page): a path of at most 260 bytes is accepted.
constexpr std::size_t kLongestPathArgument = 262;

void ScanMessage(const std::string& text) { dv_ShowMessageString(kErrorMessage, 0, text.c_str()); }

// Once a stop code is set no later event replaces it: a failed kernel set-up
// or a schema path that is too long must still end the run, whatever follows.
void SetScanCode(int& code, int event) {
  if (code >= kFirstStopCode) return;
  code = event;
}

// Paths are kept in UTF-8; the kernel converts them to the name the system
// opens, under the rule every other open of the run follows.
bool FileExists(const std::string& path) { return dv_CheckFileStatus2(path.c_str()) == 0; }

void SlashesToBackslashes(std::string& text) {
  for (char& c : text)
    if (c == '/') c = '\\';
}

void SlashesToBackslashes(OptionText& field) {
  for (char* c = field; *c != '\0'; ++c)
    if (*c == '/') *c = '\\';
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
  path = cut == std::string::npos ? std::string(".\\") : path.substr(0, cut + 1);
  return path + "schemas";
}

}  // namespace

std::string LocalToUtf8(const char* text) { return STEPUtil::LocalToUtf8(text); }

int ScanCommandLine(int argc, char** argv, std::string& input, std::string& output, const Direction& direction) {
  int code = dv_inienv(argc, argv);
  if (code != 0) {
    std::printf("Error : Failed to initialize VOD environment\n");
    std::fflush(stdout);
  }
  direction.set_defaults();

  std::string config_path;
  bool input_seen = false;
  bool output_seen = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const std::size_t length = std::strlen(argument);
    const char letter = argument[0] == '-' ? argument[1] : '\0';
    const char* value = length >= 2 ? argument + 2 : "";

    auto ignore = [&] {
      ScanMessage("Ignored an invalid command-line argument " + LocalToUtf8(argument));
      SetScanCode(code, kIgnoredArgument);
    };

    if (letter == '\0') {
      ignore();
      continue;
    }
    switch (letter) {
      case 'i': {
        input_seen = true;
        if (length > kLongestPathArgument) {
          ScanMessage("Input file name is too long");
          return kInputNameTooLong;
        }
        input = LocalToUtf8(value);
        if (!FileExists(input)) {
          if (direction.gav_to_step && FileExists(input + ".gav")) {
            input += ".gav";
          } else {
            ScanMessage("Input file is not found");
            return kInputNotFound;
          }
        }
        break;
      }
      case 'o':
        output_seen = true;
        if (length > kLongestPathArgument) {
          ScanMessage("Output file name is too long");
          return kOutputNameTooLong;
        }
        output = LocalToUtf8(value);
        break;
      case 's':
        if (length > kLongestPathArgument || !SetOptionText(*direction.SchemaFilesPath, LocalToUtf8(value))) {
          ScanMessage("Schema file path name is too long");
          SetScanCode(code, kSchemaPathTooLong);
        }
        break;
      case 'x':
        if (length > kLongestPathArgument || !SetOptionText(*direction.XmlLogFileName, LocalToUtf8(value))) {
          ScanMessage("XML log file name is too long.");
          SetScanCode(code, kIgnoredArgument);
        }
        break;
      case 'l':
        if (length > kLongestPathArgument || !SetOptionText(*direction.TextLogFileName, LocalToUtf8(value))) {
          ScanMessage("Log file name is too long.");
          SetScanCode(code, kTextLogNameTooLong);
        }
        break;
      case 'c':
        config_path = LocalToUtf8(value);
        if (!FileExists(config_path)) {
          ScanMessage("Config file is not found. The argument is ignored.");
          config_path.clear();
          SetScanCode(code, kConfigFileNotFound);
        }
        break;
      case '@':
        if (value[0] == '1' && !SetOptionText(*direction.ShareProgressInfoName, LocalToUtf8(value + 1))) ignore();
        break;
      case 'd':
        option_sources::ScanLong(value, *direction.DebugLevel);
        break;
      case 'P':
        option_sources::ScanLong(value, *direction.ProductId);
        break;
      default:
        if (!direction.own_switch || !direction.own_switch(letter, value)) ignore();
        break;
    }
  }

  direction.read_config_file(config_path);
  if (direction.gav_to_step && direction.apply_product_profile) direction.apply_product_profile();
  direction.read_environment();
  if (direction.gav_to_step) direction.adjust_options(output);

  if (!input_seen) {
    ScanMessage("Input file name is not specified");
    return kNoInputName;
  }
  if (!output_seen) {
    ScanMessage("Output file name is not specified");
    return kNoOutputName;
  }
  if (!direction.gav_to_step) direction.adjust_options(input);

  SlashesToBackslashes(direction.gav_to_step ? output : input);
  if (direction.SchemaFilesPath[0][0] != '\0') {
    SlashesToBackslashes(*direction.SchemaFilesPath);
  } else {
    // A program folder too deep for the field leaves it empty rather than
    // naming a cut, wrong folder; the user did nothing wrong.
    SetOptionText(*direction.SchemaFilesPath, DefaultSchemaDirectory(argc > 0 ? argv[0] : nullptr));
  }
  SlashesToBackslashes(*direction.XmlLogFileName);
  SlashesToBackslashes(*direction.TextLogFileName);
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
    case kOutputNameTooLong:
      return true;
    default:
      return false;
  }
}

bool LogScanCode(int scan_code, const char* xml_log_file_name) {
  if (scan_code == 0) return false;
  if (xml_log_file_name[0] != '\0') LogArgumentError(scan_code);
  return scan_code >= kFirstStopCode;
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

int GuardedMain(const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    std::printf("an exception occurred.\n");
    std::fflush(stdout);
    return kException;
  }
}

}  // namespace frame
