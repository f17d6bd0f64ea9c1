#pragma once

#include <optional>
#include <string>

#include "emulator/emulated_display.h"
#include "emulator/emulator_window.h"
#include "panel/exit_codes.h"
#include "replay/signal_names.h"
#include "replay/timeline.h"

namespace replay {
class ReplayProgress;
class TimelineBar;
}  // namespace replay

namespace panel {

// lcdpanel --replay FILE: the emulated display's window alone, titled by the
// file ("run.vcd — lcdpanel replay"), with the
// recording played into it from the event loop and its progress shown while
// its frames are indexed; then a timeline over the frames, opening on the
// last picture shown, until the window is closed. No port is opened. What is
// wrong with the recording goes to stderr and into an error box over the
// window, which keeps showing what was played up to there.
class ReplayWindow {
 public:
  // Opens the recording and tells its notes on stderr. Throws
  // replay::ReplayError when it cannot be played at all.
  // zoom is the pixels a dot of "Save as GIF..." takes.
  ReplayWindow(const std::string& path, const std::optional<replay::SignalNames>& signalNames,
               int zoom = emulator::kDefaultGifZoom);

  // Starts playing once the event loop runs.
  void Start();

  [[nodiscard]] emulator::EmulatorWindow& Window() { return window_; }
  // The timeline, once the recording has been played; nullptr before.
  [[nodiscard]] replay::TimelineBar* Timeline() const { return timelineBar_; }
  // kExitNormal, or kExitRefused once the recording turned out bad.
  [[nodiscard]] int ExitCode() const { return exitCode_; }

 private:
  // Tells message on stderr and in an error box; the run ends with code 1.
  void Fail(const QString& message);

  emulator::EmulatedDisplay display_;
  emulator::EmulatorWindow window_;
  replay::Timeline timeline_;
  replay::ReplayProgress* progress_ = nullptr;
  replay::TimelineBar* timelineBar_ = nullptr;
  int exitCode_ = kExitNormal;
};

}  // namespace panel
