#include "portio/gpio_backend.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "portio/port_error.h"

// The kernel's GPIO uAPI v2 (linux/gpio.h) is used directly rather than
// libgpiod: Debian 12 ships libgpiod 1.6 and later systems libgpiod 2, whose
// interfaces differ so much that one source cannot build against both, while
// the kernel's interface stays as it is.

namespace portio {
namespace {

class SystemCalls final : public GpioCalls {
 public:
  int Open(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    return ::ioctl(fd, request, argument) == 0 ? 0 : -errno;
  }
  void Close(int fd) override { ::close(fd); }
  std::optional<NodeOwner> Owner(const std::string& path) override { return ReadNodeOwner(path); }
};

constexpr const char* kExampleMap = "pin1=17;pin14=27;pin2=22;pin3=23;pin4=24;pin5=25";

// A board has no wiring that is safe to assume, so the map is the user's.
std::vector<PinLine> RequiredMap(const BackendSpec& wanted) {
  if (wanted.pins.empty()) {
    throw PortError(
        "gpio needs a map of the connector's pins to the chip's line offsets, as no wiring of a "
        "board is safe to assume. Give one after the chip, e.g. gpio:" +
        (wanted.path.empty() ? std::string("/dev/gpiochip0") : Abbreviated(wanted.path)) + ";" +
        kExampleMap + " (see lcdpanel(1), PORT SETTINGS).");
  }
  return wanted.pins;
}

std::string OpenProblem(const std::string& path, int error, GpioCalls& calls) {
  const std::string shown = Abbreviated(path);
  switch (error) {
    case ENOENT:
      return shown +
             " does not exist. List the GPIO chips with `lcdpanel --list-ports` or "
             "`ls /dev/gpiochip*`.";
    case EACCES:
    case EPERM:
      return AccessDenied(path, calls.Owner(path), "ACCESS TO GPIO LINES");
    default:
      return "cannot open " + shown + ": " + std::strerror(error) +
             ". Give a GPIO chip such as /dev/gpiochip0.";
  }
}

std::string NotAChip(const std::string& path) {
  return Abbreviated(path) +
         " is not a GPIO chip: it does not take the GPIO chip request. Give a GPIO chip such as "
         "/dev/gpiochip0.";
}

// "gpiochip0, label pinctrl-bcm2711, 58 lines": what the kernel says a chip is.
std::string DescribeChip(const gpiochip_info& info) {
  return std::string(info.name, strnlen(info.name, sizeof info.name)) + ", label " +
         std::string(info.label, strnlen(info.label, sizeof info.label)) + ", " +
         std::to_string(info.lines) + " lines";
}

// Opens the chip at path and reads what it is; returns the descriptor, or
// -errno with nothing left open.
int OpenChip(const std::string& path, GpioCalls& calls, gpiochip_info& info) {
  const int fd = calls.Open(path);
  if (fd < 0) return fd;
  const int result = calls.Ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info);
  if (result < 0) {
    calls.Close(fd);
    return result;
  }
  return fd;
}

}  // namespace

GpioCalls& SystemGpioCalls() {
  static SystemCalls calls;
  return calls;
}

PortSection ListGpioChips(const std::string& folder, GpioCalls& calls) {
  PortSection section{
      "GPIO chips (gpio:PATH;pinN=LINE...)", {}, "none: there is no " + folder + "/gpiochip*."};
  for (const std::string& path : NumberedNodes(folder, "gpiochip")) {
    PortEntry entry{"gpio:" + path, {}, {}};
    gpiochip_info info{};
    const int fd = OpenChip(path, calls, info);
    if (fd >= 0) {
      calls.Close(fd);
      entry.details = DescribeChip(info);
    } else {
      entry.problem = fd == -ENOTTY ? NotAChip(path) : OpenProblem(path, -fd, calls);
    }
    if (const std::optional<NodeOwner> owner = calls.Owner(path)) {
      entry.details += (entry.details.empty() ? "" : "; ") + DescribeOwner(*owner);
    }
    section.entries.push_back(std::move(entry));
  }
  return section;
}

