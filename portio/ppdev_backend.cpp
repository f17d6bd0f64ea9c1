#include "portio/ppdev_backend.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "parport/parport.h"
#include "portio/pacer.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"

// What the kernel makes of our requests (drivers/char/ppdev.c, and for PC
// ports include/linux/parport_pc.h):
// - PPWDATA writes the byte to the data register as it is.
// - PPWCONTROL passes bits 0-3 only (nStrobe, nAutoFd, nInit, nSelectIn) and
//   takes them as raw register bits, which the port inverts at the connector
//   exactly as for a direct write; so the link's values go through unchanged.
//   Bit 4 (interrupt enable) is never taken from it, and bit 5 would turn the
//   data lines into inputs; the link sets neither.
// - The first PPCLAIM loads the control register with 0x0C (0x1C on a port
//   that has an interrupt line, which ppdev then enables): pins 1, 14 and 16
//   high, pin 17 low, data lines driven. Those levels hold until the first bit
//   cell, so the clock line rests high before the first byte as after any
//   other. The data register is left as it was.
// - PPRELEASE and close leave the lines at their last levels.

namespace portio {
namespace {

void IgnoreSignal(int /*signal*/) {}

class SystemCalls final : public PpdevCalls {
 public:
  int Open(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }

  int Claim(int fd) override {
    return CallWithDeadline(kClaimWait, [fd] { return ::ioctl(fd, PPCLAIM) == 0 ? 0 : -errno; });
  }

  int Ioctl(int fd, unsigned long request, std::uint8_t* value) override {
    return ::ioctl(fd, request, value) == 0 ? 0 : -errno;
  }

  void Close(int fd) override { ::close(fd); }

  std::optional<NodeOwner> Owner(const std::string& path) override { return ReadNodeOwner(path); }
};

constexpr const char* kFreeThePort =
    "Close the program that holds it, or unload the printer driver with `sudo modprobe -r lp`, "
    "and start again.";

// Why path cannot be opened (error is the errno of the open) and what to do.
std::string OpenProblem(const std::string& path, int error, PpdevCalls& calls) {
  const std::string shown = Abbreviated(path);
  switch (error) {
    case ENOENT:
      return shown +
             " does not exist. List the parallel ports with `ls /dev/parport*`; if there "
             "is none, load the drivers with `sudo modprobe parport_pc ppdev`.";
    case EACCES:
    case EPERM:
      return AccessDenied(path, calls.Owner(path), "ACCESS TO THE PORT");
    case EBUSY:
      return shown + " is busy: another driver or program holds it. " + kFreeThePort;
    case ENXIO:
    case ENODEV:
      return "no parallel port answers behind " + shown + " (" + std::strerror(error) +
             "). List the ports with `ls /dev/parport*` and load the drivers with "
             "`sudo modprobe parport_pc ppdev`.";
    default:
      return "cannot open " + shown + ": " + std::strerror(error) +
             ". Give a ppdev device such as /dev/parport0.";
  }
}

}  // namespace

PpdevCalls& SystemPpdevCalls() {
  static SystemCalls calls;
  return calls;
}

int CallWithDeadline(std::chrono::milliseconds wait, const std::function<int()>& call) {
  // A thread-directed timer signal whose handler does nothing, installed
  // without SA_RESTART, ends a blocking call with EINTR.
  const int signal = SIGRTMIN;
  struct sigaction ignore {};
  ignore.sa_handler = IgnoreSignal;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  if (::sigaction(signal, &ignore, &previous) != 0) return call();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t mask;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &mask);

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  // The thread to signal goes in the field that timer_create(2) calls
  // sigev_notify_thread_id. Where glibc does not define that name (2.36, in
  // Debian 12, does not), the field is reached as _sigev_un._tid, where the
  // kernel's struct sigevent keeps it.
#ifdef sigev_notify_thread_id
  event.sigev_notify_thread_id = ::gettid();
#else
  event._sigev_un._tid = ::gettid();
#endif
  const std::sig_atomic_t stops = StopRequests();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int result = 0;
  for (;;) {
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
      result = call();
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::timer_delete(timer);
      result = -ETIMEDOUT;
      break;
    }
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    due.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    ::timer_settime(timer, 0, &due, nullptr);
    result = call();
    itimerspec remaining{};
    ::timer_gettime(timer, &remaining);
    const bool expired = remaining.it_value.tv_sec == 0 && remaining.it_value.tv_nsec == 0;
    // A signal still due is delivered, to the handler above, as this returns.
    ::timer_delete(timer);
    if (result != -EINTR) break;
    if (expired) {
      result = -ETIMEDOUT;
      break;
    }
    // Some other signal: the wait goes on, unless it was one that ends the run.
    if (StopRequests() != stops) break;
  }
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(signal, &previous, nullptr);
  return result;
}

