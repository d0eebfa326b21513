#pragma once

// The translator's version: XML log product version, GAV writer arguments,
// model product version and STEP header all use this one constant.
namespace pellam {
inline constexpr const char* kTranslatorVersion = "7.2.1.0";
inline constexpr int kVersionMajor = 7;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionRelease = 1;
inline constexpr int kVersionBuild = 0;
const char* TranslatorVersion();
}  // namespace pellam
