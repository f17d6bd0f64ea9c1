#pragma once

#include <cstdint>

// The serial link to the display controller over the parallel port: every byte
// is a selection byte on the data register followed by eight clocked bit cells
// on the control register, most significant bit first. No state, no result.
// The procedures keep the global namespace under the names the panel has
// always called them by (CONTRIBUTING.md, "Namespaces").

void SendCommandByte(std::uint8_t value);
void SendDataByte(std::uint8_t value);

// Reset line (D1) low for one port write, ending on the command selection.
void PulseReset();

// Drives all eight data lines low.
void LinesOff();
