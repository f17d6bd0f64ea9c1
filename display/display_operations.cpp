/*
 * Turns panel operations into controller command and data bytes sent through the link's
 * SendCommandByte and SendDataByte. Writes to memory begin at SetHomeAddress and send bytes one
 * after another, bank by bank, 102 a bank. Mode changes first select the basic command set. Test
 * patterns are computed dot by dot from column and row, then packed eight rows to a byte with the
 * bank's top row in bit 7.
 */
#include "display/display_operations.h"

#include <array>
#include <cstddef>

#include "display/geometry.h"
#include "link/link.h"

namespace {

// One byte a column: the ramp runs 0xFF − 0 to 0xFF − 101 = 0x9A.
constexpr int kRampBytes = display::kColumns;

constexpr std::uint8_t kParameterSet = 0x21;
constexpr std::uint8_t kBasicSet = 0x20;
constexpr std::uint8_t kDisplayNormal = 0x0C;
constexpr std::uint8_t kDisplayInverse = 0x0D;
constexpr std::uint8_t kDisplayBlank = 0x08;
constexpr std::uint8_t kDisplayAllOn = 0x09;
constexpr std::uint8_t kBankZero = 0x40;
constexpr std::uint8_t kColumnZero = 0x80;

void FillMemory(std::uint8_t value) {
  SetHomeAddress();
  // 9 × 102 = 918 bytes, bank 8 included.
  for (int i = 0; i < display::kMemoryBytes; ++i) SendDataByte(value);
}

void SetDisplayMode(std::uint8_t mode) {
  SendCommandByte(kBasicSet);
  SendCommandByte(mode);
}

// The glass shows rows 0 to 64, as the panel picture has them; the rest of
// bank 8 is never seen.
constexpr int kLastColumn = display::kColumns - 1;
// 64: the last row of the 65-row picture, used by the border and diagonals.
constexpr int kLastRow = display::kPictureRows - 1;

// The row of a diagonal of the 102 × 65 dots at column, rounded to the nearest.
int DiagonalRow(int column) { return (column * kLastRow * 2 + kLastColumn) / (kLastColumn * 2); }

// A 4 × 4 ordered dither: a dot is lit where its threshold is below the level.
constexpr std::array<std::array<int, 4>, 4> kBayer{{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

bool PatternDot(display::Pattern pattern, int column, int row) {
  using display::Pattern;
  // Rows 65 to 71, the unseen part of bank 8, stay unlit in every pattern.
  if (row > kLastRow) return false;
  switch (pattern) {
    case Pattern::kChecker:
      return (column + row) % 2 == 0;
    case Pattern::kChecker8:
      return (column / 8 + row / 8) % 2 == 0;
    case Pattern::kHlines:
      return row % 2 == 0;
    case Pattern::kVlines:
      return column % 2 == 0;
    case Pattern::kBorder:
      // At column 50 the diagonal row is (50 · 64 · 2 + 101) / 202 = 6501 / 202 = 32; adding half
      // the divisor rounds to the nearest. The second diagonal mirrors the column.
      return row == 0 || row == kLastRow || column == 0 || column == kLastColumn ||
             row == DiagonalRow(column) || row == DiagonalRow(kLastColumn - column);
    case Pattern::kGradient: {
      // Level 16 at the left (all lit) falling to 0 at the right (none).
      const int level = 16 * (kLastColumn - column) / kLastColumn;
      return kBayer[static_cast<std::size_t>(row % 4)][static_cast<std::size_t>(column % 4)] <
             level;
    }
  }
  // Reached only by a value outside the listed patterns.
  return false;
}

}  // namespace

namespace display {

std::uint8_t PatternByte(Pattern pattern, int bank, int column) {
  std::uint8_t byte = 0;
  for (int j = 0; j < kBankRows; ++j) {
    if (PatternDot(pattern, column, bank * kBankRows + j)) {
      // Row j of the bank sets bit 7 − j: kHlines in bank 0 lights rows 0, 2, 4 and 6, giving 0x80
      // | 0x20 | 0x08 | 0x02 = 0xAA.
      byte |= static_cast<std::uint8_t>(0x80 >> j);
    }
  }
  return byte;
}

}  // namespace display

void SetHomeAddress() {
  SendCommandByte(kBankZero);
  SendCommandByte(kColumnZero);
}

void InitDisplay() {
  PulseReset();
  SendParameters(0x08, 0xB3, 0x10, 0x04);
}

void ClearDisplay() { FillMemory(0x00); }

void FillDisplay() { FillMemory(0xAA); }

void FillRamp() {
  for (int i = 0; i < kRampBytes; ++i) SendDataByte(static_cast<std::uint8_t>(0xFF - i));
}

void DisplayNormal() { SetDisplayMode(kDisplayNormal); }
void DisplayInverse() { SetDisplayMode(kDisplayInverse); }
void DisplayBlank() { SetDisplayMode(kDisplayBlank); }
void DisplayAllOn() { SetDisplayMode(kDisplayAllOn); }

void SendPattern(display::Pattern pattern) {
  SetHomeAddress();
  // Bank outer, column inner, matching the order in which bytes follow the home address.
  for (int bank = 0; bank < display::kBanks; ++bank) {
    for (int column = 0; column < display::kColumns; ++column) {
      SendDataByte(display::PatternByte(pattern, bank, column));
    }
  }
}

void SendParameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp) {
  SendCommandByte(kParameterSet);
  SendCommandByte(hvGen);
  SendCommandByte(vop);
  SendCommandByte(bias);
  SendCommandByte(temp);
  // Leaves the controller in the basic set showing normal, as DisplayNormal would.
  SendCommandByte(kBasicSet);
  SendCommandByte(kDisplayNormal);
}
