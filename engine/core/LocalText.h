#pragma once

#include <string>

// Text at the operating system's border: the local code page on one side,
// UTF-8 (the library's own text) on the other. A text that cannot be
// converted as a whole gives the empty string. The programs link these too,
// as the library pellam_local_text.
namespace STEPUtil {

std::string LocalToUtf8(const char* text);
std::string Utf8ToLocal(const char* text);

}  // namespace STEPUtil
