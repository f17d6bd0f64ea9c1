#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace emulator {

// Feeds a fresh emulated display the write stream that data encodes and checks
// what must hold after any stream: the counters add up, the write address and
// the shown dots stay in range, the log folds as it should. Returns what broke,
// empty when everything holds.
//
// Each write is two input bytes, a port selector and the value: an even
// selector writes the data register, an odd one the control register, and
// selectors from 0xF0 up write port 0x370 + their low four bits, so that
// neighbouring ports are hit too. An odd last byte is ignored.
[[nodiscard]] std::string BrokenInvariant(const std::uint8_t* data, std::size_t size);

}  // namespace emulator
