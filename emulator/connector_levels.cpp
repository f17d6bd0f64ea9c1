#include "emulator/connector_levels.h"

namespace emulator {

void ConnectorLevels::ApplyControl(std::uint8_t value) {
  pin1 = (value & 0x01U) == 0;
  pin14 = (value & 0x02U) == 0;
  pin16 = (value & 0x04U) != 0;
  pin17 = (value & 0x08U) == 0;
  interruptEnabled = (value & 0x10U) != 0;
  dataLinesInput = (value & 0x20U) != 0;
  controlKnown = true;
}

}  // namespace emulator
