// gav2STEP: a GAV file to a STEP file.
#include <clocale>
#include <string>

#include "GavToStepCommandLine.h"
#include "ProgramFrame.h"
#include "facade/Pellam.h"
#include "win32/Process.h"

namespace {

int Run(int argc, char** argv) {
  win32::SetErrorMode(win32::GetErrorMode() | win32::SEM_NOGPFAULTERRORBOX);
  ko_QnGavToStepOpt options;
  std::string input;
  std::string output;
  std::string config_file;
  dv_SetCharacterSetMode(1);
  frame::ScanLog scan_log;
  const int scan_code = ParseCommandLine(argc, argv, input, output, options, scan_log, &config_file);
  if (scan_code == frame::kUsageShown) return frame::kSuccess;
  if (frame::IsFileNameError(scan_code)) return scan_code;

  Pellam pellam(options.TextLogFileName, dv_GavToStep, options.ExportP28Xml, 0, false, false, false, false, false,
                nullptr);
  // The XML log names the file written.
  pellam.InitializeLog(options.XmlLogFileName, options.TextLogFileName,
                       Pellam::OutputFileName(output, dv_GavToStep, options.ExportP28Xml), dv_GavToStep);
  const bool scan_ends = frame::LogScanCode(scan_code, scan_log, options.XmlLogFileName);
  // Opened once the XML log is: a status log that cannot be written is a warning there too.
  frame::StatusLog status_log("GAV2STEP");
  if (scan_ends) return status_log.EndScan(scan_code);

  // Each step has reported its failure; the exit code says which step failed.
  if (!pellam.CheckFileStatus(input, output, dv_GavToStep)) return status_log.End(frame::kFileCheckFailed);
  long target = 100;
  if (!pellam.ReadGav(input, output, options, &target)) return status_log.End(frame::kReadFailed);
  if (!pellam.WriteStep(output, options, config_file)) return status_log.End(frame::kWriteFailed);
  return status_log.End(frame::kSuccess);
}

}  // namespace

int main(int argc, char** argv) {
  // The local code page of the arguments and file names is the user's locale.
  std::setlocale(LC_CTYPE, "");
  return frame::GuardedMain([&] { return Run(argc, argv); });
}
