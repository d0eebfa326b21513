#pragma once
// The colour and file dialogs, answered by responders the host sets.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mfc/Dialog.h"

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;
inline constexpr DWORD CC_FULLOPEN = 0x2;
inline constexpr DWORD CC_RGBINIT = 0x1;

// The colour chosen, or nothing for Cancel.
struct ColorDialogRequest {
  COLORREF initial;
  DWORD flags;
};
using ColorDialogResponder = std::function<std::optional<COLORREF>(const ColorDialogRequest&)>;
void SetColorDialogResponder(ColorDialogResponder responder);

class CColorDialog : public CDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return color_; }

 private:
  COLORREF initial_;
  DWORD flags_;
  COLORREF color_;
};

// What the file dialog was opened with, and what the user chose: full paths
// (nothing for Cancel). A responder may throw to stand for a dialog that
// fails; the exception leaves DoModal.
struct FileDialogRequest {
  bool open;
  std::wstring default_extension;
  std::wstring file_name;
  DWORD flags;
  std::wstring filter;
  std::size_t buffer_size;  // characters offered for the chosen names
};
using FileDialogResponder = std::function<std::optional<std::vector<std::wstring>>(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

struct OPENFILENAMEW {
  DWORD Flags = 0;
  wchar_t* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
};

class CFileDialog : public CDialog {
 public:
  CFileDialog(BOOL open, const wchar_t* default_extension = nullptr, const wchar_t* file_name = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
              CWnd* parent = nullptr);
  // Several names come back as on the system: the folder, then each name,
  // zero separated, two zeros at the end; one name as one full path. Names
  // that do not fit the buffer fail the dialog (IDCANCEL).
  INT_PTR DoModal() override;
  OPENFILENAMEW m_ofn;
  CString GetPathName() const;
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& position) const;

 private:
  bool open_;
  std::wstring default_extension_;
  std::wstring file_name_;
  std::wstring filter_;
  std::vector<std::wstring> chosen_;
  std::wstring single_buffer_;
};
