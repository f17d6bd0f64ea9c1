#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parport/parport.h"
#include "portio/device_node.h"
#include "portio/pin_map.h"
#include "portio/port_section.h"
#include "portio/port_setting.h"
#include "portio/real_port_backend.h"

namespace portio {

// The system calls of the gpio back end, one narrow seam so that tests can
// stand in for the kernel's GPIO character device. Calls that fail return
// -errno.
class GpioCalls {
 public:
  GpioCalls() = default;
  GpioCalls(const GpioCalls&) = delete;
  GpioCalls& operator=(const GpioCalls&) = delete;
  virtual ~GpioCalls() = default;

  // Opens path read-write; returns the descriptor.
  virtual int Open(const std::string& path) = 0;
  // GPIO_GET_CHIPINFO_IOCTL, GPIO_V2_GET_LINEINFO_IOCTL, GPIO_V2_GET_LINE_IOCTL
  // or GPIO_V2_LINE_SET_VALUES_IOCTL with its structure.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void Close(int fd) = 0;
  virtual std::optional<NodeOwner> Owner(const std::string& path) = 0;
};

// The kernel's GPIO character device, uAPI v2.
GpioCalls& SystemGpioCalls();

// The name the lines are requested under, which the kernel shows to other
// users of the chip (gpioinfo, /sys/kernel/debug/gpio).
inline constexpr const char* kGpioConsumer = "lcdpanel";

// One line to request, and what it carries, as messages name it: "pin 14",
// "D/C".
struct GpioLineUse {
  std::uint32_t offset;
  std::string carries;
};

// Opens the GPIO chip at path and requests lines, all at once, as outputs
// under kGpioConsumer, bit i of values being the first level of lines[i];
// returns the descriptor that holds them, with the chip's own closed again.
// Throws PortError naming the chip or line, the cause and the fix when it
// cannot, with nothing left open; otherLine says how to choose another line
// ("map the pin to another line").
int RequestGpioOutputs(GpioCalls& calls, const std::string& path,
                       const std::vector<GpioLineUse>& lines, std::uint64_t values,
                       std::string_view otherLine);

// The GPIO chips (gpiochipN) in folder, numerically ordered, each with its
// label, its number of lines, its group and mode, and whether this user may
// open it; looking requests no line.
PortSection ListGpioChips(const std::string& folder, GpioCalls& calls = SystemGpioCalls());

// Drives the connector's pins from lines of a GPIO chip (/dev/gpiochipN), one
// line per mapped pin: each port write sets every mapped line at once, to the
// levels the connector would show after it.
class GpioBackend final : public RealPortBackend {
 public:
  // Opens the chip and requests the mapped lines as outputs, holding them
  // until Close. Throws PortError naming the value, the cause and the fix when
  // it cannot; no line has been requested then. Writes are at least
  // the pace that wanted gives apart.
  explicit GpioBackend(const BackendSpec& wanted, GpioCalls& calls = SystemGpioCalls());
  ~GpioBackend() override;

 private:
  void Send(std::uint16_t port, std::uint8_t value) override;
  // Releases the lines; what they show afterwards is up to the chip's driver.
  void Release() override;

  std::string path_;
  GpioCalls& calls_;
  PinMap map_;
  parport::ConnectorLevels levels_;
  int linesFd_ = -1;
};

}  // namespace portio
