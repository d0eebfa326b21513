/*
 * Finds why a path cannot be read by checking in turn that it exists, that it is no directory,
 * that it is a regular file, and that it opens for binary reading. Each failure gives the system's
 * text for its errno, and success gives an empty string.
 */
#include "core/FileReadability.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win32/Files.h"

std::string WhyNotReadable(const std::string& path) {
  struct stat info {};
  const std::string native = win32::ToNativePath(path.c_str());
  if (::stat(native.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  // Checked before fopen, so a FIFO or device never reaches the open.
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  std::FILE* file = win32::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return std::string();
}
