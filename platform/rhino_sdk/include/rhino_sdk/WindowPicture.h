#pragma once
// A window of the framework drawn as a person would see it: its client area
// with every visible control (captions, button images, lists, edits,
// sliders, check marks), for a person or a test to look at a page.

#include <string>
#include <vector>

#include "gl_test_support/Image.h"
#include "mfc/afxwin.h"

namespace rhino_host {

// Text is drawn with win32's built-in bitmap font, 12 pixels high and
// proportional, as the platform's dialog font is: a printable ASCII character
// advances by its ink's width and one pixel (at most kPictureCharWidth), a
// blank by 3; any other character (Japanese, Chinese) is an outlined box in a
// full-width cell of kPictureCharHeight.
inline constexpr int kPictureCharWidth = 6;
inline constexpr int kPictureCharHeight = 12;

// The width in pixels of one line of text as pictures draw it.
int PictureTextWidth(const std::wstring& text);

// A tab control's strip: the rectangle of each tab in the control's client
// coordinates, and the area left to the pages. Tabs stand in a row along the
// top, or with TCS_VERTICAL in a column down the left edge (text reading
// upwards); with TCS_MULTILINE they take more rows (columns) as needed.
struct TabStrip {
  std::vector<CRect> tabs;
  CRect page;
};
TabStrip LayOutTabStrip(const CTabCtrl& tabs, int width, int height);

// Draws the window's client area and its visible children, each clipped to
// its own rectangle and to the window, into image (the client's size).
// False with a message in error when the window has no client area or the
// picture cannot be made.
bool DrawWindowPicture(CWnd& window, gl_test_support::Image* image, std::string* error);

}  // namespace rhino_host
