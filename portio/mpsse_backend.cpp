#include "portio/mpsse_backend.h"

#include <ftdi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "portio/port_error.h"

namespace portio {
namespace {

constexpr MpsseChip kFt232h{"FT232H", 1, 60e6, true};
constexpr MpsseChip kFt2232h{"FT2232H", 2, 60e6, true};
constexpr MpsseChip kFt4232h{"FT4232H", 2, 60e6, true};
constexpr MpsseChip kFt2232d{"FT2232C/D", 1, 12e6, false};

// An FT2232's bcdDevice from the high-speed one on.
constexpr std::uint16_t kFt2232hRelease = 0x0700;

// The engine's own pins on AD0..AD3: the clock, the data out, the data in
// (unused), the chip select.
constexpr std::uint8_t kClockBit = 1U << 0U;
constexpr std::uint8_t kDataOutBit = 1U << 1U;
constexpr std::uint8_t kSelectBit = 1U << 3U;
constexpr unsigned kPinsPerByte = 8;

// D/C and RES where the setting names no pins: AD4 and AD5.
constexpr unsigned kDefaultDcPin = 4;
constexpr unsigned kDefaultResetPin = 5;

// The most bytes one "clock bytes out" command carries; its length is 16 bits,
// one less than the count.
constexpr std::size_t kMostBytesPerCommand = 65536;
constexpr int kLargestDivisor = 0xFFFF;

// "Clock data bytes out on the falling clock edge, most significant bit
// first": the data changes as the clock falls and holds through its rise.
constexpr std::uint8_t kClockBytesOut = MPSSE_DO_WRITE | MPSSE_WRITE_NEG;

// The slowest hz= the engine's largest divisor serves.
std::uint32_t SlowestHz(const MpsseChip& chip) {
  return static_cast<std::uint32_t>(std::ceil(MpsseClock(chip, kLargestDivisor)));
}

// What an adapter without an engine on the interface asked for is refused
// with.
[[noreturn]] void RefuseNoEngine(const FtdiDevice& device, const std::string& where) {
  throw PortError(DescribeFtdiDevice(device) + where +
                  " has no MPSSE engine: use `ftdi` (bit-bang) for it.");
}

// The engine of the chosen adapter, on the interface that wanted names: 1 for A.
std::pair<const MpsseChip*, int> CheckedEngine(const FtdiDevice& device, char interface) {
  const MpsseChip* chip = FindMpsseChip(device);
  if (chip == nullptr) RefuseNoEngine(device, "");
  const int number = interface == 0 ? 1 : interface - 'A' + 1;
  const FtdiChip* known = FindFtdiChip(device.product);
  if (known != nullptr && number > known->interfaces) {
    throw PortError(
        DescribeFtdiDevice(device) + " has no interface " + std::string(1, interface) + ": an " +
        std::string(chip->name) + " has " +
        (known->interfaces == 1
             ? std::string("only A")
             : "A to " + std::string(1, static_cast<char>('A' + known->interfaces - 1))) +
        ".");
  }
  if (number > chip->interfaces) {
    RefuseNoEngine(device, " interface " + std::string(1, interface) + " (an " +
                               std::string(chip->name) + " has one on " +
                               (chip->interfaces == 1 ? "A" : "A and B") + " only)");
  }
  return {chip, number};
}

int CheckedDivisor(const MpsseChip& chip, std::uint32_t hz) {
  if (hz < SlowestHz(chip)) {
    throw PortError("an " + std::string(chip.name) + "'s engine clocks no slower than " +
                    ClockText(MpsseClock(chip, kLargestDivisor)) +
                    ". Give hz=" + std::to_string(SlowestHz(chip)) + " or more.");
  }
  return MpsseDivisor(chip, hz);
}

bool HasEngine(const FtdiDevice& device) { return FindMpsseChip(device) != nullptr; }

}  // namespace

const MpsseChip* FindMpsseChip(const FtdiDevice& device) {
  switch (device.product) {
    case 0x6010:
      return device.release >= kFt2232hRelease ? &kFt2232h : &kFt2232d;
    case 0x6011:
      return &kFt4232h;
    case 0x6014:
      return &kFt232h;
    default:
      return nullptr;
  }
}

int MpsseDivisor(const MpsseChip& chip, std::uint32_t hz) {
  // The clock is baseHz / ((1 + divisor) * 2).
  const auto divisor = static_cast<std::int64_t>(std::ceil(chip.baseHz / (2.0 * hz))) - 1;
  return static_cast<int>(std::clamp<std::int64_t>(divisor, 0, kLargestDivisor));
}

double MpsseClock(const MpsseChip& chip, int divisor) {
  return chip.baseHz / ((1.0 + divisor) * 2.0);
}

PortSection ListMpsseAdapters(FtdiCalls& calls) {
  PortSection section{"FTDI chips with an MPSSE engine (mpsse:OPTIONS)",
                      {},
                      "none: no FTDI chip with an MPSSE engine (FT232H, FT2232H, FT4232H, "
                      "FT2232C/D) is plugged in."};
  int result = 0;
  const std::vector<FtdiDevice> devices = calls.Find(&result);
  if (result < 0) {
    section.whenNone = "none found: looking failed (" + calls.Error() + ").";
    return section;
  }
  std::string withoutEngine;
  for (const FtdiDevice& device : devices) {
    const MpsseChip* chip = FindMpsseChip(device);
    if (chip == nullptr) {
      withoutEngine += (withoutEngine.empty() ? "" : ", ") + DescribeFtdiDevice(device);
      continue;
    }
    PortEntry entry{"mpsse:usb=" + std::to_string(device.bus) + ":" + std::to_string(device.device),
                    DescribeFtdiDevice(device) + "; " + std::string(chip->name) + ", SPI on " +
                        (chip->interfaces == 1 ? "interface A" : "interfaces A and B") + " at " +
                        ClockText(MpsseClock(*chip, MpsseDivisor(*chip, kFastestSpiClock))) +
                        " for the default hz=" + std::to_string(kFastestSpiClock),
                    {}};
    if (!calls.MayOpen(device)) entry.problem = FtdiPermissionProblem(device);
    section.entries.push_back(std::move(entry));
  }
  if (!withoutEngine.empty()) {
    section.whenNone = "none: what is plugged in (" + withoutEngine +
                       ") has no MPSSE engine; `ftdi` bit-bangs it.";
  }
  return section;
}

MpsseBackend::MpsseBackend(const BackendSpec& wanted, std::unique_ptr<FtdiCalls> calls)
    : SpiBackend(DescribeBackend(wanted)),
      calls_(std::move(calls)),
      dcPin_(wanted.dc.value_or(kDefaultDcPin)),
      resetPin_(wanted.reset.value_or(kDefaultResetPin)) {
  if (dcPin_ == resetPin_) {
    throw PortError("D/C and RES would share pin " + std::string(dcPin_ < 8 ? "AD" : "AC") +
                    std::to_string(dcPin_ % 8) +
                    " (the default of one is the pin given for the other). Give dc= and reset= "
                    "a pin each.");
  }
  const FtdiDevice chosen = FindFtdiAdapter(*calls_, wanted, HasEngine);
  const auto [chip, interface] = CheckedEngine(chosen, wanted.interface);
  chip_ = chip;
  interface_ = interface;
  divisor_ = CheckedDivisor(*chip_, wanted.hz.value_or(kFastestSpiClock));
  const Pins lines = PinsFor({true, true, false, 0}, false);
  outputs_ = {static_cast<std::uint8_t>(kClockBit | kDataOutBit | kSelectBit | lines.low),
              lines.high};
  OpenFtdiAdapter(*calls_, chosen, interface_);
  SetUpOrRefuse(chosen);
  device_ = chosen;
}

MpsseBackend::~MpsseBackend() { Close(); }

MpsseBackend::Pins MpsseBackend::PinsFor(const ByteRun& levels, bool selected) const {
  std::uint16_t word = 0;
  if (levels.data) word |= static_cast<std::uint16_t>(1U << dcPin_);
  if (levels.reset) word |= static_cast<std::uint16_t>(1U << resetPin_);
  // Deselected is high, except after "Off", which takes every line low. The
  // clock rests low and the data out with it.
  if (!selected && !levels.off) word |= kSelectBit;
  return {static_cast<std::uint8_t>(word & 0xFFU), static_cast<std::uint8_t>(word >> kPinsPerByte)};
}

void MpsseBackend::SetPins(Pins pins) {
  if (pins.low != pins_.low)
    commands_.insert(commands_.end(), {SET_BITS_LOW, pins.low, outputs_.low});
  if (pins.high != pins_.high) {
    commands_.insert(commands_.end(), {SET_BITS_HIGH, pins.high, outputs_.high});
  }
  pins_ = pins;
}

void MpsseBackend::ClockOut(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t sent = 0; sent < size; sent += kMostBytesPerCommand) {
    const std::size_t part = std::min(size - sent, kMostBytesPerCommand);
    commands_.insert(commands_.end(),
                     {kClockBytesOut, static_cast<std::uint8_t>((part - 1) & 0xFFU),
                      static_cast<std::uint8_t>((part - 1) >> kPinsPerByte)});
    commands_.insert(commands_.end(), bytes + sent, bytes + sent + part);
  }
}

