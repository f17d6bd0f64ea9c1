#include "portio/direct_backend.h"

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LCDPANEL_HAS_PORT_IO 1
#else
#define LCDPANEL_HAS_PORT_IO 0
#endif

#include "parport/parport.h"
#include "portio/port_error.h"

namespace portio {
namespace {

// Data, status and control register; the status register is never written.
constexpr unsigned long kFirstPort = parport::kDataRegister;
constexpr unsigned long kPortCount = parport::kControlRegister - parport::kDataRegister + 1;

class SystemCalls final : public PortIoCalls {
 public:
  [[nodiscard]] bool Available() const override { return LCDPANEL_HAS_PORT_IO != 0; }

  int Ioperm(unsigned long from, unsigned long count, bool on) override {
#if LCDPANEL_HAS_PORT_IO
    return ::ioperm(from, count, on ? 1 : 0) == 0 ? 0 : -errno;
#else
    (void)from;
    (void)count;
    (void)on;
    return -ENOSYS;
#endif
  }

  void Outb(std::uint8_t value, std::uint16_t port) override {
#if LCDPANEL_HAS_PORT_IO
    ::outb(value, port);
#else
    (void)value;
    (void)port;
#endif
  }
};

// The fix for every refusal: ppdev, given the way the user gave direct.
std::string UsePpdev(std::string_view settingName) {
  return "Use " + SettingAs(settingName, "ppdev:/dev/parport0") +
         " instead, which needs no root (see lcdpanel(1), ACCESS TO THE PORT).";
}

}  // namespace

PortIoCalls& SystemPortIoCalls() {
  static SystemCalls calls;
  return calls;
}

DirectBackend::DirectBackend(PortIoCalls& calls, std::chrono::nanoseconds pace,
                             std::string_view settingName)
    : RealPortBackend("direct", pace), calls_(calls) {
  const std::string usePpdev = UsePpdev(settingName);
  if (!calls_.Available()) {
    throw PortError("direct port I/O exists only on x86 PCs, and this build is not for one. " +
                    usePpdev);
  }
  const int result = calls_.Ioperm(kFirstPort, kPortCount, true);
  if (result == -EPERM) {
    throw PortError(
        "direct port I/O was refused: it needs the CAP_SYS_RAWIO capability (root), which this "
        "process lacks, and a kernel that is not locked down. " +
        usePpdev);
  }
  if (result == -ENOSYS) {
    throw PortError(
        "direct port I/O was refused: this kernel offers no port I/O to programs "
        "(built without ioperm). " +
        usePpdev);
  }
  if (result < 0) {
    throw PortError("direct port I/O at 0x378-0x37a was refused: " +
                    std::string(std::strerror(-result)) + ". " + usePpdev);
  }
}

DirectBackend::~DirectBackend() { Close(); }

void DirectBackend::Release() { calls_.Ioperm(kFirstPort, kPortCount, false); }

void DirectBackend::Send(std::uint16_t port, std::uint8_t value) { calls_.Outb(value, port); }

}  // namespace portio
