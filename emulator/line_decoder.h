#pragma once

#include <cstdint>

#include "parport/parport.h"

namespace emulator {

// How the selection lines D0 and D2 stood when the eighth bit of a byte was
// clocked in.
enum class ByteKind : std::uint8_t {
  kNone,        // no byte was completed by this write
  kCommand,     // D0 low, D2 high
  kData,        // D0 high, D2 low
  kUnselected,  // anything else, including lines nobody drives
};

enum class ResetChange : std::uint8_t { kNone, kBegins, kEnds };

// What one port write did at the controller's inputs.
struct DecodedWrite {
  std::uint8_t droppedBits = 0;  // bits of a byte cut short by a data-register write
  ResetChange reset = ResetChange::kNone;
  ByteKind byte = ByteKind::kNone;
  std::uint8_t value = 0;  // the completed byte
};

struct WireCounters {
  std::uint64_t writes = 0;           // every write, whatever its port
  std::uint64_t levelChanges = 0;     // instants of a recording of the pins at which a line changed
  std::uint64_t otherPortWrites = 0;  // to ports other than the data and control registers
  std::uint64_t commandBytes = 0;
  std::uint64_t dataBytes = 0;
  std::uint64_t unselectedBytes = 0;
  std::uint64_t cutShortBytes = 0;  // bytes abandoned before their eighth bit
  std::uint64_t droppedBits = 0;    // the bits those bytes had collected
  std::uint64_t resetPulses = 0;    // times the reset line went low
  std::uint64_t edgesInReset = 0;   // clock edges ignored while the reset line was low
};

// The other pins the controller reads besides the clock and the serial data,
// by their use on this display.
inline constexpr const parport::Pin& kDataSelectPin = parport::DataPin(0);     // D0
inline constexpr const parport::Pin& kResetPin = parport::DataPin(1);          // D1
inline constexpr const parport::Pin& kCommandSelectPin = parport::DataPin(2);  // D2

// Turns register writes into what the controller sees on its pins: the clock
// on pin 14 shifts in the level of pin 1 at every rising edge, most significant
// bit first; eight bits make a byte whose kind the selection lines decide at
// that moment; every data-register write starts a new byte; the reset line D1
// holds the controller in reset while it is driven low. It reads the pin
// levels, not the link's intent, so that it checks the wire as the controller
// would see it.
class LineDecoder {
 public:
  // Inline: the emulated display decodes every write of the run through here.
  DecodedWrite Write(std::uint16_t port, std::uint8_t value) {
    DecodedWrite decoded;
    ++counters_.writes;
    if (port == parport::kControlRegister) {
      const bool clockWasHigh = levels_.ControlKnown() && levels_.High(parport::kClockPin);
      const bool dataWasInput = levels_.DataLinesInput();
      levels_.ApplyControl(value);
      if (levels_.DataLinesInput() != dataWasInput) FollowResetLine(decoded);
      if (!clockWasHigh && levels_.High(parport::kClockPin)) ClockIn(decoded);
    } else if (port == parport::kDataRegister) {
      DropPendingBits(decoded);
      levels_.ApplyData(value);
      FollowResetLine(decoded);
    } else {
      ++counters_.otherPortWrites;
    }
    return decoded;
  }

  // One instant of a recording of the pins rather than of the registers, at
  // which some line changed: a change at the data lines starts a new byte, as
  // a data-register write does, and then a clock that rises from a known low
  // shifts in the level of pin 1 at that same instant.
  DecodedWrite Sample(const parport::ConnectorLevels& now);

  [[nodiscard]] const parport::ConnectorLevels& Levels() const { return levels_; }
  [[nodiscard]] bool InReset() const { return inReset_; }
  [[nodiscard]] int PendingBits() const { return pendingBits_; }
  [[nodiscard]] const WireCounters& Counters() const { return counters_; }

 private:
  void DropPendingBits(DecodedWrite& decoded);
  void FollowResetLine(DecodedWrite& decoded);
  void ClockIn(DecodedWrite& decoded) {
    if (inReset_) {
      ++counters_.edgesInReset;
      return;
    }
    shift_ = static_cast<std::uint8_t>((shift_ << 1U) |
                                       (levels_.High(parport::kSerialDataPin) ? 1U : 0U));
    if (++pendingBits_ == 8) CompleteByte(decoded);
  }
  void CompleteByte(DecodedWrite& decoded);

  parport::ConnectorLevels levels_;
  bool inReset_ = false;
  int pendingBits_ = 0;
  std::uint8_t shift_ = 0;
  WireCounters counters_;
};

}  // namespace emulator
