// Runs the real program on an SPI device and a GPIO chip that umockdev stands
// in for, answering the kernel's spidev and GPIO requests, and reads back what
// reached the display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/line_levels.h"
#include "tests/support/mocked_gpio_chip.h"
#include "tests/support/mocked_nodes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::DecodedEvent;
using test_support::MockedNodes;
using test_support::Pointed;
using ::testing::ElementsAre;

constexpr const char* kSpidev = "/dev/spidev0.0";
constexpr const char* kSetting = "spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25";

// The descriptor that another process holds of terminal, or -1.
int DescriptorElsewhere(const std::string& terminal) {
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        pid == std::to_string(::getpid())) {
      continue;
    }
    std::error_code unreadable;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
      std::error_code gone;
      if (fs::read_symlink(fd.path(), gone) == terminal) {
        return std::stoi(fd.path().filename().string());
      }
    }
  }
  return -1;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    text += two;
  }
  return text;
}

// /dev/spidev0.0 as an SPI device that takes every request and writes each
// down: the mode, word size and clock, and every transfer with its clock and
// bytes. umockdev cannot hand out a new descriptor, so the stand-in for the
// GPIO chip hands out the program's descriptor of this node as that of its
// requested lines, and this node takes their sets too. A transfer fails with
// transferError when it is set.
int AnswerAsSpidev(gulong request, UMockdevIoctlData* argument, std::vector<std::string>& log,
                   int transferError) {
  if (request == SPI_IOC_WR_MODE || request == SPI_IOC_WR_BITS_PER_WORD) {
    const Pointed<std::uint8_t> value(argument);
    log.push_back(std::string(request == SPI_IOC_WR_MODE ? "mode " : "bits ") +
                  std::to_string(value.value));
    return value.Readable() ? 0 : EFAULT;
  }
  if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
    const Pointed<std::uint32_t> hz(argument);
    log.push_back("speed " + std::to_string(hz.value));
    return hz.Readable() ? 0 : EFAULT;
  }
  if (request == SPI_IOC_MESSAGE(1)) {
    const Pointed<spi_ioc_transfer> transfer(argument);
    if (!transfer.Readable()) return EFAULT;
    log.push_back(
        "spi at " + std::to_string(transfer.value.speed_hz) + " " +
        HexBytes(transfer.Follow(offsetof(spi_ioc_transfer, tx_buf), transfer.value.len)));
    return transferError;
  }
  if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
    const Pointed<gpio_v2_line_values> values(argument);
    log.push_back("lines " + std::to_string(values.value.bits) + " of " +
                  std::to_string(values.value.mask));
    return values.Readable() ? 0 : EFAULT;
  }
  log.push_back("ioctl " + std::to_string(request));
  return ENOTTY;
}

// What the display took, from the log of the two stand-ins: the bytes of each
// transfer as commands or data by D/C (bit 0 of the lines), and each change of
// RES (bit 1), which starts high.
std::vector<DecodedEvent> DecodedLog(const std::vector<std::string>& log) {
  std::vector<DecodedEvent> events;
  unsigned lines = 2;
  for (const std::string& entry : log) {
    unsigned bits = 0;
    if (std::sscanf(entry.c_str(), "lines %u of 3", &bits) == 1) {
      if (((bits ^ lines) & 2U) != 0) {
        events.push_back(
            {emulator::ByteKind::kNone, 0,
             (bits & 2U) != 0 ? emulator::ResetChange::kEnds : emulator::ResetChange::kBegins});
      }
      lines = bits;
      continue;
    }
    if (!entry.starts_with("spi at ")) continue;
    const std::string hex = entry.substr(entry.rfind(' ') + 1);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      events.push_back(
          {(lines & 1U) != 0 ? emulator::ByteKind::kData : emulator::ByteKind::kCommand,
           static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)),
           emulator::ResetChange::kNone});
    }
  }
  return events;
}

// The SPI device and the GPIO chip of a board, whose stand-in hands out the
// program's descriptor of the SPI device as that of the requested lines.
class Board {
 public:
  explicit Board(int transferError = 0)
      : nodes_({{LCDPANEL_UMOCKDEV "/spidev0.0.umockdev", kSpidev,
                 [transferError](gulong request, UMockdevIoctlData* argument,
                                 std::vector<std::string>& log) {
                   return AnswerAsSpidev(request, argument, log, transferError);
                 }},
                {LCDPANEL_UMOCKDEV "/gpiochip0.umockdev", "/dev/gpiochip0",
                 test_support::AnswerAsGpioChip([this](gpio_v2_line_request& lines) {
                   lines.fd = DescriptorElsewhere(terminal_);
                   return lines.fd >= 0 ? 0 : EIO;
                 })}}),
        terminal_(nodes_.Terminal(kSpidev)) {}

