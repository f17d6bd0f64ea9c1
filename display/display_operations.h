#pragma once

#include <cstdint>

// Fixed byte sequences for the display controller, sent through the link.
// Like the link's procedures and the picture transfer, these keep the global
// namespace under the names the panel has always called them by
// (CONTRIBUTING.md, "Namespaces").

// Write address to bank 0, column 0: commands 0x40, 0x80.
void SetHomeAddress();

// Reset pulse, then the parameter group with HV-gen 0x08, Vop 0xB3, Bias 0x10,
// Temp 0x04, then display normal.
void InitDisplay();

// Home address, then all 918 bytes of memory (9 banks of 102 columns).
void ClearDisplay();  // 0x00
void FillDisplay();   // 0xAA

// 102 data bytes 0xFF down to 0x9A wherever the write address stands.
void FillRamp();

// The glass's display mode: the basic set (command 0x20, since 0x08 to 0x0B
// are HV-gen values in the parameter set), then the mode's command. What the
// memory holds stays as it is; init and every parameter change end in normal.
void DisplayNormal();   // 0x0C: lit dots dark
void DisplayInverse();  // 0x0D: lit dots light, the others dark
void DisplayBlank();    // 0x08: every dot light
void DisplayAllOn();    // 0x09: every dot dark

namespace display {

// The test patterns, each all 918 bytes of memory from the home address.
enum class Pattern {
  kChecker,   // every dot differs from its right and lower neighbour
  kChecker8,  // blocks of 8 × 8 dots
  kHlines,    // every other row lit, row 0 among them
  kVlines,    // every other column lit, column 0 among them
  kBorder,    // the outer rows and columns of the 102 × 65 dots and both diagonals
  kGradient,  // a dither ramp, dark at the left to light at the right
};

// The byte a pattern puts at a place of memory: bank 0 to 8, column 0 to 101.
std::uint8_t PatternByte(Pattern pattern, int bank, int column);

}  // namespace display

// Home address, then the pattern's 918 bytes, bank 0 to bank 8.
void SendPattern(display::Pattern pattern);

// Commands 0x21, hvGen, vop, bias, temp, 0x20, 0x0C; values sent as given.
void SendParameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp);
