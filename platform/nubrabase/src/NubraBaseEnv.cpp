// The engine's environment: configuration and string pool through iniparser,
// log entries to the host's callback.
extern "C" {
#include <iniparser/iniparser.h>
}

#include "nubrabase/NubraBaseEnv.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "win32/Files.h"
#include "win32/Wide.h"

namespace nbbase {
namespace {

// Configuration files and string pools are a few kilobytes; a bound keeps a
// hostile file from costing iniparser's quadratic load.
constexpr std::uintmax_t kMaxIniBytes = 1024 * 1024;

// Lets a Dictionary hold or be reset to null without calling iniparser_freedict on it.
struct DictionaryDeleter {
  void operator()(dictionary* d) const {
    if (d != nullptr) iniparser_freedict(d);
  }
};
using Dictionary = std::unique_ptr<dictionary, DictionaryDeleter>;

// The state every function below shares: the names that locate the configuration file, the
// configuration and string-pool dictionaries with the native paths they were loaded from, and the
// host's callbacks. The recorded paths are compared with the current ones on each access, so a
// changed name makes the next access reload.
struct Environment {
  std::wstring company, application, configFileName, userConfigPath, configRoot;
  std::wstring stringPoolPath;
  std::string language = "ENG";
  std::string configLoadedFrom;
  Dictionary config;
  std::string poolLoadedFrom;
  Dictionary pool;
  UpdateNoticeResponder noticeResponder;
  StringPoolObserver poolObserver;
  bool noticeShown = false;
  NbWriteLogCallBack logCallBack = nullptr;
};

// Built on first use; ResetEnvironmentForHost destroys and rebuilds this same object in place.
Environment& Env() {
  static Environment env;
  return env;
}

std::string Utf8(const wchar_t* text) { return text == nullptr ? std::string() : win32::WideToUtf8(text); }

std::string NativePath(const std::wstring& path) { return win32::ToNativePath(win32::WideToUtf8(path).c_str()); }

// Null for a missing path, something that is not a regular file, a size that cannot be read, or
// one over kMaxIniBytes, so iniparser only parses files that passed these checks; a null from
// iniparser_load also gives an empty Dictionary.
Dictionary LoadIni(const std::string& nativePath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nativePath, ec)) return nullptr;
  const auto size = std::filesystem::file_size(nativePath, ec);
  if (ec || size > kMaxIniBytes) return nullptr;
  return Dictionary(iniparser_load(nativePath.c_str()));
}

// The root a host that set none gets: the user's configuration folder, so a
// configuration never lands at the file-system root. Empty without a home.
std::wstring DefaultConfigRoot() {
  // Only absolute values (starting with '/') are taken; a relative XDG_CONFIG_HOME falls through
  // to HOME, and a relative HOME to empty.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return win32::Utf8ToWide(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return win32::Utf8ToWide(home) + L"/.config";
  return {};
}

// A user config path set by the host is used as it stands, with no company or application
// appended. Otherwise, for example, root "/home/u/.config", company "Co" and application "App"
// give "/home/u/.config/Co/App".
std::wstring ConfigFolder() {
  Environment& env = Env();
  if (!env.userConfigPath.empty()) return env.userConfigPath;
  std::wstring folder = env.configRoot.empty() ? DefaultConfigRoot() : env.configRoot;
  if (folder.empty()) return {};
  if (!env.company.empty()) folder += L"/" + env.company;
  if (!env.application.empty()) folder += L"/" + env.application;
  return folder;
}

// Empty when there is no folder to keep it in: nothing is read or written.
std::wstring ConfigFile() {
  const std::wstring name = Env().configFileName.empty() ? std::wstring(L"NubraBase.ini") : Env().configFileName;
  const std::wstring folder = ConfigFolder();
  return folder.empty() ? std::wstring() : folder + L"/" + name;
}

// The configuration dictionary of the current file, loaded once per path.
dictionary* Config() {
  Environment& env = Env();
  const std::string path = NativePath(ConfigFile());
  // Reloads when the path changed or when the last load gave nothing, so a file that appears later
  // is read on the next call; an empty path leaves the configuration null.
  if (path != env.configLoadedFrom || !env.config) {
    env.configLoadedFrom = path;
    env.config = path.empty() ? nullptr : LoadIni(path);
  }
  return env.config.get();
}

