#pragma once

#include <array>
#include <string>
#include <vector>

#include "parport/parport.h"

namespace replay {

// Which lines of the connector a capture's signals carry, as a capture
// player found them by name.
struct CaptureLines {
  std::array<bool, parport::kPins.size()> present{};
  // "SDA for pin 1 (the serial data)": the names asked for and not found.
  std::vector<std::string> notFound;
};

// "a", "a and b", "a, b and c".
[[nodiscard]] std::string JoinNames(const std::vector<std::string>& names);

// Throws ReplayError for file when the capture lacks a signal the user named
// (mapGiven) or the two lines a replay cannot do without. signalList names
// the signals the capture has.
void RequireLines(const std::string& file, const CaptureLines& lines, bool mapGiven,
                  const std::string& signalList);

// Notes on the lines the capture lacks, which the replay should not be
// trusted on.
[[nodiscard]] std::vector<std::string> MissingLineNotes(const std::string& file,
                                                        const CaptureLines& lines);

// The levels before the first sample: unknown for a line the capture has; a
// line it lacks stays where the link leaves it while it sends, the reset line
// high and the others low.
[[nodiscard]] parport::LineLevels StartLevels(const CaptureLines& lines);

}  // namespace replay
