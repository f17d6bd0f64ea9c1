#pragma once

#include <cstdint>

namespace emulator {

inline constexpr std::uint16_t kDataPort = 0x378;
inline constexpr std::uint16_t kControlPort = 0x37A;

// The levels at the 25-pin connector that follow from the register contents the
// port was last given. D0..D7 drive pins 2..9 as written; of the control
// register, bit 0 drives pin 1 (nStrobe), bit 1 pin 14 (nAutoFd) and bit 3
// pin 17 (nSelectIn) inverted, bit 2 pin 16 (nInit) as written. A register that
// has not been written yet leaves its pins at levels nobody knows.
struct ConnectorLevels {
  std::uint8_t data = 0;  // bit n is pin 2 + n, 1 = high
  bool pin1 = false;      // serial data
  bool pin14 = false;     // clock
  bool pin16 = false;
  bool pin17 = false;
  bool dataKnown = false;
  bool controlKnown = false;
  // Control register bits 4 and 5: interrupt enabled, data lines turned to inputs.
  bool interruptEnabled = false;
  bool dataLinesInput = false;

  void ApplyData(std::uint8_t value) {
    data = value;
    dataKnown = true;
  }
  void ApplyControl(std::uint8_t value);

  [[nodiscard]] bool DataPin(int n) const { return ((data >> n) & 1U) != 0; }  // D0..D7
};

}  // namespace emulator
