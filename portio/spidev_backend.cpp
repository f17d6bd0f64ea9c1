#include "portio/spidev_backend.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "portio/port_error.h"

namespace portio {
namespace {

class SystemCalls final : public SpidevCalls {
 public:
  int Open(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int Lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno; }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    const int result = ::ioctl(fd, request, argument);
    return result >= 0 ? result : -errno;
  }
  void Close(int fd) override { ::close(fd); }
  std::optional<NodeOwner> Owner(const std::string& path) override { return ReadNodeOwner(path); }
};

constexpr const char* kExample = "spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25";

constexpr const char* kSwitchOn =
    "The kernel makes /dev/spidevB.C for a chip select of an SPI bus that the spidev driver "
    "drives: switch the bus on with the board's device tree overlay (on a Raspberry Pi, "
    "dtparam=spi=on in config.txt, then reboot) and load the driver with `sudo modprobe spidev`.";

// The lines' order in the request: bit 0 of a set is D/C, bit 1 RES.
constexpr std::uint64_t kDataBit = 1U << 0U;
constexpr std::uint64_t kResetBit = 1U << 1U;

std::uint64_t LineBits(const ByteRun& levels) {
  return (levels.data ? kDataBit : 0U) | (levels.reset ? kResetBit : 0U);
}

// The options without which the back end cannot drive the display.
void RefuseMissingOptions(const BackendSpec& wanted) {
  std::vector<std::string> missing;
  if (wanted.gpioChip.empty()) missing.emplace_back("gpio=");
  if (!wanted.dc) missing.emplace_back("dc=");
  if (!wanted.reset) missing.emplace_back("reset=");
  if (missing.empty()) return;
  std::string named = missing.front();
  for (std::size_t i = 1; i < missing.size(); ++i) {
    named += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
  }
  throw PortError(
      "spidev needs the GPIO chip and the lines of the display's D/C and RES besides "
      "the SPI device, and " +
      named + (missing.size() == 1 ? " is" : " are") +
      " not given. Give them after the device, e.g. " + std::string(kExample) +
      " (see lcdpanel(1), PORT SETTINGS).");
}

std::string OpenProblem(const std::string& path, int error, SpidevCalls& calls) {
  const std::string shown = Abbreviated(path);
  switch (error) {
    case ENOENT:
      return shown + " does not exist. " + kSwitchOn +
             " `lcdpanel --list-ports` lists the SPI devices there are.";
    case EACCES:
    case EPERM:
      return AccessDenied(path, calls.Owner(path), "ACCESS TO SPI DEVICES");
    default:
      return "cannot open " + shown + ": " + std::strerror(error) +
             ". Give an SPI device such as /dev/spidev0.0.";
  }
}

// Why setting the device up failed at step, for the message of a refusal.
std::string SetUpProblem(const std::string& path, const char* step, int error,
                         const BackendSpec& wanted) {
  const std::string shown = Abbreviated(path);
  if (error == -ENOTTY) {
    return shown +
           " is not an SPI device: it does not take spidev's requests. Give one such as "
           "/dev/spidev0.0.";
  }
  if (error == -EINVAL && std::strcmp(step, "mode") == 0) {
    return "the SPI controller of " + shown + " does not take mode " +
           std::to_string(wanted.spiMode.value_or(0)) +
           ". Give mode=" + (wanted.spiMode.value_or(0) == 0 ? "3" : "0") + " instead.";
  }
  return "setting the " + std::string(step) + " of " + shown + " failed: " + std::strerror(-error) +
         ".";
}

// The SPI device nodes in folder, ordered by bus and chip select.
std::vector<std::string> SpidevNodes(const std::string& folder) {
  std::vector<std::pair<std::pair<unsigned, unsigned>, std::string>> found;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with("spidev")) continue;
    const char* end = name.data() + name.size();
    unsigned bus = 0;
    unsigned select = 0;
    const auto [dot, busFailed] = std::from_chars(name.data() + 6, end, bus);
    if (busFailed != std::errc{} || dot == end || *dot != '.') continue;
    const auto [stop, selectFailed] = std::from_chars(dot + 1, end, select);
    if (selectFailed == std::errc{} && stop == end) {
      found.push_back({{bus, select}, item.path().string()});
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> nodes;
  nodes.reserve(found.size());
  for (auto& [number, path] : found) nodes.push_back(std::move(path));
  return nodes;
}

}  // namespace

SpidevCalls& SystemSpidevCalls() {
  static SystemCalls calls;
  return calls;
}

PortSection ListSpidevDevices(const std::string& folder, SpidevCalls& calls) {
  PortSection section{"SPI devices (spidev:PATH;gpio=CHIP;dc=LINE;reset=LINE)",
                      {},
                      "none: there is no " + folder + "/spidev*. " + kSwitchOn};
  for (const std::string& path : SpidevNodes(folder)) {
    PortEntry entry{"spidev:" + path, {}, {}};
    const int fd = calls.Open(path);
    if (fd >= 0) {
      calls.Close(fd);
    } else {
      entry.problem = OpenProblem(path, -fd, calls);
    }
    if (const std::optional<NodeOwner> owner = calls.Owner(path)) {
      entry.details = DescribeOwner(*owner);
    }
    section.entries.push_back(std::move(entry));
  }
  return section;
}

