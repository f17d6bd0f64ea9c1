#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "replay/pin_map.h"

namespace replay {

// Plays the trace or VCD file at path into a fresh emulated display, without
// a window or a screen, and nothing is written to any port. Prints the
// decoded log to log as it goes, one line per command, data run or reset,
// oldest first, folded as the display's log folds it ("data 0x00 × 918");
// then writes the dots of the end state to the PNG file pngOut unless it is
// empty. Notes, the progress of a replay that takes more than a second, and
// what went wrong go to messages. signalNames finds a VCD's signals (our own
// names when empty). Returns the exit code: 0, or 1 when the recording
// cannot be played or the picture cannot be written.
int ReplayHeadless(const std::string& path, const std::optional<PinMap>& signalNames,
                   const std::string& pngOut, std::ostream& log, std::ostream& messages);

}  // namespace replay