// iniparser keys are "section:key" and case-insensitive; a ':' inside either
// part would make another key, so such names are refused.
bool MakeKey(const wchar_t* section, const wchar_t* key, std::string& out) {
  // Null or empty names are refused. Brackets, '=' and line breaks are refused as well as ':',
  // because Write prints sections and keys into the file unquoted. Section "View" and key "Size"
  // give "View:Size".
  if (section == nullptr || key == nullptr || *section == 0 || *key == 0) return false;
  const std::string s = Utf8(section), k = Utf8(key);
  if (s.find_first_of(":[]=\n\r") != std::string::npos || k.find_first_of(":[]=\n\r") != std::string::npos)
    return false;
  out = s + ":" + k;
  return true;
}

// Null when there is no configuration, a name is refused or the key is absent. The text belongs to
// the loaded dictionary, so it lasts only until the configuration is reloaded, which the next
// Config call after a Write does.
const char* Lookup(const wchar_t* section, const wchar_t* key) {
  std::string full;
  dictionary* d = Config();
  if (d == nullptr || !MakeKey(section, key, full)) return nullptr;
  return iniparser_getstring(d, full.c_str(), nullptr);
}

bool Write(const wchar_t* section, const wchar_t* key, const std::string& value) {
  std::string full;
  // Values are written in double quotes, which iniparser takes off without
  // escapes: a value holding one cannot be stored.
  if (!MakeKey(section, key, full) || value.find_first_of("\n\r\"") != std::string::npos) return false;
  Environment& env = Env();
  dictionary* d = Config();
  // With no file loaded yet, an empty dictionary is made and kept in env.config, so the first
  // write creates the file.
  if (d == nullptr) {
    env.config.reset(dictionary_new(0));
    d = env.config.get();
    if (d == nullptr) return false;
  }
  const std::string path = NativePath(ConfigFile());
  if (path.empty()) return false;
  // The section entry is set before the key, as iniparser needs for a key inside it.
  if (iniparser_set(d, Utf8(section).c_str(), nullptr) != 0) return false;
  if (iniparser_set(d, full.c_str(), value.c_str()) != 0) return false;
  std::error_code ec;
  // Missing folders are made; the error code is not checked, and a failure shows up when fopen
  // fails. A bare file name gets "." as its folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                          ? std::filesystem::path(".")
                                          : std::filesystem::path(path).parent_path(),
                                      ec);
  // The file is written under another name and renamed over the target, so a failed or partial
  // write leaves the previous file as it was.
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return false;
  // Written by hand: iniparser_dump_ini leaves values unquoted, which loses
  // leading blanks and everything after a ';'.
  const int sections = iniparser_getnsec(d);
  bool ok = true;
  for (int i = 0; i < sections && ok; ++i) {
    const char* name = iniparser_getsecname(d, i);
    ok = std::fprintf(f, "[%s]\n", name) > 0;
    const int n = iniparser_getsecnkeys(d, name);
    std::vector<const char*> keys(static_cast<std::size_t>(n));
    if (n > 0 && iniparser_getseckeys(d, name, keys.data()) == nullptr) ok = false;
    for (int j = 0; j < n && ok; ++j) {
      const char* v = iniparser_getstring(d, keys[static_cast<std::size_t>(j)], "");
      // Keys come back as "section:key"; skipping the section's length plus one drops the prefix
      // and its colon.
      ok = std::fprintf(f, "%s = \"%s\"\n", keys[static_cast<std::size_t>(j)] + std::strlen(name) + 1, v) > 0;
    }
  }
  // The file is always closed, even after a failed print, and a failing close fails the write too.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  // Clearing the recorded path makes the next Config call reload the file from disk.
  env.configLoadedFrom.clear();  // read back what was written
  return true;
}

// Unlike Config, this reloads only when the path changes, so a pool that failed to load is not
// retried until a different path is set.
dictionary* Pool() {
  Environment& env = Env();
  const std::string path = NativePath(env.stringPoolPath);
  if (path != env.poolLoadedFrom) {
    env.poolLoadedFrom = path;
    env.pool = path.empty() ? nullptr : LoadIni(path);
  }
  return env.pool.get();
}

}  // namespace

// Splits at the last '/' or '\\': "a/b/c.txt" gives folder "a/b" and name "c.txt"; with no
// separator the folder is empty and the name is the whole path. Each part with its terminator must
// fit kTextLength, otherwise false with nothing copied. name may be null.
bool NubraBaseEnv::SplitFileName(const wchar_t* path, wchar_t* folder, wchar_t* name) {
  if (path == nullptr || folder == nullptr) return false;
  const std::wstring p(path);
  const auto cut = p.find_last_of(L"\\/");
  const std::wstring f = cut == std::wstring::npos ? std::wstring() : p.substr(0, cut);
  const std::wstring n = cut == std::wstring::npos ? p : p.substr(cut + 1);
  if (f.size() >= static_cast<std::size_t>(kTextLength) || n.size() >= static_cast<std::size_t>(kTextLength))
    return false;
  std::wcscpy(folder, f.c_str());
  if (name != nullptr) std::wcscpy(name, n.c_str());
  return true;
}

