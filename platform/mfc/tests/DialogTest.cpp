// Data exchange both ways, modal dialogs and the common dialogs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mfc/afxwin.h"

namespace {

// Tests a dialog framework through a settings dialog whose fields are exchanged with the controls
// of a template registered by the fixture. Each test drives the dialog from code rather than by
// hand. Message boxes never appear: the fixture's responder records their text in `boxes` and
// answers OK. The modal, file and colour dialogs are answered by global responders that a test
// sets and TearDown clears. DoModal calls a responder after initialisation, and the button the
// responder returns decides whether the fields are saved.
enum : UINT { kDialog = 910, kName = 1101, kRatio, kCount, kFlag, kModeA, kModeB, kModeC };

class SettingsDialog : public CDialog {
 public:
  SettingsDialog() : CDialog(kDialog) {}
  CString name = L"cloud";
  double ratio = 0.1;
  // Starts at the largest unsigned long long, so the first display must show all 20 digits.
  unsigned long long count = 18446744073709551615ull;
  int flag = 1;
  // Index 2 within the radio group selects the third button, kModeC.
  int mode = 2;
  // Lets the DoModal test check that initialisation ran exactly once before its responder.
  int init_calls = 0;
  BOOL OnInitDialog() override {
    ++init_calls;
    return CDialog::OnInitDialog();
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, name);
    DDX_Text(dx, kRatio, ratio);
    DDX_Text(dx, kCount, count);
    DDX_Check(dx, kFlag, flag);
    DDX_Radio(dx, kModeA, mode);
    // Runs after DDX_Radio has read the mode, so on save a mode of 3 (no button checked) is
    // rejected with the range message.
    DDV_MinMaxInt(dx, mode, 0, 2);
  }
};

