// libFuzzer target: the emulated display and the readers of recordings fed
// arbitrary bytes. Each input is taken three ways:
// - as a write stream, two input bytes per write, a port selector and the
//   value: an even selector writes the data register, an odd one the control
//   register, and selectors from 0xF0 up write port 0x370 + their low four
//   bits, so neighbouring ports are hit too;
// - as a trace file and as a VCD file, each read once whole and once in parts
//   of a few bytes, which must come to the same end;
// - its first line as a pin map.
// The same function replays the seed corpus in the unit tests.

#include "emulator/fuzz/emulator_fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "emulator/contrast.h"
#include "emulator/emulated_display.h"
#include "replay/byte_source.h"
#include "replay/pin_map.h"
#include "replay/recording.h"
#include "replay/replay_error.h"

namespace {

constexpr const char* kInputName = "fuzz-input";

std::uint16_t PortFor(std::uint8_t selector) {
  if (selector >= 0xF0) return static_cast<std::uint16_t>(0x370 + (selector & 0x0F));
  return (selector & 1U) != 0 ? emulator::kControlPort : emulator::kDataPort;
}

// What a display that has been fed anything at all must hold to.
std::string DisplayFailure(const emulator::EmulatedDisplay& display) {
  const emulator::WireCounters& counters = display.Wire().Counters();
  if (display.Wire().PendingBits() < 0 || display.Wire().PendingBits() >= 8) {
    return "pending bits out of 0..7";
  }
  if (display.Wire().InReset() != display.Controller().InReset()) {
    return "the wire and the controller disagree on reset";
  }
  const std::uint64_t edges = counters.writes + counters.levelChanges;
  if (counters.commandBytes + counters.dataBytes + counters.unselectedBytes > edges / 2) {
    return "more bytes than clock edges allow";
  }
  const emulator::ControllerModel& controller = display.Controller();
  if (controller.Bank() < 0 || controller.Bank() >= emulator::kBanks || controller.Column() < 0 ||
      controller.Column() >= emulator::kColumns) {
    return "write address out of memory";
  }
  std::size_t shown = 0;
  for (int row = 0; row < emulator::kRows; ++row) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      shown += controller.DotShown(column, row) ? 1 : 0;
    }
  }
  if (controller.Mode() == emulator::DisplayMode::kBlank && shown != 0) {
    return "a blank display shows dots";
  }
  const emulator::Contrast contrast = emulator::ContrastForVop(controller.Params().vop);
  if (!(contrast.unlit >= 0.0 && contrast.unlit < contrast.lit && contrast.lit <= 1.0)) {
    return "contrast out of order";
  }
  const emulator::ByteLog& log = display.Log();
  if (log.Size() > emulator::ByteLog::kCapacity) return "log over capacity";
  for (std::size_t i = 0; i < log.Size(); ++i) {
    if (log.FromNewest(i).count < 1) return "a log entry counts nothing";
    if (emulator::Describe(log.FromNewest(i)).empty()) return "a log entry without text";
  }
  return "";
}

std::string WriteStreamFailure(const std::uint8_t* data, std::size_t size) {
  emulator::EmulatedDisplay display;
  const std::size_t writes = size / 2;
  for (std::size_t i = 0; i < writes; ++i) display.Write(PortFor(data[2 * i]), data[2 * i + 1]);
  const emulator::WireCounters& counters = display.Wire().Counters();
  if (counters.writes != writes) return "writes miscounted";
  if (counters.commandBytes + counters.dataBytes + counters.unselectedBytes > writes / 8) {
    return "more bytes than eight writes each allow";
  }
  return DisplayFailure(display);
}

// How a recording played: its error, or the display it left and its log.
struct Played {
  std::string error;
  std::uint64_t errorLine = 0;
  std::unique_ptr<emulator::EmulatedDisplay> display =
      std::make_unique<emulator::EmulatedDisplay>();
  std::string log;  // the entries closed
  std::string broke;
};