PpdevBackend::PpdevBackend(std::string path, PpdevCalls& calls, std::chrono::nanoseconds pace)
    : RealPortBackend("ppdev:" + path, pace), path_(std::move(path)), calls_(calls) {
  const int fd = calls_.Open(path_);
  if (fd < 0) throw PortError(OpenProblem(path_, -fd, calls_));
  fd_ = fd;
  const std::sig_atomic_t stops = StopRequests();
  const int claimed = calls_.Claim(fd_);
  if (claimed == -EINTR && StopRequests() != stops) {
    calls_.Close(fd_);
    fd_ = -1;
    Abandon();
    return;
  }
  if (claimed < 0) RefuseClaim(-claimed);
}

PpdevBackend::~PpdevBackend() { Close(); }

void PpdevBackend::Release() {
  calls_.Ioctl(fd_, PPRELEASE, nullptr);
  calls_.Close(fd_);
  fd_ = -1;
}

void PpdevBackend::Send(std::uint16_t port, std::uint8_t value) {
  const unsigned long request = port == parport::kDataRegister ? PPWDATA : PPWCONTROL;
  const int result = calls_.Ioctl(fd_, request, &value);
  if (result == 0) {
    WriteWentThrough();
    return;
  }
  ReportLastingFault([&] {
    return Who() + ": writing to the port failed: " + std::strerror(-result) +
           ". The display misses what is sent from here on; later writes are still tried. Check "
           "the port and its cable, then use \"init\".";
  });
}

PortSection ListPpdevPorts(const std::string& folder, PpdevCalls& calls) {
  PortSection section{"Parallel ports through ppdev (ppdev:PATH)",
                      {},
                      "none: there is no " + folder +
                          "/parport*. On a machine with a parallel port, load the drivers with "
                          "`sudo modprobe parport_pc ppdev`."};
  for (const std::string& path : NumberedNodes(folder, "parport")) {
    PortEntry entry{"ppdev:" + path, {}, {}};
    if (const std::optional<NodeOwner> owner = calls.Owner(path)) {
      entry.details = DescribeOwner(*owner);
    }
    const int fd = calls.Open(path);
    if (fd >= 0) {
      calls.Close(fd);
    } else {
      entry.problem = OpenProblem(path, -fd, calls);
    }
    section.entries.push_back(std::move(entry));
  }
  return section;
}

void PpdevBackend::RefuseClaim(int error) {
  calls_.Close(fd_);
  fd_ = -1;
  const std::string shown = Abbreviated(path_);
  switch (error) {
    case ENOTTY:
      throw PortError(shown +
                      " is not a parallel port device: it does not take the ppdev claim "
                      "request. Give a ppdev device such as /dev/parport0.");
    case EBUSY:
      throw PortError("the port behind " + shown +
                      " is busy: another driver or program holds it. " + kFreeThePort);
    case ENXIO:
      throw PortError("the port behind " + shown +
                      " cannot be claimed: another driver holds it for itself, or no port is "
                      "attached. " +
                      kFreeThePort);
    case ETIMEDOUT:
      throw PortError("the port behind " + shown +
                      " cannot be claimed: another driver or program (the lp printer driver, "
                      "another lcdpanel) has held it for " +
                      std::to_string(kClaimWait.count()) + " s. " + kFreeThePort);
    default:
      throw PortError("claiming the port behind " + shown + " failed: " + std::strerror(error) +
                      ".");
  }
}

}  // namespace portio
