#pragma once

// What a run of the emulated display, or a replay of its recording, ends
// with, for the tests of the replay to compare.

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "replay/recording.h"
#include "replay/signal_names.h"

namespace test_support {

// What a run or a replay of it ends with: the whole decoded log, oldest
// first, the controller's memory and registers, and the dots on the glass.
struct EndState {
  std::vector<std::string> log;
  std::vector<int> memory;
  std::string registers;
  QImage dots;
};

// The end state of display, whose closed log entries are log.
inline EndState StateOf(const emulator::EmulatedDisplay& display, std::vector<std::string> log) {
  auto parameter = [](const std::optional<std::uint8_t>& value) {
    return value ? std::to_string(*value) : "?";
  };
  if (display.Log().Size() > 0) log.push_back(Describe(display.Log().FromNewest(0)));
  const emulator::ControllerModel& c = display.Controller();
  EndState state{std::move(log), {}, {}, emulator::DotsImage(c.Shown())};
  for (int bank = 0; bank < emulator::kBanks; ++bank) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      state.memory.push_back(c.Memory(bank, column));
    }
  }
  state.registers = std::string(emulator::DisplayModeName(c.Mode())) + ", set " +
                    std::to_string(static_cast<int>(c.Set())) + ", bank " +
                    std::to_string(c.Bank()) + ", column " + std::to_string(c.Column()) +
                    ", in reset " + std::to_string(c.InReset()) + ", HV-gen " +
                    parameter(c.Params().hvGen) + ", Vop " + parameter(c.Params().vop) + ", Bias " +
                    parameter(c.Params().bias) + ", Temp " + parameter(c.Params().temp);
  return state;
}

// Plays file into a fresh emulated display and keeps the whole log.
inline EndState Replay(const std::filesystem::path& file,
                       const std::optional<replay::SignalNames>& map = std::nullopt) {
  emulator::EmulatedDisplay display;
  std::vector<std::string> log;
  display.OnLogEntryClosed(
      [&log](const emulator::LogEntry& entry) { log.push_back(Describe(entry)); });
  replay::PlayRecording(file.string(), map, display);
  return StateOf(display, std::move(log));
}

}  // namespace test_support