void NubraBaseEnv::SetCompanyName(const wchar_t* name) { Env().company = name ? name : L""; }
void NubraBaseEnv::SetApplicationName(const wchar_t* name) { Env().application = name ? name : L""; }
void NubraBaseEnv::SetApplicationConfigFileName(const wchar_t* name) { Env().configFileName = name ? name : L""; }
void NubraBaseEnv::SetUserConfigPath(const wchar_t* folder) { Env().userConfigPath = folder ? folder : L""; }
void NubraBaseEnv::SetStringPoolFullPath(const wchar_t* path) { Env().stringPoolPath = path ? path : L""; }
// Any other code, null included, becomes "ENG".
void NubraBaseEnv::SetStringPoolLanguage(const wchar_t* language) {
  const std::string l = Utf8(language);
  Env().language = (l == "JPN" || l == "CHS") ? l : "ENG";
}

// Looks up "section:key.LANG", for example "View:Title.ENG". When the pool is not loaded, a name
// is refused or the entry is absent, it returns "section.key", so a missing string shows where it
// was wanted. The observer hears every lookup and whether it was found.
std::wstring NubraBaseEnv::LoadStringW(const wchar_t* section, const wchar_t* key) {
  const std::wstring fallback = std::wstring(section ? section : L"") + L"." + (key ? key : L"");
  std::string full;
  dictionary* d = Pool();
  const char* text = nullptr;
  if (d != nullptr && MakeKey(section, key, full))
    text = iniparser_getstring(d, (full + "." + Env().language).c_str(), nullptr);
  if (Env().poolObserver) Env().poolObserver(section ? section : L"", key ? key : L"", text != nullptr);
  return text == nullptr ? fallback : win32::Utf8ToWide(text);
}

bool NubraBaseEnv::IsFileExist(const wchar_t* path) {
  if (path == nullptr || *path == 0) return false;
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0;
}

// Text of kTextLength or more characters is cut to kTextLength - 1, so the caller's buffer must
// hold kTextLength wide characters.
bool NubraBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, wchar_t* value) {
  const char* text = Lookup(section, key);
  if (text == nullptr || value == nullptr) return false;
  std::wstring w = win32::Utf8ToWide(text);
  if (w.size() >= static_cast<std::size_t>(kTextLength)) w.resize(kTextLength - 1);
  std::wcscpy(value, w.c_str());
  return true;
}

// Only these eight spellings are accepted; anything else returns false and leaves value unchanged.
bool NubraBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, bool& value) {
  const char* text = Lookup(section, key);
  if (text == nullptr) return false;
  const std::string t(text);
  if (t == "1" || t == "true" || t == "TRUE" || t == "True")
    value = true;
  else if (t == "0" || t == "false" || t == "FALSE" || t == "False")
    value = false;
  else
    return false;
  return true;
}

bool NubraBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, int& value) {
  const char* text = Lookup(section, key);
  if (text == nullptr || *text == 0) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Trailing text ("12x"), overflow of long, and values outside 32 bits are refused, leaving value
  // unchanged.
  if (*end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool NubraBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, std::uint64_t& value) {
  const char* text = Lookup(section, key);
  // A leading '-' is refused because strtoull would wrap "-1" to the largest unsigned value.
  if (text == nullptr || *text == 0 || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != 0 || errno != 0) return false;
  value = v;
  return true;
}

bool NubraBaseEnv::ReadUserConfig(const wchar_t* section, const wchar_t* key, double& value) {
  const char* text = Lookup(section, key);
  if (text == nullptr || *text == 0) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod accepts "inf" and "nan", so non-finite results are refused as well as trailing text.
  if (*end != 0 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool NubraBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return value != nullptr && Write(section, key, Utf8(value));
}
bool NubraBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, bool value) {
  return Write(section, key, value ? "1" : "0");
}
bool NubraBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, int value) {
  return Write(section, key, std::to_string(value));
}
bool NubraBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, std::uint64_t value) {
  return Write(section, key, std::to_string(value));
}
bool NubraBaseEnv::WriteUserConfig(const wchar_t* section, const wchar_t* key, double value) {
  char text[64];
  // Seventeen significant digits let strtod read back the same double. Non-finite values are
  // refused, so the file never holds text the reader would reject.
  std::snprintf(text, sizeof text, "%.17g", value);
  return std::isfinite(value) && Write(section, key, text);
}

NubraBaseEnv& NubraBaseEnv::GetInstance() {
  static NubraBaseEnv instance;
  return instance;
}

