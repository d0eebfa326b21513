// Interim kernel calls: the least the frame needs to run until platform/dravon
// lands. No XML log (dv_LogInitialize fails), no status log, no model.
#include <cstdio>

#include "core/KernelCalls.h"
#include "win32/Files.h"

namespace {
int debug_level = 0;
void (*message_function)(int, int, const char*) = nullptr;
}  // namespace

// No model exists here, so callers get a null handle.
dv_Handle dv_GetModel() { return nullptr; }
int dv_clrall() { return 0; }
// The long level is narrowed to int.
int dv_stdbfg(long level) {
  debug_level = static_cast<int>(level);
  return 0;
}
int dv_GetDebugLevel() { return debug_level; }
// Without a registered function, only the text is printed; type and level are dropped, and stdout
// is flushed so the line shows at once. A null text is then ignored.
int dv_ShowMessageString(int type, int level, const char* text) {
  if (message_function) {
    message_function(type, level, text);
  } else if (text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
  return 0;
}
int dv_SetFuncShowMessageString(void (*function)(int, int, const char*)) {
  message_function = function;
  return 0;
}
// These stubs return 0 and do nothing.
int dv_RegisterWarningCallback(dv_Handle, int (*)(int, const char*), int) { return 0; }
int dv_InitializeStatusLogFile(const char*) { return 0; }
int dv_ShowMessageInStatusLog(const char*) { return 0; }
int dv_TerminateStatusLogFile() { return 0; }
// Its 1 is the only unconditional nonzero result among these calls.
int dv_LogInitialize(const char*, int, int, int) { return 1; }
int dv_LogStartTime() { return 0; }
int dv_LogEndTime() { return 0; }
int dv_LogWriteAllStoredInfo() { return 0; }
int dv_LogTerminate() { return 0; }
int dv_LogModuleName(const char*) { return 0; }
int dv_LogOutputNativeFileName(const char*) { return 0; }
int dv_LogErrorInfo(dv_Handle, int, int, dv_Handle*, const char*) { return 0; }
int dv_LogErrorInfo2(dv_Handle, int, int, dv_Handle*, const char*, int, dv_Handle*, void*) { return 0; }
int dv_SetModelProductVer(dv_Handle, int, int, int, int) { return 0; }
int dv_SetNativeFileName(dv_Handle, const char*) { return 0; }
int dv_EndShareProgressInfoFromKernelSide() { return 0; }
int dv_inienv(int, char**) { return 0; }
int dv_SetCharacterSetMode(int) { return 0; }
// Gives 0 when the file exists and 1 when it does not.
int dv_CheckFileStatus2(const char* path) { return win32::FileExists(path) ? 0 : 1; }
