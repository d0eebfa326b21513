/*
 * Color and file dialogs take their answers from responder callbacks, each kept in a
 * function-local static and replaced by SetColorDialogResponder or SetFileDialogResponder. DoModal
 * builds a request from the constructor's arguments and calls the responder if one is set. No
 * responder, an empty optional or an empty path list all end as IDCANCEL. CFileDialog then adds
 * the default extension to saved names and packs the paths into m_ofn.lpstrFile in the system's
 * buffer form when they fit. It keeps the list for GetPathName and for the position walk of
 * GetStartPosition and GetNextPathName.
 */
#include "mfc/CommonDialogs.h"

#include <algorithm>

namespace {
ColorDialogResponder& ColorResponder() {
  static ColorDialogResponder responder;
  return responder;
}
FileDialogResponder& FileResponder() {
  static FileDialogResponder responder;
  return responder;
}
// Turns a null argument into an empty string, so the constructors accept null for every text.
std::wstring Text(const wchar_t* text) { return text != nullptr ? text : L""; }
}  // namespace

void SetColorDialogResponder(ColorDialogResponder responder) { ColorResponder() = std::move(responder); }
void SetFileDialogResponder(FileDialogResponder responder) { FileResponder() = std::move(responder); }

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd*) : initial_(initial), flags_(flags), color_(initial) {}

INT_PTR CColorDialog::DoModal() {
  std::optional<COLORREF> chosen;
  // An unset responder leaves chosen empty, which makes the dialog cancel; color_ then keeps its
  // last value.
  if (ColorResponder()) chosen = ColorResponder()(ColorDialogRequest{initial_, flags_});
  if (!chosen) return IDCANCEL;
  color_ = *chosen;
  return IDOK;
}

CFileDialog::CFileDialog(BOOL open, const wchar_t* default_extension, const wchar_t* file_name, DWORD flags,
                         const wchar_t* filter, CWnd*)
    : open_(open != FALSE),
      default_extension_(Text(default_extension)),
      file_name_(Text(file_name)),
      filter_(Text(filter)) {
  m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal() {
  // Cleared first so that any cancel below leaves GetPathName empty and GetStartPosition null.
  chosen_.clear();
  // Without a caller buffer the packed result is still checked against 260 characters but copied
  // nowhere.
  std::size_t capacity = m_ofn.lpstrFile != nullptr ? m_ofn.nMaxFile : 260;
  FileDialogRequest request{open_, default_extension_, file_name_, m_ofn.Flags, filter_, capacity};
  std::optional<std::vector<std::wstring>> answer;
  if (FileResponder()) answer = FileResponder()(request);  // may throw: the caller's catch path
  if (!answer || answer->empty()) return IDCANCEL;
  std::vector<std::wstring> paths = *answer;
  if (!open_ && !default_extension_.empty()) {
    // A saved name without an extension gets the default one.
    for (auto& p : paths) {
      auto slash = p.find_last_of(L"\\/");
      auto name = p.substr(slash == std::wstring::npos ? 0 : slash + 1);
      // Only the part after the last slash is tested, so "dir.v2\report" with default "txt"
      // becomes "dir.v2\report.txt", while "a.b" is left alone.
      if (name.find(L'.') == std::wstring::npos) p += L"." + default_extension_;
    }
  }
  // The system's buffer form: one path, or folder + names, zero separated.
  std::wstring packed;
  if (paths.size() == 1) {
    packed = paths[0];
    packed.push_back(L'\0');
  } else {
    auto folder_of = [](const std::wstring& p) {
      auto slash = p.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
    };
    // Only the first path's folder is written, and every name follows it. For "C:\d\a.txt" and
    // "C:\d\b.txt" this gives "C:\d", "a.txt", "b.txt" and a final empty entry, 18 characters in
    // all.
    packed = folder_of(paths[0]);
    packed.push_back(L'\0');
    for (const auto& p : paths) {
      auto slash = p.find_last_of(L"\\/");
      packed += p.substr(slash == std::wstring::npos ? 0 : slash + 1);
      packed.push_back(L'\0');
    }
  }
  packed.push_back(L'\0');
  // The size includes both terminating zeros, so a single path of 10 characters needs a capacity
  // of 12.
  if (packed.size() > capacity) return IDCANCEL;  // the system's "buffer too small"
  if (m_ofn.lpstrFile != nullptr) std::copy(packed.begin(), packed.end(), m_ofn.lpstrFile);
  chosen_ = std::move(paths);
  return IDOK;
}

CString CFileDialog::GetPathName() const { return chosen_.empty() ? CString() : CString(chosen_.front()); }

POSITION CFileDialog::GetStartPosition() const {
  // Position 1 stands for index 0; a position is always the index of the next path plus one.
  return chosen_.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const {
  // A null position yields index 0 minus 1, which wraps to the largest size_t and so fails the
  // bound check below.
  auto index = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(position)) - 1;
  if (position == nullptr || index >= chosen_.size()) {
    position = nullptr;
    return CString();
  }
  // With two paths, position 1 returns path 0 and gives 2, and position 2 returns path 1 and gives
  // null.
  position = index + 1 < chosen_.size() ? reinterpret_cast<POSITION>(static_cast<std::intptr_t>(index + 2)) : nullptr;
  return chosen_[index];
}