namespace {

std::string NoSuchLine(const GpioLineUse& use, const std::string& shown, std::uint32_t chipLines,
                       std::string_view otherLine) {
  return "line " + std::to_string(use.offset) + " (for " + use.carries +
         ") does not exist: " + shown + " has lines 0 to " + std::to_string(chipLines - 1) +
         " (`gpioinfo` names them); " + std::string(otherLine) + ".";
}

// consumer: who the kernel says holds the line; empty when it does not say.
std::string LineInUse(const GpioLineUse& use, const std::string& shown, const std::string& consumer,
                      std::string_view otherLine) {
  return "line " + std::to_string(use.offset) + " (for " + use.carries + ") of " + shown +
         " is in use by " +
         (consumer.empty() ? std::string("another driver or program") : "\"" + consumer + "\"") +
         ". Stop that program, or turn off the driver or overlay that holds the line, or " +
         std::string(otherLine) + ".";
}

// Requests lines of the chip open as chipFd, which has chipLines of them,
// into *linesFd; why it could not, empty when it could.
std::string RequestOnChip(GpioCalls& calls, int chipFd, const std::string& shown,
                          std::uint32_t chipLines, const std::vector<GpioLineUse>& lines,
                          std::uint64_t values, std::string_view otherLine, int* linesFd) {
  if (chipLines == 0) {
    return shown +
           " has no lines. Give a GPIO chip that has them (`lcdpanel --list-ports` shows how "
           "many each has).";
  }
  for (const GpioLineUse& use : lines) {
    if (use.offset >= chipLines) return NoSuchLine(use, shown, chipLines, otherLine);
  }
  gpio_v2_line_request request{};
  for (std::size_t i = 0; i < lines.size(); ++i) request.offsets[i] = lines[i].offset;
  request.num_lines = static_cast<std::uint32_t>(lines.size());
  std::strncpy(request.consumer, kGpioConsumer, sizeof request.consumer - 1);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[0].attr.values = values;
  request.config.attrs[0].mask = (std::uint64_t{1} << lines.size()) - 1;

  const int result = calls.Ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request);
  if (result == 0) {
    *linesFd = request.fd;
    return {};
  }
  if (result == -EBUSY) {
    for (const GpioLineUse& use : lines) {
      gpio_v2_line_info info{};
      info.offset = use.offset;
      if (calls.Ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
          (info.flags & GPIO_V2_LINE_FLAG_USED) == 0) {
        continue;
      }
      return LineInUse(use, shown,
                       std::string(info.consumer, strnlen(info.consumer, sizeof info.consumer)),
                       otherLine);
    }
    return "a line of " + shown +
           " is in use by another driver or program. Stop that program, or " +
           std::string(otherLine) + ".";
  }
  if (result == -ENOTTY) {
    return shown +
           " does not take the GPIO v2 line request: this kernel is older than Linux 5.10. Use a "
           "newer kernel.";
  }
  return "requesting lines of " + shown + " failed: " + std::strerror(-result) + ".";
}

}  // namespace

int RequestGpioOutputs(GpioCalls& calls, const std::string& path,
                       const std::vector<GpioLineUse>& lines, std::uint64_t values,
                       std::string_view otherLine) {
  gpiochip_info info{};
  const int chipFd = OpenChip(path, calls, info);
  if (chipFd == -ENOTTY) throw PortError(NotAChip(path));
  if (chipFd < 0) throw PortError(OpenProblem(path, -chipFd, calls));
  int linesFd = -1;
  const std::string problem = RequestOnChip(calls, chipFd, Abbreviated(path), info.lines, lines,
                                            values, otherLine, &linesFd);
  // The lines stay requested through their own descriptor.
  calls.Close(chipFd);
  if (!problem.empty()) throw PortError(problem);
  return linesFd;
}

namespace {

std::vector<GpioLineUse> LineUses(const PinMap& map) {
  std::vector<GpioLineUse> uses;
  for (const PinLine& mapped : map.Lines()) {
    uses.push_back({mapped.line, "pin " + std::to_string(mapped.pin)});
  }
  return uses;
}

// The lines start as the registers at 0 would leave the connector: data
// lines low, as after "Off", and the clock and serial data high, as between
// two bytes, so that the first bit cell's clock edge is one the display sees.
std::uint64_t StartLevels(const PinMap& map) {
  parport::ConnectorLevels start;
  start.ApplyData(0x00);
  start.ApplyControl(0x00);
  return map.LevelBits(start);
}

}  // namespace

GpioBackend::GpioBackend(const BackendSpec& wanted, GpioCalls& calls)
    : RealPortBackend(DescribeBackend(wanted), wanted.pace.value_or(std::chrono::nanoseconds(0))),
      path_(wanted.path),
      calls_(calls),
      map_(RequiredMap(wanted), kExampleMap),
      linesFd_(RequestGpioOutputs(calls_, path_, LineUses(map_), StartLevels(map_),
                                  "map the pin to another line")) {}

GpioBackend::~GpioBackend() { Close(); }

void GpioBackend::Release() {
  calls_.Close(linesFd_);
  linesFd_ = -1;
}

void GpioBackend::Send(std::uint16_t port, std::uint8_t value) {
  levels_.Apply(port, value);
  gpio_v2_line_values values{map_.LevelBits(levels_), map_.AllBits()};
  const int result = calls_.Ioctl(linesFd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
  if (result == 0) {
    WriteWentThrough();
    return;
  }
  ReportLastingFault([&] {
    return Who() + ": setting the lines failed: " + std::strerror(-result) +
           ". Was the chip removed? The display misses what is sent from here on; later writes "
           "are still tried. Check the board and its wiring, then use \"init\".";
  });
}

}  // namespace portio
