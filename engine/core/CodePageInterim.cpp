// Interim code-page conversions through iconv, until platform/win32 provides
// the code-page calls; then this file forwards to them.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "core/CodePage.h"

namespace codepage {
namespace {

// The plain C locale counts as UTF-8, the usual file-name encoding here.
const char* LocalCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  // Every other codeset except Shift_JIS is passed to iconv_open as the locale spells it. An
  // unknown name makes every conversion fail at iconv_open.
  if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return "UTF-8";
  // Shift_JIS as Windows spells it: 0x5C is the backslash, not the yen sign.
  if (strcasecmp(codeset, "SHIFT_JIS") == 0 || strcasecmp(codeset, "SJIS") == 0) return "CP932";
  return codeset;
}

// Converts all of `in`; false on any unconvertible or incomplete sequence.
bool Convert(const char* to, const char* from, const char* in, std::size_t in_size, std::string& out) {
  out.clear();
  if (in_size == 0) return true;
  iconv_t cd = iconv_open(to, from);
  // iconv_open signals failure with (iconv_t)-1, not with null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four output bytes per input byte plus slack is the first guess. The loop below doubles the
  // buffer whenever iconv still runs out of room.
  std::string buffer(in_size * 4 + 16, '\0');
  // iconv takes a non-const input pointer but only reads through it.
  char* src = const_cast<char*>(in);
  std::size_t src_left = in_size;
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  bool ok = true;
  while (src_left > 0) {
    // A return other than -1 means all input was consumed, so the loop ends.
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) continue;
    // E2BIG only means the output buffer filled up. Any other error, such as an invalid or
    // truncated sequence, fails the whole conversion.
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    // Resizing may move the buffer, so the write position is rebuilt from the byte count already
    // written. Example: a 36-byte buffer with 4 bytes left has 32 used; after doubling to 72, dst
    // resumes at offset 32 with 40 bytes free.
    std::size_t used = buffer.size() - dst_left;
    buffer.resize(buffer.size() * 2);
    dst = buffer.data() + used;
    dst_left = buffer.size() - used;
  }
  // The flush call writes any closing shift sequence a stateful encoding needs. If it has no room,
  // it fails instead of growing the buffer.
  if (ok && iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) return false;
  // The buffer is trimmed to the bytes actually written.
  buffer.resize(buffer.size() - dst_left);
  out = std::move(buffer);
  return true;
}

bool ToWide(const char* from, std::string_view text, std::u16string& wide) {
  std::string bytes;
  wide.clear();
  // Converting through UTF-16LE and building each unit from a byte pair keeps the result
  // independent of the host's byte order. Example: the bytes 0x41 0x00 become the unit 0x0041.
  if (!Convert("UTF-16LE", from, text.data(), text.size(), bytes)) return false;
  wide.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return true;
}

bool FromWide(const char* to, std::u16string_view wide, std::string& text) {
  // Each unit is split with its low byte first, to match the UTF-16LE source encoding.
  std::string bytes(wide.size() * 2, '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  return Convert(to, "UTF-16LE", bytes.data(), bytes.size(), text);
}

}  // namespace

bool LocalToWide(std::string_view text, std::u16string& wide) { return ToWide(LocalCodeset(), text, wide); }
bool WideToLocal(std::u16string_view wide, std::string& text) { return FromWide(LocalCodeset(), wide, text); }
bool Utf8ToWide(std::string_view text, std::u16string& wide) { return ToWide("UTF-8", text, wide); }
bool WideToUtf8(std::u16string_view wide, std::string& text) { return FromWide("UTF-8", wide, text); }

bool LocalIsUtf8() {
  // This goes through LocalCodeset, so the C locale counts as UTF-8 and a Shift_JIS locale is
  // reported by its CP932 name.
  const char* codeset = LocalCodeset();
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

}  // namespace codepage
