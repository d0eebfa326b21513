// Messages, logs, process meters, progress sharing, environment and configuration.
#pragma once

#include <vector>

#include "dravon/basic_types.h"

// ---- Message channel and debug level -------------------------------------------------------
using dv_MessageFunction = void (*)(int type, int level, const char* text);
using dv_WarningCallback = int (*)(int flag, const char* text);

int dv_stdbfg(int level);
int dv_GetDebugLevel();  // the level itself, not a result code
// type 0 status, 1 information, 2 warning, 3 error. Goes to the installed function; before one
// is installed, to standard error when level <= the debug level.
int dv_ShowMessageString(int type, int level, const char* text);
int dv_SetFuncShowMessageString(dv_MessageFunction function);
// The callback receives the kernel's warnings (flag = warning code). reserved must be 0.
int dv_RegisterWarningCallback(dv_Handle model, dv_WarningCallback callback, void* reserved);

// ---- Status log: "<name>.log" in the current folder, one time-stamped line per message -----
int dv_InitializeStatusLogFile(const char* name);
int dv_ShowMessageInStatusLog(const char* line);
int dv_TerminateStatusLogFile();  // harmless when nothing is open

// ---- XML log --------------------------------------------------------------------------------
int dv_LogInitialize(const char* xml_path, int process_type, int log_errors, int log_run_data);
int dv_LogStartTime();
int dv_LogEndTime();
int dv_LogModuleName(const char* program_path);
int dv_LogOutputNativeFileName(const char* native_path);
int dv_LogErrorInfo(dv_Handle model, int category, int sub_code, dv_Handle element, const char* text);
int dv_LogErrorInfo2(dv_Handle model, int category, int sub_code, dv_Handle element, const char* text, int extra_count,
                     const dv_Handle* extra_elements, const char* detail);
// A warning (severity 2) or error (3) message the run showed, with its number.
int dv_LogMessage(dv_Handle model, int severity, int number, const char* text);
int dv_LogC2EFailedComponent(dv_Handle model, int category, const char* type_text, const char* id_text,
                             const char* context);
int dv_LogC2EFailedEntity(dv_Handle body, int category, const char* type_text, const char* id_text,
                          const char* context);
int dv_LogWriteAllStoredInfo();  // writes the file (atomically) with everything stored so far
int dv_LogTerminate();           // writes when not yet written, then forgets the log
// The log is written under another name (checked as dv_LogInitialize checks its name; dv_ErrIo
// leaves it where it was); a null or empty name forgets it unwritten.
int dv_LogMoveTo(const char* xml_path);

// ---- Process meters and progress sharing ----------------------------------------------------
int dv_ActivateProcessMeterMain(int on);
int dv_ActivateProcessMeterSub(int on);
int dv_SetProcessMeterMain(int percent);
int dv_SetProcessMeterSub(int percent);
// Channel names are 1..64 characters of [A-Za-z0-9._-]; the record lives in
// "$TMPDIR/dravon-progress-<name>" (see docs/dravon-progress.md).
int dv_StartShareProgressInfoFromKernelSide(const char* channel_name);
int dv_EndShareProgressInfoFromKernelSide();

// ---- Environment ----------------------------------------------------------------------------
int dv_inienv(int argc, char** argv);       // 101 when argv holds no program path
int dv_SetCharacterSetMode(int mode);       // 0 local code page, 1 UTF-8
int dv_GetCharacterSetMode();               // the mode itself
int dv_CheckFileStatus2(const char* path);  // 0 when a regular file exists there
int dv_GetFileSize(const char* path, long long* size);
int dv_GetFileLastWriteTime(const char* path, long long* time64);  // seconds since 1970
// Async-signal-safe: removes the named temporary files of GAV and XML-log writes in progress (a
// signal handler calls it before the process ends). Unnamed temporary files need no removal.
int dv_RemoveTemporaryFiles();
int dv_SetSwitch(int number, int value);
int dv_GetSwitch(int number, int* value);

// ---- Configuration file (INI sections "STEP2GAV" / "GAV2STEP") -----------------------------
// path null or empty means the file registered with dv_SetConfigFile. Section and key names are
// compared without case. Results: 0 found and valid; dv_ErrNotFound no such key;
// dv_ErrFormat the value is not a number in range (the out-value is left untouched);
// dv_ErrIo the file is missing or malformed.
int dv_SetConfigFile(const char* path);
int dv_RecordConfigOption(const char* path, const char* section, const char* key, std::string* value);
int dv_RecordConfigOptionLong(const char* path, const char* section, const char* key, long* value);
int dv_RecordConfigOptionDouble(const char* path, const char* section, const char* key, double* value);
// The keys of a section in the order the file gives them, each as the file spells it and with the
// text after its '=' as written (blanks around it dropped, a comment not cut off). 0 with the
// entries (none when the file has no such section); dv_ErrIo the file is missing or malformed.
struct dv_ConfigEntry {
  std::string key;
  std::string written;
};
int dv_ConfigSectionEntries(const char* path, const char* section, std::vector<dv_ConfigEntry>* entries);
