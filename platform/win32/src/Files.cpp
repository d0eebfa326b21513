/*
 * Provides Windows-style file calls on top of POSIX, each taking a UTF-8 path that ToNativePath
 * turns into a native path in the local code page. A backslash stays as written only when a file
 * with that literal name exists; otherwise it becomes "/". The openers open a descriptor without
 * blocking, use fstat to check what it names, then restore blocking mode, truncate if asked and
 * wrap the descriptor with fdopen. On any refusal they close it and report the first error through
 * errno. OpenLogFile adds ownership, link and hard-link checks, and LogRefusalReason turns their
 * errno values into text. IsSameFile and _fullpath build absolute names through AbsoluteParts,
 * which resolves "." and ".." by name alone.
 */
#include "win32/Files.h"
#include "win32/LogFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

#include "LocalCharset.h"
#include "win32/CodePages.h"

namespace win32 {

namespace {
// Converts UTF-8 to the ANSI code page by way of UTF-16. An empty result means a conversion step
// failed. Pure ASCII returns unchanged without any system call.
std::string ToLocalCodePage(std::string utf8) {
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  // Every local code page of this system is ASCII-compatible.
  if (ascii) return utf8;
  const int length = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (units == 0) return {};
  // On a UTF-8 local charset the bytes are already native. The length query above still runs
  // first, so a failed conversion yields an empty string here too.
  if (detail::CurrentLocalCharset().is_utf8) return utf8;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), units) != units) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes == 0) return {};
  std::string native(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), units, native.data(), bytes, nullptr, nullptr) != bytes) return {};
  return native;
}
}  // namespace

std::string ToNativePath(const char* path) {
  if (path == nullptr) return {};
  std::string utf8(path);
  // With no backslash there is nothing to decide, so the name is only converted.
  if (utf8.find('\\') == std::string::npos) return ToLocalCodePage(std::move(utf8));
  // A name that holds a "\" as it is written names that file, where one exists.
  std::string literal = ToLocalCodePage(utf8);
  struct stat info {};
  // An empty literal means the conversion failed, so no lookup is tried. lstat rather than stat
  // lets a dangling link of that exact name still count. Example: "dir\a.txt" is kept only if such
  // a file exists, else it becomes "dir/a.txt".
  if (!literal.empty() && ::lstat(literal.c_str(), &info) == 0) return literal;
  for (char& c : utf8)
    if (c == '\\') c = '/';  // no byte of a UTF-8 sequence is 0x5C
  return ToLocalCodePage(std::move(utf8));
}

// Builds open() flags from the C mode string itself, because fdopen cannot refuse directories or
// devices before they are truncated.
std::FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  // The C library's modes, opened without blocking (a FIFO would wait for a
  // peer) and without truncating, so that the file is checked first.
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool truncate = false;
  // Only the first character picks the access; "b" and "t" are ignored, and "+" anywhere upgrades
  // to O_RDWR, so "r+b" opens read-write.
  switch (mode[0]) {
    case 'r': flags |= update ? O_RDWR : O_RDONLY; break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT;
      truncate = true;
      break;
    case 'a': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  // "x" anywhere makes creation fail if the file exists, as C11 "wx" does.
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  const int fd = open(ToNativePath(path).c_str(), flags, 0666);
  if (fd < 0) {
    // A non-blocking write-only open of a FIFO fails with ENXIO when no process reads it.
    if (errno == ENXIO) errno = EINVAL;  // a FIFO without a reader
    return nullptr;
  }
  struct stat info {};
  int refused = 0;
  if (fstat(fd, &info) != 0)
    refused = errno;
  else if (S_ISDIR(info.st_mode))
    refused = EISDIR;  // as on Windows
  else if (!S_ISREG(info.st_mode))
    refused = EINVAL;  // only regular files are read and written
  else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0 || (truncate && ftruncate(fd, 0) != 0))
    refused = errno;
  // fdopen gets just the access letter and "+", since it neither creates nor truncates; "x" and
  // "b" have already been handled.
  std::string fdopen_mode(1, mode[0]);
  if (update) fdopen_mode += '+';
  std::FILE* file = refused == 0 ? fdopen(fd, fdopen_mode.c_str()) : nullptr;
  if (file == nullptr) {
    // Keeps the fstat/fcntl error if there was one, else fdopen's, because close() may overwrite
    // errno.
    if (refused == 0) refused = errno;
    close(fd);
    errno = refused;
  }
  return file;
}