  [[nodiscard]] const MockedNodes& Nodes() const { return nodes_; }

 private:
  MockedNodes nodes_;
  std::string terminal_;
};

class SpiEndToEndTest : public test_support::TempDirTest {
 protected:
  // The program with umockdev's library in front, without a display.
  static std::vector<std::string> Settings() {
    std::vector<std::string> settings = MockedNodes::PreloadSettings();
    settings.push_back(std::string("LSAN_OPTIONS=suppressions=") + LCDPANEL_LSAN);
    settings.insert(settings.end(),
                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LCDPANEL_PORT"});
    return settings;
  }
};

TEST_F(SpiEndToEndTest, InitClsDrawPutTheOperationsBytesOnTheWireInFewTransfers) {
  const fs::path trace = dir / "trace.txt";
  const test_support::ProcessResult traced = test_support::RunProcess(
      {LCDPANEL_EXECUTABLE, "--port", "trace:" + trace.string(), "--do", "init,cls,draw"},
      Settings());
  ASSERT_EQ(traced.exitCode, 0) << traced.err;
  std::string badLine;
  const std::vector<DecodedEvent> sent =
      test_support::Decoded(test_support::ReadTrace(trace, &badLine));
  ASSERT_EQ(badLine, "");

  const Board board;
  ASSERT_EQ(board.Nodes().Error(), "");
  const test_support::ProcessResult run = test_support::RunProcess(
      {LCDPANEL_EXECUTABLE, "--port", kSetting, "--do", "init,cls,draw"}, Settings());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::vector<std::string> calls = board.Nodes().Calls();
  ASSERT_GE(calls.size(), 5U);
  // D/C (24) low and RES (25) high from the request on: opening resets nothing.
  EXPECT_THAT(
      std::vector<std::string>(calls.begin(), calls.begin() + 5),
      ElementsAre("mode 0", "bits 8", "speed 4000000", "chip info",
                  "request 24 25 as \"lcdpanel\" flags 0x8 attribute 2 values 0x2 mask 0x3"));
  EXPECT_EQ(DecodedLog(calls), sent);
  std::size_t transfers = 0;
  for (const std::string& call : calls) {
    if (!call.starts_with("spi ")) continue;
    ++transfers;
    EXPECT_THAT(call, ::testing::StartsWith("spi at 4000000 "));
  }
  EXPECT_EQ(transfers, 5U) << "init 1, Cls 2, Draw 2";
}

TEST_F(SpiEndToEndTest, ASecondPanelOnTheSameSpiDeviceIsRefused) {
  const Board board;
  ASSERT_EQ(board.Nodes().Error(), "");
  const pid_t first = test_support::StartProcess(
      {LCDPANEL_EXECUTABLE, "--port", kSetting, "--do", "init,pause=3s"}, Settings());
  ASSERT_GT(first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto initSent = [&board] {
    for (const std::string& call : board.Nodes().Calls()) {
      if (call.starts_with("spi ")) return true;
    }
    return false;
  };
  while (!initSent() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(initSent()) << "the first panel did not start";
  const test_support::ProcessResult second = test_support::RunProcess(
      {LCDPANEL_EXECUTABLE, "--port", kSetting, "--do", "init"}, Settings());
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.err, std::string("lcdpanel: --port=") + kSetting +
                            ": /dev/spidev0.0 is in use by another lcdpanel, which holds its "
                            "lock. Close that one, or give another SPI device.\n");
  EXPECT_EQ(test_support::WaitExit(first), 0);
}

// The kernel refuses every transfer: the run goes on to its end, tells of it
// once and ends with the code of lost writes.
TEST_F(SpiEndToEndTest, FailedTransfersAreToldOnceAndEndTheRunWithCodeFour) {
  const Board board(EIO);
  ASSERT_EQ(board.Nodes().Error(), "");
  const test_support::ProcessResult run = test_support::RunProcess(
      {LCDPANEL_EXECUTABLE, "--port", kSetting, "--do", "init,cls,draw"}, Settings());
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, std::string("lcdpanel: ") + kSetting +
                         ": an SPI transfer of 7 bytes failed: Input/output error. The display "
                         "misses what is sent from here on; later operations are still tried. "
                         "Check the board and its wiring, then use \"init\".\n");
  std::size_t tried = 0;
  for (const std::string& call : board.Nodes().Calls()) tried += call.starts_with("spi ") ? 1 : 0;
  EXPECT_EQ(tried, 3U) << "each operation tries its first run";
}

}  // namespace
