#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "emulator/controller_model.h"
#include "emulator/emulated_display.h"

namespace replay {

// What the glass does: shows a picture, or is dark for one of two reasons.
enum class Glass : std::uint8_t {
  kOn,       // out of reset and the display not blank
  kInReset,  // held in reset
  kBlank,    // out of reset, the display blank
};

[[nodiscard]] Glass GlassOf(const emulator::ControllerModel& controller);

// One change of the shown picture in a recording.
struct Frame {
  int number = 0;           // 1 for the first change, 2 for the next, ...
  std::uint64_t write = 0;  // the display shows it once this many writes were played
  Glass glass = Glass::kOn;
  // When the operation that made it began, in seconds from the start of the
  // recording; none for a recording without real time.
  std::optional<double> time{};
};

// Follows the pictures that a display shows while a recording is played into
// it. A frame is a change of the shown dots that one operation of the panel
// made: the wire carries no mark between operations, so a change is closed
// where the next one may begin, before a command byte or a reset, and at the
// end of the recording. Operations that send nothing but data bytes one
// after the other (Fill102) make one frame together.
class ShownFrames {
 public:
  using FrameShown = std::function<void(const Frame& frame, const emulator::ShownDots& dots)>;

  // Follows display from its present state on; shown, if given, is called
  // with every frame.
  explicit ShownFrames(emulator::EmulatedDisplay& display, FrameShown shown = {});
  ~ShownFrames();
  ShownFrames(const ShownFrames&) = delete;
  ShownFrames& operator=(const ShownFrames&) = delete;

  // The recording has been played to its end: closes the last change.
  void Finish();

  [[nodiscard]] int Frames() const { return frames_; }

  // The last picture the display showed while it was on, or, when it never
  // was, the end state.
  [[nodiscard]] const emulator::ShownDots& LastShown() const {
    return everOn_ ? lastOnDots_ : lastDots_;
  }
  // The frame of LastShown (0: the picture before the first change).
  [[nodiscard]] int LastShownFrame() const { return everOn_ ? lastOnFrame_ : frames_; }

  // After Finish, the log's last line: where the last picture shown was and
  // what came after it, such as "last picture shown: frame 3, up to write
  // 29,683; then held in reset from write 29,684 to the end".
  [[nodiscard]] std::string Summary() const;

 private:
  // Where an operation may begin: before the write being played acts.
  void Boundary();
  // Closes the change of the dots, if there is one, as a frame shown once
  // write writes were played, after changes bytes and resets.
  void Close(std::uint64_t write, std::uint64_t changes);

  emulator::EmulatedDisplay& display_;
  FrameShown shown_;
  std::uint64_t checkedChanges_;
  emulator::ShownDots lastDots_;
  int frames_ = 0;
  bool everOn_ = false;
  emulator::ShownDots lastOnDots_;
  int lastOnFrame_ = 0;
  std::uint64_t lastOnWrite_ = 0;
  std::uint64_t resetPulses_;
  std::uint64_t lastResetWrite_ = 0;
  bool finished_ = false;
  std::optional<double> operationTime_;  // of the operation that may change the dots now
};

// n with a comma between thousands: "29,684".
[[nodiscard]] std::string WithThousands(std::uint64_t n);

}  // namespace replay
