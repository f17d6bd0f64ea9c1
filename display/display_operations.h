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

// Commands 0x21, hvGen, vop, bias, temp, 0x20, 0x0C; values sent as given.
void SendParameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp);