bool MpsseBackend::ResetHigh() const {
  const unsigned word = pins_.low | static_cast<unsigned>(pins_.high) << kPinsPerByte;
  return ((word >> resetPin_) & 1U) != 0;
}

void MpsseBackend::SendRuns(const ByteRuns& runs) {
  if (Faulty() && !Reconnect()) return;
  commands_.clear();
  const std::uint8_t* next = runs.Bytes().data();
  bool resetLowered = false;  // in this operation
  for (const ByteRun& run : runs.Runs()) {
    if (run.reset && !ResetHigh() && resetLowered) {
      // A reset pulse within one operation: the engine would raise RES again
      // within nanoseconds, so RES is held low for one byte of the clock, the
      // chip deselected, which the controller ignores.
      SetPins(PinsFor({false, run.data, false, 0}, false));
      const std::uint8_t idle = 0;
      ClockOut(&idle, 1);
    }
    resetLowered = resetLowered || (!run.reset && ResetHigh());
    SetPins(PinsFor(run, false));
    if (run.count == 0) continue;
    SetPins(PinsFor(run, true));
    ClockOut(next, run.count);
    next += run.count;
    SetPins(PinsFor(run, false));
  }
  const auto size = static_cast<int>(commands_.size());
  const int written = calls_->Write(commands_.data(), size);
  if (written == size) {
    WriteWentThrough();
    return;
  }
  ReportLastingFault([&] { return FtdiSendFailure(Who(), *calls_, written, size); });
}

