#include "emulator/line_decoder.h"

namespace emulator {

DecodedWrite LineDecoder::Sample(const parport::ConnectorLevels& now) {
  DecodedWrite decoded;
  ++counters_.levelChanges;
  // Where a recording starts, or shows the clock unknown, nobody knows what
  // it did: only a clock seen low and then high has risen.
  const bool clockWasLow = levels_.ControlKnown() && !levels_.High(parport::kClockPin);
  const bool dataChanged = now.DataKnown() != levels_.DataKnown() ||
                           now.DataLinesInput() != levels_.DataLinesInput() ||
                           now.Data() != levels_.Data();
  levels_ = now;
  if (dataChanged) {
    DropPendingBits(decoded);
    FollowResetLine(decoded);
  }
  if (clockWasLow && levels_.ControlKnown() && levels_.High(parport::kClockPin)) ClockIn(decoded);
  return decoded;
}

void LineDecoder::FollowResetLine(DecodedWrite& decoded) {
  const bool resetLow = levels_.DataDriven() && !levels_.High(kResetPin);
  if (resetLow == inReset_) return;
  inReset_ = resetLow;
  if (resetLow) {
    DropPendingBits(decoded);
    ++counters_.resetPulses;
    decoded.reset = ResetChange::kBegins;
  } else {
    decoded.reset = ResetChange::kEnds;
  }
}

void LineDecoder::DropPendingBits(DecodedWrite& decoded) {
  if (pendingBits_ == 0) return;
  decoded.droppedBits = static_cast<std::uint8_t>(pendingBits_);
  ++counters_.cutShortBytes;
  counters_.droppedBits += static_cast<std::uint64_t>(pendingBits_);
  pendingBits_ = 0;
  shift_ = 0;
}

void LineDecoder::CompleteByte(DecodedWrite& decoded) {
  pendingBits_ = 0;
  decoded.value = shift_;
  shift_ = 0;
  const bool driven = levels_.DataDriven();
  const bool d0 = levels_.High(kDataSelectPin);
  const bool d2 = levels_.High(kCommandSelectPin);
  if (driven && !d0 && d2) {
    decoded.byte = ByteKind::kCommand;
    ++counters_.commandBytes;
  } else if (driven && d0 && !d2) {
    decoded.byte = ByteKind::kData;
    ++counters_.dataBytes;
  } else {
    decoded.byte = ByteKind::kUnselected;
    ++counters_.unselectedBytes;
  }
}

}  // namespace emulator
