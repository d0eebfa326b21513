/*
 * Creates random version-4 UUIDs and converts UUIDs to and from the 36-character hyphenated
 * hexadecimal form. The text is read in the same field order it is printed, so printing and
 * parsing round-trip.
 */
#include "opennurbs/Uuid.h"

#include <cwchar>
#include <random>

ON_UUID ON_CreateUuid() {
  std::random_device device;
  std::uint8_t bytes[16];
  // Four 32-bit draws fill the 16 bytes, and each draw is spread low byte first.
  for (int i = 0; i < 16; i += 4) {
    const std::uint32_t r = device();
    for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  ON_UUID uuid;
  uuid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
               static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  uuid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  // The version nibble is forced to 4. Below, the top two bits of Data4[0] are forced to 10, the
  // variant mark of a random UUID.
  uuid.Data3 = static_cast<std::uint16_t>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) uuid.Data4[i] = bytes[8 + i];
  uuid.Data4[0] = static_cast<std::uint8_t>((uuid.Data4[0] & 0x3F) | 0x80);
  return uuid;
}

// Writes upper-case digits with hyphens into text and returns text's array.
const wchar_t* ON_UuidToString(const ON_UUID& u, ON_wString& text) {
  text.Format(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", u.Data1, u.Data2, u.Data3, u.Data4[0], u.Data4[1],
              u.Data4[2], u.Data4[3], u.Data4[4], u.Data4[5], u.Data4[6], u.Data4[7]);
  return text.Array();
}

bool ON_UuidFromString(const wchar_t* text, ON_UUID* uuid) {
  if (text == nullptr) return false;
  std::wstring s = text;
  // Braces are accepted only as a matching pair around the 36 characters.
  if (s.size() == 38 && s.front() == L'{' && s.back() == L'}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  std::uint8_t bytes[16];
  int n = 0;
  // Hyphens must sit at 8, 13, 18 and 23. Every other position pairs up as two hex digits of
  // either case, giving 16 bytes in order.
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != L'-') return false;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k, ++i) {
      const wchar_t c = s[i];
      const int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                        : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                        : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                                   : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes[n++] = static_cast<std::uint8_t>(value);
  }
  // A null uuid turns the call into a syntax check.
  if (uuid == nullptr) return true;
  uuid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  uuid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  // Unlike creation, parsing keeps the version bits as written.
  uuid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) uuid->Data4[i] = bytes[8 + i];
  return true;
}
