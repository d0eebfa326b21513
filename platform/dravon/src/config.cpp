// Configuration file: INI sections and keys through iniparser, parsed once per file.
extern "C" {
#include <iniparser/iniparser.h>
}

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "dravon/messages.h"
#include "win32/Files.h"

namespace {
struct ConfigCache {
  std::string registered;  // dv_SetConfigFile
  std::string loaded_path;
  dictionary* dict = nullptr;
  ~ConfigCache() {
    if (dict != nullptr) iniparser_freedict(dict);
  }
};

ConfigCache& Cache() {
  static ConfigCache cache;
  return cache;
}

int Quiet(const char*, ...) { return 0; }  // parse errors come back as a result, not on stderr

// The dictionary of path (or of the registered file), loading it when it changed.
dictionary* Load(const char* path) {
  ConfigCache& c = Cache();
  std::string wanted = (path != nullptr && *path != '\0') ? path : c.registered;
  if (wanted.empty()) return nullptr;
  if (c.dict != nullptr && c.loaded_path == wanted) return c.dict;
  if (c.dict != nullptr) iniparser_freedict(c.dict);
  iniparser_set_error_callback(Quiet);
  const std::string native = win32::ToNativePath(wanted.c_str());  // UTF-8 path to the name the system opens
  c.dict = native.empty() ? nullptr : iniparser_load(native.c_str());
  c.loaded_path = c.dict != nullptr ? wanted : "";
  return c.dict;
}

int Find(const char* path, const char* section, const char* key, std::string* value) {
  if (section == nullptr || key == nullptr || *key == '\0') return dv_ErrArgument;
  dictionary* d = Load(path);
  if (d == nullptr) return dv_ErrIo;
  const std::string full = std::string(section) + ":" + key;  // iniparser folds case itself
  const char* raw = iniparser_getstring(d, full.c_str(), nullptr);
  if (raw == nullptr) return dv_ErrNotFound;
  *value = raw;
  return dv_OK;
}
}  // namespace

int dv_SetConfigFile(const char* path) {
  if (path == nullptr) return dv_ErrArgument;
  Cache().registered = path;
  if (Cache().dict != nullptr) {
    iniparser_freedict(Cache().dict);
    Cache().dict = nullptr;
    Cache().loaded_path.clear();
  }
  return dv_CheckFileStatus2(path) == dv_OK ? dv_OK : dv_ErrIo;
}

int dv_RecordConfigOption(const char* path, const char* section, const char* key, std::string* value) {
  if (value == nullptr) return dv_ErrArgument;
  return Find(path, section, key, value);
}

int dv_RecordConfigOptionLong(const char* path, const char* section, const char* key, long* value) {
  if (value == nullptr) return dv_ErrArgument;
  std::string text;
  int rc = Find(path, section, key, &text);
  if (rc != dv_OK) return rc;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return dv_ErrFormat;
  *value = parsed;
  return dv_OK;
}

int dv_RecordConfigOptionDouble(const char* path, const char* section, const char* key, double* value) {
  if (value == nullptr) return dv_ErrArgument;
  std::string text;
  int rc = Find(path, section, key, &text);
  if (rc != dv_OK) return rc;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return dv_ErrFormat;
  *value = parsed;
  return dv_OK;
}
