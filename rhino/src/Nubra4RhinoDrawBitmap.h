#pragma once
// Lines of text drawn into a view in screen space: rendered into a one-bit
// bitmap and drawn with the GL bitmap call in the current GL colour.

#include <string>
#include <vector>

#include "rhino_sdk/rhinoSdk.h"
#include "win32/Gdi.h"

struct TextBitmap {
  win32::HBITMAP m_hBitmap = nullptr;  // the caller deletes it
  void* m_pBits = nullptr;
  int m_bitmapWidth = 0;  // a multiple of 32
  int m_bitmapHeight = 0;
  int m_textWidth = 0;
  int m_textHeight = 0;
};

class Nubra4RhinoDrawBitmap {
 public:
  Nubra4RhinoDrawBitmap(CRhinoView* view, double char_width, double line_height)
      : m_pView(view), m_charWidth(char_width), m_lineHeight(line_height) {}

  // Position in pixels of the view's GL viewport, y downwards: the lower
  // left corner of the text block. length -1: a terminated text.
  void DrawTextAt(const wchar_t* text, int length, const int position[2]);
  bool RenderText(const wchar_t* text, int length, TextBitmap& out);
  static void SplitLines(const wchar_t* text, int length, std::vector<std::wstring>& lines);

  CRhinoView* m_pView;
  std::wstring m_faceName;
  double m_charWidth;
  double m_lineHeight;
};
