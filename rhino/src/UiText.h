#pragma once
// Captions of pages and dialogs come from the engine's string pool.

#include "nubrabase/NubraBaseEnv.h"
#include "rhino_sdk/rhinoSdk.h"

namespace nb4rhino {

inline CString PoolText(const wchar_t* section, const wchar_t* key) {
  return CString(nbbase::NubraBaseEnv::LoadStringW(section, key));
}

// Sets a control's caption from the pool; a missing control is skipped.
inline void SetItemCaption(CWnd& dialog, UINT id, const wchar_t* section, const wchar_t* key) {
  if (CWnd* control = dialog.GetDlgItem(static_cast<int>(id)); control != nullptr)
    control->SetWindowText(PoolText(section, key));
}

}  // namespace nb4rhino
