#pragma once

#include <string>

#include "core/LocalText.h"

// Text at the library's borders. Inside the library every text is UTF-8; the
// operating system sees the local code page; STEP strings carry non-ASCII
// text as "\X2\" groups of UTF-16 units.
//
// None of these cut a text short: a text that cannot be converted as a whole
// gives the empty string (or, for StepTextToUtf8, comes back unchanged).
namespace STEPUtil {

// A string attribute as the toolkit hands it over (each byte 0x80-0xFF of the
// file widened to two UTF-8 bytes) back to proper UTF-8.
std::string StepTextToUtf8(const char* text);

// One run of local non-ASCII text as "\X2\hhhh...\X0\".
std::string EncodeX2(const char* text);

// A local text as a STEP string body: ASCII kept, non-ASCII runs as "\X2\" groups.
// Apostrophes and backslashes are left for the writer to escape.
std::string LocalToStepText(const std::string& text);

}  // namespace STEPUtil
