// The STEP-to-GAV calls of the facade: read a STEP file into the kernel
// model, then have the kernel write the model as a GAV file.
#include <cstdio>
#include <string>

#include "converters/ReaderPmiConverters.h"
#include "converters/ReaderPropertyConverters.h"
#include "converters/ViewConverters.h"
#include "core/Messages.h"
#include "facade/GavOutputPath.h"
#include "facade/Pellam.h"
#include "core/TextEncoding.h"
#include "core/Version.h"
#include "reader/STEP2VOD.h"

namespace {

// 250 when dv_stflwt cannot prepare the file and 601 when dv_wrtall fails; both go out with the
// kind kOutputNotWritable and the path actually written.
enum WriteGavResult : long { kGavNotPrepared = 250, kGavNotWritten = 601 };

// A reader code of 3, for example, is returned by ReadStep as 1003.
constexpr long kReaderCodeOffset = 1000;

// Kernel switches set before every GAV write.
constexpr int kWriteSwitchA = 142;
constexpr int kWriteSwitchB = 67;

// Only the ASCII letters of a are folded to lower case and b is compared as given, so b must be
// lower case: "TESK" matches "tesk", but nothing matches "TESK" as b.
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Each meter is switched on only around its own setting and off again afterwards, which leaves
// both off as PrepareConversion left them.
void SetBothMeters(int percent) {
  dv_ActivateProcessMeterMain(1);
  dv_SetProcessMeterMain(percent);
  dv_ActivateProcessMeterMain(0);
  dv_ActivateProcessMeterSub(1);
  dv_SetProcessMeterSub(percent);
  dv_ActivateProcessMeterSub(0);
}

}  // namespace

// The reader's temporary folder is the folder of the output CheckFileStatus tested, trailing
// separator included; without that check CheckedOutput is empty and the folder is left as the
// reader has it.
pellam::Status Pellam::ReadStep(const std::string& step_path, const ko_QnStepToGavOpt& options) {
  PrepareConversion(options.DebugLevel, options.ShareProgressInfoName);
  STEP2VOD reader(&options);
  const std::size_t separator = CheckedOutput.find_last_of("\\/");
  if (separator != std::string::npos) reader.Files.TemporaryFolder = CheckedOutput.substr(0, separator + 1);
  reader.Converters = {ReaderPmiConverters(), ReaderPropertyConverters(), ReaderViewConverters()};
  const pellam::Status read = reader.Read(step_path);
  std::vector<std::string> part_files;
  for (const auto& [path, body] : reader.Files.LoadedDocuments) part_files.push_back(path);
  // Runs whether the read succeeded or not, so the held text log always reaches its file.
  KeepLogsOffFilesRead(part_files);
  if (read) return read;
  pellam::Error failure = read.error();
  failure.code += kReaderCodeOffset;
  return failure;
}

pellam::Status Pellam::WriteGav(const std::string& gav_path, const ko_QnStepToGavOpt& options) {
  std::string path = gav_path;
  dv_ShowMessageInStatusLog("Start of writing GAV.");

  if (IsConvertLayer() && DefaultLayer() >= 0) {
    char text[256];
    std::snprintf(text, sizeof text, "The element without layer setting is converted to Number %ld layer.",
                  DefaultLayer());
    ShowMessage(kStatusMessage, 0, text);
  }

  dv_Handle model = dv_GetModel();
  int execution_type = 0;
  dv_GetModelExecutionType(model, &execution_type);
  int originating_id = 0;
  dv_GetModelOrgCadId(model, &originating_id);
  int destination_id = 0;
  dv_GetModelDstCadId(model, &destination_id);
  const long product_id = dv_GetProductIDFromSystemID(originating_id, destination_id);

  // The extension of the name's last part is handed to the kernel for the file and its per-body
  // files: "out/a.gv" sets ".gv", while "out.d/a" sets nothing because its period precedes the
  // separator.
  const PathMarks marks = FindMarks(path);
  if (HasOwnExtension(marks)) {
    const std::string extension = path.substr(marks.period);
    dv_SetFileExtension(extension.c_str());
    dv_SetFileExtensionForBody(extension.c_str());
  }
  // The same name that CheckFileStatus tested through OutputFileName.
  path = GavOutputPath(path);

  dv_SetSwitch(kWriteSwitchA, 1);
  dv_SetSwitch(kWriteSwitchB, 1);
  const int prepared = dv_stflwt(path.c_str(), originating_id, execution_type, product_id, pellam::kVersionMajor,
                                 pellam::kVersionMinor, pellam::kVersionRelease);
  dv_SetModelProductVer(model, pellam::kVersionMajor, pellam::kVersionMinor, pellam::kVersionRelease,
                        pellam::kVersionBuild);
  // The status log is closed on this early return too, just as the normal path closes it further
  // down.
  if (prepared != 0) {
    ReportError(model, kOutputFileCategory, 0, nullptr, "Error in dv_stflwt");
    dv_TerminateStatusLogFile();
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kGavNotPrepared, path, "dv_stflwt"};
  }

  std::string shown = path;
  const PathMarks shown_marks = FindMarks(shown);
  // Only the shown name loses a trailing ".tesk" in any case, its five characters with the period:
  // "a.TESK" is shown as "a", while path keeps it.
  if (HasOwnExtension(shown_marks) && EqualsNoCase(shown.substr(shown_marks.period + 1), "tesk"))
    shown.resize(shown.size() - 5);
  // Built without a size limit: a long path is shown whole.
  const std::string message = "Writing " + STEPUtil::Utf8ToLocal(shown.c_str()) + " ...";
  dv_ShowMessageString(kStatusMessage, 0, message.c_str());

  // A negative WriteOldFileRev means the switch is set without a revision.
  if (options.WriteOldFile > 0) {
    if (options.WriteOldFileRev >= 0) {
      dv_SetOldFileSwitchWithRev(static_cast<int>(options.WriteOldFile), static_cast<int>(options.WriteOldFileRev));
    } else {
      dv_SetOldFileSwitch(static_cast<int>(options.WriteOldFile));
    }
  }
  if (options.MakeAssemblyFlat > 0) dv_MakeAllAssemblyFlat(static_cast<int>(options.MakeAssemblyFlat));
  dv_ShowMessageInStatusLog("End of writing GAV.");
  dv_TerminateStatusLogFile();

  pellam::Status result;
  const int written = dv_wrtall();
  // The neutral files are closed and the progress ends at 100% even when dv_wrtall fails.
  dv_CloseNeutralFiles();
  if (written != 0) {
    ReportError(model, kOutputFileCategory, 0, nullptr, "Error in writing output file");
    result = pellam::Error{pellam::ErrorKind::kOutputNotWritable, kGavNotWritten, path, "dv_wrtall"};
  }
  ShowProgress("STATUS : Translated 100% of STEP file");
  EndProgressLine();
  SetBothMeters(100);
  return result;
}
