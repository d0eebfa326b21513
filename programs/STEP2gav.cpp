// STEP2gav: a STEP file to a GAV file.
#include <clocale>
#include <string>

#include "ProgramFrame.h"
#include "StepToGavCommandLine.h"
#include "facade/Pellam.h"

namespace {

int Run(int argc, char** argv) {
  ko_QnStepToGavOpt options;
  std::string input;
  std::string output;
  dv_SetCharacterSetMode(1);
  frame::ScanLog scan_log;
  const int scan_code = ParseCommandLine(argc, argv, input, output, options, scan_log);
  if (scan_code == frame::kUsageShown) return frame::kSuccess;
  if (scan_code == frame::kEnvironmentFailed || frame::IsFileNameError(scan_code)) return scan_code;

  Pellam pellam(options.TextLogFileName, dv_StepToGav, false, options.DefaultLayerNumber, options.ConvertLayer,
                options.ConvertVisibility, options.ConvertLineType, options.ConvertLineWidth,
                options.Read1byteEncodedCharacter, options.SchemaFilesPath);
  pellam.InitializeLog(options.XmlLogFileName, options.TextLogFileName, input, dv_StepToGav);
  const bool scan_ends = frame::LogScanCode(scan_code, scan_log, options.XmlLogFileName);
  // Opened once the XML log is: a status log that cannot be written is a warning there too.
  frame::StatusLog status_log("STEP2GAV");
  if (scan_ends) return status_log.EndScan(scan_code);

  // Each step has reported its failure; the exit code says which step failed.
  if (!pellam.CheckFileStatus(input, output, dv_StepToGav)) return status_log.End(frame::kFileCheckFailed);
  if (!pellam.ReadStep(input, options)) return status_log.End(frame::kReadFailed);
  if (!pellam.WriteGav(output, options)) return status_log.End(frame::kWriteFailed);
  return status_log.End(frame::kSuccess);
}

}  // namespace

int main(int argc, char** argv) {
  // The local code page of the arguments and file names is the user's locale.
  std::setlocale(LC_CTYPE, "");
  return frame::GuardedMain([&] { return Run(argc, argv); });
}
