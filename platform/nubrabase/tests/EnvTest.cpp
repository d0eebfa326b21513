// Environment: configuration in the host's folder, string pool, log, update notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "nubrabase/NubraBaseEnv.h"

using nbbase::NubraBaseEnv;

namespace {

// Each test starts from a reset environment whose configuration root is a fresh folder, under
// names Co and App.
struct EnvFixture : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    nbbase::ResetEnvironmentForHost();
    nbbase::SetUserConfigRootForHost(folder.path().wstring());
    NubraBaseEnv::SetCompanyName(L"Co");
    NubraBaseEnv::SetApplicationName(L"App");
    NubraBaseEnv::SetApplicationConfigFileName(L"Nubra4Rhino.ini");
    NubraBaseEnv::SetUserConfigPath(nullptr);
  }
  // Resetting again keeps host settings and callbacks from leaking into later tests.
  void TearDown() override { nbbase::ResetEnvironmentForHost(); }
};

// The log callback is a plain function pointer and cannot capture, so entries go to this global,
// which the test clears.
std::vector<std::wstring> g_entries;
void Receive(int, const wchar_t* entry) { g_entries.push_back(entry); }

}  // namespace

TEST_F(EnvFixture, ConfigurationRoundTripsEveryTypeAndLeavesMissingValuesAlone) {
  // The path is root/company/application/file name.
  EXPECT_EQ(nbbase::GetUserConfigFilePathForHost(), folder.path().wstring() + L"/Co/App/Nubra4Rhino.ini");
  int i = 7;
  bool b = true;
  std::uint64_t u = 5;
  double d = 1.5;
  wchar_t text[260] = L"keep";
  // Reads of absent keys return false and leave the caller's values as they were.
  EXPECT_FALSE(NubraBaseEnv::ReadUserConfig(L"Draw", L"InViewOperatingForAnotherView", i));
  EXPECT_FALSE(NubraBaseEnv::ReadUserConfig(L"File", L"Work", text));
  EXPECT_EQ(i, 7);
  EXPECT_STREQ(text, L"keep");

  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Draw", L"InViewOperatingForAnotherView", -1));
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Graphics", L"AsyncPointCloudDraw", false));
  // 50000000000 needs more than 32 bits, so this checks the full 64-bit width.
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Draw", L"PointNumLimitForVBO", std::uint64_t{50000000000}));
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"Print", L"MinDrawPixelReciprocal", 0.1));
  ASSERT_TRUE(NubraBaseEnv::WriteUserConfig(L"File", L"Work", L"C:\\Work; folder \u65e5\u672c"));
  EXPECT_TRUE(NubraBaseEnv::ReadUserConfig(L"Draw", L"InViewOperatingForAnotherView", i));
  EXPECT_TRUE(NubraBaseEnv::ReadUserConfig(L"Graphics", L"AsyncPointCloudDraw", b));
  EXPECT_TRUE(NubraBaseEnv::ReadUserConfig(L"Draw", L"PointNumLimitForVBO", u));
  EXPECT_TRUE(NubraBaseEnv::ReadUserConfig(L"Print", L"MinDrawPixelReciprocal", d));
  EXPECT_TRUE(NubraBaseEnv::ReadUserConfig(L"File", L"Work", text));
  EXPECT_EQ(i, -1);
  EXPECT_FALSE(b);
  EXPECT_EQ(u, 50000000000u);
  // The exact equality means the stored text reads back to the same double as 0.1.
  EXPECT_EQ(d, 0.1);
  EXPECT_STREQ(text, L"C:\\Work; folder \u65e5\u672c");

  // A value of the wrong type is not found and changes nothing.
  EXPECT_FALSE(NubraBaseEnv::ReadUserConfig(L"File", L"Work", i));
  EXPECT_EQ(i, -1);
  // An int value read as uint64 is refused as well.
  EXPECT_FALSE(NubraBaseEnv::ReadUserConfig(L"Draw", L"InViewOperatingForAnotherView", u));
  // Names that would make another key are refused.
  EXPECT_FALSE(NubraBaseEnv::WriteUserConfig(L"A:B", L"k", 1));
  EXPECT_FALSE(NubraBaseEnv::WriteUserConfig(L"A", L"k", L"line\nbreak"));

  // A host-chosen folder instead of the default one.
  NubraBaseEnv::SetUserConfigPath((folder.path() / "other").wstring().c_str());
  // The values written above are not found under the new folder.
  EXPECT_FALSE(NubraBaseEnv::ReadUserConfig(L"Draw", L"InViewOperatingForAnotherView", i));
}

