#pragma once
// Opening files named by documents: only a regular file, and the open never
// waits (a FIFO would block the host until a writer appears).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace nubrabase_detail {

// A C stream reading the regular file at the native path; null otherwise
// (errno EINVAL for a FIFO, a device or a folder).
inline std::FILE* OpenRegularFileForReading(const std::string& native_path) {
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace nubrabase_detail
