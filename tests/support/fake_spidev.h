#pragma once

// Stands in for the kernel's spidev interface, for the spidev back end, and
// reads what reached the display back: the SPI transfers, between the sets of
// the D/C and RES lines that FakeGpio keeps.

#include <linux/spi/spidev.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/line_decoder.h"
#include "portio/device_node.h"
#include "portio/spidev_backend.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/line_levels.h"

namespace test_support {

inline constexpr int kSpidevFd = 6;

// One SPI_IOC_MESSAGE(1) as the kernel got it.
struct SpiTransfer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t hz;
  std::uint8_t bitsPerWord;
  std::size_t linesSetBefore;  // how many sets of the lines came before it
};

// Stands in for the kernel: logs every call, answers as told, and keeps every
// transfer with its place among the sets of the lines.
class FakeSpidev final : public portio::SpidevCalls {
 public:
  explicit FakeSpidev(const FakeGpio& lines) : lines_(lines) {}

  int openError = 0;
  int lockError = 0;
  int modeError = 0;
  int transferError = 0;
  std::optional<portio::NodeOwner> owner = portio::NodeOwner{"plugdev", 0660};
  std::vector<std::string> calls;
  std::vector<SpiTransfer> transfers;
  int openCount = 0;
  int closeCount = 0;

  int Open(const std::string& path) override {
    calls.push_back("open " + path);
    if (openError != 0) return -openError;
    ++openCount;
    return kSpidevFd;
  }
  int Lock(int fd) override {
    calls.push_back("lock " + std::to_string(fd));
    return -lockError;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    if (fd != kSpidevFd) {
      calls.emplace_back("request on another descriptor");
      return -EBADF;
    }
    if (request == SPI_IOC_WR_MODE) {
      calls.push_back("mode " + std::to_string(*static_cast<std::uint8_t*>(argument)));
      return -modeError;
    }
    if (request == SPI_IOC_WR_BITS_PER_WORD) {
      calls.push_back("bits " + std::to_string(*static_cast<std::uint8_t*>(argument)));
      return 0;
    }
    if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
      calls.push_back("speed " + std::to_string(*static_cast<std::uint32_t*>(argument)));
      return 0;
    }
    if (request == SPI_IOC_MESSAGE(1)) {
      const auto* transfer = static_cast<const spi_ioc_transfer*>(argument);
      if (transferError != 0) return -transferError;
      const auto* bytes =
          std::bit_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(transfer->tx_buf));
      transfers.push_back({std::vector<std::uint8_t>(bytes, bytes + transfer->len),
                           transfer->speed_hz, transfer->bits_per_word, lines_.levels.size()});
      return static_cast<int>(transfer->len);
    }
    calls.push_back("unexpected request " + std::to_string(request));
    return -EINVAL;
  }
  void Close(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    ++closeCount;
  }
  std::optional<portio::NodeOwner> Owner(const std::string& /*path*/) override { return owner; }

 private:
  const FakeGpio& lines_;
};

// What the display took over SPI, as the emulated display decodes the link's
// writes: each byte of a transfer as a command or data by the level of D/C
// (line dc of the chip), and each change of RES (line reset). The lines start
// at first, bit N being line N high.
inline std::vector<DecodedEvent> DecodedSpi(const std::vector<SpiTransfer>& transfers,
                                            const std::vector<std::uint64_t>& sets,
                                            std::uint64_t first, unsigned dc, unsigned reset) {
  std::vector<DecodedEvent> events;
  std::uint64_t lines = first;
  std::size_t set = 0;
  const auto follow = [&](std::size_t until) {
    for (; set < until; ++set) {
      const bool wasHigh = ((lines >> reset) & 1U) != 0;
      lines = sets[set];
      const bool high = ((lines >> reset) & 1U) != 0;
      if (high != wasHigh) {
        events.push_back({emulator::ByteKind::kNone, 0,
                          high ? emulator::ResetChange::kEnds : emulator::ResetChange::kBegins});
      }
    }
  };
  for (const SpiTransfer& transfer : transfers) {
    follow(transfer.linesSetBefore);
    const bool data = ((lines >> dc) & 1U) != 0;
    for (const std::uint8_t byte : transfer.bytes) {
      events.push_back({data ? emulator::ByteKind::kData : emulator::ByteKind::kCommand, byte,
                        emulator::ResetChange::kNone});
    }
  }
  follow(sets.size());
  return events;
}

}  // namespace test_support
