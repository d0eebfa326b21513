#include "win32/Files.h"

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

namespace win32 {

std::string ToNativePath(const char* path) {
  if (path == nullptr) return {};
  std::string native(path);
  if (detail::CurrentLocalCharset().is_utf8) {
    // No byte of a UTF-8 sequence is 0x5C, so every one is a separator.
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    return native;
  }
  // In double-byte sets such as code page 932, 0x5C also occurs as the second
  // byte of a character; step over whole characters. A byte that does not
  // decode counts as one character.
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < native.size()) {
    const std::size_t n = std::mbrtowc(nullptr, native.data() + i, native.size() - i, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      state = std::mbstate_t{};
      if (native[i] == '\\') native[i] = '/';
      ++i;
      continue;
    }
    if (n == 1 && native[i] == '\\') native[i] = '/';
    i += n;
  }
  return native;
}

std::FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), mode);
  if (file == nullptr) return nullptr;
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

std::FILE* _fsopen(const char* path, const char* mode, int /*share_flag*/) { return fopen(path, mode); }

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat info {};
  return stat(ToNativePath(path).c_str(), &info) == 0;
}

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
  const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat source_info {};
  struct stat target_info {};
  if (fstat(from, &source_info) != 0 || S_ISDIR(source_info.st_mode) ||
      // Truncating the target would destroy the source.
      (stat(target.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
       target_info.st_ino == source_info.st_ino)) {
    close(from);
    return false;
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  const int to = open(target.c_str(), flags, 0666);
  if (to < 0) {
    close(from);
    return false;
  }
  const bool copied = CopyContents(from, to);
  const bool closed = close(to) == 0;
  close(from);
  if (!copied || !closed) {
    unlink(target.c_str());
    return false;
  }
  return true;
}

int remove(const char* path) {
  if (path == nullptr) return -1;
  return std::remove(ToNativePath(path).c_str()) == 0 ? 0 : -1;
}

namespace {

void CopyPart(std::string_view part, char* out) {
  if (out == nullptr) return;
  const std::size_t n = part.size() < MAX_PATH - 1 ? part.size() : MAX_PATH - 1;
  if (n > 0) std::memcpy(out, part.data(), n);
  out[n] = '\0';
}

}  // namespace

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
  const std::size_t dot = rest.rfind('.');
  const std::string_view stem_part = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  const std::string_view extension_part = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  CopyPart(drive_part, drive);
  CopyPart(directory_part, directory);
  CopyPart(stem_part, stem);
  CopyPart(extension_part, extension);
}

char* _fullpath(char* absolute, const char* path, std::size_t size) {
  if (absolute == nullptr || path == nullptr || size == 0) return nullptr;
  std::string native = ToNativePath(path);
  // A trailing separator names the same folder; keep it as the caller wrote it.
  const bool trailing_separator = !native.empty() && native.back() == '/';
  if (native.empty() || native[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    native = std::string(cwd) + "/" + native;
  }
  std::vector<std::string_view> parts;
  std::string_view rest(native);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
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
  return getcwd(buffer, static_cast<std::size_t>(size));
}

}  // namespace win32
