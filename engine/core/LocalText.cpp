/*
 * Both directions pass through UTF-16: the text is widened from its source encoding and then
 * narrowed to the other, and a null text yields an empty result.
 */
#include "core/LocalText.h"

#include "core/CodePage.h"

namespace STEPUtil {

std::string LocalToUtf8(const char* text) {
  if (text == nullptr) return {};
  std::u16string wide;
  std::string result;
  if (!codepage::LocalToWide(text, wide) || !codepage::WideToUtf8(wide, result)) return {};
  return result;
}

std::string Utf8ToLocal(const char* text) {
  if (text == nullptr) return {};
  std::u16string wide;
  std::string result;
  if (!codepage::Utf8ToWide(text, wide) || !codepage::WideToLocal(wide, result)) return {};
  return result;
}

}  // namespace STEPUtil
