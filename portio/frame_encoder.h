#pragma once

#include <functional>
#include <string>

namespace emulator {
struct ShownDots;
}  // namespace emulator

namespace portio {

// Turns the dots into the bytes of a PNG file; an empty result means it could
// not. The port layer has no image library of its own, so whoever sets up the
// ports hands one in (emulator::EncodeDotsPng). The dots are only named here,
// so that a header that passes an encoder on needs none of the emulator's.
using FrameEncoder = std::function<std::string(const emulator::ShownDots& dots)>;

}  // namespace portio
