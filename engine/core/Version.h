#pragma once

// The translator's version: XML log product version, GAV writer arguments,
// model product version and STEP header all use this one constant.
namespace pellam {
inline constexpr const char* kTranslatorVersion = "7.2.1.0";
const char* TranslatorVersion();
}  // namespace pellam
