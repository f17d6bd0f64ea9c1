#pragma once

#include <array>
#include <cstdint>

namespace emulator {

inline constexpr std::uint16_t kDataPort = 0x378;
inline constexpr std::uint16_t kControlPort = 0x37A;

// A line of the connector that the port drives, and the name that recordings
// of the wire (our VCD files, and so the captures made to match them) give it.
struct ConnectorLine {
  int pin;
  const char* name;
  int dataBit;  // D0..D7, or -1 for a line of the control register
};

inline constexpr int kConnectorLines = 12;

// In pin order. The serial data (pin 1) is line 0 and the clock (pin 14) line 9.
inline constexpr std::array<ConnectorLine, kConnectorLines> kConnectorLineTable{{
    {1, "STROBE_SDATA", -1},
    {2, "D0", 0},
    {3, "D1", 1},
    {4, "D2", 2},
    {5, "D3", 3},
    {6, "D4", 4},
    {7, "D5", 5},
    {8, "D6", 6},
    {9, "D7", 7},
    {14, "AUTOFD_CLK", -1},
    {16, "INIT", -1},
    {17, "SELECTIN", -1},
}};
inline constexpr int kSerialDataLine = 0;
inline constexpr int kClockLine = 9;
inline constexpr int kInitLine = 10;
inline constexpr int kSelectInLine = 11;

// The level of each line as a recording shows it: '0', '1', 'x' (nothing has
// set it yet) or 'z' (the port does not drive it).
using LineLevels = std::array<char, kConnectorLines>;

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

  [[nodiscard]] LineLevels Recorded() const;
  // The levels a recording shows. One floating data line means the port has
  // turned them all into inputs; one unknown, that the register is unknown.
  static ConnectorLevels FromRecorded(const LineLevels& lines);
};

}  // namespace emulator
