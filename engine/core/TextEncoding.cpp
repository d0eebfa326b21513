#include "core/TextEncoding.h"

#include <string_view>

#include "core/CodePage.h"
#include "core/ConversionFlags.h"

namespace STEPUtil {
namespace {

bool IsAsciiByte(unsigned char byte) { return byte <= 0x7E; }
bool IsSingleByteKana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

// Bytes of the UTF-8 character that starts at `at`; 0 when none starts there.
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                             : lead >= 0xE0                 ? 3
                             : lead >= 0xC2                 ? 2
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string StepTextToUtf8(const char* text) {
  if (text == nullptr) return {};
  if (CurrentConversionFlags.read_1byte_encoded_char) return text;

  const std::string_view input = text;
  auto decode_pair = [&](std::size_t at) {
    const unsigned char next = static_cast<unsigned char>(input[at + 1]);
    return static_cast<char>(static_cast<unsigned char>(input[at]) == 0xC2 ? next : next + 0x40);
  };
  auto starts_pair = [&](std::size_t at) {
    const unsigned char byte = static_cast<unsigned char>(input[at]);
    return byte == 0xC2 || byte == 0xC3;
  };

  std::string local;
  local.reserve(input.size());
  std::size_t i = 0;
  while (i < input.size()) {
    const unsigned char byte = static_cast<unsigned char>(input[i]);
    if (starts_pair(i)) {
      if (i + 1 == input.size()) break;
      local.push_back(decode_pair(i));
      i += 2;
      if (i == input.size()) break;
      if (starts_pair(i)) {
        if (i + 1 == input.size()) break;
        local.push_back(decode_pair(i));
        i += 2;
      } else {
        local.push_back(input[i]);
        i += 1;
      }
    } else if ((byte >= 0x01 && byte <= 0x7E) || IsSingleByteKana(byte)) {
      local.push_back(input[i]);
      i += 1;
    } else {
      return std::string(input);
    }
  }
  // Bytes that are no text of the local code page: keep what the toolkit gave
  // rather than lose the name.
  std::u16string wide;
  std::string result;
  if (!codepage::LocalToWide(local, wide) || !codepage::WideToUtf8(wide, result)) return std::string(input);
  return result;
}

std::string EncodeX2(const char* text) {
  if (text == nullptr) return {};
  std::u16string wide;
  if (!codepage::LocalToWide(text, wide) || wide.empty()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result = "\\X2\\";
  result.reserve(8 + wide.size() * 4);
  for (char16_t unit : wide) {
    for (int shift = 12; shift >= 0; shift -= 4) result.push_back(kHex[(unit >> shift) & 0xF]);
  }
  result += "\\X0\\";
  return result;
}

std::string LocalToStepText(const std::string& text) {
  std::string result;
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    result += EncodeX2(run.c_str());
    run.clear();
  };

  // In a double-byte code page the second byte of a character may look like
  // ASCII, so a lead byte always takes the next byte with it. In UTF-8 no
  // byte of a multi-byte character is ASCII, so every byte above 0x7E joins
  // the run; a byte that starts no complete character is dropped, so one bad
  // byte cannot cost the whole run.
  const bool utf8 = codepage::LocalIsUtf8();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsAsciiByte(byte)) {
      flush_run();
      result.push_back(text[i]);
    } else if (utf8) {
      const std::size_t length = Utf8CharacterLength(text, i);
      if (length == 0) continue;
      run.append(text, i, length);
      i += length - 1;
    } else if (IsSingleByteKana(byte)) {
      run.push_back(text[i]);
    } else {
      if (i + 1 == text.size()) break;
      run.append(text, i, 2);
      ++i;
    }
  }
  flush_run();
  return result;
}

}  // namespace STEPUtil
