#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "portio/device_node.h"
#include "portio/port_section.h"
#include "portio/real_port_backend.h"

namespace portio {

// The system calls of the ppdev back end, one narrow seam so that tests can
// stand in for the kernel. Calls that fail return -errno.
class PpdevCalls {
 public:
  PpdevCalls() = default;
  PpdevCalls(const PpdevCalls&) = delete;
  PpdevCalls& operator=(const PpdevCalls&) = delete;
  virtual ~PpdevCalls() = default;

  // Opens path read-write; returns the descriptor.
  virtual int Open(const std::string& path) = 0;
  // PPCLAIM, waiting at most kClaimWait for another holder to let the port go;
  // -ETIMEDOUT when it did not.
  virtual int Claim(int fd) = 0;
  // PPWDATA, PPWCONTROL (value points to the register value) or PPRELEASE.
  virtual int Ioctl(int fd, unsigned long request, std::uint8_t* value) = 0;
  virtual void Close(int fd) = 0;
  virtual std::optional<NodeOwner> Owner(const std::string& path) = 0;
};

// The kernel's ppdev interface.
PpdevCalls& SystemPpdevCalls();

// The ppdev nodes (parportN) in folder, numerically ordered, each with its
// group and mode and whether this user may open it; opening one to find out
// writes nothing to the port.
PortSection ListPpdevPorts(const std::string& folder, PpdevCalls& calls = SystemPpdevCalls());

// How long a claim waits for the lp printer driver or another program to let
// the port go before the start is refused.
inline constexpr std::chrono::seconds kClaimWait{2};

// Runs call, which returns 0 or -errno, and interrupts it with a signal once
// wait has passed; a call that was interrupted then returns -ETIMEDOUT. One
// that another signal interrupts is made again for the time left, unless a
// stop was asked for (RequestStop): then it returns -EINTR.
int CallWithDeadline(std::chrono::milliseconds wait, const std::function<int()>& call);

// Carries writes to 0x378 and 0x37A to a parallel port through ppdev
// (/dev/parportN), which needs no root: only the right to open the node.
class PpdevBackend final : public RealPortBackend {
 public:
  // Opens and claims the port, holding it until destruction. Throws PortError
  // naming the cause and the fix when the port cannot be had; nothing has been
  // written to the port then. Writes are at least pace apart. A stop asked
  // for while the claim waits (an exit signal) ends the wait: the back end is
  // then closed, writes nothing, and the run, which sees the signal, ends.
  explicit PpdevBackend(std::string path, PpdevCalls& calls = SystemPpdevCalls(),
                        std::chrono::nanoseconds pace = {});
  ~PpdevBackend() override;

 private:
  void Send(std::uint16_t port, std::uint8_t value) override;
  // Releases the port and closes the device.
  void Release() override;
  [[noreturn]] void RefuseClaim(int error);

  std::string path_;
  PpdevCalls& calls_;
  int fd_ = -1;
};

}  // namespace portio
