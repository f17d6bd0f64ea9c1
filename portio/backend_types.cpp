#include "portio/backend_types.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "portio/capture_backend.h"
#include "portio/direct_backend.h"
#include "portio/emulator_backend.h"
#include "portio/ftdi_backend.h"
#include "portio/gpio_backend.h"
#include "portio/mpsse_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "portio/port_setup.h"
#include "portio/ppdev_backend.h"
#include "portio/record_file.h"
#include "portio/spidev_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"

namespace portio {
namespace {

// No pace given: as fast as the port takes writes.
std::chrono::nanoseconds PaceOf(const BackendSpec& wanted) {
  return wanted.pace.value_or(std::chrono::nanoseconds(0));
}

OpenedBackend Opened(std::unique_ptr<PortBackend> backend) { return {std::move(backend)}; }

// A record's file is opened at once, which changes nothing, and started only
// when the setup starts it: a trace's appended to, a VCD's emptied.
template <typename Record, RecordFile::Mode kMode>
OpenedBackend OpenRecord(const BackendSpec& wanted, const PortOptions& options) {
  auto file = std::make_shared<RecordFile>(DescribeBackend(wanted), wanted.path, kMode);
  OpenedBackend opened;
  opened.file = file.get();
  opened.start = [file, pace = options.recordPace] {
    file->Start();
    return std::make_unique<Record>(std::move(*file), RecordBackend::Timing{.pace = pace});
  };
  return opened;
}

OpenedBackend OpenEmulator(const BackendSpec& /*wanted*/, const PortOptions& /*options*/) {
  auto display = std::make_unique<EmulatorBackend>();
  OpenedBackend opened;
  opened.window = &display->Display();
  opened.backend = std::move(display);
  return opened;
}

OpenedBackend OpenCapture(const BackendSpec& wanted, const PortOptions& options) {
  if (!options.encodeFrame) throw PortError("this program cannot write PNG frames.");
  auto capture = std::make_unique<CaptureBackend>(wanted.path, options.encodeFrame);
  OpenedBackend opened;
  opened.frames = capture.get();
  opened.backend = std::move(capture);
  return opened;
}

constexpr std::array<BackendType, 11> kTypes{{
    {"auto", "", kNoOptions,
     "/dev/parport0 through ppdev when it exists, otherwise the emulated display", nullptr,
     nullptr},
    {"ppdev", "PATH", kPace, "that parallel port device, e.g. ppdev:/dev/parport1",
     [](const BackendSpec& wanted, const PortOptions& /*options*/) {
       return Opened(
           std::make_unique<PpdevBackend>(wanted.path, SystemPpdevCalls(), PaceOf(wanted)));
     },
     [] { return ListPpdevPorts("/dev"); }},
    {"direct", "", kPace, "raw port I/O at 0x378 and 0x37A (x86 only, needs CAP_SYS_RAWIO)",
     [](const BackendSpec& wanted, const PortOptions& options) {
       return Opened(std::make_unique<DirectBackend>(SystemPortIoCalls(), PaceOf(wanted),
                                                     options.settingName));
     },
     nullptr},
    {"emulator", "", kNoOptions, "the emulated display", OpenEmulator, nullptr},
    {"trace", "PATH", kNoOptions, "every write appended to the file PATH, a line each",
     OpenRecord<TraceBackend, RecordFile::Mode::kAppend>, nullptr},
    {"vcd", "PATH", kNoOptions, "the connector's pin levels as a Value Change Dump in PATH",
     OpenRecord<VcdBackend, RecordFile::Mode::kReplace>, nullptr},
    {"capture", "DIR", kNoOptions,
     "an emulated display without a window that writes a numbered PNG of the dots (0001.png, "
     "0002.png, ...) into the folder DIR after every operation that changed them",
     OpenCapture, nullptr},
    {"ftdi", "", kPace | kAdapterSelection | kPinMap,
     "a USB bit-bang adapter (FT232R, FT2232, FT4232, FT232H, FT-X); options "
     "serial=, usb=BUS:DEVICE, interface=A..D, pinN=LINE",
     [](const BackendSpec& wanted, const PortOptions& /*options*/) {
       return Opened(std::make_unique<FtdiBackend>(wanted));
     },
     [] { return ListFtdiAdapters(*SystemFtdiCalls()); }, kFtdiLongestPace},
    {"gpio", "PATH", kPace | kPinMap,
     "lines of a GPIO chip such as /dev/gpiochip0; a map of pins to line offsets is required: "
     "options pinN=LINE (e.g. pin1=17;pin14=27;pin2=22;pin3=23;pin4=24)",
     [](const BackendSpec& wanted, const PortOptions& /*options*/) {
       return Opened(std::make_unique<GpioBackend>(wanted));
     },
     [] { return ListGpioChips("/dev"); }},
    {"spidev", "PATH", kGpioLines | kSpiClock | kSpiMode,
     "hardware SPI through the kernel's spidev device PATH such as /dev/spidev0.0, with the "
     "display's D/C and RES on two lines of a GPIO chip: options gpio=CHIP, dc=LINE and "
     "reset=LINE (all three needed), hz= (the clock, 4000000 at most and by default), mode=0|3",
     [](const BackendSpec& wanted, const PortOptions& /*options*/) {
       return Opened(std::make_unique<SpidevBackend>(wanted));
     },
     [] { return ListSpidevDevices("/dev"); }},
    {"mpsse", "", kAdapterSelection | kAdapterPins | kSpiClock,
     "hardware SPI from an FTDI chip's MPSSE engine (FT232H, FT2232H, FT4232H); options "
     "serial=, usb=BUS:DEVICE, interface=A..D, dc=PIN and reset=PIN (AD4..AD7 or AC0..AC7; AD4 "
     "and AD5 by default), hz= (the clock is the fastest at or below it; the default 4000000 "
     "gives 3.75 MHz)",
     [](const BackendSpec& wanted, const PortOptions& /*options*/) {
       return Opened(std::make_unique<MpsseBackend>(wanted));
     },
     [] { return ListMpsseAdapters(*SystemFtdiCalls()); }},
}};

}  // namespace

std::string BackendType::Form() const {
  return std::string(name) + (TakesPath() ? ":" : "") + std::string(pathName);
}

std::span<const BackendType> BackendTypes() { return kTypes; }

const BackendType* FindBackendType(std::string_view name) {
  const auto* found = std::find_if(kTypes.begin(), kTypes.end(),
                                   [name](const BackendType& type) { return type.name == name; });
  return found != kTypes.end() ? found : nullptr;
}

}  // namespace portio
