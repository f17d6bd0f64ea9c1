#include "emulator/line_decoder.h"

namespace emulator {

DecodedWrite LineDecoder::Write(std::uint16_t port, std::uint8_t value) {
  DecodedWrite decoded;
  ++counters_.writes;
  if (port == kControlPort) {
    const bool clockWasHigh = levels_.controlKnown && levels_.pin14;
    const bool dataWasInput = levels_.dataLinesInput;
    levels_.ApplyControl(value);
    if (levels_.dataLinesInput != dataWasInput) FollowResetLine(decoded);
    if (!clockWasHigh && levels_.pin14) ClockIn(decoded);
  } else if (port == kDataPort) {
    DropPendingBits(decoded);
    levels_.ApplyData(value);
    FollowResetLine(decoded);
  } else {
    ++counters_.otherPortWrites;
  }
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

void LineDecoder::ClockIn(DecodedWrite& decoded) {
  if (inReset_) {
    ++counters_.edgesInReset;
    return;
  }
  shift_ = static_cast<std::uint8_t>((shift_ << 1U) | (levels_.pin1 ? 1U : 0U));
  if (++pendingBits_ < 8) return;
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
