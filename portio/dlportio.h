#pragma once

#include <cstdint>

// Writes value to the I/O port, through the back end installed at start
// (portio/installed_backend.h), in call order and complete before it returns.
// Writes made while no back end is installed are lost, as on a machine whose
// port does not answer.
void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value);
