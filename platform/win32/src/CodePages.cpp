/*
 * Converts text between UTF-16 and either strict UTF-8 or the C library's current locale character
 * set, in the manner of the Windows MultiByteToWideChar and WideCharToMultiByte calls. For CP_ACP,
 * CurrentLocalCharset decides on each call whether the local set is UTF-8, which is coded by hand
 * here, or another set, which goes through iconv descriptors cached per thread in LocalConverters.
 * The hand-written codecs and RunIconv share one convention: a null output buffer only counts, and
 * a negative result marks invalid input (kInvalid) or a full buffer (kTooSmall), which ToInt turns
 * into 0. ConvertCodePage and IsValidMultibyteText reuse the same paths.
 */
#include "win32/CodePages.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>

#include "LocalCharset.h"

namespace win32 {
namespace detail {

// The default LocalCharset, which callers treat as UTF-8, also covers ASCII and an empty codeset:
// ASCII is a subset of UTF-8, so the hand-written decoder handles it.
LocalCharset CurrentLocalCharset() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0' || strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0 ||
      strcasecmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0 ||
      strcasecmp(codeset, "US-ASCII") == 0) {
    return {};
  }
  // glibc's Shift_JIS maps 0x5C and 0x7E to yen sign and overline; code page
  // 932 keeps them as backslash and tilde, which paths and STEP text rely on.
  if (strcasecmp(codeset, "SHIFT_JIS") == 0 || strcasecmp(codeset, "SJIS") == 0 ||
      strcasecmp(codeset, "SHIFT-JIS") == 0) {
    return {false, "CP932"};
  }
  return {false, codeset};
}

}  // namespace detail

namespace {

// Negative results, so that callers can tell them apart from a count of 0 or more.
constexpr long kInvalid = -1;
constexpr long kTooSmall = -2;

// The UTF-16 side uses the native byte order so that iconv's output bytes can be read directly as
// char16_t units.
constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Appends one unit; out == nullptr only counts.
inline bool Put(char16_t unit, char16_t* out, std::size_t capacity, std::size_t& count) {
  if (out != nullptr) {
    // Fails only when writing into a full buffer; in counting mode the count keeps growing.
    if (count >= capacity) return false;
    out[count] = unit;
  }
  ++count;
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut at the end.
long DecodeUtf8(const char* text, std::size_t length, char16_t* out, std::size_t capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < length) {
    const unsigned char b0 = s[i];
    char32_t code = 0;
    std::size_t extra = 0;
    // The lead byte narrows the second byte: E0 needs A0.., which rejects overlong forms (E0 80 80
    // would encode U+0000); ED stops at 9F, which excludes surrogates; F0 needs 90.., which
    // rejects overlong forms; F4 stops at 8F, which keeps the code at or below U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 < 0x80) {
      code = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      code = b0 & 0x1F;
      extra = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      code = b0 & 0x0F;
      extra = 2;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      code = b0 & 0x07;
      extra = 3;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return kInvalid;
    }
    // Counts the bytes after the lead without underflow: with length 2 and i 1, lead E3 needs 2
    // more bytes but 0 remain, so the input is invalid.
    if (length - i - 1 < extra) return kInvalid;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char b = s[i + k];
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (b < lo || b > hi) return kInvalid;
      code = (code << 6) | (b & 0x3F);
    }
    i += extra + 1;
    // Splits a supplementary code point: U+1F600 less 0x10000 is 0xF600, which gives D800+0x3D =
    // D83D and DC00+0x200 = DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      if (!Put(static_cast<char16_t>(0xD800 + (code >> 10)), out, capacity, count) ||
          !Put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)), out, capacity, count)) {
        return kTooSmall;
      }
    } else if (!Put(static_cast<char16_t>(code), out, capacity, count)) {
      return kTooSmall;
    }
  }
  return static_cast<long>(count);
}

