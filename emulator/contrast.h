#pragma once

#include <cstdint>
#include <optional>

namespace emulator {

// How dark the glass shows a lit and an unlit dot, from 0 (clear glass) to 1
// (full ink), for the operating voltage the controller was given.
struct Contrast {
  double lit;
  double unlit;
};

// The voltage that gives the crispest picture.
inline constexpr std::uint8_t kBestVop = 0xB3;

// Lit dots are faint at the lowest setting (0x80) and reach full ink near
// kBestVop; above it they gain little while unlit dots darken toward 0xFF, so
// the picture sinks into a grey glass. An unknown voltage shows as the best one.
[[nodiscard]] Contrast ContrastForVop(std::optional<std::uint8_t> vop);

}  // namespace emulator
