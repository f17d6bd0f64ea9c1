// The invariants that the fuzz target checks (see invariants.h).

#include "fuzz/invariants.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/picture_file.h"
#include "emulator/contrast.h"
#include "emulator/emulated_display.h"
#include "fileio/write_all.h"
#include "panel/operation_words.h"
#include "parport/parport.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "replay/byte_source.h"
#include "replay/recording.h"
#include "replay/replay_error.h"
#include "replay/signal_names.h"

namespace fuzz {
namespace {

using emulator::ByteLog;
using emulator::Contrast;
using emulator::ContrastForVop;
using emulator::ControllerModel;
using emulator::Describe;
using emulator::DisplayMode;
using emulator::EmulatedDisplay;
using emulator::kBanks;
using emulator::kColumns;
using emulator::kRows;
using emulator::LogEntry;
using emulator::WireCounters;

constexpr const char* kInputName = "fuzz-input";

std::uint16_t PortFor(std::uint8_t selector) {
  if (selector >= 0xF0) return static_cast<std::uint16_t>(0x370 + (selector & 0x0F));
  return (selector & 1U) != 0 ? parport::kControlRegister : parport::kDataRegister;
}

// What a display that has been fed anything at all must hold to.
std::string DisplayFailure(const EmulatedDisplay& display) {
  const WireCounters& counters = display.Wire().Counters();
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
  const ControllerModel& controller = display.Controller();
  if (controller.Bank() < 0 || controller.Bank() >= kBanks || controller.Column() < 0 ||
      controller.Column() >= kColumns) {
    return "write address out of memory";
  }
  std::size_t shown = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      shown += controller.DotShown(column, row) ? 1 : 0;
    }
  }
  if (controller.Mode() == DisplayMode::kBlank && shown != 0) {
    return "a blank display shows dots";
  }
  const Contrast contrast = ContrastForVop(controller.Params().vop);
  if (!(contrast.unlit >= 0.0 && contrast.unlit < contrast.lit && contrast.lit <= 1.0)) {
    return "contrast out of order";
  }
  const ByteLog& log = display.Log();
  if (log.Size() > ByteLog::kCapacity) return "log over capacity";
  for (std::size_t i = 0; i < log.Size(); ++i) {
    if (log.FromNewest(i).count < 1) return "a log entry counts nothing";
    if (Describe(log.FromNewest(i)).empty()) return "a log entry without text";
  }
  return "";
}

std::string WriteStreamFailure(const std::uint8_t* data, std::size_t size) {
  EmulatedDisplay display;
  const std::size_t writes = size / 2;
  for (std::size_t i = 0; i < writes; ++i) display.Write(PortFor(data[2 * i]), data[2 * i + 1]);
  const WireCounters& counters = display.Wire().Counters();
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
  std::unique_ptr<EmulatedDisplay> display = std::make_unique<EmulatedDisplay>();
  std::string log;  // the entries closed
  std::string broke;
};

Played Play(std::string_view bytes, std::size_t largestRead, std::size_t part) {
  Played played;
  played.display->OnLogEntryClosed(
      [&played](const LogEntry& entry) { played.log += Describe(entry) + '\n'; });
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
    const bool text = player->RecordingFormat() != replay::Format::kSigrok;
    if (player->BytesDone() != (text ? bytes.size() : player->BytesTotal())) {
      played.broke = "played to the end short of the size";
    }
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

bool SameDisplays(const EmulatedDisplay& a, const EmulatedDisplay& b) {
  for (int bank = 0; bank < kBanks; ++bank) {
    for (int column = 0; column < kColumns; ++column) {
      if (a.Controller().Memory(bank, column) != b.Controller().Memory(bank, column)) return false;
    }
  }
  const WireCounters& x = a.Wire().Counters();
  const WireCounters& y = b.Wire().Counters();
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
    const WireCounters& counters = whole.display->Wire().Counters();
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
    const replay::SignalNames map = replay::ParsePinMap(bytes.substr(0, bytes.find('\n')));
    if (map[parport::IndexOf(parport::kClockPin)].empty() ||
        map[parport::IndexOf(parport::kSerialDataPin)].empty()) {
      return "a pin map without the clock or the serial data";
    }
  } catch (const replay::PinMapError&) {
  }
  return "";
}

// A good list's words rewritten with each name upper case and blanks around
// name and value: what the words' rule takes as the same list.
std::string Respelled(std::string_view list) {
  std::string respelled;
  const std::optional<std::vector<std::string_view>> words = panel::ListWords(list);
  for (const std::string_view piece : *words) {
    if (!respelled.empty()) respelled += ',';
    const std::size_t equals = piece.find('=');
    std::string name(piece.substr(0, equals));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
      return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    respelled += " \t" + name + ' ';
    if (equals != std::string_view::npos) {
      respelled += "= " + std::string(piece.substr(equals + 1)) + '\t';
    }
  }
  return respelled;
}

