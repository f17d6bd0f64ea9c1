#pragma once

// Stands in for an FTDI chip's MPSSE engine behind FakeFtdi: runs the command
// streams the mpsse back end sends, as FTDI's command reference describes
// them, and reads back what the display took. Its command values are written
// from that reference, not taken from the back end or libftdi.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "emulator/line_decoder.h"
#include "tests/support/line_levels.h"

namespace test_support {

class MpsseEngine {
 public:
  // The pins of D/C and RES: 0..7 for AD0..AD7, 8..15 for AC0..AC7.
  MpsseEngine(unsigned dc, unsigned reset) : dc_(dc), reset_(reset) {}

  // Runs one stream; false, with error saying why, at the first command it
  // cannot run or that the display would see wrong.
  bool Run(const std::vector<std::uint8_t>& stream) {
    fellInStream_ = false;
    std::size_t i = 0;
    const auto take = [&](std::size_t count) {
      if (i + count > stream.size()) return false;
      i += count;
      return true;
    };
    while (i < stream.size()) {
      const std::uint8_t command = stream[i++];
      const std::size_t at = i;
      switch (command) {
        case kSetLow:
        case kSetHigh: {
          if (!take(2)) return Fail("a pin command cut short");
          const unsigned shift = command == kSetLow ? 0 : 8;
          const auto mask = static_cast<std::uint16_t>(0xFFU << shift);
          pins = static_cast<std::uint16_t>((pins & ~mask) | (stream[at] << shift));
          directions = static_cast<std::uint16_t>((directions & ~mask) | (stream[at + 1] << shift));
          FollowReset();
          break;
        }
        case kDivisor:
          if (!take(2)) return Fail("a divisor cut short");
          divisor = stream[at] | (stream[at + 1] << 8);
          break;
        case kNoDivideBy5:
          clock60MHz = true;
          break;
        case kNoAdaptiveClocking:
        case kNoThreePhaseClocking:
        case kNoLoopback:
          break;
        case kBytesOutFallingEdge: {
          if (!take(2)) return Fail("a length cut short");
          const std::size_t count = (stream[at] | (stream[at + 1] << 8)) + 1U;
          if (!take(count)) return Fail("fewer bytes than the length says");
          if (!ClockOut(stream.data() + at + 2, count)) return false;
          break;
        }
        default:
          return Fail("unknown command " + std::to_string(command) + " at " +
                      std::to_string(at - 1));
      }
    }
    return true;
  }

  [[nodiscard]] bool High(unsigned pin) const { return ((pins >> pin) & 1U) != 0; }
  [[nodiscard]] bool Output(unsigned pin) const { return ((directions >> pin) & 1U) != 0; }

  // The clock the divisor gives.
  [[nodiscard]] double ClockHz() const {
    return (clock60MHz ? 60e6 : 12e6) / ((1.0 + divisor) * 2.0);
  }

  std::vector<DecodedEvent> events;  // what the display took, in order
  std::uint16_t pins = 0;            // AD0..AD7, AC0..AC7
  std::uint16_t directions = 0;
  int divisor = -1;
  bool clock60MHz = false;
  // The fewest clock periods RES was held low for, of the pulses within one
  // stream, whose two edges the engine would make nanoseconds apart but for
  // a wait; the largest number when there was none.
  std::uint64_t shortestReset = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bytesDeselected = 0;  // clocked out with the chip select high
  std::string error;

 private:
  static constexpr std::uint8_t kSetLow = 0x80;
  static constexpr std::uint8_t kSetHigh = 0x82;
  static constexpr std::uint8_t kDivisor = 0x86;
  static constexpr std::uint8_t kNoDivideBy5 = 0x8A;
  static constexpr std::uint8_t kNoAdaptiveClocking = 0x97;
  static constexpr std::uint8_t kNoThreePhaseClocking = 0x8D;
  static constexpr std::uint8_t kNoLoopback = 0x85;
  static constexpr std::uint8_t kBytesOutFallingEdge = 0x11;  // most significant bit first
  static constexpr unsigned kClock = 0;
  static constexpr unsigned kDataOut = 1;
  static constexpr unsigned kSelect = 3;

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  // RES as the display sees it, once the engine drives it.
  void FollowReset() {
    if (!Output(reset_)) return;
    const bool high = High(reset_);
    if (!driven_) {
      driven_ = true;
      resetHigh_ = high;
      return;
    }
    if (high == resetHigh_) return;
    resetHigh_ = high;
    if (high && fellInStream_) shortestReset = std::min(shortestReset, clocksInReset_);
    if (!high) {
      clocksInReset_ = 0;
      fellInStream_ = true;
    }
    events.push_back({emulator::ByteKind::kNone, 0,
                      high ? emulator::ResetChange::kEnds : emulator::ResetChange::kBegins});
  }

  bool ClockOut(const std::uint8_t* bytes, std::size_t count) {
    if (!Output(kClock) || !Output(kDataOut) || !Output(kSelect) || !Output(dc_) ||
        !Output(reset_)) {
      return Fail("bytes clocked out with a pin of the display not driven");
    }
    // Mode 0: the clock rests low, the data changes as it falls.
    if (High(kClock)) return Fail("bytes clocked out with the clock resting high");
    if (!resetHigh_) clocksInReset_ += 8 * count;
    if (High(kSelect)) {
      bytesDeselected += count;
      return true;
    }
    if (!resetHigh_) return Fail("bytes clocked into a controller held in reset");
    const emulator::ByteKind kind =
        High(dc_) ? emulator::ByteKind::kData : emulator::ByteKind::kCommand;
    for (std::size_t b = 0; b < count; ++b) {
      events.push_back({kind, bytes[b], emulator::ResetChange::kNone});
    }
    return true;
  }

  unsigned dc_;
  unsigned reset_;
  bool driven_ = false;
  bool resetHigh_ = false;
  bool fellInStream_ = false;
  std::uint64_t clocksInReset_ = 0;
};

}  // namespace test_support
