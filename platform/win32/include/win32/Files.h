#pragma once
// File access with Windows path spelling. Every call here that names a file
// passes it through ToNativePath first, so "out\dir\x.stp" and "out/dir/x.stp"
// reach the same file. Paths are in the local code page (see CodePages.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/Types.h"

namespace win32 {

// The one place where a path written for Windows becomes a path for this
// system: every single-byte "\" becomes "/". A "\" that is the second byte of
// a two-byte character of the local code page is left alone. Null gives "".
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

// Current directory into buffer; null when it does not fit in size bytes.
char* _getcwd(char* buffer, int size);

}  // namespace win32
