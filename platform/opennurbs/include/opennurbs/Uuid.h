#pragma once
// 16-byte identifiers and their text form.

#include <cstdint>

#include "opennurbs/String.h"

struct ON_UUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const ON_UUID&, const ON_UUID&) = default;
  friend auto operator<=>(const ON_UUID&, const ON_UUID&) = default;
};

inline constexpr ON_UUID ON_nil_uuid{};

// A random (version 4) identifier.
ON_UUID ON_CreateUuid();

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper-case hexadecimal: Data1,
// Data2, Data3, then Data4 as 2 and 6 bytes. Writes into text and returns it.
const wchar_t* ON_UuidToString(const ON_UUID& uuid, ON_wString& text);

// Reads that form (either case, optionally in braces); false when it is not
// one.
bool ON_UuidFromString(const wchar_t* text, ON_UUID* uuid);
