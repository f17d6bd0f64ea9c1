#include "emulator/line_decoder.h"

namespace emulator {

DecodedWrite LineDecoder::Sample(const ConnectorLevels& now) {
  DecodedWrite decoded;
  ++counters_.levelChanges;
  // Where a recording starts, or shows the clock unknown, nobody knows what
  // it did: only a clock seen low and then high has risen.
  const bool clockWasLow = levels_.controlKnown && !levels_.pin14;
  const bool dataChanged = now.dataKnown != levels_.dataKnown ||
                           now.dataLinesInput != levels_.dataLinesInput || now.data != levels_.data;
  levels_ = now;
  if (dataChanged) {
    DropPendingBits(decoded);
    FollowResetLine(decoded);
  }
  if (clockWasLow && levels_.controlKnown && levels_.pin14) ClockIn(decoded);
  return decoded;
}

void LineDecoder::FollowResetLine(DecodedWrite& decoded) {
  const bool resetLow = DataDriven() && !levels_.DataPin(1);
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
  const bool d0 = levels_.DataPin(0);
  const bool d2 = levels_.DataPin(2);
  if (DataDriven() && !d0 && d2) {
    decoded.byte = ByteKind::kCommand;
    ++counters_.commandBytes;
  } else if (DataDriven() && d0 && !d2) {
    decoded.byte = ByteKind::kData;
    ++counters_.dataBytes;
  } else {
    decoded.byte = ByteKind::kUnselected;
    ++counters_.unselectedBytes;
  }
}

}  // namespace emulator
