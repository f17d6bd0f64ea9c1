#pragma once

#include <string>
#include <string_view>

#include "emulator/byte_log.h"
#include "replay/shown_frames.h"

namespace replay {

// How a replay without a window writes its log.
enum class LogForm : std::uint8_t {
  kPlain,  // a line for people per entry, as the window's log shows it
  kQuiet,  // none
  kJson,   // JSON Lines: an object per entry, for scripts
};

// The log's entries as JSON Lines, each one object on one line of ASCII:
// {"kind":"data","write":130,"time":0.000131,"byte":0,"count":918,
//  "meaning":"data 0x00 \u00d7 918"}. kind is "command", "data",
// "unselected", "reset" or "dropped"; a frame is "frame" while the glass is
// on and "off" while it is dark, with "frame", "write", "time" and "glass";
// the last line, "end", has the summary. time is left out where the
// recording has none.
[[nodiscard]] std::string JsonLine(const emulator::LogEntry& entry);
[[nodiscard]] std::string JsonLine(const Frame& frame);
[[nodiscard]] std::string JsonEnd(std::string_view summary);

// Whether the C library's character set, as the locale's settings give it, is
// UTF-8: the plain log writes "×" then, "x" otherwise.
[[nodiscard]] emulator::Charset LocaleCharset();

}  // namespace replay