TEST_F(EnvFixture, StringPoolByLanguageWithSectionKeyFallback) {
  const std::string pool =
      folder.Write("Nubra4Rhino.str",
                   "[Menu]\nSystem.ENG = System\nSystem.JPN = \"\xe3\x82\xb7\xe3\x82\xb9\xe3\x83\x86\xe3\x83\xa0\"\n"
                   "[Dialog]\nCancel.ENG = Cancel\n");
  // With no pool set, the answer is Section.Key.
  EXPECT_EQ(NubraBaseEnv::LoadStringW(L"Menu", L"System"), L"Menu.System");  // no pool yet
  NubraBaseEnv::SetStringPoolFullPath(std::wstring(pool.begin(), pool.end()).c_str());
  NubraBaseEnv::SetStringPoolLanguage(L"ENG");
  EXPECT_EQ(NubraBaseEnv::LoadStringW(L"Menu", L"System"), L"System");
  NubraBaseEnv::SetStringPoolLanguage(L"JPN");
  // The surrounding quotes are not part of the value, and the file's UTF-8 bytes come back as wide
  // characters.
  EXPECT_EQ(NubraBaseEnv::LoadStringW(L"Menu", L"System"), L"\u30b7\u30b9\u30c6\u30e0");
  EXPECT_EQ(NubraBaseEnv::LoadStringW(L"Dialog", L"Cancel"), L"Dialog.Cancel");  // no JPN text
  NubraBaseEnv::SetStringPoolLanguage(L"CHS");
  // An unknown language and a section missing from the pool both give the Section.Key fallback.
  EXPECT_EQ(NubraBaseEnv::LoadStringW(L"Layer", L"Name"), L"Layer.Name");
}

TEST_F(EnvFixture, LogEntriesReachTheCallbackAndNoticeIsAskedOnce) {
  g_entries.clear();
  // With no callback set, the entry is dropped, so only the two later entries arrive.
  nbbase::g_NbWriteLog(2, L"", 0, false, "cmdNubra4RhinoSection", 42);  // no callback yet
  nbbase::g_SetNbWriteLogCallBack(Receive);
  nbbase::g_NbWriteLog(2, L"", 0, false, "cmdNubra4RhinoSection", 42);
  nbbase::g_NbWriteLog(1, L"slow", 0, false, "Nubra4RhinoDraw", 7);
  nbbase::g_SetNbWriteLogCallBack(nullptr);
  ASSERT_EQ(g_entries.size(), 2u);
  // The entry format is LEVEL function(line): text; level 2 shows as ERROR and level 1 as WARNING,
  // and an empty text leaves nothing after the colon.
  EXPECT_EQ(g_entries[0], L"ERROR cmdNubra4RhinoSection(42):");
  EXPECT_EQ(g_entries[1], L"WARNING Nubra4RhinoDraw(7): slow");

  std::vector<std::wstring> seen;
  nbbase::SetUpdateNoticeResponderForHost(
      [&seen](const std::vector<std::wstring>& identity, win32::HWND) { seen = identity; });
  auto& env = NubraBaseEnv::GetInstance();
  // Initialize refuses a folder that does not exist.
  EXPECT_FALSE(env.Initialize((folder.path() / "missing").wstring().c_str(), true));
  EXPECT_TRUE(env.Initialize(folder.path().wstring().c_str(), true));
  EXPECT_TRUE(env.ShowUpdateNoticeDialogIfNeed(L"n", L"o", L"p", L"u", nullptr));
  // The second call returns false and does not call the responder again.
  EXPECT_FALSE(env.ShowUpdateNoticeDialogIfNeed(L"n", L"o", L"p", L"u", nullptr));
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"n", L"o", L"p", L"u"}));
  env.Finalize();
  nbbase::SetUpdateNoticeResponderForHost(nullptr);

  wchar_t folderPart[260], name[260];
  // The split happens at the last backslash, and the folder part keeps no trailing separator.
  EXPECT_TRUE(NubraBaseEnv::SplitFileName(L"C:\\a\\b\\x.rhp", folderPart, name));
  EXPECT_STREQ(folderPart, L"C:\\a\\b");
  EXPECT_STREQ(name, L"x.rhp");
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  double c[3];
  // For the x and y unit vectors, the third component of the result is 1, and FkVecDst between
  // them is sqrt(2), about 1.414.
  NubraBaseEnv::FkVecPrd(a, b, c);
  EXPECT_EQ(c[2], 1.0);
  EXPECT_DOUBLE_EQ(NubraBaseEnv::FkVecDst(a, b), std::sqrt(2.0));
}

// A host that sets no root keeps the configuration in the user's
// configuration folder, never at the file-system root; without a home there
// is none.
TEST_F(EnvFixture, WithoutARootTheConfigurationGoesToTheUsersFolder) {
  nbbase::SetUserConfigRootForHost(L"");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Copies are taken because the pointers from getenv may be invalidated by setenv.
  const std::string saved_xdg = xdg != nullptr ? xdg : "", saved_home = home != nullptr ? home : "";
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  EXPECT_EQ(nbbase::GetUserConfigFilePathForHost(), folder.path().wstring() + L"/Co/App/Nubra4Rhino.ini");
  EXPECT_TRUE(NubraBaseEnv::WriteUserConfig(L"File", L"Work", L"w"));
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", folder.path().c_str(), 1);
  // With XDG_CONFIG_HOME unset, the path falls back to HOME/.config.
  EXPECT_EQ(nbbase::GetUserConfigFilePathForHost(), folder.path().wstring() + L"/.config/Co/App/Nubra4Rhino.ini");
  unsetenv("HOME");
  // With neither variable set, there is no path, and writing is refused.
  EXPECT_EQ(nbbase::GetUserConfigFilePathForHost(), L"");
  EXPECT_FALSE(NubraBaseEnv::WriteUserConfig(L"File", L"Work", L"w"));
  // Only variables that existed before are restored. Both were unset above, so an originally unset
  // one stays unset.
  if (xdg != nullptr) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  if (home != nullptr) setenv("HOME", saved_home.c_str(), 1);
}