long EncodeUtf8(const char16_t* wide, std::size_t length, char* out, std::size_t capacity) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t code = wide[i];
    // A high surrogate must be followed by a low one; D83D DE00 recombines to 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600. A lone surrogate of either kind is invalid.
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= length || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return kInvalid;
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return kInvalid;
    }
    unsigned char bytes[4];
    std::size_t n = 0;
    if (code < 0x80) {
      bytes[n++] = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
      bytes[n++] = static_cast<unsigned char>(0xC0 | (code >> 6));
      bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes[n++] = static_cast<unsigned char>(0xE0 | (code >> 12));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
      bytes[n++] = static_cast<unsigned char>(0xF0 | (code >> 18));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    if (out != nullptr) {
      // count never exceeds capacity while writing, so the subtraction cannot wrap.
      if (capacity - count < n) return kTooSmall;
      std::memcpy(out + count, bytes, n);
    }
    count += n;
  }
  return static_cast<long>(count);
}

// iconv descriptors for the local character set, kept per thread and
// reopened only when the locale's character set changes.
class LocalConverters {
 public:
  ~LocalConverters() { Close(); }
  // Reopens only when the name changes or a descriptor is missing. On failure both are closed and
  // the name is cleared, so the next call tries again.
  bool Select(const std::string& name) {
    if (name == name_ && to_wide_ != kNone && from_wide_ != kNone) return true;
    Close();
    to_wide_ = iconv_open(kUtf16Name, name.c_str());
    from_wide_ = iconv_open(name.c_str(), kUtf16Name);
    if (to_wide_ == kNone || from_wide_ == kNone) {
      Close();
      return false;
    }
    name_ = name;
    return true;
  }
  iconv_t to_wide() const { return to_wide_; }
  iconv_t from_wide() const { return from_wide_; }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  void Close() {
    if (to_wide_ != kNone) iconv_close(to_wide_);
    if (from_wide_ != kNone) iconv_close(from_wide_);
    to_wide_ = from_wide_ = kNone;
    name_.clear();
  }
  std::string name_;
  iconv_t to_wide_ = kNone;
  iconv_t from_wide_ = kNone;
};

LocalConverters* ConvertersFor(const std::string& name) {
  // One set per thread, because iconv descriptors carry conversion state.
  thread_local LocalConverters converters;
  return converters.Select(name) ? &converters : nullptr;
}

// Runs one whole conversion; out == nullptr only counts the output bytes.
long RunIconv(iconv_t cd, const char* in, std::size_t in_bytes, char* out, std::size_t out_bytes) {
  // Resets any shift state left over from an earlier conversion on this descriptor.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char scratch[512];
  char* source = const_cast<char*>(in);  // iconv's interface is not const-correct
  std::size_t left = in_bytes;
  std::size_t total = 0;
  bool flushing = false;  // input consumed; let a stateful set write its closing shift
  for (;;) {
    // In counting mode every chunk goes into scratch and is thrown away; only total is kept.
    char* start = out != nullptr ? out + total : scratch;
    std::size_t room = out != nullptr ? out_bytes - total : sizeof scratch;
    char* target = start;
    const std::size_t r =
        flushing ? iconv(cd, nullptr, nullptr, &target, &room) : iconv(cd, &source, &left, &target, &room);
    total += static_cast<std::size_t>(target - start);
    // After all input converts, one more pass with null input lets a stateful set emit its closing
    // shift; the second success returns the total.
    if (r != static_cast<std::size_t>(-1)) {
      if (flushing) return static_cast<long>(total);
      flushing = true;
      continue;
    }
    if (errno == E2BIG) {
      // Counting: scratch is full, but source and left have already advanced, so the loop simply
      // continues with the next chunk.
      if (out == nullptr) continue;
      return kTooSmall;
    }
    return kInvalid;  // EILSEQ, or EINVAL for a character cut at the end
  }
}

