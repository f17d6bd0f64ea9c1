#include "portio/vcd_backend.h"

#include <charconv>
#include <ctime>
#include <string_view>
#include <utility>

namespace portio {
namespace {

// Far more than one operation makes; what a caller that never ends an
// operation gets to the file as it goes.
constexpr std::size_t kMostHeld = std::size_t{4} * 1024 * 1024;

using parport::kPins;

// Wires are named after the line and, where the link gives it one, its role;
// in pin order, with the identifiers 'a', 'b', ...
char Id(std::size_t wire) { return static_cast<char>('a' + wire); }

std::string Header() {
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
                     "one time step per port write. Pin 1 STROBE_SDATA is the serial data, "
                     "pins 2-9 D0-D7 (D0 and D2 select command or data, D1 is the reset), "
                     "pin 14 AUTOFD_CLK the clock, pins 16 INIT and 17 SELECTIN. $end\n"
                     "$timescale 1 us $end\n"
                     "$scope module parport $end\n";
  for (std::size_t i = 0; i < kPins.size(); ++i) {
    text += std::string("$var wire 1 ") + Id(i) + ' ' + std::string(kPins[i].name) + " $end\n";
  }
  text += "$upscope $end\n$enddefinitions $end\n";
  // Nothing is known before the first write. Some readers skip $dumpvars, so
  // the first write, at this same time, lists every wire again.
  text += "#0\n$dumpvars\n";
  for (std::size_t i = 0; i < kPins.size(); ++i) text += std::string("x") + Id(i) + '\n';
  text += "$end\n";
  return text;
}

void AppendTime(std::string& out, std::uint64_t time) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), time).ptr;
  out += '#';
  out.append(digits, end);
  out += '\n';
}

// A whole entry is a time step: it ends where the next "#time" line begins.
std::size_t WholeSteps(std::string_view piece) {
  const auto last = piece.rfind("\n#");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

VcdBackend::VcdBackend(RecordFile file) : file_(std::move(file)) {
  buffer_ = Header();
  buffer_.reserve(std::size_t{512} * 1024);
}

VcdBackend::VcdBackend(const std::string& path)
    : VcdBackend(RecordFile::Started("vcd:" + path, path, RecordFile::Mode::kReplace)) {}

VcdBackend::~VcdBackend() { Close(); }

std::vector<std::string> VcdBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  // Closes the last step, so that the final levels show for one write's time.
  if (writes_ > 0) AppendTime(buffer_, writes_);
  Flush();
  return file_.Finish(keptWrites_, writes_);
}

void VcdBackend::Write(std::uint16_t port, std::uint8_t value) {
  levels_.Apply(port, value);
  const std::uint64_t time = writes_++;
  bool stamped = time == 0;  // the header ends at #0
  const parport::LineLevels levels = levels_.Recorded();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] == written_[i]) continue;
    if (!stamped) {
      AppendTime(buffer_, time);
      stamped = true;
    }
    buffer_ += levels[i];
    buffer_ += Id(i);
    buffer_ += '\n';
    written_[i] = levels[i];
  }
  if (buffer_.size() >= kMostHeld) Flush();
}

void VcdBackend::Flush() {
  if (!buffer_.empty() && !file_.Stopped()) {
    const std::size_t kept = file_.Append(buffer_, WholeSteps);
    if (file_.Stopped()) {
      // The file holds every step before the one at the cut.
      const std::string_view rest = std::string_view(buffer_).substr(kept);
      std::uint64_t step = 0;
      if (rest.starts_with('#')) std::from_chars(rest.data() + 1, rest.data() + rest.size(), step);
      keptWrites_ = step;
      file_.ReportStopped(keptWrites_);
    }
  }
  buffer_.clear();
}

}  // namespace portio
