#include "replay/capture_lines.h"

#include "replay/replay_error.h"
#include "replay/signal_names.h"

namespace replay {

using parport::kPins;

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

void RequireLines(const std::string& file, const CaptureLines& lines, bool mapGiven,
                  const std::string& signalList) {
  if (mapGiven && !lines.notFound.empty()) {
    throw ReplayError(
        file, 0,
        "the capture has no signal named " + JoinNames(lines.notFound) + "; it has " + signalList);
  }
  if (lines.present[kClockIndex] && lines.present[kSerialDataIndex]) return;
  std::vector<std::string> missing;
  for (const std::size_t line : {kClockIndex, kSerialDataIndex}) {
    if (!lines.present[line]) {
      missing.push_back(std::string(kPins[line].name) + " for " +
                        DescribeLine(static_cast<int>(line)));
    }
  }
  throw ReplayError(file, 0,
                    "the capture has no signal named " + JoinNames(missing) + "; it has " +
                        signalList +
                        ". Say which signal carries which line with a pin map, such as "
                        "SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2");
}

std::vector<std::string> MissingLineNotes(const std::string& file, const CaptureLines& lines) {
  std::vector<std::string> notes;
  if (!lines.present[parport::IndexOf(parport::DataPin(0))] ||
      !lines.present[parport::IndexOf(parport::DataPin(2))]) {
    notes.push_back(file +
                    ": no signal for D0 or D2, the selection lines: every byte shows as "
                    "unselected");
  }
  if (!lines.present[parport::IndexOf(parport::DataPin(1))]) {
    notes.push_back(file + ": no signal for D1, the reset line: the controller is never reset");
  }
  return notes;
}

parport::LineLevels StartLevels(const CaptureLines& lines) {
  parport::LineLevels levels{};
  for (std::size_t line = 0; line < levels.size(); ++line) {
    levels[line] = lines.present[line] ? 'x' : (&kPins[line] == &parport::DataPin(1) ? '1' : '0');
  }
  return levels;
}

}  // namespace replay
