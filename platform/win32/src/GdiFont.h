#pragma once
// The built-in bitmap font: one 5 x 7 glyph per printable ASCII character,
// designed on a 6 x 8 grid (a column of space at the right, a row below).

#include <cstdint>

namespace win32::detail {

inline constexpr int kGlyphGridWidth = 6;
inline constexpr int kGlyphGridHeight = 8;

// Whether grid cell (column, row) of the character's glyph is ink. Characters
// outside 0x20..0x7E are an outlined box.
bool GlyphInk(char32_t character, int column, int row);

}  // namespace win32::detail
