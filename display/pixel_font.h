#pragma once

#include <array>
#include <string_view>

namespace display {

// The built-in pixel font: cells of 6 × 8 dots, a glyph in the left 5
// columns ('#' lit, '.' not), capitals and digits 7 rows high, the last row
// for descenders, the sixth column the gap to the next cell. Printable ASCII
// and the Latin-1 lower-case letters with their accents, and a few signs.
inline constexpr int kCellColumns = 6;
inline constexpr int kCellRows = 8;

using GlyphRows = std::array<std::string_view, kCellRows>;

// The glyph of a character, or the replacement box for one the font lacks.
const GlyphRows& PixelGlyph(char32_t character);

}  // namespace display