// Errors, and counts that do not fit in an int, both become 0, the Windows failure value.
int ToInt(long count) { return count < 0 || count > INT_MAX ? 0 : static_cast<int>(count); }

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD /*flags*/, const char* text, int length, WCHAR* wide, int wide_units) {
  // A length of -1 means zero-terminated; any other negative value, a zero length, or units
  // without a buffer are rejected.
  if (text == nullptr || length == 0 || length < -1 || wide_units < 0 || (wide_units > 0 && wide == nullptr)) {
    return 0;
  }
  // For -1 the terminator is converted as well, so the count includes it.
  const std::size_t bytes = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  char16_t* out = wide_units > 0 ? wide : nullptr;
  const auto capacity = static_cast<std::size_t>(wide_units);
  if (code_page != CP_UTF8 && code_page != CP_ACP) return 0;
  const detail::LocalCharset local = code_page == CP_ACP ? detail::CurrentLocalCharset() : detail::LocalCharset{};
  if (local.is_utf8) return ToInt(DecodeUtf8(text, bytes, out, capacity));
  LocalConverters* converters = ConvertersFor(local.iconv_name);
  if (converters == nullptr) return 0;
  const long written =
      RunIconv(converters->to_wide(), text, bytes, reinterpret_cast<char*>(out), capacity * sizeof(char16_t));
  // iconv reports bytes, so the count is divided into UTF-16 units.
  return written < 0 ? 0 : ToInt(written / static_cast<long>(sizeof(char16_t)));
}

int WideCharToMultiByte(UINT code_page, DWORD /*flags*/, const WCHAR* wide, int length, char* text, int text_bytes,
                        const char* default_char, bool* used_default) {
  if (used_default != nullptr) *used_default = false;
  if (wide == nullptr || length == 0 || length < -1 || text_bytes < 0 || (text_bytes > 0 && text == nullptr) ||
      default_char != nullptr) {
    return 0;
  }
  std::size_t units = static_cast<std::size_t>(length);
  // Counts the units up to and including the terminating zero.
  if (length == -1) {
    units = 0;
    while (wide[units] != 0) ++units;
    ++units;
  }
  char* out = text_bytes > 0 ? text : nullptr;
  const auto capacity = static_cast<std::size_t>(text_bytes);
  if (code_page != CP_UTF8 && code_page != CP_ACP) return 0;
  const detail::LocalCharset local = code_page == CP_ACP ? detail::CurrentLocalCharset() : detail::LocalCharset{};
  if (local.is_utf8) return ToInt(EncodeUtf8(wide, units, out, capacity));
  LocalConverters* converters = ConvertersFor(local.iconv_name);
  if (converters == nullptr) return 0;
  return ToInt(
      RunIconv(converters->from_wide(), reinterpret_cast<const char*>(wide), units * sizeof(char16_t), out, capacity));
}

// Works in fixed buffers of MAX_PATH units and bytes. Longer text fails with nullopt. The
// terminator is converted too, and the extra zeroed slot ends the byte string.
std::optional<std::string> ConvertCodePage(UINT from_code_page, UINT to_code_page, const char* text) {
  if (text == nullptr) return std::string();
  WCHAR wide[MAX_PATH + 1] = {};
  const int units = MultiByteToWideChar(from_code_page, 0, text, -1, wide, MAX_PATH);
  if (units == 0) return std::nullopt;
  char bytes[MAX_PATH + 1] = {};
  if (WideCharToMultiByte(to_code_page, 0, wide, units, bytes, MAX_PATH, nullptr, nullptr) == 0) {
    return std::nullopt;
  }
  return std::string(bytes);
}

bool IsValidMultibyteText(const char* text, std::size_t length) {
  // Empty text is valid even when the pointer is null.
  if (length == 0) return true;
  if (text == nullptr) return false;
  // Every local character set this system offers is ASCII-compatible, so the
  // common pure-ASCII line needs no decoding.
  bool ascii = true;
  for (std::size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) return true;
  const detail::LocalCharset local = detail::CurrentLocalCharset();
  // Decodes only to count (a null buffer) and keeps just the valid-or-invalid answer.
  if (local.is_utf8) return DecodeUtf8(text, length, nullptr, 0) >= 0;
  LocalConverters* converters = ConvertersFor(local.iconv_name);
  return converters != nullptr && RunIconv(converters->to_wide(), text, length, nullptr, 0) >= 0;
}

}  // namespace win32
