#include "portio/vcd_backend.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string_view>
#include <utility>

namespace portio {
namespace {

using parport::kPins;

// The digits of the largest time, and what one write can add: a time step
// and a change of every wire.
constexpr std::size_t kLongestTime = 20;
constexpr std::size_t kMostPerWrite = kLongestTime + 2 + 3 * kPins.size();

// Wires are named after the line and, where the link gives it one, its role;
// in pin order, with the identifiers 'a', 'b', ...
char Id(std::size_t wire) { return static_cast<char>('a' + wire); }

std::string Header(std::uint64_t paceUs) {
  char date[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  }
  std::string text = std::string("$date ") + date +
                     " $end\n"
                     "$version lcdpanel $end\n"
                     "$comment The levels at the pins of the parallel port's 25-pin connector, "
                     "stamped in real time: each operation's first write at the time since "
                     "the record opened, the writes within it " +
                     std::to_string(paceUs) +
                     " us apart (the pace of the setting), never before the end of the "
                     "operation before. Pin 1 STROBE_SDATA is the serial data, "
                     "pins 2-9 D0-D7 (D0 and D2 select command or data, D1 is the reset), "
                     "pin 14 AUTOFD_CLK the clock, pins 16 INIT and 17 SELECTIN. $end\n"
                     "$timescale 1 us $end\n"
                     "$scope module parport $end\n";
  for (std::size_t i = 0; i < kPins.size(); ++i) {
    text += std::string("$var wire 1 ") + Id(i) + ' ' + std::string(kPins[i].name) + " $end\n";
  }
  text += "$upscope $end\n$enddefinitions $end\n";
  // Nothing is known before the first write. Some readers skip $dumpvars, so
  // the first write lists every wire again.
  text += "#0\n$dumpvars\n";
  for (std::size_t i = 0; i < kPins.size(); ++i) text += std::string("x") + Id(i) + '\n';
  text += "$end\n";
  return text;
}

// "#time\n" at out; returns its end.
char* WriteTime(char* out, std::uint64_t time) {
  *out++ = '#';
  out = std::to_chars(out, out + kLongestTime, time).ptr;
  *out++ = '\n';
  return out;
}

// A whole entry is a time step: it ends where the next "#time" line begins.
std::size_t WholeSteps(std::string_view piece) {
  const auto last = piece.rfind("\n#");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

VcdBackend::VcdBackend(RecordFile file, const Timing& timing)
    : RecordBackend(std::move(file), Header(StampPace(timing.pace)), WholeSteps, timing) {}

VcdBackend::VcdBackend(const std::string& path, const Timing& timing)
    : VcdBackend(RecordFile::Started("vcd:" + path, path, RecordFile::Mode::kReplace), timing) {}

VcdBackend::~VcdBackend() { Close(); }

void VcdBackend::Closing(std::uint64_t writes) {
  // Closes the last step, so that the final levels show for one write's time.
  if (writes == 0) return;
  char* out = Room(kMostPerWrite);
  Keep(static_cast<std::size_t>(WriteTime(out, StampOf(writes)) - out));
}

void VcdBackend::OperationStarts(std::uint64_t write) {
  // Each operation's start has its step, even where its first write changes
  // no level, so that the file shows when every operation began.
  const std::uint64_t time = StampOf(write);
  if (time == stepped_) return;
  char* out = Room(kMostPerWrite);
  Keep(static_cast<std::size_t>(WriteTime(out, time) - out));
  stepped_ = time;
}

void VcdBackend::Record(std::uint64_t write, std::uint16_t port, std::uint8_t value) {
  levels_.Apply(port, value);
  // An operation's first write has its step from OperationStarts; every
  // later one is a pace later than the step before.
  bool stamped = write == OperationWrite();
  const parport::LineLevels levels = levels_.Recorded();
  char* const start = Room(kMostPerWrite);
  char* out = start;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] == written_[i]) continue;
    if (!stamped) {
      stepped_ = StampOf(write);
      out = WriteTime(out, stepped_);
      stamped = true;
    }
    *out++ = levels[i];
    *out++ = Id(i);
    *out++ = '\n';
    written_[i] = levels[i];
  }
  Keep(static_cast<std::size_t>(out - start));
}

std::uint64_t VcdBackend::WritesKept(std::string_view lost, std::uint64_t writes) const {
  // What was held is of the operation in progress: the file holds every write
  // before the time of the step at the cut.
  std::uint64_t time = 0;
  if (!lost.starts_with('#')) return OperationWrite();
  std::from_chars(lost.data() + 1, lost.data() + lost.size(), time);
  const std::uint64_t first = StampOf(OperationWrite());
  if (time < first) return OperationWrite();
  return std::min(writes, OperationWrite() + (time - first + PaceUs() - 1) / PaceUs());
}

}  // namespace portio
