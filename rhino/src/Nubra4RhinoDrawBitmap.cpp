#include "Nubra4RhinoDrawBitmap.h"

void Nubra4RhinoDrawBitmap::SplitLines(const wchar_t* text, int length, std::vector<std::wstring>& lines) {
  lines.clear();
  std::wstring line;
  for (int i = 0; i < length; ++i) {
    if (text[i] == 10) {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  lines.push_back(line);
}

bool Nubra4RhinoDrawBitmap::RenderText(const wchar_t*, int, TextBitmap&) { return false; }

void Nubra4RhinoDrawBitmap::DrawTextAt(const wchar_t*, int, const int[2]) {}
