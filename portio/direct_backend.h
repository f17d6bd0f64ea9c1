#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "portio/port_setting.h"
#include "portio/real_port_backend.h"

namespace portio {

// The system calls of the direct back end, one narrow seam so that tests can
// stand in for the processor's I/O ports.
class PortIoCalls {
 public:
  PortIoCalls() = default;
  PortIoCalls(const PortIoCalls&) = delete;
  PortIoCalls& operator=(const PortIoCalls&) = delete;
  virtual ~PortIoCalls() = default;

  // Whether this build can reach I/O ports at all (x86 only).
  [[nodiscard]] virtual bool Available() const = 0;
  // ioperm(2): 0 or -errno.
  virtual int Ioperm(unsigned long from, unsigned long count, bool on) = 0;
  virtual void Outb(std::uint8_t value, std::uint16_t port) = 0;
};

// The processor's own port instructions.
PortIoCalls& SystemPortIoCalls();

// Writes the registers at 0x378 and 0x37A with the processor's port
// instructions. Needs CAP_SYS_RAWIO; ppdev is the way for everyone else.
class DirectBackend final : public RealPortBackend {
 public:
  // Gains access to 0x378-0x37A. Throws PortError naming the cause and the fix
  // when it cannot, the fix in the setting the user gave (settingName);
  // nothing has been written to the port then. Writes are at least pace apart.
  explicit DirectBackend(PortIoCalls& calls = SystemPortIoCalls(),
                         std::chrono::nanoseconds pace = {},
                         std::string_view settingName = kPortVariable);
  ~DirectBackend() override;

 private:
  void Send(std::uint16_t port, std::uint8_t value) override;
  // Gives the access back.
  void Release() override;

  PortIoCalls& calls_;
};

}  // namespace portio