Played Play(std::string_view bytes, std::size_t largestRead, std::size_t part) {
  Played played;
  played.display->OnLogEntryClosed(
      [&played](const emulator::LogEntry& entry) { played.log += Describe(entry) + '\n'; });
  try {
    const std::unique_ptr<replay::Player> player = replay::OpenRecording(
        std::make_unique<replay::MemorySource>(kInputName, bytes, largestRead), std::nullopt,
        *played.display);
    std::uint64_t done = player->BytesDone();
    while (player->Play(part)) {
      if (player->BytesDone() < done) played.broke = "progress went back";
      if (player->BytesDone() > player->BytesTotal()) played.broke = "progress beyond the size";
      done = player->BytesDone();
    }
    if (player->BytesDone() != bytes.size()) played.broke = "played to the end short of the size";
    played.display->OnLogEntryClosed({});
  } catch (const replay::ReplayError& e) {
    played.error = e.what();
    played.errorLine = e.Line();
    if (!played.error.starts_with(std::string(kInputName) + ":")) {
      played.broke = "an error that does not name the file";
    }
  } catch (const std::exception& e) {
    played.broke = std::string("threw something other than a ReplayError: ") + e.what();
  }
  return played;
}

bool SameDisplays(const emulator::EmulatedDisplay& a, const emulator::EmulatedDisplay& b) {
  for (int bank = 0; bank < emulator::kBanks; ++bank) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      if (a.Controller().Memory(bank, column) != b.Controller().Memory(bank, column)) return false;
    }
  }
  const emulator::WireCounters& x = a.Wire().Counters();
  const emulator::WireCounters& y = b.Wire().Counters();
  return x.writes == y.writes && x.levelChanges == y.levelChanges &&
         x.commandBytes == y.commandBytes && x.dataBytes == y.dataBytes &&
         x.unselectedBytes == y.unselectedBytes && x.droppedBits == y.droppedBits &&
         a.Controller().Mode() == b.Controller().Mode() &&
         a.Controller().Bank() == b.Controller().Bank() &&
         a.Controller().Column() == b.Controller().Column();
}

std::string RecordingFailure(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Played whole = Play(bytes, bytes.size(), std::size_t{1} << 20);
  const std::size_t largestRead = 1 + (size == 0 ? 0 : data[size - 1] % 7);
  const Played inParts = Play(bytes, largestRead, 1 + largestRead * 3);
  for (const Played* played : {&whole, &inParts}) {
    if (!played->broke.empty()) return played->broke;
  }
  if (whole.error != inParts.error) {
    return "read whole and in parts, it fails differently: " + whole.error + " | " + inParts.error;
  }
  if (whole.log != inParts.log || !SameDisplays(*whole.display, *inParts.display)) {
    return "read whole and in parts, it plays differently";
  }
  const auto lines = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  if (whole.errorLine > lines + 1) return "an error on a line past the end";
  if (whole.error.empty()) {
    const emulator::WireCounters& counters = whole.display->Wire().Counters();
    if (counters.writes != 0 && counters.levelChanges != 0) return "a trace and a VCD at once";
    if (counters.writes != 0 && counters.writes != lines + (bytes.ends_with('\n') ? 0 : 1)) {
      return "a trace played other than one write per line";
    }
  }
  return DisplayFailure(*whole.display);
}

std::string PinMapFailure(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const replay::PinMap map = replay::ParsePinMap(bytes.substr(0, bytes.find('\n')));
    if (map[emulator::kClockLine].empty() || map[emulator::kSerialDataLine].empty()) {
      return "a pin map without the clock or the serial data";
    }
  } catch (const replay::PinMapError&) {
  }
  return "";
}

}  // namespace

std::string EmulatorFuzzFailure(const std::uint8_t* data, std::size_t size) {
  for (auto* check : {WriteStreamFailure, RecordingFailure, PinMapFailure}) {
    std::string failure = check(data, size);
    if (!failure.empty()) return failure;
  }
  return "";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = EmulatorFuzzFailure(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "emulator fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
