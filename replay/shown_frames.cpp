#include "replay/shown_frames.h"

#include <utility>

namespace replay {
namespace {

// Everything that can change the shown dots: every byte and reset.
std::uint64_t Changes(const emulator::EmulatedDisplay& display) {
  const emulator::WireCounters& c = display.Wire().Counters();
  return c.commandBytes + c.dataBytes + c.resetPulses;
}

}  // namespace

Glass GlassOf(const emulator::ControllerModel& controller) {
  if (controller.InReset()) return Glass::kInReset;
  return controller.Mode() == emulator::DisplayMode::kBlank ? Glass::kBlank : Glass::kOn;
}

std::string WithThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

ShownFrames::ShownFrames(emulator::EmulatedDisplay& display, FrameShown shown)
    : display_(display),
      shown_(std::move(shown)),
      checkedChanges_(Changes(display)),
      lastDots_(display.Controller().Shown()),
      resetPulses_(display.Wire().Counters().resetPulses),
      operationTime_(display.RecordedTime()) {
  display_.OnBoundary([this] { Boundary(); });
}

ShownFrames::~ShownFrames() { display_.OnBoundary({}); }

void ShownFrames::Boundary() {
  // The write being played has not yet acted on the controller.
  // Nor has its byte or reset, which the wire has counted already.
  const std::uint64_t before = display_.Generation() - 1;
  Close(before, Changes(display_) - 1);
  operationTime_ = display_.RecordedTime();
  if (GlassOf(display_.Controller()) == Glass::kOn) {
    if (!everOn_ || lastOnFrame_ != frames_) lastOnDots_ = lastDots_;
    everOn_ = true;
    lastOnFrame_ = frames_;
    lastOnWrite_ = before;
  }
  const std::uint64_t pulses = display_.Wire().Counters().resetPulses;
  if (pulses != resetPulses_) {
    resetPulses_ = pulses;
    lastResetWrite_ = display_.Generation();
  }
}

void ShownFrames::Close(std::uint64_t write, std::uint64_t changes) {
  if (changes == checkedChanges_) return;
  checkedChanges_ = changes;
  emulator::ShownDots dots = display_.Controller().Shown();
  if (dots == lastDots_) return;
  lastDots_ = dots;
  ++frames_;
  if (shown_) {
    shown_({frames_, write, GlassOf(display_.Controller()), operationTime_}, lastDots_);
  }
}

void ShownFrames::Finish() {
  if (finished_) return;
  finished_ = true;
  const std::uint64_t end = display_.Generation();
  Close(end, Changes(display_));
  if (GlassOf(display_.Controller()) == Glass::kOn) {
    if (!everOn_ || lastOnFrame_ != frames_) lastOnDots_ = lastDots_;
    everOn_ = true;
    lastOnFrame_ = frames_;
    lastOnWrite_ = end;
  }
}

std::string ShownFrames::Summary() const {
  const Glass end = GlassOf(display_.Controller());
  const std::string frame = "frame " + std::to_string(lastOnFrame_);
  if (!everOn_) {
    return std::string(
               "the display was never on (out of reset, display not blank): the picture "
               "is the end state, ") +
           (end == Glass::kInReset ? "held in reset" : "blank");
  }
  const std::uint64_t endWrite = display_.Generation();
  if (end == Glass::kOn) {
    return "last picture shown: " + frame + ", the end state at write " + WithThousands(endWrite);
  }
  const std::uint64_t dark = lastOnWrite_ + 1;
  std::string after;
  if (end == Glass::kInReset) {
    after = lastResetWrite_ == dark
                ? "held in reset from write " + WithThousands(dark)
                : "dark from write " + WithThousands(dark) + ", held in reset from write " +
                      WithThousands(lastResetWrite_);
  } else {
    after = lastResetWrite_ > dark
                ? "dark from write " + WithThousands(dark) +
                      ", out of reset but blank after write " + WithThousands(lastResetWrite_)
                : "display blank from write " + WithThousands(dark);
  }
  return "last picture shown: " + frame + ", up to write " + WithThousands(lastOnWrite_) +
         "; then " + after + " to the end";
}

}  // namespace replay
