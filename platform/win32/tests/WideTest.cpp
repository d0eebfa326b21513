/*
 * Checks the win32 layer on a host whose module paths begin with '/'. It covers UTF-8 and wide
 * conversion in both directions, `_wfopen` on a non-ASCII file name inside a TestFolder, and wide
 * number parsing that keeps "." as the decimal point. It also checks `GetModuleFileNameW` and
 * `GetModuleFileNameA`, both for the program and for the library that holds `win32::Sleep`.
 */
#include "win32/Wide.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>

#include "TestFolder.h"
#include "win32/Process.h"
#include "win32/System.h"

namespace {

TEST(Wide, Utf8BothWays) {
  EXPECT_EQ(win32::WideToUtf8(L"a\u00E9\u6E2C\U0001F600"), "a\xC3\xA9\xE6\xB8\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(win32::Utf8ToWide("a\xC3\xA9\xE6\xB8\xAC\xF0\x9F\x98\x80"), L"a\u00E9\u6E2C\U0001F600");
  // Invalid input is replaced by U+FFFD rather than making the conversion fail.
  EXPECT_EQ(win32::Utf8ToWide("\xED\xA0\x80|\xFF"), L"\uFFFD\uFFFD\uFFFD|\uFFFD");  // a surrogate, a stray byte
  // A null wide pointer converts to an empty string instead of being dereferenced.
  EXPECT_EQ(win32::WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(Wide, FilesAndNumbers) {
  TestFolder folder;
  std::wstring path = win32::Utf8ToWide(folder.Path("points \u70B9.txt").c_str());
  // `folder.Path` uses '/', so the path is turned into backslashes; the test expects `_wfopen` to
  // accept that form.
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  std::FILE* file = win32::_wfopen(path.c_str(), L"w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "%f %f %f %d\n", 1.5, -2.0, 3.25, 7);
  std::fclose(file);
  EXPECT_EQ(folder.Read("points \u70B9.txt"), "1.500000 -2.000000 3.250000 7\n");
  EXPECT_EQ(win32::_wfopen(L"/no/such/dir/x", L"r"), nullptr);

  // Leading blanks are skipped and parsing stops at the first character that cannot continue the
  // number, so "xyz" is ignored and 12.5e1 gives 125.
  EXPECT_EQ(win32::_wtof(L"  12.5e1xyz"), 125.0);
  EXPECT_EQ(win32::_wtof(L"abc"), 0.0);
  EXPECT_EQ(win32::_wtoi(L"-42 rest"), -42);
  // The decimal point stays "." under a locale that writes ",".
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(win32::_wtof(L"0.25"), 0.25);
    std::setlocale(LC_NUMERIC, "C");
  }
  double parsed = 0;
  ASSERT_EQ(std::swscanf(L"3.5 4", L"%lf", &parsed), 1);  // what the plug-in parses with
  EXPECT_EQ(parsed, 3.5);
  wchar_t formatted[64];
  std::swprintf(formatted, 64, L"%ls/%s", L"wide", "narrow");  // glibc: %ls wide, %s narrow
  EXPECT_STREQ(formatted, L"wide/narrow");
}

TEST(Wide, ModuleFileNames) {
  wchar_t wide[win32::MAX_PATH];
  char narrow[win32::MAX_PATH];
  const win32::DWORD n = win32::GetModuleFileNameW(nullptr, wide, win32::MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(win32::GetModuleFileNameA(nullptr, narrow, win32::MAX_PATH), n);
  // Both forms must report the same length and the same text once the wide one is converted to
  // UTF-8.
  EXPECT_EQ(win32::WideToUtf8(wide), narrow);

  // A shared library's own file, from an address inside it.
  const win32::HMODULE library = win32::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&win32::Sleep));
  ASSERT_NE(library, nullptr);
  ASSERT_GT(win32::GetModuleFileNameW(library, wide, win32::MAX_PATH), 0u);
  const std::wstring path = wide;
  EXPECT_EQ(path.front(), L'/');
  EXPECT_NE(path.find(L"libwin32"), std::wstring::npos) << win32::WideToUtf8(path);
  wchar_t small[5];
  // A buffer of 5 gets 4 characters and a terminator, the return value equals the buffer size, and
  // the last error reports the shortfall.
  EXPECT_EQ(win32::GetModuleFileNameW(library, small, 5), 5u);
  EXPECT_EQ(std::wcslen(small), 4u);
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_INSUFFICIENT_BUFFER);
  int not_a_module = 0;
  // An address inside no loaded module yields 0.
  EXPECT_EQ(win32::GetModuleFileNameW(&not_a_module, wide, win32::MAX_PATH), 0u);
}

}  // namespace
