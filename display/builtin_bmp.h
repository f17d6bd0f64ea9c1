#pragma once

#include <cstdint>
#include <vector>

namespace display {

// The panel's start picture as a 1-bit Windows BMP file: 102 × 65 dots, a
// one-dot border round columns 0–100 and rows 0–63, the mark in the top-left
// corner, white elsewhere. The bytes of display/builtin.bmp, which the
// make_builtin_bmp tool writes from this function.
std::vector<std::uint8_t> BuiltinBmpFile();

}  // namespace display
