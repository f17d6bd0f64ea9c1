#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "portio/device_node.h"
#include "portio/gpio_backend.h"
#include "portio/port_section.h"
#include "portio/port_setting.h"
#include "portio/spi_backend.h"

namespace portio {

// The system calls of the spidev back end on its SPI device, one narrow seam
// so that tests can stand in for the kernel. Calls that fail return -errno.
class SpidevCalls {
 public:
  SpidevCalls() = default;
  SpidevCalls(const SpidevCalls&) = delete;
  SpidevCalls& operator=(const SpidevCalls&) = delete;
  virtual ~SpidevCalls() = default;

  // Opens path read-write; returns the descriptor.
  virtual int Open(const std::string& path) = 0;
  // An exclusive lock on the open device (flock), not waiting for another
  // holder: -EWOULDBLOCK while another panel has it.
  virtual int Lock(int fd) = 0;
  // SPI_IOC_WR_MODE, SPI_IOC_WR_BITS_PER_WORD, SPI_IOC_WR_MAX_SPEED_HZ or
  // SPI_IOC_MESSAGE(1) with its argument; 0 or more when it went through.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void Close(int fd) = 0;
  virtual std::optional<NodeOwner> Owner(const std::string& path) = 0;
};

// The kernel's spidev interface.
SpidevCalls& SystemSpidevCalls();

// The most bytes one transfer carries: what spidev takes in one message
// unless its bufsiz parameter was raised. A longer run of bytes goes out in
// several transfers.
inline constexpr std::size_t kSpidevTransferBytes = 4096;

// The SPI devices (spidevB.C) in folder, each with its group and mode and
// whether this user may open it.
PortSection ListSpidevDevices(const std::string& folder, SpidevCalls& calls = SystemSpidevCalls());

// Hardware SPI through the kernel's spidev: the SPI controller clocks the
// bytes out, with the display's chip enable on its chip select, and two lines
// of a GPIO chip carry D/C and RES. Each operation's bytes go out at its end,
// each run of commands or data in one transfer (SPI_IOC_MESSAGE with one
// buffer), the lines set before each run; "Off" takes RES and D/C low.
class SpidevBackend final : public SpiBackend {
 public:
  // Opens and locks the SPI device, sets its mode, word size and clock, and
  // requests the two lines, both in one request, holding all until Close.
  // Throws PortError naming the value, the cause and the fix when it cannot;
  // nothing is held or written then.
  explicit SpidevBackend(const BackendSpec& wanted, SpidevCalls& calls = SystemSpidevCalls(),
                         GpioCalls& lines = SystemGpioCalls());
  ~SpidevBackend() override;

 private:
  void SendRuns(const ByteRuns& runs) override;
  // Releases the lines and the device; the lines' levels are then up to the
  // GPIO chip's driver.
  void Release() override;
  // Sets the two lines; the cause when it failed, else empty.
  std::string SetLines(const ByteRun& levels);
  // Sends one transfer; the cause when it failed, else empty.
  std::string Transfer(const std::uint8_t* bytes, std::size_t size);

  SpidevCalls& calls_;
  GpioCalls& lines_;
  std::string path_;
  std::uint32_t hz_;
  int fd_ = -1;
  int linesFd_ = -1;
  ByteRun set_;  // the levels the lines have
};

}  // namespace portio
