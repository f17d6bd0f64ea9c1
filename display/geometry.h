#pragma once

// The display's size as the panel drives it.

namespace display {

// The controller's memory as the panel uses it: 9 banks (0 to 8) of 102
// columns (0 to 101), one byte a place, each byte 8 dots high.
inline constexpr int kColumns = 102;
inline constexpr int kBanks = 9;
inline constexpr int kBankRows = 8;
inline constexpr int kMemoryBytes = kBanks * kColumns;  // 918

// The panel picture: 102 × 65 dots, column 0 at the left, row 0 at the top.
// Only rows 0 to 63, the first 8 banks, reach the display.
inline constexpr int kPictureColumns = kColumns;
inline constexpr int kPictureRows = 65;
inline constexpr int kSentRows = 64;

}  // namespace display
