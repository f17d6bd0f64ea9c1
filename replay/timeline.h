#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/dots_gif.h"
#include "emulator/emulated_display.h"
#include "replay/recording.h"
#include "replay/shown_frames.h"
#include "replay/signal_names.h"

namespace replay {

// The frames of a recording, indexed while it is played once, and the means
// to show any of them again on the same display. The index keeps, for every
// frame, the write after which it shows and the state of the glass, not its
// dots; and every kCheckpointBytes of the file a copy of the display with
// the player's position there. To show a frame, a fresh player goes on from
// the last checkpoint before it and stops at its write: memory grows with
// the frames and a checkpoint per megabyte, and a frame is never more than a
// megabyte of the file away.
class Timeline {
 public:
  static constexpr std::uint64_t kCheckpointBytes = std::uint64_t{1} << 20;

  // Follows display, into which the recording at path is about to be
  // played; signalNames as for OpenRecording. A checkpoint is taken every
  // checkpointBytes of the file.
  Timeline(std::string path, std::optional<SignalNames> signalNames,
           emulator::EmulatedDisplay& display, std::uint64_t checkpointBytes = kCheckpointBytes);
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // After each part that player played into the display, and once before the
  // first: takes a checkpoint when one is due.
  void PartPlayed(const Player& player);
  // The whole recording has been played.
  void Finish();

  [[nodiscard]] int Frames() const { return static_cast<int>(frames_.size()); }
  // Frame number, 1 to Frames().
  [[nodiscard]] const Frame& At(int number) const {
    return frames_[static_cast<std::size_t>(number - 1)];
  }
  // After Finish: the frame of the last picture shown while the display was
  // on, or the last frame when it never was; 0 when nothing was shown.
  [[nodiscard]] int LastShownFrame() const { return lastShown_; }

  // Makes the display show frame number as it was when the recording showed
  // it: glass, state, counters and log. Throws ReplayError when the file
  // cannot be read again.
  void Show(int number);

  // After Finish: whether every frame has a time, the recording real time.
  [[nodiscard]] bool Timed() const { return timed_; }
  // How long frame number shows before the next when played at speed times
  // the recorded pace (100 ms a frame without times); 0 for a speed of 0, as
  // fast as frames can be shown.
  [[nodiscard]] std::chrono::milliseconds ShowsFor(int number, double speed) const;
  // Every frame's dots and time, in one play of the file from its start: the
  // display is left on the last. Throws ReplayError.
  [[nodiscard]] std::vector<emulator::TimedDots> Pictures();

 private:
  struct Checkpoint {
    emulator::EmulatedDisplay display;
    PlayerPosition position;
  };

  std::string path_;
  std::optional<SignalNames> signalNames_;
  emulator::EmulatedDisplay& display_;
  std::unique_ptr<ShownFrames> following_;  // while the recording is played once
  std::vector<Frame> frames_;
  std::vector<Checkpoint> checkpoints_;
  std::uint64_t checkpointBytes_;
  std::uint64_t nextCheckpoint_ = 0;  // in the file's units, as Player::BytesDone
  int lastShown_ = 0;
  bool timed_ = false;
};

}  // namespace replay