// Only checks that the folder exists; createLog is ignored.
bool NubraBaseEnv::Initialize(const wchar_t* workFolder, bool /*createLog*/) {
  std::error_code ec;
  if (workFolder == nullptr || !std::filesystem::is_directory(NativePath(workFolder), ec)) return false;
  workFolder_ = workFolder;
  initialized_ = true;
  return true;
}

void NubraBaseEnv::Finalize() {
  initialized_ = false;
  workFolder_.clear();
}

bool NubraBaseEnv::ShowUpdateNotice(std::vector<std::wstring> identity, win32::HWND owner) {
  // Shown at most once per environment: the flag is set before the responder runs and is cleared
  // only by ResetEnvironmentForHost. Without a responder it returns false and leaves the flag
  // unset.
  if (Env().noticeShown || !Env().noticeResponder) return false;
  Env().noticeShown = true;
  Env().noticeResponder(identity, owner);
  return true;
}

static std::wstring Text(const wchar_t* t) { return t ? t : L""; }

bool NubraBaseEnv::ShowUpdateNoticeDialogIfNeed(const wchar_t* name, const wchar_t* organisation,
                                                const wchar_t* address, const wchar_t* country, const wchar_t* phone,
                                                const wchar_t* fax, const wchar_t* mail, const wchar_t* web,
                                                const wchar_t* updateAddress, const wchar_t* productName,
                                                const wchar_t* updateName, win32::HWND owner) {
  // The identity list follows the parameter order, with null as empty text; this overload gives
  // eleven entries, the other four.
  return ShowUpdateNotice({Text(name), Text(organisation), Text(address), Text(country), Text(phone), Text(fax),
                           Text(mail), Text(web), Text(updateAddress), Text(productName), Text(updateName)},
                          owner);
}

bool NubraBaseEnv::ShowUpdateNoticeDialogIfNeed(const wchar_t* name, const wchar_t* organisation,
                                                const wchar_t* productName, const wchar_t* updateName,
                                                win32::HWND owner) {
  return ShowUpdateNotice({Text(name), Text(organisation), Text(productName), Text(updateName)}, owner);
}

void NubraBaseEnv::FkVecPrd(const double a[3], const double b[3], double out[3]) {
  // The cross product a × b, computed into locals first so that out may be the same array as a or
  // b.
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double NubraBaseEnv::FkVecDst(const double a[3], const double b[3]) {
  // The Euclidean distance between the two points.
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void SetUpdateNoticeResponderForHost(UpdateNoticeResponder responder) { Env().noticeResponder = std::move(responder); }
void SetUserConfigRootForHost(const std::wstring& folder) { Env().configRoot = folder; }
void SetStringPoolObserverForHost(StringPoolObserver observer) { Env().poolObserver = std::move(observer); }
std::wstring GetUserConfigFilePathForHost() { return ConfigFile(); }

// Destroys and rebuilds the environment in place, dropping names, loaded dictionaries and the
// notice flag. The three host callbacks are copied out first and put back after, and the singleton
// is finalized.
void ResetEnvironmentForHost() {
  Environment& env = Env();
  const UpdateNoticeResponder responder = env.noticeResponder;
  const StringPoolObserver observer = env.poolObserver;
  const NbWriteLogCallBack callback = env.logCallBack;
  env.~Environment();
  new (&env) Environment();
  env.noticeResponder = responder;
  env.poolObserver = observer;
  env.logCallBack = callback;
  NubraBaseEnv::GetInstance().Finalize();
}

void g_NbWriteLog(int type, const wchar_t* text, int code, bool /*show*/, const char* sourceUnit, int line) {
  const NbWriteLogCallBack callback = Env().logCallBack;
  // Without a callback, entries are dropped.
  if (callback == nullptr) return;
  const wchar_t* kind = type == 2 ? L"ERROR" : type == 1 ? L"WARNING" : L"INFO";
  // The entry has the form "ERROR unit.cpp(42) [7]: text": type 2 is ERROR, 1 WARNING and any
  // other INFO; a zero code omits the brackets, and empty text leaves the entry ending in the
  // colon.
  std::wstring entry =
      std::wstring(kind) + L" " + win32::Utf8ToWide(sourceUnit ? sourceUnit : "") + L"(" + std::to_wstring(line) + L")";
  if (code != 0) entry += L" [" + std::to_wstring(code) + L"]";
  entry += L":";
  if (text != nullptr && *text != 0) entry += L" " + std::wstring(text);
  callback(type, entry.c_str());
}

void g_SetNbWriteLogCallBack(NbWriteLogCallBack callback) { Env().logCallBack = callback; }

}  // namespace nbbase
