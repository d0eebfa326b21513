#pragma once
// A box the user types a number into. Its text is judged once, when the
// typing is finished: the box is left, Enter is pressed in it, its page is
// shown afresh, or a command is about to use its value. A text that is no
// number in the box's range is refused on the command line in the box's own
// words, the value in effect stays and the box shows it again. Keys typed in
// between change nothing: the idle moments between a person's keystrokes are
// no end of the typing.

#include <optional>
#include <string>

#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

// What a box takes: a finite number from least to most (least itself only
// when least_included), or a whole number written in digits only; the words
// that say so come from the string pool.
struct NumberRule {
  double least;
  bool least_included;
  double most;
  bool whole;
  const wchar_t* section;
  const wchar_t* key;
};

// The number a text says, divided by scale (a box shows value x scale), when
// it lies in the rule's range; none for any other text. Blanks around the
// number are allowed; a thousands or decimal comma, a hexadecimal number,
// "nan", "inf" and anything after the number are not.
std::optional<double> ReadNumber(const std::wstring& text, const NumberRule& rule, double scale = 1);

class NumberBox {
 public:
  NumberBox(UINT id, const NumberRule& rule) : id_(id), rule_(rule) {}

  UINT id() const { return id_; }
  // The box's text changed: the user types, unless the page is showing a value.
  void OnTextChanged() {
    if (!showing_) typing_ = true;
  }
  bool IsTyping() const { return typing_; }
  // A range that follows another value (a top no lower than the bottom).
  void SetRange(double least, double most) {
    rule_.least = least;
    rule_.most = most;
  }
  // Shows a value (text as the page formats it); any typing is dropped.
  void Show(CWnd& page, const std::wstring& text);
  // Ends the typing. The number typed, divided by scale, when the box was
  // typed in and the rule takes its text; none when nothing was typed or the
  // text is refused, which is told and the box shows in_effect again.
  std::optional<double> EndTyping(CWnd& page, double scale, const std::wstring& in_effect);
  // Whether the message is Enter pressed in this box of the page.
  bool IsEnter(const CWnd& page, const MSG& message) const;

 private:
  UINT id_;
  NumberRule rule_;
  bool typing_ = false;
  bool showing_ = false;
};

}  // namespace nb4rhino