std::FILE* OpenLogFile(const char* path, const char* mode) {
  // Only appending or truncating write modes are accepted; anything else returns nullptr without
  // setting errno.
  if (path == nullptr || mode == nullptr || (mode[0] != 'a' && mode[0] != 'w')) return nullptr;
  const bool append = mode[0] == 'a';
  const std::string native = ToNativePath(path);
  if (native.empty()) return nullptr;
  // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP instead of writing
  // through the link.
  const int fd =
      open(native.c_str(),
           O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  if (fd < 0) {
    // Both errors are reported as ENXIO, so LogRefusalReason describes them as "not a regular
    // file".
    if (errno == ENXIO || errno == EWOULDBLOCK) errno = ENXIO;
    return nullptr;
  }
  struct stat info {};
  int refused = 0;
  if (fstat(fd, &info) != 0)
    refused = errno;
  else if (!S_ISREG(info.st_mode))
    refused = ENXIO;
  else if (info.st_uid != geteuid())
    refused = EPERM;
  else if (info.st_nlink > 1)
    refused = EMLINK;  // written through, the log would change the file of its other name
  else if (fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0 || (!append && ftruncate(fd, 0) != 0))
    refused = errno;
  std::FILE* file = refused == 0 ? fdopen(fd, append ? "a" : "w") : nullptr;
  if (file == nullptr) {
    if (refused == 0) refused = errno;
    close(fd);
    errno = refused;
  }
  return file;
}

// Turns the errno values set by OpenLogFile into a reason a user can read. Any other value falls
// back to strerror.
std::string LogRefusalReason(int error) {
  switch (error) {
    case ELOOP: return "it is a symbolic link";
    case ENXIO: return "it is not a regular file";
    case EPERM: return "it belongs to another user";
    case EMLINK: return "it has another name (a hard link)";
    default: return std::strerror(error);
  }
}

// The sharing mode is ignored; the open behaves like fopen.
std::FILE* _fsopen(const char* path, const char* mode, int /*share_flag*/) { return fopen(path, mode); }

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat info {};
  // stat follows links, so a dangling link or an empty converted path reports false.
  return stat(ToNativePath(path).c_str(), &info) == 0;
}

// Fills status only on success; on failure *status is left untouched. The modification time is in
// whole seconds.
bool GetFileStatus(const char* path, FileStatus* status) {
  if (path == nullptr || *path == '\0' || status == nullptr) return false;
  struct stat info {};
  if (stat(ToNativePath(path).c_str(), &info) != 0) return false;
  status->is_directory = S_ISDIR(info.st_mode);
  status->size_bytes = static_cast<std::uint64_t>(info.st_size);
  status->modified_time_s = static_cast<std::int64_t>(info.st_mtime);
  return true;
}

