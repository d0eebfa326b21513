#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32/WindowsTypes.h"

namespace nbbase {

// Process-wide environment of the engine: configuration file, string pool,
// work folder and start/end. Every path and text is wide; files are opened
// through their UTF-8 names.
class NubraBaseEnv {
 public:
  static constexpr int kTextLength = 260;

  // Folder of path without trailing separator into folder (260 characters);
  // the file name into name when name is not null. False when path is null
  // or a part does not fit.
  static bool SplitFileName(const wchar_t* path, wchar_t* folder, wchar_t* name);

  static void SetCompanyName(const wchar_t* name);
  static void SetApplicationName(const wchar_t* name);
  static void SetApplicationConfigFileName(const wchar_t* name);
  // Null: the folder <root>/<company>/<application> under the root the host
  // chose (SetUserConfigRootForHost).
  static void SetUserConfigPath(const wchar_t* folder);
  static void SetStringPoolFullPath(const wchar_t* path);
  // "JPN", "CHS" or "ENG"; anything else is taken as "ENG".
  static void SetStringPoolLanguage(const wchar_t* language);

  // The text of section/key in the current language; "Section.Key" when the
  // pool, the key or its text in that language is missing.
  static std::wstring LoadStringW(const wchar_t* section, const wchar_t* key);

  static bool IsFileExist(const wchar_t* path);

  // True when found; the value is left unchanged otherwise (also when the
  // stored text does not parse as the type asked for).
  static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, wchar_t* value /* 260 */);
  static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, bool& value);
  static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, int& value);
  static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, std::uint64_t& value);
  static bool ReadUserConfig(const wchar_t* section, const wchar_t* key, double& value);

  // Writes the whole file again through a temporary file; false when the
  // folder cannot be made or the file cannot be written.
  static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, bool value);
  static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, int value);
  static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, std::uint64_t value);
  static bool WriteUserConfig(const wchar_t* section, const wchar_t* key, double value);

  static NubraBaseEnv& GetInstance();

  // Starts the engine on an existing work folder; false when it is missing.
  bool Initialize(const wchar_t* workFolder, bool createLog);
  void Finalize();
  bool IsInitialized() const { return initialized_; }
  const std::wstring& GetWorkFolder() const { return workFolder_; }

  // Passes the identity texts to the host's responder once per process;
  // true when the responder was asked.
  bool ShowUpdateNoticeDialogIfNeed(const wchar_t* name, const wchar_t* organisation, const wchar_t* address,
                                    const wchar_t* country, const wchar_t* phone, const wchar_t* fax,
                                    const wchar_t* mail, const wchar_t* web, const wchar_t* updateAddress,
                                    const wchar_t* productName, const wchar_t* updateName, win32::HWND owner);
  bool ShowUpdateNoticeDialogIfNeed(const wchar_t* name, const wchar_t* organisation, const wchar_t* productName,
                                    const wchar_t* updateName, win32::HWND owner);

  static void FkVecPrd(const double a[3], const double b[3], double out[3]);
  static double FkVecDst(const double a[3], const double b[3]);

 private:
  NubraBaseEnv() = default;
  bool ShowUpdateNotice(std::vector<std::wstring> identity, win32::HWND owner);
  bool initialized_ = false;
  std::wstring workFolder_;
};

// Host side (tests and the headless host).
using UpdateNoticeResponder = std::function<void(const std::vector<std::wstring>& identity, win32::HWND owner)>;
void SetUpdateNoticeResponderForHost(UpdateNoticeResponder responder);
// The root of every configuration folder; with none set, $XDG_CONFIG_HOME or
// else $HOME/.config, and with neither no configuration is read or written.
void SetUserConfigRootForHost(const std::wstring& folder);
// Told of every string-pool look-up: section, key and whether the current
// language had a text for it.
using StringPoolObserver = std::function<void(const std::wstring& section, const std::wstring& key, bool found)>;
void SetStringPoolObserverForHost(StringPoolObserver observer);
// The configuration file every read and write uses now.
std::wstring GetUserConfigFilePathForHost();
// Forgets the whole environment (names, paths, language, cached files).
void ResetEnvironmentForHost();

// Log: type 1 warning, 2 error (anything else information). The entry
// "<kind> <sourceUnit>(<line>): <text>" goes to the callback when one is set.
using NbWriteLogCallBack = void (*)(int type, const wchar_t* entry);
void g_NbWriteLog(int type, const wchar_t* text, int code, bool show, const char* sourceUnit, int line);
void g_SetNbWriteLogCallBack(NbWriteLogCallBack callback);

}  // namespace nbbase
