/*
 * Feeds each port write or pin sample through the line decoder and acts on what it decoded.
 * Dropped bits and reset starts are logged. Reset starts and ends reach the controller. Each
 * decoded byte is logged and, if selected, handed to the controller as a command or data.
 */
#include "emulator/emulated_display.h"

namespace emulator {

void EmulatedDisplay::Write(std::uint16_t port, std::uint8_t value) {
  Apply(wire_.Write(port, value));
}

void EmulatedDisplay::Sample(const parport::ConnectorLevels& levels) {
  Apply(wire_.Sample(levels));
}

void EmulatedDisplay::Apply(const DecodedWrite& decoded) {
  // The place is taken once, so every entry from one write or sample carries the same generation
  // and time.
  const LogPlace place{Generation(), recordedTime_};
  if (decoded.droppedBits != 0) {
    log_.Add(place, LogEntry::Kind::kDroppedBits, decoded.droppedBits);
  }
  // The boundary fires before the reset or command acts, so a listener still sees the controller
  // as the previous operation left it.
  if (boundary_ && (decoded.reset == ResetChange::kBegins || decoded.byte == ByteKind::kCommand)) {
    boundary_();
  }
  if (decoded.reset == ResetChange::kBegins) {
    controller_.BeginReset();
    log_.Add(place, LogEntry::Kind::kReset, 0);
  } else if (decoded.reset == ResetChange::kEnds) {
    controller_.EndReset();
  }
  switch (decoded.byte) {
    case ByteKind::kNone:
      break;
    case ByteKind::kCommand:
      // The set is logged as it was before the command acts, which is the set the byte is decoded
      // in.
      log_.Add(place, LogEntry::Kind::kCommand, decoded.value, controller_.Set());
      controller_.Command(decoded.value);
      break;
    case ByteKind::kData:
      log_.Add(place, LogEntry::Kind::kData, decoded.value);
      controller_.Data(decoded.value);
      break;
    // An unselected byte is logged but never reaches the controller.
    case ByteKind::kUnselected:
      log_.Add(place, LogEntry::Kind::kUnselected, decoded.value);
      break;
  }
}

}  // namespace emulator