std::string OperationWordsFailure(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view list = bytes.substr(0, bytes.find('\n'));
  const panel::ParsedOperations script = panel::ParseOperations(list, panel::ListFor::kScript);
  if (script.error.empty() == script.words.empty()) return "a list both good and refused";
  if (std::any_of(script.error.begin(), script.error.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "a refusal that echoes a control character";
  }
  if (!script.error.empty()) return "";
  if (script.words.size() != panel::ListWords(list)->size()) {
    return "a good list of other than one word between two commas outside quotes";
  }
  bool waits = false;
  for (const panel::OperationWord& word : script.words) {
    const panel::Operation& row = *word.operation;
    waits |= row.waits;
    if (row.value == panel::ValueKind::kNumber &&
        (word.number < row.range.minimum || word.number > row.range.maximum)) {
      return "a number out of its word's range";
    }
    if (word.duration < std::chrono::milliseconds(0) || word.duration > std::chrono::hours(24)) {
      return "a wait out of 0 to a day";
    }
  }
  const panel::ParsedOperations bus = panel::ParseOperations(list, panel::ListFor::kRunningPanel);
  if (bus.error.empty() == waits || (!waits && bus.words != script.words)) {
    return "a running panel takes other words than a script, waits aside";
  }
  if (panel::ParseOperations(Respelled(list), panel::ListFor::kScript).words != script.words) {
    return "names in another case or blanks around a name or value change a list";
  }
  return "";
}

// The first line as a port setting: taken or refused with one line that
// names the setting; one that is taken reads back the same from how the
// program describes it.
std::string PortSettingFailure(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view setting = bytes.substr(0, bytes.find('\n'));
  std::vector<portio::BackendSpec> entries;
  try {
    entries = portio::ParsePortSetting(setting, portio::kPortVariable);
  } catch (const portio::PortError& e) {
    const std::string_view message = e.what();
    if (!message.starts_with(portio::kPortVariable)) return "a port setting refused unnamed";
    if (message.find('\n') != std::string_view::npos) return "a port setting refused in lines";
    return "";
  } catch (const std::exception& e) {
    return std::string("a port setting threw something other than a PortError: ") + e.what();
  }
  if (entries.empty()) return "a port setting taken as no entry";
  std::string described;
  for (const portio::BackendSpec& entry : entries) {
    if (!described.empty()) described += ',';
    described += portio::DescribeBackend(entry);
  }
  try {
    if (portio::ParsePortSetting(described, portio::kPortVariable) != entries) {
      return "a port setting that reads back otherwise from its description " + described;
    }
  } catch (const portio::PortError& e) {
    return "a port setting whose description is refused: " + std::string(e.what());
  }
  return "";
}

// The whole input as a picture file: taken as a panel picture and its frames,
// up to the most an animation takes, each 102 × 65 dots each black or white
// and shown for a time, or refused with one line that names the file. The
// guards before decoding keep a picture bomb from taking the memory, which
// the fuzzer's own limit would catch.
std::string PictureFailure(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz-picture", MFD_CLOEXEC);
  if (fd < 0) return "";
  const bool written =
      fileio::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(data), size)).error == 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const display::LoadedPicture loaded =
      written ? display::LoadPictureFile(path, display::kDefaultDither) : display::LoadedPicture{};
  ::close(fd);
  if (!written) return "";
  if (!loaded.error.isEmpty()) {
    if (!loaded.picture.isNull()) return "a refused picture that gives a picture";
    if (!loaded.error.startsWith(QStringLiteral("Cannot load the picture ") +
                                 QString::fromStdString(path) + QStringLiteral(": "))) {
      return "a picture refused without naming its file";
    }
    if (loaded.error.contains(QLatin1Char('\n'))) return "a picture refused in lines";
    return "";
  }
  if (loaded.frames.empty() || loaded.frames.size() > display::kMostFrames) {
    return "a picture of " + std::to_string(loaded.frames.size()) + " frames";
  }
  if (loaded.frames.front().picture != loaded.picture)
    return "a picture that is not its first frame";
  for (const display::PictureFrame& frame : loaded.frames) {
    if (frame.delay < display::kShortestFrameDelay) return "a frame shown too short a time";
    const QImage& picture = frame.picture;
    if (picture.size() != QSize(kColumns, kRows)) return "a frame not of the panel's size";
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb dot = picture.pixel(x, y);
        if (dot != qRgb(0, 0, 0) && dot != qRgb(255, 255, 255)) {
          return "a frame with a dot neither black nor white";
        }
      }
    }
  }
  return "";
}

// Every reader of outside input and what must hold of it, each fed every
// input. A parser of outside words gets its row here and its seeds in
// fuzz/corpus.
struct Reader {
  const char* name;
  std::string (*failure)(const std::uint8_t* data, std::size_t size);
};

constexpr std::array<Reader, 6> kReaders{{
    {"write stream", WriteStreamFailure},
    {"recording", RecordingFailure},
    {"pin map", PinMapFailure},
    {"port setting", PortSettingFailure},
    {"picture file", PictureFailure},
    {"operation words", OperationWordsFailure},
}};

}  // namespace

std::string BrokenInvariant(const std::uint8_t* data, std::size_t size) {
  for (const Reader& reader : kReaders) {
    const std::string failure = reader.failure(data, size);
    if (!failure.empty()) return std::string(reader.name) + ": " + failure;
  }
  return "";
}

}  // namespace fuzz
