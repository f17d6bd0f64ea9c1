#include "emulator/line_decoder.h"

namespace emulator {

void LineDecoder::FollowResetLine(DecodedWrite& decoded) {
  const bool resetLow = levels_.DataDriven() && !levels_.High(kResetLine);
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
  const bool d0 = levels_.High(kDataSelectLine);
  const bool d2 = levels_.High(kCommandSelectLine);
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
