#pragma once
// A window of the framework drawn as a person would see it: its client area
// with every visible control (captions, button images, lists, edits,
// sliders, check marks), for a person or a test to look at a page.

#include <string>

#include "gl_test_support/Image.h"
#include "mfc/afxwin.h"

namespace rhino_host {

// Text is drawn with win32's built-in bitmap font in cells of this size; a
// character outside printable ASCII is an outlined box.
inline constexpr int kPictureCharWidth = 6;
inline constexpr int kPictureCharHeight = 12;

// Draws the window's client area and its visible children, each clipped to
// its own rectangle and to the window, into image (the client's size).
// False with a message in error when the window has no client area or the
// picture cannot be made.
bool DrawWindowPicture(CWnd& window, gl_test_support::Image* image, std::string* error);

}  // namespace rhino_host
