#include "display/builtin_bmp.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "display/geometry.h"

namespace display {
namespace {

constexpr int kWidth = kPictureColumns;
constexpr int kHeight = kPictureRows;
constexpr int kRowBytes = 16;  // 102 bits padded to a multiple of 32
constexpr int kPaletteEnd = 62;
constexpr int kFileSize = kPaletteEnd + kHeight * kRowBytes;  // 1102
constexpr int kDotsPerMetre = 2834;                           // 72 dots per inch

// The mark, drawn at column 4, row 2: '#' black, anything else white. It stays
// within columns 4 to 47 and rows 2 to 14, so that row 1 and row 15 inside the
// border stay white.
constexpr int kMarkLeft = 4;
constexpr int kMarkTop = 2;
constexpr std::array<std::string_view, 13> kMark = {
    "##................##########....#########...", "##...............###########....##########..",
    "##..............###.............##......###.", "##..............##..............##.......###",
    "##..............##..............##........##", "##..............##..............##........##",
    "##..............##..............##........##", "##..............##..............##........##",
    "##..............##..............##........##", "##..............##..............##.......###",
    "##..............###.............##......###.", "############.....###########....##########..",
    "############......##########....#########...",
};

constexpr bool MarkFits() {
  for (const std::string_view line : kMark) {
    if (line.size() > 44) return false;
  }
  return true;
}
static_assert(MarkFits(), "the mark must stay within columns 4 to 47");

bool IsBlack(int column, int row) {
  const bool border =
      (row == 0 || row == 63 || column == 0 || column == 100) && column <= 100 && row <= 63;
  if (border) return true;
  const int markRow = row - kMarkTop;
  const int markColumn = column - kMarkLeft;
  if (markRow < 0 || markRow >= static_cast<int>(kMark.size()) || markColumn < 0) return false;
  const std::string_view line = kMark[static_cast<std::size_t>(markRow)];
  return markColumn < static_cast<int>(line.size()) &&
         line[static_cast<std::size_t>(markColumn)] == '#';
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> BuiltinBmpFile() {
  std::vector<std::uint8_t> file(kFileSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, kFileSize);
  Put32(file, 10, kPaletteEnd);
  Put32(file, 14, 40);  // size of the information header
  Put32(file, 18, kWidth);
  Put32(file, 22, kHeight);  // positive: bottom row first
  Put16(file, 26, 1);        // planes
  Put16(file, 28, 1);        // bits per dot
  Put32(file, 34, kHeight * kRowBytes);
  Put32(file, 38, kDotsPerMetre);
  Put32(file, 42, kDotsPerMetre);
  Put32(file, 46, 2);  // colours used
  // Colour 0 black (all zero already), colour 1 white; each blue, green, red, 0.
  file[58] = file[59] = file[60] = 0xFF;

  // A set bit is colour 1, white; the padding bits after column 101 stay 0.
  for (int row = 0; row < kHeight; ++row) {
    const std::size_t start = kPaletteEnd + static_cast<std::size_t>(kHeight - 1 - row) * kRowBytes;
    for (int column = 0; column < kWidth; ++column) {
      if (!IsBlack(column, row)) {
        file[start + static_cast<std::size_t>(column / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (column % 8));
      }
    }
  }
  return file;
}

}  // namespace display
