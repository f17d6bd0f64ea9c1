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

GpioBackend::GpioBackend(const BackendSpec& wanted, GpioCalls& calls)
    : RealPortBackend(DescribeBackend(wanted), wanted.pace.value_or(std::chrono::nanoseconds(0))),
      path_(wanted.path),
      calls_(calls),
      map_(RequiredMap(wanted), kExampleMap) {
  gpiochip_info info{};
  const int fd = OpenChip(path_, calls_, info);
  if (fd == -ENOTTY) throw PortError(NotAChip(path_));
  if (fd < 0) throw PortError(OpenProblem(path_, -fd, calls_));
  try {
    RequestLines(fd, info.lines);
  } catch (const PortError&) {
    calls_.Close(fd);
    throw;
  }
  // The lines stay requested through their own descriptor.
  calls_.Close(fd);
}

void GpioBackend::RequestLines(int chipFd, std::uint32_t chipLines) {
  const std::vector<PinLine>& lines = map_.Lines();
  if (chipLines == 0) {
    throw PortError(Abbreviated(path_) +
                    " has no lines. Give a GPIO chip that has them (`lcdpanel --list-ports` "
                    "shows how many each has).");
  }
  for (const PinLine& mapped : lines) {
    if (mapped.line >= chipLines) {
      throw PortError("line " + std::to_string(mapped.line) + " (for pin " +
                      std::to_string(mapped.pin) + ") does not exist: " + Abbreviated(path_) +
                      " has lines 0 to " + std::to_string(chipLines - 1) +
                      ". Map each pin to one of them (`gpioinfo` names them).");
    }
  }
  gpio_v2_line_request request{};
  for (std::size_t i = 0; i < lines.size(); ++i) request.offsets[i] = lines[i].line;
  request.num_lines = static_cast<std::uint32_t>(lines.size());
  std::strncpy(request.consumer, kGpioConsumer, sizeof request.consumer - 1);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  // The lines start as the registers at 0 would leave the connector: data
  // lines low, as after "Off", and the clock and serial data high, as between
  // two bytes, so that the first bit cell's clock edge is one the display sees.
  parport::ConnectorLevels start;
  start.ApplyData(0x00);
  start.ApplyControl(0x00);
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[0].attr.values = map_.LevelBits(start);
  request.config.attrs[0].mask = map_.AllBits();

  const int result = calls_.Ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request);
  if (result == 0) {
    linesFd_ = request.fd;
    return;
  }
  const std::string shown = Abbreviated(path_);
  if (result == -EBUSY) {
    for (const PinLine& mapped : lines) {
      gpio_v2_line_info info{};
      info.offset = mapped.line;
      if (calls_.Ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
          (info.flags & GPIO_V2_LINE_FLAG_USED) == 0) {
        continue;
      }
      const std::string consumer(info.consumer, strnlen(info.consumer, sizeof info.consumer));
      throw PortError(
          "line " + std::to_string(mapped.line) + " (for pin " + std::to_string(mapped.pin) +
          ") of " + shown + " is in use by " +
          (consumer.empty() ? std::string("another driver or program") : "\"" + consumer + "\"") +
          ". Stop that program, or turn off the driver or overlay that holds the "
          "line, or map the pin to another line.");
    }
    throw PortError("a line of " + shown +
                    " is in use by another driver or program. Stop that program, or map the "
                    "pins to other lines.");
  }
  if (result == -ENOTTY) {
    throw PortError(shown +
                    " does not take the GPIO v2 line request: this kernel is older than Linux "
                    "5.10. Use a newer kernel.");
  }
  throw PortError("requesting lines of " + shown + " failed: " + std::strerror(-result) + ".");
}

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
