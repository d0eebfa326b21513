/*
 * Reads typed numbers against a rule and tracks a dialog box's typing state. Show writes text
 * under the showing_ guard, so OnTextChanged does not count that write as typing. EndTyping judges
 * the box's text once through ReadNumber, and restores the value in effect through Show when the
 * text is refused.
 */
#include "NumberBox.h"

#include <cerrno>
#include <cmath>
#include <cwchar>

#include "nubrabase/NubraBaseEnv.h"

namespace nb4rhino {

std::optional<double> ReadNumber(const std::wstring& text, const NumberRule& rule, double scale) {
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::nullopt;
  // Trimmed to the span from the first to the last non-blank character, so "  2.5 " gives "2.5".
  const std::wstring number = text.substr(first, text.find_last_not_of(L" \t") + 1 - first);
  // Only what a person writes as a number: wcstod alone would also read
  // "nan", "inf" and hexadecimal.
  const wchar_t* allowed = rule.whole ? L"0123456789" : L"0123456789+-.eE";
  if (number.find_first_not_of(allowed) != std::wstring::npos) return std::nullopt;
  if (rule.whole) {
    // Counted exactly: a double would round a number just above the range
    // into it.
    errno = 0;
    const unsigned long long whole = std::wcstoull(number.c_str(), nullptr, 10);
    // Both compares are needed. With most = 9007199254740992, the text 9007199254740993 becomes
    // that same double and passes the first compare, but the integer compare refuses it.
    if (errno == ERANGE || static_cast<double>(whole) > rule.most || whole > static_cast<unsigned long long>(rule.most))
      return std::nullopt;
  }
  wchar_t* end = nullptr;
  const double read = std::wcstod(number.c_str(), &end);
  // Every character must be consumed. "1e" and "--1" pass the character filter, but wcstod stops
  // early on them.
  if (end != number.c_str() + number.size() || !std::isfinite(read)) return std::nullopt;
  const double value = read / scale;
  if (!std::isfinite(value) || value > rule.most) return std::nullopt;
  // When least is excluded, least itself is refused: with least 0, "0" fails and "0.5" passes.
  if (rule.least_included ? value < rule.least : !(value > rule.least)) return std::nullopt;
  return value;
}

void NumberBox::Show(CWnd& page, const std::wstring& text) {
  typing_ = false;
  CWnd* box = page.GetDlgItem(static_cast<int>(id_));
  if (box == nullptr) return;
  CString old;
  box->GetWindowText(old);
  if (text == old.GetString()) return;
  showing_ = true;
  box->SetWindowText(text.c_str());
  showing_ = false;
}

std::optional<double> NumberBox::EndTyping(CWnd& page, double scale, const std::wstring& in_effect) {
  if (!typing_) return std::nullopt;
  // Cleared before the text is read, so a refused text is judged only once.
  typing_ = false;
  CWnd* box = page.GetDlgItem(static_cast<int>(id_));
  if (box == nullptr) return std::nullopt;
  CString text;
  box->GetWindowText(text);
  const std::wstring typed = text.GetString();
  if (std::optional<double> value = ReadNumber(typed, rule_, scale)) return value;
  const std::wstring told = nbbase::NubraBaseEnv::LoadStringW(rule_.section, rule_.key) + L" (" + typed + L")\n";
  RhinoApp().Print(told.c_str());
  Show(page, in_effect);
  return std::nullopt;
}

bool NumberBox::IsEnter(const CWnd& page, const MSG& message) const {
  const CWnd* box = page.GetDlgItem(static_cast<int>(id_));
  return box != nullptr && message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
         message.hwnd == box->GetSafeHwnd();
}

}  // namespace nb4rhino
