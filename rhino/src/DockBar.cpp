/*
 * Gives the dock bar its id, made from the shared id text, and one name for every language.
 */
#include "DockBar.h"

#include "Ids.h"

IMPLEMENT_DYNCREATE(CNubra4RhinoDockBar, CWnd)

ON_UUID CNubra4RhinoDockBar::ID() { return nb4rhino::UuidOf(nb4rhino::kDockBarIdText); }

const wchar_t* CNubra4RhinoDockBar::DockBarName(int) const { return L"Nubra4Rhino"; }
