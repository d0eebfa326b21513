#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "step_toolkit/RoseP21.h"
#include "win32/Files.h"

namespace rose_file {

// Paths come from Windows-style callers; the platform layer owns the mapping.
std::string nativePath(const std::string& path) { return win32::ToNativePath(path.c_str()); }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(nativePath(path).c_str(), &st) == 0;
}

bool isReadable(const std::string& path) { return ::access(nativePath(path).c_str(), R_OK) == 0; }

std::string extension(const std::string& path) {
  size_t sep = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  return path.substr(dot + 1);
}

std::string stem(const std::string& path) {
  size_t sep = path.find_last_of("\\/:");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

FILE* open(const std::string& path, const char* mode) {
  std::string m = mode;
  // Text mode has no meaning here; "rt" is accepted as "r".
  m.erase(std::remove(m.begin(), m.end(), 't'), m.end());
  return win32::fopen(path.c_str(), m.c_str());
}

}  // namespace rose_file