namespace {

// Repeats write() until every byte is written, because a write may be partial. It retries after
// EINTR and stops on any other error.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies in 64 KiB blocks until read() returns 0 (end of file). EINTR is retried; any other read
// or write error returns false.
bool CopyContents(int from, int to) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = read(from, block.data(), block.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, block.data(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

bool CopyFileA(const char* existing_path, const char* new_path, bool fail_if_exists) {
  if (existing_path == nullptr || new_path == nullptr) return false;
  const std::string source = ToNativePath(existing_path);
  const std::string target = ToNativePath(new_path);
  // The source is opened without blocking, so a FIFO cannot hang the copy before the regular-file
  // check below rejects it.
  const int from = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return false;
  struct stat source_info {};
  struct stat target_info {};
  // The device and inode comparison catches aliases such as "a.txt" and "./a.txt", or a hard link
  // to the source.
  if (fstat(from, &source_info) != 0 || !S_ISREG(source_info.st_mode) ||
      // Truncating the target would destroy the source.
      (stat(target.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
       target_info.st_ino == source_info.st_ino)) {
    close(from);
    return false;
  }
  // O_EXCL makes the open fail when the target exists; otherwise the old target is emptied.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  const int to = open(target.c_str(), flags, 0666);
  if (to < 0) {
    close(from);
    return false;
  }
  const bool copied = CopyContents(from, to);
  // The close result counts, because a delayed write error can first appear at close.
  const bool closed = close(to) == 0;
  close(from);
  if (!copied || !closed) {
    // A partial target is removed. With fail_if_exists false, this also removes a target that
    // existed before the copy and was truncated.
    unlink(target.c_str());
    return false;
  }
  return true;
}

int remove(const char* path) {
  if (path == nullptr) return -1;
  // The result is reduced to 0 or -1; errno is left as std::remove set it.
  return std::remove(ToNativePath(path).c_str()) == 0 ? 0 : -1;
}

namespace {

// The components of a native path made absolute against the working folder,
// "." and ".." resolved by name; parts view into *absolute. False when the
// working folder is unknown (deeper than PATH_MAX), unless a marker no real
// folder has may stand for it: relative paths then still compare by name.
bool AbsoluteParts(const std::string& native, std::string* absolute, std::vector<std::string_view>* parts,
                   bool marker_for_unknown_folder = false) {
  *absolute = native;
  if (absolute->empty() || (*absolute)[0] != '/') {
    char cwd[PATH_MAX];
    const char* folder = getcwd(cwd, sizeof cwd);
    // getcwd returns nullptr when the working folder does not fit in PATH_MAX bytes.
    if (folder == nullptr && !marker_for_unknown_folder) return false;
    *absolute = std::string(folder != nullptr ? folder : "/\x01working-folder") + "/" + *absolute;
  }
  parts->clear();
  std::string_view rest(*absolute);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty parts come from "//" or a trailing "/"; all of them are skipped.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root, so "/../a" gives the single part "a". The parts are
      // views, so *absolute must outlive them.
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    parts->push_back(part);
  }
  return true;
}

// The absolute form of a native path that may not exist: its folder with the
// links resolved when the folder exists, else by name alone.
std::string NormalisedName(const std::string& native) {
  std::string absolute;
  std::vector<std::string_view> parts;
  // With the marker allowed, AbsoluteParts always succeeds, so its result is not checked.
  AbsoluteParts(native, &absolute, &parts, true);
  // Paths such as "/" or "/.." leave no parts, and the root itself is the answer.
  if (parts.empty()) return "/";
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += '/';
    folder += parts[i];
  }
  if (folder.empty()) folder = "/";
  char resolved[PATH_MAX];
  // Only the folder goes through realpath, because the last part may not exist yet. Example:
  // "/tmp/x/../new.txt" gives the folder "/tmp", and "new.txt" is kept by name.
  if (realpath(folder.c_str(), resolved) != nullptr) folder = resolved;
  // realpath returns "/" for the root, which already ends in a separator.
  if (folder.back() != '/') folder += '/';
  return folder + std::string(parts.back());
}

// The name a missing path would create: a dangling symbolic link creates its
// target (followed for a few levels, as the system does).
std::string DanglingLinkTarget(std::string native) {
  // Follows at most 8 links, so a loop of links ends with the last name reached.
  for (int level = 0; level < 8; ++level) {
    struct stat link {};
    if (lstat(native.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    char target[PATH_MAX];
    // readlink does not null-terminate, so one byte is kept free for the terminator.
    const ssize_t n = readlink(native.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    if (target[0] == '/') {
      native = target;
    } else {
      // A relative target is resolved against the link's own folder: for "dir/link" pointing to
      // "x", the result is "dir/x".
      const std::size_t slash = native.rfind('/');
      native = (slash == std::string::npos ? std::string() : native.substr(0, slash + 1)) + target;
    }
  }
  return native;
}

}  // namespace

// Two existing paths match when their device and inode match, so hard links and links that lead to
// the same file compare equal.
bool IsSameFile(const char* path_a, const char* path_b) {
  if (path_a == nullptr || path_b == nullptr || *path_a == '\0' || *path_b == '\0') return false;
  const std::string a = ToNativePath(path_a);
  const std::string b = ToNativePath(path_b);
  if (a.empty() || b.empty()) return false;
  struct stat info_a {};
  struct stat info_b {};
  const bool a_exists = stat(a.c_str(), &info_a) == 0;
  const bool b_exists = stat(b.c_str(), &info_b) == 0;
  if (a_exists && b_exists) return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
  // An existing file and a missing one differ; two missing ones are the same
  // file once either is created.
  if (a_exists || b_exists) return false;
  // Each missing path is first followed through dangling links, so a link to "new.txt" and
  // "new.txt" itself name the same future file.
  return NormalisedName(DanglingLinkTarget(a)) == NormalisedName(DanglingLinkTarget(b));
}

// Takes a path that is already native. It allows an absent name, a regular file, or a symbolic
// link to a regular file or to nothing; directories, devices and FIFOs are refused.
bool MayReplaceNative(const char* native_path) {
  if (native_path == nullptr || *native_path == '\0') return false;
  struct stat info {};
  if (lstat(native_path, &info) != 0) return errno == ENOENT;
  if (S_ISREG(info.st_mode)) return true;
  if (!S_ISLNK(info.st_mode)) return false;
  // ENOTDIR means a component of the link target is a file, so nothing exists there to lose.
  if (stat(native_path, &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(info.st_mode);
}

namespace {

// Writes at most MAX_PATH - 1 bytes plus a terminator, so each output buffer must hold MAX_PATH
// bytes. A null output pointer is skipped.
void CopyPart(std::string_view part, char* out) {
  if (out == nullptr) return;
  const std::size_t n = part.size() < MAX_PATH - 1 ? part.size() : MAX_PATH - 1;
  if (n > 0) std::memcpy(out, part.data(), n);
  out[n] = '\0';
}

}  // namespace

// Splits the path by text alone. Example: "C:\dir\name.tar.gz" gives "C:", "\dir\", "name.tar" and
// ".gz".
void _splitpath(const char* path, char* drive, char* directory, char* stem, char* extension) {
  std::string_view rest = path != nullptr ? std::string_view(path) : std::string_view();
  std::string_view drive_part;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive_part = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  const std::size_t last_separator = rest.find_last_of("\\/");
  std::string_view directory_part;
  if (last_separator != std::string_view::npos) {
    directory_part = rest.substr(0, last_separator + 1);
    rest.remove_prefix(last_separator + 1);
  }
  // The last dot after the last separator starts the extension, so ".profile" gives an empty stem
  // and the extension ".profile".
  const std::size_t dot = rest.rfind('.');
  const std::string_view stem_part = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  const std::string_view extension_part = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  CopyPart(drive_part, drive);
  CopyPart(directory_part, directory);
  CopyPart(stem_part, stem);
  CopyPart(extension_part, extension);
}

// Builds the absolute name lexically, without resolving links. Example: "a/./b/../c/" run in
// "/home" gives "/home/a/c/". Returns nullptr when size, which counts the terminator, is too
// small.
char* _fullpath(char* absolute, const char* path, std::size_t size) {
  if (absolute == nullptr || path == nullptr || size == 0) return nullptr;
  std::string native = ToNativePath(path);
  // A trailing separator names the same folder; keep it as the caller wrote it.
  const bool trailing_separator = !native.empty() && native.back() == '/';
  std::string absolute_native;
  std::vector<std::string_view> parts;
  if (!AbsoluteParts(native, &absolute_native, &parts)) return nullptr;
  std::string result;
  for (const std::string_view part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty()) result.push_back('/');
  if (result.size() > 1 && trailing_separator) result += '/';
  if (result.size() + 1 > size) return nullptr;
  std::memcpy(absolute, result.c_str(), result.size() + 1);
  return absolute;
}

char* _getcwd(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  // Returns nullptr when the folder does not fit in size bytes.
  return getcwd(buffer, static_cast<std::size_t>(size));
}

}  // namespace win32
