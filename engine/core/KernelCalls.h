#pragma once

// The kernel calls of the facade, the message functions and the programs.
// Interim: declared here with the kernel's conventions (int result, 0 success)
// until platform/dravon provides them; KernelCallsInterim.cpp then goes away.

struct dv_Element;
using dv_Handle = dv_Element*;

enum __tag_dv_process_type__ { dv_StepToGav = 0, dv_GavToStep = 1 };

dv_Handle dv_GetModel();
int dv_clrall();

int dv_stdbfg(long level);
int dv_GetDebugLevel();

int dv_ShowMessageString(int type, int level, const char* text);
int dv_SetFuncShowMessageString(void (*function)(int type, int level, const char* text));
int dv_RegisterWarningCallback(dv_Handle model, int (*callback)(int flag, const char* text), int reserved);

int dv_InitializeStatusLogFile(const char* name);
int dv_ShowMessageInStatusLog(const char* line);
int dv_TerminateStatusLogFile();

int dv_LogInitialize(const char* xml_log_name, int process_type, int option1, int option2);
int dv_LogStartTime();
int dv_LogEndTime();
int dv_LogWriteAllStoredInfo();
int dv_LogTerminate();
int dv_LogModuleName(const char* path);
int dv_LogOutputNativeFileName(const char* path);
int dv_LogErrorInfo(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text);
int dv_LogErrorInfo2(dv_Handle model, int category, int sub_code, dv_Handle* element, const char* text, int count,
                     dv_Handle* elements, void* reserved);
int dv_SetModelProductVer(dv_Handle model, int major, int minor, int release, int build);
int dv_SetNativeFileName(dv_Handle model, const char* path);

int dv_EndShareProgressInfoFromKernelSide();

int dv_inienv(int argc, char** argv);
int dv_SetCharacterSetMode(int mode);
// 0 when the file exists.
int dv_CheckFileStatus2(const char* path);
