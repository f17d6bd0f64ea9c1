/*
 * Indexes a recording while it is played once, then replays any frame on demand. During that play
 * the follower appends each frame to frames_ and PartPlayed stores copies of the display; Finish
 * then fixes LastShownFrame and Timed. Show and Pictures reopen the file, restore a checkpoint
 * into the same display and play up to a frame's write, so at least one checkpoint must exist by
 * then.
 */
#include "replay/timeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace replay {

Timeline::Timeline(std::string path, std::optional<SignalNames> signalNames,
                   emulator::EmulatedDisplay& display, std::uint64_t checkpointBytes)
    : path_(std::move(path)),
      signalNames_(std::move(signalNames)),
      display_(display),
      following_(std::make_unique<ShownFrames>(
          display,
          [this](const Frame& frame, const emulator::ShownDots&) { frames_.push_back(frame); })),
      checkpointBytes_(checkpointBytes) {}

Timeline::~Timeline() = default;

void Timeline::PartPlayed(const Player& player) {
  // Nothing is taken after Finish. The next due offset counts from this checkpoint: one taken at
  // 1,100,000 bytes with 1 MiB steps makes the next due at 2,148,576.
  if (!following_ || player.BytesDone() < nextCheckpoint_) return;
  nextCheckpoint_ = player.BytesDone() + checkpointBytes_;
  Checkpoint checkpoint{display_, player.Position()};
  checkpoint.display.OnBoundary({});
  checkpoint.display.OnLogEntryClosed({});
  checkpoints_.push_back(std::move(checkpoint));
}

void Timeline::Finish() {
  if (!following_) return;
  following_->Finish();
  lastShown_ = following_->LastShownFrame();
  following_.reset();
  // One frame without a time, or no frames at all, makes the whole timeline untimed.
  timed_ = !frames_.empty() && std::all_of(frames_.begin(), frames_.end(), [](const Frame& frame) {
    return frame.time.has_value();
  });
}

void Timeline::Show(int number) {
  const std::uint64_t write = At(number).write;
  // The last checkpoint at or before the frame's write.
  const auto after = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), write,
      [](std::uint64_t w, const Checkpoint& c) { return w < c.display.Generation(); });
  // std::prev needs the first checkpoint's generation to be at or below write.
  const Checkpoint& from = *std::prev(after);
  display_ = from.display;
  const std::unique_ptr<Player> player = OpenRecording(path_, signalNames_, display_);
  player->Resume(from.position);
  player->StopAt(write);
  while (player->Play(checkpointBytes_)) {
  }
}

std::chrono::milliseconds Timeline::ShowsFor(int number, double speed) const {
  // Without times a frame shows as long as a GIF of the replay shows it.
  constexpr double kUntimedSeconds =
      static_cast<double>(emulator::kUntimedFrameSteps) / emulator::kGifStepsPerSecond;
  if (speed <= 0 || number >= Frames()) return std::chrono::milliseconds(0);
  // Frames at 2.0 s and 2.25 s played at speed 10 give 0.25 * 1000 / 10 = 25 ms.
  const double seconds = Timed() ? *At(number + 1).time - *At(number).time : kUntimedSeconds;
  return std::chrono::milliseconds(std::lround(seconds * 1000 / speed));
}

std::vector<emulator::TimedDots> Timeline::Pictures() {
  std::vector<emulator::TimedDots> pictures;
  if (frames_.empty()) return pictures;
  // One pass from the start, stopping at each frame's write in turn.
  display_ = checkpoints_.front().display;
  const std::unique_ptr<Player> player = OpenRecording(path_, signalNames_, display_);
  player->Resume(checkpoints_.front().position);
  // frames_ is in playing order, so one player reaches every stop in turn.
  for (int number = 1; number <= Frames(); ++number) {
    player->StopAt(At(number).write);
    while (player->Play(checkpointBytes_)) {
    }
    pictures.push_back({display_.Controller().Shown(), At(number).time});
  }
  return pictures;
}

}  // namespace replay
