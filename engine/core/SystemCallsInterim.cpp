/*
 * Maps the system_calls roles onto POSIX calls. Paths given with backslashes are rewritten to
 * forward slashes before any stat, fopen or remove. The program's path is read from the
 * /proc/self/exe link, and the user's language is taken from the locale environment variables.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/SystemCalls.h"

namespace system_calls {
namespace {

// A null path becomes the empty string, and only backslashes change, so a\b/c gives a/b/c.
std::string NativePath(const char* path) {
  std::string native = path ? path : "";
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

}  // namespace

int UserPrimaryLanguage() {
  const char* lang = nullptr;
  // The first of the three variables that is set and non-empty wins. If every one is empty, lang
  // keeps the last empty value, which matches no row and gives 0.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    lang = std::getenv(variable);
    if (lang && *lang) break;
  }
  if (lang == nullptr) return 0;
  // The code is what comes before the first '_', '.' or '@': "de_DE.UTF-8" gives "de", while "C"
  // or "POSIX" matches no row.
  std::string_view code(lang, std::strcspn(lang, "_.@"));
  struct Row { const char* code; int id; };
  static constexpr Row kRows[] = {{"ar", 1}, {"zh", 4}, {"cs", 5}, {"da", 6}, {"de", 7}, {"el", 8},
                                  {"en", 9}, {"es", 10}, {"fi", 11}, {"fr", 12}, {"hu", 14}, {"is", 15},
                                  {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20},
                                  {"pl", 21}, {"pt", 22}, {"ru", 25}, {"sk", 27}, {"sv", 29}, {"tr", 31}};
  for (const Row& row : kRows)
    if (code == row.code) return row.id;
  return 0;
}

std::string ModuleFileName() {
  char buffer[4096];
  // readlink adds no terminating null, so the string is built from the returned length; a failure
  // (-1) or a zero length gives an empty path.
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::FILE* OpenFile(const char* local_path, const char* mode) {
  std::string native = NativePath(local_path);
  struct stat info;
  // A folder is refused before fopen, so a folder never comes back as an open stream.
  if (::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return std::fopen(native.c_str(), mode);
}

bool FileExists(const char* local_path) {
  struct stat info;
  return ::stat(NativePath(local_path).c_str(), &info) == 0;
}

int RemoveFile(const char* local_path) { return std::remove(NativePath(local_path).c_str()); }

void DisableFaultDialog() {}

}  // namespace system_calls