void RegisterTemplate() {
  DialogTemplate t{L"Settings", {0, 0, 100, 100}, {}};
  // The three radio IDs follow each other in the enum, and WS_GROUP on kModeA starts the group, so
  // DDX_Radio maps mode 0, 1 and 2 to kModeA, kModeB and kModeC.
  t.items = {
      {ControlKind::kEdit, kName, L"", {0, 0, 50, 10}},
      {ControlKind::kEdit, kRatio, L"", {0, 10, 50, 20}},
      {ControlKind::kEdit, kCount, L"", {0, 20, 50, 30}},
      {ControlKind::kButton, kFlag, L"", {0, 30, 50, 40}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX},
      {ControlKind::kButton, kModeA, L"", {0, 40, 50, 50}, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
      {ControlKind::kButton, kModeB, L"", {0, 50, 50, 60}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
      {ControlKind::kButton, kModeC, L"", {0, 60, 50, 70}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
  };
  RegisterDialogTemplate(kDialog, t);
}

CString TextOf(CWnd& dialog, UINT id) {
  CString text;
  // The ID must name a control in the template.
  dialog.GetDlgItem(id)->GetWindowText(text);
  return text;
}

struct Fixture : ::testing::Test {
  void SetUp() override {
    RegisterTemplate();
    // Every message box is answered IDOK, so a test can compare `boxes` with the exact messages
    // shown.
    win32::SetMessageBoxResponder([this](const win32::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  // Clears every global responder so that no lambda capturing this fixture outlives it.
  void TearDown() override {
    win32::SetMessageBoxResponder(nullptr);
    SetModalResponder(nullptr);
    SetFileDialogResponder(nullptr);
    SetColorDialogResponder(nullptr);
  }
  std::vector<std::wstring> boxes;
};

TEST_F(Fixture, DataExchangeRoundTrips) {
  SettingsDialog d;
  // The sum is 0.30000000000000004; shown with 15 significant digits it reads "0.3".
  d.ratio = 0.1 + 0.2;  // needs all 15 significant digits
  ASSERT_TRUE(d.Create(kDialog));
  EXPECT_EQ(TextOf(d, kName), L"cloud");
  EXPECT_EQ(TextOf(d, kRatio), L"0.3");
  EXPECT_EQ(TextOf(d, kCount), L"18446744073709551615");
  EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(kFlag))->GetCheck(), BST_CHECKED);
  EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(kModeC))->GetCheck(), BST_CHECKED);

  // A false second argument replaces the text, while true appends to it, as the DoModal test
  // shows.
  static_cast<CEdit*>(d.GetDlgItem(kName))->TestType(L"other", false);
  // Leading and trailing spaces and an exponent are accepted: " 2.5e-3 " saves as 0.0025.
  static_cast<CEdit*>(d.GetDlgItem(kRatio))->TestType(L" 2.5e-3 ", false);
  static_cast<CEdit*>(d.GetDlgItem(kCount))->TestType(L"42", false);
  // Clicking the auto checkbox clears its check, so flag saves as 0.
  static_cast<CButton*>(d.GetDlgItem(kFlag))->TestClick();
  static_cast<CButton*>(d.GetDlgItem(kModeA))->TestClick();
  ASSERT_TRUE(d.UpdateData(TRUE));
  EXPECT_EQ(d.name, L"other");
  EXPECT_DOUBLE_EQ(d.ratio, 0.0025);
  EXPECT_EQ(d.count, 42u);
  EXPECT_EQ(d.flag, 0);
  EXPECT_EQ(d.mode, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Fixture, BadTextFailsWithTheFrameworkMessage) {
  struct Case {
    UINT id;
    const wchar_t* text;
    const wchar_t* message;
  };
  const Case cases[] = {
      {kCount, L"-1", L"Please enter an unsigned integer."},
      {kCount, L"12x", L"Please enter an unsigned integer."},
      {kCount, L"18446744073709551616", L"Please enter an unsigned integer."},
      {kRatio, L"abc", L"Please enter a number."},
      {kRatio, L"", L"Please enter a number."},
  };
  // Each case uses a fresh dialog and an empty `boxes`, so earlier bad text cannot affect it. "-1"
  // and 2^64 are both rejected as unsigned integers.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    boxes.clear();
    SettingsDialog d;
    ASSERT_TRUE(d.Create(kDialog));
    static_cast<CEdit*>(d.GetDlgItem(c.id))->TestType(c.text, false);
    unsigned long long count_before = d.count;
    EXPECT_FALSE(d.UpdateData(TRUE));
    EXPECT_EQ(boxes, std::vector<std::wstring>{c.message});
    // A failed parse must leave the field unwritten.
    EXPECT_EQ(d.count, count_before);
  }
}

TEST_F(Fixture, RangeCheckRejectsAnOutOfRangeMode) {
  SettingsDialog d;
  d.mode = 3;  // no button: DDX_Radio checks none, then the range check fails on save
  ASSERT_TRUE(d.Create(kDialog));
  EXPECT_FALSE(d.UpdateData(TRUE));
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Please enter an integer between 0 and 2."});
}

TEST_F(Fixture, DoModalRunsTheResponderAfterInitAndReturnsTheButton) {
  SettingsDialog d;
  // The responder's return value becomes DoModal's result, and IDOK saves the controls into the
  // fields.
  SetModalResponder([&](CDialog& dialog) {
    EXPECT_EQ(&dialog, &d);
    EXPECT_EQ(d.init_calls, 1);
    static_cast<CEdit*>(dialog.GetDlgItem(kName))->TestType(L"typed", true);
    return IDOK;
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.name, L"cloudtyped") << "keystrokes add to the text there";
  EXPECT_EQ(d.GetSafeHwnd(), nullptr) << "the dialog's window ends with DoModal";

  SettingsDialog cancelled;
  SetModalResponder([](CDialog& dialog) {
    static_cast<CEdit*>(dialog.GetDlgItem(kName))->TestType(L"lost", false);
    return IDCANCEL;
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.name, L"cloud");

  // OK with bad text keeps the dialog open: the user is asked again.
  SettingsDialog retried;
  int rounds = 0;
  // OK with "bad" fails the save and shows a message, so the responder is called again. The second
  // round types "1.5", which leaves rounds at 2.
  SetModalResponder([&](CDialog& dialog) {
    static_cast<CEdit*>(dialog.GetDlgItem(kRatio))->TestType(++rounds == 1 ? L"bad" : L"1.5", false);
    return IDOK;
  });
  EXPECT_EQ(retried.DoModal(), IDOK);
  EXPECT_EQ(rounds, 2);
  EXPECT_DOUBLE_EQ(retried.ratio, 1.5);
}

TEST_F(Fixture, FileDialogPacksPathsCancelsAndThrows) {
  // The buffer holds one more character than nMaxFile, and the responder sees 51999 as the size.
  std::vector<wchar_t> buffer(52000, L'\0');
  SetFileDialogResponder([](const FileDialogRequest& r) -> std::optional<std::vector<std::wstring>> {
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.filter, L"poc file(*.poc)|*.poc||");
    EXPECT_EQ(r.buffer_size, 51999u);
    return std::vector<std::wstring>{L"C:\\data\\a.poc", L"C:\\data\\b.poc"};
  });
  CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, L"poc file(*.poc)|*.poc||");
  open.m_ofn.lpstrFile = buffer.data();
  open.m_ofn.nMaxFile = 51999;
  ASSERT_EQ(open.DoModal(), IDOK);
  // With several files selected, the buffer holds the directory and then each file name, every one
  // NUL-terminated, plus a final NUL. "C:\data" and its NUL take 8, each name with its NUL takes
  // 6, and the final NUL brings the total to 21.
  EXPECT_EQ(std::wstring(buffer.data(), 21), std::wstring(L"C:\\data\0a.poc\0b.poc\0\0", 21));
  std::vector<std::wstring> names;
  for (POSITION p = open.GetStartPosition(); p != nullptr;) names.push_back(open.GetNextPathName(p).Text());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"C:\\data\\a.poc", L"C:\\data\\b.poc"}));

  SetFileDialogResponder([](const FileDialogRequest& r) -> std::optional<std::vector<std::wstring>> {
    EXPECT_FALSE(r.open);
    return std::vector<std::wstring>{L"/tmp/log"};
  });
  // The default extension is added to a name without one, so /tmp/log becomes /tmp/log.txt.
  CFileDialog save(FALSE, L"txt");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), L"/tmp/log.txt");

  // An empty answer means IDCANCEL, and an exception from the responder passes out of DoModal.
  SetFileDialogResponder([](const FileDialogRequest&) { return std::nullopt; });
  EXPECT_EQ(CFileDialog(TRUE).DoModal(), IDCANCEL);
  SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<std::vector<std::wstring>> {
    throw std::runtime_error("dialog failed");
  });
  EXPECT_THROW(CFileDialog(TRUE).DoModal(), std::runtime_error);
}

TEST_F(Fixture, ColorDialogAnswersTheChosenColour) {
  SetColorDialogResponder([](const ColorDialogRequest& r) -> std::optional<COLORREF> {
    EXPECT_EQ(r.initial, RGB(1, 2, 3));
    return RGB(9, 8, 7);
  });
  CColorDialog dialog(RGB(1, 2, 3), 0, nullptr);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetColor(), RGB(9, 8, 7));
  // With no responder set, the colour dialog answers IDCANCEL.
  SetColorDialogResponder(nullptr);
  EXPECT_EQ(CColorDialog(RGB(1, 2, 3)).DoModal(), IDCANCEL);
}

}  // namespace
