#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "emulator/byte_log.h"
#include "emulator/dots_gif.h"
#include "replay/log_lines.h"
#include "replay/signal_names.h"

namespace replay {

// The files a replay without a window writes; an empty path: not that one.
// And how it writes its log.
struct HeadlessOutputs {
  std::string png{};     // the last picture shown while the display was on
  std::string pngEnd{};  // the end state
  std::string frames{};  // a folder for every frame, numbered as capture: numbers them
  std::string gif{};     // every frame, as an animated GIF with the recorded delays
  int zoom = emulator::kDefaultGifZoom;  // of the GIF: pixels a dot
  LogForm log = LogForm::kPlain;
  emulator::Charset charset = emulator::Charset::kUtf8;  // of the plain log
};

// How long a replay plays before its progress is shown, where it is shown.
inline constexpr std::chrono::milliseconds kProgressAfter{1000};

// Plays the recording at path into a fresh emulated display, without a
// window or a screen, and nothing is written to any port. Prints the decoded
// log to log as it goes, in the form outputs.log names: one line per command,
// data run or reset, oldest first, folded as the display's log folds it
// ("data 0x00 × 918"), and last a line that says where the last picture shown
// was and what came after it; as JSON, the frames too (see JsonLine);
// a log that can no longer be written (its reader has gone) is left, and the
// replay goes on. Writes the files of outputs. Notes and what went wrong go to
// messages, and, with progressAfter, the progress of a replay that takes
// longer, redrawn in one line: for a terminal. signalNames finds a
// capture's signals (our own names when empty). Returns the exit code: 0, or
// 1 when the recording cannot be played or a file cannot be written.
int ReplayHeadless(const std::string& path, const std::optional<SignalNames>& signalNames,
                   const HeadlessOutputs& outputs, std::ostream& log, std::ostream& messages,
                   std::optional<std::chrono::milliseconds> progressAfter = std::nullopt);

}  // namespace replay