SpidevBackend::SpidevBackend(const BackendSpec& wanted, SpidevCalls& calls, GpioCalls& lines)
    : SpiBackend(DescribeBackend(wanted)),
      calls_(calls),
      lines_(lines),
      path_(wanted.path),
      hz_(wanted.hz.value_or(kFastestSpiClock)) {
  RefuseMissingOptions(wanted);
  const int fd = calls_.Open(path_);
  if (fd < 0) throw PortError(OpenProblem(path_, -fd, calls_));
  const auto refuse = [&](const std::string& message) {
    calls_.Close(fd);
    throw PortError(message);
  };
  if (const int locked = calls_.Lock(fd); locked != 0) {
    refuse(locked == -EWOULDBLOCK
               ? Abbreviated(path_) +
                     " is in use by another lcdpanel, which holds its lock. Close that one, or "
                     "give another SPI device."
               : "locking " + Abbreviated(path_) + " failed: " + std::strerror(-locked) + ".");
  }
  // Mode 0 or 3, most significant bit first, the chip select low while
  // selected: all that the mode byte holds.
  std::uint8_t mode = wanted.spiMode.value_or(0) == 3 ? SPI_MODE_3 : SPI_MODE_0;
  std::uint8_t bits = 8;
  std::uint32_t hz = hz_;
  const std::pair<unsigned long, std::pair<void*, const char*>> steps[] = {
      {SPI_IOC_WR_MODE, {&mode, "mode"}},
      {SPI_IOC_WR_BITS_PER_WORD, {&bits, "word size"}},
      {SPI_IOC_WR_MAX_SPEED_HZ, {&hz, "clock"}},
  };
  for (const auto& [request, step] : steps) {
    if (const int result = calls_.Ioctl(fd, request, step.first); result < 0) {
      refuse(SetUpProblem(path_, step.second, result, wanted));
    }
  }
  try {
    linesFd_ =
        RequestGpioOutputs(lines_, wanted.gpioChip, {{*wanted.dc, "D/C"}, {*wanted.reset, "RES"}},
                           LineBits(set_), "give dc= or reset= another line");
  } catch (const PortError&) {
    calls_.Close(fd);
    throw;
  }
  fd_ = fd;
}

SpidevBackend::~SpidevBackend() { Close(); }

void SpidevBackend::SendRuns(const ByteRuns& runs) {
  std::string failed;
  const std::uint8_t* next = runs.Bytes().data();
  for (const ByteRun& run : runs.Runs()) {
    if (run.reset != set_.reset || run.data != set_.data) failed = SetLines(run);
    for (std::size_t sent = 0; failed.empty() && sent < run.count; sent += kSpidevTransferBytes) {
      failed = Transfer(next + sent, std::min<std::size_t>(run.count - sent, kSpidevTransferBytes));
    }
    if (!failed.empty()) break;
    next += run.count;
  }
  if (failed.empty()) {
    WriteWentThrough();
    return;
  }
  ReportLastingFault([&] {
    return Who() + ": " + failed +
           " The display misses what is sent from here on; later operations are still tried. "
           "Check the board and its wiring, then use \"init\".";
  });
}

std::string SpidevBackend::SetLines(const ByteRun& levels) {
  gpio_v2_line_values values{LineBits(levels), kDataBit | kResetBit};
  const int result = lines_.Ioctl(linesFd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
  if (result != 0)
    return "setting D/C and RES failed: " + std::string(std::strerror(-result)) + ".";
  set_ = levels;
  return {};
}

std::string SpidevBackend::Transfer(const std::uint8_t* bytes, std::size_t size) {
  spi_ioc_transfer transfer{};
  transfer.tx_buf = reinterpret_cast<std::uintptr_t>(bytes);
  transfer.len = static_cast<std::uint32_t>(size);
  transfer.speed_hz = hz_;
  transfer.bits_per_word = 8;
  const int result = calls_.Ioctl(fd_, SPI_IOC_MESSAGE(1), &transfer);
  if (result >= 0) return {};
  return "an SPI transfer of " + std::to_string(size) + " bytes failed: " + std::strerror(-result) +
         (result == -EMSGSIZE
              ? " (spidev's bufsiz is below " + std::to_string(kSpidevTransferBytes) + ")"
              : std::string()) +
         ".";
}

void SpidevBackend::Release() {
  SendHeld();
  lines_.Close(linesFd_);
  calls_.Close(fd_);  // lets the lock go too
  linesFd_ = -1;
  fd_ = -1;
}

}  // namespace portio
