#pragma once

#include <cstdio>
#include <string>

// Operating-system roles of the facade and the programs. Interim: implemented
// here until platform/win32 lands; then these forward to it.
namespace system_calls {

// Primary language (low 10 bits of the user's default language id); 0 unknown.
int UserPrimaryLanguage();
// Full path of the running program (local code page).
std::string ModuleFileName();
// fopen/existence with Windows path spelling: "\" is a separator too.
std::FILE* OpenFile(const char* local_path, const char* mode);
bool FileExists(const char* local_path);
int RemoveFile(const char* local_path);
// Keeps the system's fault dialog away (no effect on Linux).
void DisableFaultDialog();

}  // namespace system_calls