int MpsseBackend::SetUp(const char** step) {
  // The lines start with the controller running and nothing selected, as the
  // back end's decoding of the wire starts.
  pins_ = PinsFor(ByteRun{}, false);
  const std::uint8_t divisor[] = {static_cast<std::uint8_t>(divisor_ & 0xFF),
                                  static_cast<std::uint8_t>(divisor_ >> kPinsPerByte)};
  std::vector<std::uint8_t> setup;
  if (chip_->highSpeed) setup = {DIS_DIV_5, DIS_ADAPTIVE, DIS_3_PHASE};
  setup.insert(setup.end(), {LOOPBACK_END, TCK_DIVISOR, divisor[0], divisor[1], SET_BITS_LOW,
                             pins_.low, outputs_.low, SET_BITS_HIGH, pins_.high, outputs_.high});
  const auto size = static_cast<int>(setup.size());
  const std::pair<std::function<int()>, const char*> steps[] = {
      {[this] { return calls_->Reset(); }, "resetting"},
      {[this] { return calls_->SetChunkSize(kFtdiTransferBytes); }, "setting the transfer size"},
      {[this] { return calls_->SetBitmode(0, BITMODE_RESET); }, "leaving the earlier mode"},
      {[this] { return calls_->SetBitmode(outputs_.low, BITMODE_MPSSE); },
       "turning on the MPSSE engine"},
      {[&] { return calls_->Write(setup.data(), size) == size ? 0 : -1; },
       "setting the clock and the pins"},
  };
  for (const auto& [call, name] : steps) {
    const int result = call();
    if (result < 0) {
      if (step != nullptr) *step = name;
      return result;
    }
  }
  return 0;
}

void MpsseBackend::SetUpOrRefuse(const FtdiDevice& device) {
  const char* step = "";
  if (SetUp(&step) < 0) RefuseFtdiSetUp(*calls_, device, step);
}

bool MpsseBackend::Reconnect() {
  if (!ReopenFtdiAdapter(
          *calls_, &device_, interface_, [this] { return SetUp(); }, Who())) {
    return false;
  }
  WriteWentThrough();
  return true;
}

void MpsseBackend::Release() {
  SendHeld();
  calls_->Close();
}

}  // namespace portio
