#pragma once
// Dialogs built from templates, data exchange, the application object and
// message boxes.

#include <functional>
#include <string>
#include <vector>

#include "mfc/Controls.h"

// A dialog template: what the resource compiler would make of a dialog
// resource. Coordinates are dialog units, turned into pixels through fixed
// base units (see MapDialogUnits).
enum class ControlKind { kButton, kEdit, kStatic, kComboBox, kListCtrl, kSlider, kSpin, kTab, kCustom };
struct DialogItemTemplate {
  ControlKind kind;
  UINT id;
  std::wstring text;
  RECT rect_dlu;
  DWORD style = WS_CHILD | WS_VISIBLE;
};
struct DialogTemplate {
  std::wstring caption;
  RECT rect_dlu;
  std::vector<DialogItemTemplate> items;
};
void RegisterDialogTemplate(UINT id, DialogTemplate dialog_template);
const DialogTemplate* FindDialogTemplate(UINT id);
// Horizontal: 4 dialog units are 6 pixels; vertical: 8 units are 13 pixels.
RECT MapDialogUnits(const RECT& dlu);

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // Ends the exchange: UpdateData answers FALSE.
  [[noreturn]] void Fail();
  CWnd* PrepareCtrl(int id);
};
struct CUserException {};

// The control with that id becomes the member (created by the template).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Radio group starting at id: the index of the checked button, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Shown with 15 significant digits; a text that is not a number fails with
// the framework's message "Please enter a number.".
void DDX_Text(CDataExchange* dx, int id, double& value);
// A text that is not an unsigned integer fails with "Please enter an
// unsigned integer.".
void DDX_Text(CDataExchange* dx, int id, unsigned long long& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
// Saving only: outside [min, max] fails with "Please enter an integer
// between min and max.".
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);

// Modal dialogs: after OnInitDialog the responder plays the user (using the
// controls' test verbs) and answers the button that closes the dialog. IDOK
// runs OnOK (UpdateData(TRUE), which may keep the dialog open: then the
// responder is asked again, at most ten times), IDCANCEL runs OnCancel.
// Without a responder the dialog is cancelled.
class CDialog;
using ModalResponder = std::function<int(CDialog& dialog)>;
void SetModalResponder(ModalResponder responder);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT template_id, CWnd* parent = nullptr) : template_id_(template_id), parent_wnd_(parent) {}
  // Modeless creation from the template; OnInitDialog runs before it returns.
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  UINT template_id() const { return template_id_; }
  bool ended() const { return ended_; }
  // How often DoModal has asked the responder before (0 on the first ask;
  // more when OnOK kept the dialog open).
  int modal_round() const { return modal_round_; }
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void MapDialogRect(RECT* rect) const { *rect = MapDialogUnits(*rect); }

 protected:
  DECLARE_MESSAGE_MAP()
  bool BuildFromTemplate(CWnd* parent);
  UINT template_id_ = 0;
  int modal_round_ = 0;
  CWnd* parent_wnd_ = nullptr;
  bool ended_ = false;
  int result_ = IDCANCEL;
};

class CDialogEx : public CDialog {
 public:
  using CDialog::CDialog;
};

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const wchar_t* app_name = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  virtual int Run() { return 0; }
  virtual BOOL OnIdle(long count) { return count < 1; }
  CWnd* m_pMainWnd = nullptr;
  const wchar_t* m_pszAppName = nullptr;
};
// The application object most recently constructed (a module's one).
CWinApp* AfxGetApp();
// The framework's message box; its text goes to win32's message box
// responder with the caption "".
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT help_id = 0);
