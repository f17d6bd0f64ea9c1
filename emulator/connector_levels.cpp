/*
 * Converts between the port's register writes, the connector levels they drive, and the characters
 * a recording gives each line.
 */
#include "emulator/connector_levels.h"

namespace emulator {

void ConnectorLevels::ApplyControl(std::uint8_t value) {
  // Bits 0, 1 and 3 are inverted at the pin: writing 0x00 leaves pins 1, 14 and 17 high and pin 16
  // low.
  pin1 = (value & 0x01U) == 0;
  pin14 = (value & 0x02U) == 0;
  pin16 = (value & 0x04U) != 0;
  pin17 = (value & 0x08U) == 0;
  interruptEnabled = (value & 0x10U) != 0;
  dataLinesInput = (value & 0x20U) != 0;
  controlKnown = true;
}

LineLevels ConnectorLevels::Recorded() const {
  auto level = [](bool known, bool high) {
    if (!known) return 'x';
    return high ? '1' : '0';
  };
  LineLevels lines{};
  for (int n = 0; n < 8; ++n) {
    // Data line n is table entry n + 1, after the serial data line; inputs show 'z' whether or not
    // data is known.
    lines[static_cast<std::size_t>(n) + 1] = dataLinesInput ? 'z' : level(dataKnown, DataPin(n));
  }
  lines[kSerialDataLine] = level(controlKnown, pin1);
  lines[kClockLine] = level(controlKnown, pin14);
  lines[kInitLine] = level(controlKnown, pin16);
  lines[kSelectInLine] = level(controlKnown, pin17);
  return lines;
}

ConnectorLevels ConnectorLevels::FromRecorded(const LineLevels& lines) {
  ConnectorLevels levels;
  levels.dataKnown = true;
  for (int n = 0; n < 8; ++n) {
    const char level = lines[static_cast<std::size_t>(n) + 1];
    if (level == '1') levels.data = static_cast<std::uint8_t>(levels.data | (1U << n));
    if (level == 'x') levels.dataKnown = false;
    if (level == 'z') levels.dataLinesInput = true;
  }
  const char clock = lines[kClockLine];
  // Only the clock line decides whether the control pins are known; each control pin reads high
  // only on '1'.
  levels.controlKnown = clock == '0' || clock == '1';
  levels.pin1 = lines[kSerialDataLine] == '1';
  levels.pin14 = clock == '1';
  levels.pin16 = lines[kInitLine] == '1';
  levels.pin17 = lines[kSelectInLine] == '1';
  return levels;
}

}  // namespace emulator
