#pragma once
// Fixed identities of the plug-in and its dock bar.

#include "opennurbs/opennurbs.h"

namespace nb4rhino {

inline constexpr wchar_t kPlugInIdText[] = L"8c3e5a71-2d4b-4f6e-9a1c-5b7d3e9f0a24";
inline constexpr wchar_t kDockBarIdText[] = L"8c3e5a72-6e1f-4a3b-b2c4-1d9e7f5a3c86";
inline constexpr char kVersionText[] = "1.0.0.0";

inline ON_UUID UuidOf(const wchar_t* text) {
  ON_UUID id;
  ON_UuidFromString(text, &id);
  return id;
}

// The plug-in's id, as PlugInID answers it.
inline ON_UUID PlugInId() { return UuidOf(kPlugInIdText); }

}  // namespace nb4rhino
