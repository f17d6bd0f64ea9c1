#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Takes one fuzz input every way the program takes outside input, and checks
// what must hold whatever it is; returns what broke, named by the reader, or
// "" when everything held:
// - as a write stream to a fresh emulated display, two input bytes per write,
//   a port selector and the value: an even selector writes the data register,
//   an odd one the control register, and selectors from 0xF0 up write port
//   0x370 + their low four bits, so that neighbouring ports are hit too; the
//   counters add up, the write address and the shown dots stay in range, the
//   log folds as it should;
// - as a recording (a trace, a VCD file or, from a zip's first bytes on, a
//   sigrok session), read once whole and once in parts of a few bytes, which
//   must come to the same end;
// - its first line as a pin map, and as a port setting;
// - its first line as an operations list of --do: good or refused, never
//   both, a refusal with its control characters escaped; a good one holds a
//   word between every two commas, each value in its word's range, and the
//   same words for a running panel unless one waits, and again with its
//   names in upper case and blanks around names and values;
// - as a picture file, through the guards before decoding.
// The fuzz target traps on a broken invariant; the unit tests replay the seed
// corpus through it.
[[nodiscard]] std::string BrokenInvariant(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
