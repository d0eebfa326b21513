#pragma once
// File access with Windows path spelling. Paths are UTF-8, as everywhere inside
// the translator; every call here that names a file passes it through
// ToNativePath first, so "out\dir\x.stp" and "out/dir/x.stp" reach the same
// file, under its name in the local code page (see CodePages.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/WindowsTypes.h"

namespace win32 {

// The one place where a path of the translator becomes the name the system
// opens: every "\" of the UTF-8 path becomes "/" (unless something exists at
// the name as written, "\" and all: that is the file meant), then the path is converted
// to the local code page (a "\" byte inside a two-byte character of that code
// page is part of the character). Null gives "". A path that is not valid
// UTF-8 or has a character the local code page lacks gives "" too, which no
// call opens, so such a name fails rather than reaching another file.
std::string ToNativePath(const char* path);

// fopen; a directory does not open (as on Windows).
std::FILE* fopen(const char* path, const char* mode);

// Share flags of _fsopen. Files are never locked here: every flag behaves
// like _SH_DENYNO.
inline constexpr int _SH_DENYRW = 0x10;
inline constexpr int _SH_DENYWR = 0x20;
inline constexpr int _SH_DENYRD = 0x30;
inline constexpr int _SH_DENYNO = 0x40;
std::FILE* _fsopen(const char* path, const char* mode, int share_flag);

// True when the path names an existing file or directory.
bool FileExists(const char* path);

struct FileStatus {
  bool is_directory = false;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_time_s = 0;  // seconds since 1970-01-01 UTC
};
// False when the path does not exist or cannot be examined.
bool GetFileStatus(const char* path, FileStatus* status);

// Byte copy. With fail_if_exists the call fails when the target exists;
// otherwise the target is replaced. Copying a file onto itself fails, and a
// copy that fails half way leaves no target behind.
bool CopyFileA(const char* existing_path, const char* new_path, bool fail_if_exists);

// Deletes a file; 0 on success, -1 otherwise (as the C library's remove).
int remove(const char* path);

// True when both paths name one existing file (same device and inode; a
// symbolic link names its target), or, when either does not exist, when their
// absolute forms with "." and ".." resolved and the folders' links followed
// are equal. False for a null or empty path.
bool IsSameFile(const char* path_a, const char* path_b);

// Whether a new regular file may be put in place at a name the system opens
// (a native path, as ToNativePath gives): nothing is there, a regular file,
// or a symbolic link that names a regular file or nothing. A device, FIFO,
// socket or folder, also behind a link, keeps its name: as root, a log named
// /dev/null or /dev/stdout would otherwise take the system's own.
bool MayReplaceNative(const char* native_path);

// Splits a path into drive ("X:"), directory (up to and including the last
// "\" or "/"), stem and extension (from the last "." of the name on). Any
// output may be null; each non-null output must hold MAX_PATH bytes, and a
// longer part is cut to MAX_PATH - 1 bytes.
void _splitpath(const char* path, char* drive, char* directory, char* stem, char* extension);

// Absolute form of a path: relative paths are taken from the current
// directory, "." and ".." are resolved by name (the path need not exist),
// separators are "/". Null when the result with its terminating zero does not
// fit in size bytes, or when absolute is null.
char* _fullpath(char* absolute, const char* path, std::size_t size);

// Current directory into buffer (local code page); null when it does not fit
// in size bytes.
char* _getcwd(char* buffer, int size);

// Temporary files of the run. A file made by CreateTemporaryFile or
// CopyToTemporaryFile is created exclusively (never over an existing file or
// through a symbolic link) and registered: when the process is ended by
// SIGINT, SIGTERM or SIGHUP, every registered file is removed before the
// signal takes its default action. The table grows as files are added; a
// file for which no entry can be made (no memory) is not created.

// Opens a new file for writing ("wb"); null when the name exists (even as a
// dangling link) or cannot be created.
std::FILE* CreateTemporaryFile(const char* path);

// A new file holding a copy of existing_path; false (and no file, errno the
// reason) when the name exists or the copy fails.
bool CopyToTemporaryFile(const char* existing_path, const char* new_path);

// Gives a plain file of one name (no link) the new name, which must be free
// (never an existing file or link), and registers it; false, with nothing
// changed, where the name is taken or the system cannot rename so.
bool MoveToTemporaryFile(const char* existing_path, const char* new_path);

// For creators outside this library (the kernel's and the toolkit's
// temporary files), which hold the name as the system opens it (the result of
// ToNativePath): registers a file the caller has just created itself with
// O_EXCL, so that an interrupted run removes it; false when the table is full.
// Forget it once it is renamed or removed.
bool RegisterNativeTemporaryFile(const char* native_path);
void ForgetNativeTemporaryFile(const char* native_path);

// Whether the path is registered: the run created it.
bool IsTemporaryFile(const char* path);

// Takes a file off the table (it was renamed or is kept).
void ForgetTemporaryFile(const char* path);

// Removes a registered file and takes it off the table; a path that is not
// registered is left alone (it is not this run's). 0 when removed, else -1.
int RemoveTemporaryFile(const char* path);

// Removes every file still registered (what the run made and neither kept
// nor put in place) and empties the table; how many were removed.
int RemoveAllTemporaryFiles();

}  // namespace win32
