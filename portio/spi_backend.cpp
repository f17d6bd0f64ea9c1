#include "portio/spi_backend.h"

#include <cstdio>
#include <utility>

#include "portio/dlportio.h"

namespace portio {
namespace {

// The controller's reset line and its selection lines, by their use.
constexpr const parport::Pin& kResetLine = parport::DataPin(1);          // D1
constexpr const parport::Pin& kDataSelectLine = parport::DataPin(0);     // D0
constexpr const parport::Pin& kCommandSelectLine = parport::DataPin(2);  // D2

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void ByteRuns::FollowLines() {
  // Lines the port does not drive (an unwritten data register, or data lines
  // turned into inputs) hold nobody in reset and select nothing.
  bool reset = true;
  bool data = data_;
  bool off = false;
  if (levels_.DataDriven()) {
    reset = levels_.High(kResetLine);
    data = levels_.High(kDataSelectLine);
    off = true;
    for (int bit = 0; bit < 8; ++bit) off = off && !levels_.High(parport::DataPin(bit));
  }
  if (reset == reset_ && data == data_ && off == off_) return;
  if (!reset) DropPendingBits();
  reset_ = reset;
  data_ = data;
  off_ = off;
  runs_.push_back(Lines());
}

void ByteRuns::CompleteByte() {
  const std::uint8_t value = shift_;
  pendingBits_ = 0;
  shift_ = 0;
  // A command has D0 low and D2 high, a data byte the reverse.
  if (!levels_.DataDriven() || levels_.High(kDataSelectLine) == levels_.High(kCommandSelectLine)) {
    ++unselectedBytes_;
    return;
  }
  bytes_.push_back(value);
  if (runs_.empty()) runs_.push_back(Lines());
  ++runs_.back().count;
}

void ByteRuns::Clear() {
  runs_.clear();
  bytes_.clear();
  droppedBits_ = 0;
  unselectedBytes_ = 0;
}

void SpiBackend::SendHeld() {
  runs_.EndOfOperation();
  if (!runs_.Runs().empty()) SendRuns(runs_);
  const std::uint64_t bits = runs_.DroppedBits();
  const std::uint64_t unselected = runs_.UnselectedBytes();
  if ((bits != 0 || unselected != 0) && !std::exchange(malformedReported_, true)) {
    std::string what;
    if (bits != 0)
      what = Counted(bits, "bit that formed no whole byte", "bits that formed no whole byte");
    if (unselected != 0) {
      what += (what.empty() ? "" : " and ") +
              Counted(unselected, "byte with neither the command nor the data selection",
                      "bytes with neither the command nor the data selection");
    }
    ReportPortWriteFault(Who() + ": " + what +
                         " did not go out: SPI carries whole bytes, each a command or data. The "
                         "writes came from elsewhere than the link's byte operations; later ones "
                         "like them are dropped without a word.");
  }
  runs_.Clear();
}

std::string ClockText(double hz) {
  const char* unit = " Hz";
  if (hz >= 1e6) {
    hz /= 1e6;
    unit = " MHz";
  } else if (hz >= 1e3) {
    hz /= 1e3;
    unit = " kHz";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", hz);
  std::string number = text;
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number + unit;
}

}  // namespace portio
