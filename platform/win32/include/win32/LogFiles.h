#pragma once
// Logs named by the user or kept in the working folder.

#include <cstdio>
#include <string>

namespace win32 {

// Opens a log for writing ("a" appends, "w" empties it): a new file, or an
// existing regular file of this user with no other name, never through a
// symbolic link and never waiting on a FIFO; the checks are made on the opened
// file, before any byte changes. Null otherwise, with errno ELOOP (a link),
// ENXIO (not a regular file), EPERM (another user's file), EMLINK (a file
// with another name, a hard link) or the system's reason.
std::FILE* OpenLogFile(const char* path, const char* mode);

// The reason OpenLogFile gave (its errno), in words for the message that
// says a log is not written.
std::string LogRefusalReason(int error);

}  // namespace win32
