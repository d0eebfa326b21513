/*
 * Checks that the shell and window shims pass their work to callbacks the host installs: folder
 * browsing, message boxes, popup menus, sent messages and redraws. It also checks mouse capture
 * and two path helpers. Each case installs a callback, makes the Win32-style call, checks what the
 * callback saw and what came back, then installs null to get the default behaviour again.
 */
#include "win32/Shell.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "TestFolder.h"
#include "win32/Wide.h"

namespace {

int SelectInitialFolder(win32::HWND dialog, win32::UINT message, win32::LPARAM, win32::LPARAM data) {
  // On BFFM_INITIALIZED it asks for the folder passed through lParam to be selected, which is how
  // the responder receives initial_selection.
  if (message == win32::BFFM_INITIALIZED) win32::SendMessageW(dialog, win32::BFFM_SETSELECTIONW, win32::TRUE, data);
  return 0;
}

TEST(Shell, BrowseForFolderAsksTheResponder) {
  win32::BrowseForFolderRequest seen;
  win32::SetBrowseForFolderResponder([&](const win32::BrowseForFolderRequest& request) {
    seen = request;
    return std::optional<std::wstring>(L"D:\\Work\\Clouds\\");
  });
  const std::wstring start = L"C:\\Start";
  wchar_t name[win32::MAX_PATH] = L"";
  win32::BROWSEINFOW info;
  info.lpszTitle = L"Work folder";
  info.ulFlags = win32::BIF_RETURNONLYFSDIRS | win32::BIF_EDITBOX | win32::BIF_NEWDIALOGSTYLE;
  info.lpfn = SelectInitialFolder;
  info.lParam = reinterpret_cast<win32::LPARAM>(start.c_str());
  info.pszDisplayName = name;
  win32::PIDLIST_ABSOLUTE list = win32::SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(seen.title, L"Work folder");
  // 0x51 is the three flags combined: BIF_RETURNONLYFSDIRS 0x01, BIF_EDITBOX 0x10 and
  // BIF_NEWDIALOGSTYLE 0x40.
  EXPECT_EQ(seen.flags, 0x51u);
  EXPECT_EQ(seen.initial_selection, start);
  // The display name is the last component of the chosen path, without the final backslash.
  EXPECT_STREQ(name, L"Clouds");
  wchar_t path[win32::MAX_PATH];
  ASSERT_TRUE(win32::SHGetPathFromIDListW(list, path));
  EXPECT_STREQ(path, L"D:\\Work\\Clouds\\");
  win32::IMalloc* allocator = nullptr;
  ASSERT_EQ(win32::SHGetMalloc(&allocator), win32::S_OK);
  // This list is freed through the shell allocator, and the one below with CoTaskMemFree.
  allocator->Free(list);
  allocator->Release();

  win32::SetBrowseForFolderResponder([](const win32::BrowseForFolderRequest&) { return std::nullopt; });
  EXPECT_EQ(win32::SHBrowseForFolderW(&info), nullptr);  // Cancel
  win32::SetBrowseForFolderResponder(
      [](const win32::BrowseForFolderRequest&) { return std::optional<std::wstring>(std::wstring(300, L'a')); });
  list = win32::SHBrowseForFolderW(&info);
  // A 300-character answer still produces a list, but converting it back to a path fails.
  EXPECT_FALSE(win32::SHGetPathFromIDListW(list, path));  // does not fit MAX_PATH
  win32::CoTaskMemFree(list);
  win32::SetBrowseForFolderResponder(nullptr);
  // With no responder installed the browse returns null.
  EXPECT_EQ(win32::SHBrowseForFolderW(&info), nullptr);
}

TEST(Shell, MessageBoxPopupMenuAndWindowMessagesReachTheHost) {
  // With no responder a message box answers IDOK.
  EXPECT_EQ(win32::MessageBox(nullptr, L"text", L"caption", win32::MB_OK), win32::IDOK);
  win32::MessageBoxRequest seen;
  win32::SetMessageBoxResponder([&](const win32::MessageBoxRequest& request) {
    seen = request;
    return win32::IDCANCEL;
  });
  EXPECT_EQ(win32::MessageBoxW(nullptr, L"Version error", L"Archive", win32::MB_OK), win32::IDCANCEL);
  EXPECT_EQ(seen.text, L"Version error");
  EXPECT_EQ(seen.caption, L"Archive");
  win32::SetMessageBoxResponder(nullptr);

  // With no responder the menu returns 0. The installed one returns 201 only when x is 10.
  EXPECT_EQ(win32::TrackPopupMenu(nullptr, win32::TPM_RETURNCMD, 1, 2, 0, nullptr, nullptr), 0);
  win32::SetPopupMenuResponder([](const win32::PopupMenuRequest& r) { return r.x == 10 ? 201 : 0; });
  EXPECT_EQ(win32::TrackPopupMenu(nullptr, win32::TPM_RETURNCMD, 10, 20, 0, nullptr, nullptr), 201);
  win32::SetPopupMenuResponder(nullptr);

  // A made-up handle value, only ever compared and never used as a real window.
  auto* button = reinterpret_cast<win32::HWND>(0x1234);
  win32::UINT last_message = 0;
  win32::SetSendMessageHandler([&](win32::HWND w, win32::UINT m, win32::WPARAM, win32::LPARAM) -> win32::LRESULT {
    last_message = m;
    return w == button ? 77 : 0;
  });
  EXPECT_EQ(win32::SendMessage(button, win32::BM_SETIMAGE, win32::IMAGE_BITMAP, 0), 77);
  EXPECT_EQ(last_message, win32::BM_SETIMAGE);
  win32::SetSendMessageHandler(nullptr);
  int redraws = 0;
  win32::SetRedrawWindowHandler([&](win32::HWND, const win32::RECT*, win32::UINT) {
    ++redraws;
    return win32::TRUE;
  });
  EXPECT_TRUE(win32::RedrawWindow(button, nullptr, nullptr, win32::RDW_INVALIDATE));
  EXPECT_EQ(redraws, 1);
  win32::SetRedrawWindowHandler(nullptr);

  // SetCapture returns the window that held capture before, null at first. ReleaseCapture clears
  // it.
  EXPECT_EQ(win32::SetCapture(button), nullptr);
  EXPECT_EQ(win32::GetCapture(), button);
  EXPECT_TRUE(win32::ReleaseCapture());
  EXPECT_EQ(win32::GetCapture(), nullptr);
}

TEST(Shell, PathCalls) {
  TestFolder folder;
  folder.Write("a.poc", "x");
  std::wstring windows = win32::Utf8ToWide(folder.Path("a.poc").c_str());
  for (wchar_t& c : windows)
    if (c == L'/') c = L'\\';
  // A Windows-style path with backslashes still finds the Linux file. An empty string or null
  // counts as absent.
  EXPECT_TRUE(win32::PathFileExistsW(windows.c_str()));
  EXPECT_FALSE(win32::PathFileExistsW((windows + L"x").c_str()));
  EXPECT_FALSE(win32::PathFileExistsW(L""));
  EXPECT_FALSE(win32::PathFileExistsW(nullptr));

  struct Case {
    const wchar_t *path, *expected;
  };
  // Only a dot in the last component starts an extension, and only the last extension goes. So
  // x.tar.gz keeps .tar, a.d\b is unchanged, and .hidden is removed whole.
  const Case cases[] = {{L"C:\\a\\b.poc", L"C:\\a\\b"}, {L"C:\\a.d\\b", L"C:\\a.d\\b"}, {L"x.tar.gz", L"x.tar"},
                        {L"dir/.hidden", L"dir/"},      {L"noext", L"noext"},           {L"", L""}};
  for (const Case& c : cases) {
    wchar_t buffer[64];
    std::wcscpy(buffer, c.path);
    win32::PathRemoveExtensionW(buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
}

}  // namespace
