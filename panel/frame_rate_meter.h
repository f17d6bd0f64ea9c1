#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace panel {

// The frame rate a play reached against the one it asked, from when each of
// its frames was sent: counted from the start of the first frame to the start
// of the last, so that a play of n frames measures n − 1 periods.
class FrameRateMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // One frame: when its sending began and ended, and the time asked between
  // its start and the next frame's (zero: as fast as the wire allows).
  void Frame(Clock::time_point began, Clock::time_point ended, std::chrono::nanoseconds asked);

  [[nodiscard]] std::size_t Frames() const { return frames_; }
  // Frames a second; none before two frames.
  [[nodiscard]] std::optional<double> Reached() const;
  // Frames a second; none before two frames, or where they were asked as fast
  // as the wire allows.
  [[nodiscard]] std::optional<double> Asked() const;
  // Whether the wire held the rate down: the rate reached is short of the
  // asked one by more than a timer's slack, and sending took nearly all the
  // time between the frames.
  [[nodiscard]] bool WireLimited() const;
  // "3 frames at 24.1 frames a second", "1 frame".
  [[nodiscard]] std::string Summary() const;
  // "asked 30 fps, reached 24.1: the ftdi pace sets the limit" for a play on
  // the port setting portSetting ("ftdi:serial=A1"), when the wire held it
  // down; else empty.
  [[nodiscard]] std::string Shortfall(std::string_view portSetting) const;

 private:
  std::size_t frames_ = 0;
  Clock::time_point firstBegan_{};
  Clock::time_point lastBegan_{};
  // Over the periods before the last frame: the times asked and the time spent sending.
  std::chrono::nanoseconds asked_{0};
  std::chrono::nanoseconds sending_{0};
  // The last frame's, which count once a frame follows it.
  std::chrono::nanoseconds lastAsked_{0};
  std::chrono::nanoseconds lastSending_{0};
};

}  // namespace panel
