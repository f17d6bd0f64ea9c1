#include "portio/spidev_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "link/link.h"
#include "parport/parport.h"
#include "portio/dlportio.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/fake_spidev.h"
#include "tests/support/line_levels.h"
#include "tests/support/recording_backend.h"
#include "tests/support/refusal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::FakeGpio;
using test_support::FakeSpidev;
using test_support::RefusalOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kSetting = "spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25";
constexpr unsigned kDc = 24;
constexpr unsigned kReset = 25;
// At the request: RES high, D/C low.
constexpr std::uint64_t kFirstLines = std::uint64_t{1} << kReset;

// The kernel's side of a board: its GPIO chip and its SPI device.
struct Board {
  FakeGpio gpio;
  FakeSpidev spi{gpio};

  std::unique_ptr<portio::SpidevBackend> Open(const std::string& setting = kSetting) {
    return std::make_unique<portio::SpidevBackend>(portio::ParsePortSetting(setting).front(), spi,
                                                   gpio);
  }
  [[nodiscard]] std::vector<test_support::DecodedEvent> Wire() const {
    return test_support::DecodedSpi(spi.transfers, gpio.levels, kFirstLines, kDc, kReset);
  }
};

std::vector<test_support::PortWrite> WritesOf(const std::function<void()>& operation) {
  test_support::RecordingBackend recorder;
  const portio::ScopedPortBackend installed(recorder);
  operation();
  return recorder.writes;
}

TEST(SpidevBackendTest, OpensLocksAndSetsUpTheBusAndRequestsBothLinesAtOnce) {
  const struct {
    std::string setting;
    const char* mode;
    const char* speed;
  } cases[] = {
      {kSetting, "mode 0", "speed 4000000"},
      {std::string(kSetting) + ";hz=1000000;mode=3", "mode 3", "speed 1000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Board board;
    auto spidev = board.Open(c.setting);
    EXPECT_THAT(board.spi.calls,
                ElementsAre("open /dev/spidev0.0", "lock 6", c.mode, "bits 8", c.speed));
    // D/C (bit 0) low and RES (bit 1) high: opening resets nothing.
    EXPECT_THAT(board.gpio.calls,
                ElementsAre("open /dev/gpiochip0", "chip info",
                            "request 24 25 as \"lcdpanel\" output values 2 of 3", "close 5"));
    EXPECT_TRUE(board.spi.transfers.empty());
    EXPECT_TRUE(board.gpio.levels.empty()) << "nothing is sent at start";
    spidev->Close();
    EXPECT_EQ(board.gpio.calls.back(), "close 9");
    EXPECT_EQ(board.spi.calls.back(), "close 6");
  }
}

// One run, so that the lines carry their levels from one operation to the
// next as on the wire.
TEST(SpidevBackendTest, TheWireCarriesWhatTheEmulatedDisplayTakesInAFewTransfers) {
  Board board;
  auto spidev = board.Open(std::string(kSetting) + ";hz=2000000");
  const QImage picture = display::BuiltinPicture();
  const struct {
    const char* name;
    std::function<void()> operation;
    std::size_t transfers;
    std::uint64_t linesAfter;  // RES and D/C
  } operations[] = {
      {"init", [] { InitDisplay(); }, 1, 1U << kReset},
      {"Cls", [] { ClearDisplay(); }, 2, 3U << kDc},
      {"Draw", [&picture] { SendPicture(picture); }, 2, 3U << kDc},
      {"Fill102", [] { FillRamp(); }, 1, 3U << kDc},
      {"a slider", [] { SendParameters(0x0B, 0xFF, 0x17, 0x07); }, 1, 1U << kReset},
      {"Reset", [] { PulseReset(); }, 0, 1U << kReset},
      {"Off", [] { LinesOff(); }, 0, 0},
      {"Fill after Off", [] { FillDisplay(); }, 2, 3U << kDc},
  };
  std::vector<test_support::PortWrite> sent;
  for (const auto& [name, operation, transfers, linesAfter] : operations) {
    SCOPED_TRACE(name);
    const std::vector<test_support::PortWrite> writes = WritesOf(operation);
    const std::size_t before = board.spi.transfers.size();
    for (const test_support::PortWrite& w : writes) spidev->Write(w.port, w.value);
    EXPECT_EQ(board.spi.transfers.size(), before) << "held until the operation ends";
    spidev->EndOfOperation();
    EXPECT_EQ(board.spi.transfers.size() - before, transfers);
    sent.insert(sent.end(), writes.begin(), writes.end());
    EXPECT_EQ(board.Wire(), test_support::Decoded(sent));
    ASSERT_FALSE(board.gpio.levels.empty());
    EXPECT_EQ(board.gpio.levels.back(), linesAfter);
  }
  for (const test_support::SpiTransfer& transfer : board.spi.transfers) {
    EXPECT_EQ(transfer.hz, 2'000'000U);
    EXPECT_EQ(transfer.bitsPerWord, 8U);
  }
}

TEST(SpidevBackendTest, ARunLongerThanOneTransferTakesGoesOutInSeveral) {
  Board board;
  auto spidev = board.Open();
  const portio::ScopedPortBackend installed(*spidev);
  for (int i = 0; i < 5000; ++i) SendDataByte(static_cast<std::uint8_t>(i));
  portio::EndOfOperation();
  ASSERT_EQ(board.spi.transfers.size(), 2U);
  EXPECT_EQ(board.spi.transfers[0].bytes.size(), portio::kSpidevTransferBytes);
  EXPECT_EQ(board.spi.transfers[1].bytes.size(), 5000U - portio::kSpidevTransferBytes);
  EXPECT_EQ(board.spi.transfers[1].bytes.front(),
            static_cast<std::uint8_t>(portio::kSpidevTransferBytes));
}

TEST(SpidevBackendTest, RefusesAStartNamingTheValueTheCauseAndTheFixHoldingNothing) {
  const std::string device = "spidev:/dev/spidev0.0";
  const struct {
    std::string setting;
    std::function<void(Board&)> prepare;
    std::vector<const char*> parts;
  } cases[] = {
      {device + ";dc=24",
       {},
       {"spidev needs the GPIO chip and the lines of the display's D/C and RES",
        "gpio= and reset= are not given", kSetting}},
      {kSetting,
       [](Board& b) { b.spi.openError = ENOENT; },
       {"/dev/spidev0.0 does not exist", "device tree overlay", "dtparam=spi=on",
        "sudo modprobe spidev"}},
      {kSetting,
       [](Board& b) { b.spi.openError = EACCES; },
       {"permission denied opening /dev/spidev0.0 (group plugdev, mode 0660)",
        "sudo usermod -aG plugdev $USER"}},
      {kSetting,
       [](Board& b) {
         b.spi.openError = EACCES;
         b.spi.owner = portio::NodeOwner{"root", 0600};
       },
       {"its group may not read and write it", "ACCESS TO SPI DEVICES"}},
      {kSetting,
       [](Board& b) { b.spi.lockError = EWOULDBLOCK; },
       {"/dev/spidev0.0 is in use by another lcdpanel, which holds its lock"}},
      {kSetting,
       [](Board& b) { b.spi.modeError = ENOTTY; },
       {"/dev/spidev0.0 is not an SPI device"}},
      {device + ";gpio=/dev/gpiochip0;dc=24;reset=25;mode=3",
       [](Board& b) { b.spi.modeError = EINVAL; },
       {"the SPI controller of /dev/spidev0.0 does not take mode 3. Give mode=0 instead."}},
      {kSetting,
       [](Board& b) {
         b.gpio.requestError = EBUSY;
         b.gpio.usedBy[24] = "spi0 CS1";
       },
       {"line 24 (for D/C) of /dev/gpiochip0 is in use by \"spi0 CS1\"",
        "give dc= or reset= another line"}},
      {kSetting,
       [](Board& b) { b.gpio.chipLines = 25; },
       {"line 25 (for RES) does not exist: /dev/gpiochip0 has lines 0 to 24"}},
      {kSetting, [](Board& b) { b.gpio.openError = ENOENT; }, {"/dev/gpiochip0 does not exist"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Board board;
    if (c.prepare) c.prepare(board);
    const std::string message = RefusalOf<portio::PortError>([&] { board.Open(c.setting); });
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part));
    EXPECT_TRUE(board.spi.transfers.empty());
    EXPECT_EQ(board.spi.openCount, board.spi.closeCount) << "the device is let go";
    EXPECT_EQ(board.gpio.openCount, board.gpio.closeCount) << "no line is held";
  }
}

TEST(SpidevBackendTest, AFailedTransferIsReportedOnceUntilOneGoesThroughAgain) {
  test_support::WriteFaults failures;
  const std::size_t faultsBefore = portio::PortWriteFaultCount();
  Board board;
  auto spidev = board.Open();
  const portio::ScopedPortBackend installed(*spidev);
  const auto init = [] {
    InitDisplay();
    portio::EndOfOperation();
  };
  board.spi.transferError = EIO;
  init();
  init();
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25: an SPI "
                        "transfer of 7 bytes failed: Input/output error."));
  board.spi.transferError = 0;
  init();
  EXPECT_EQ(board.spi.transfers.size(), 1U) << "later operations are still tried";
  board.spi.transferError = EMSGSIZE;
  init();
  ASSERT_EQ(failures.messages.size(), 2U) << "a new failure after one went through";
  EXPECT_THAT(failures.messages[1], HasSubstr("spidev's bufsiz is below 4096"));
  EXPECT_EQ(portio::PortWriteFaultCount() - faultsBefore, 2U) << "what the exit code counts";
}

TEST(SpidevBackendTest, WritesThatFormNoWholeByteAreSentAsFarAsTheyGoAndReportedOnce) {
  test_support::WriteFaults failures;
  const std::size_t faultsBefore = portio::PortWriteFaultCount();
  Board board;
  auto spidev = board.Open();
  const auto byteAndAHalf = [&spidev] {
    for (const test_support::PortWrite& w : WritesOf([] { SendDataByte(0xA5); })) {
      spidev->Write(w.port, w.value);
    }
    for (int i = 0; i < 4; ++i) {
      spidev->Write(parport::kControlRegister, 0x03);
      spidev->Write(parport::kControlRegister, 0x01);
    }
    spidev->EndOfOperation();
  };
  byteAndAHalf();
  byteAndAHalf();
  ASSERT_EQ(board.spi.transfers.size(), 2U);
  EXPECT_EQ(board.spi.transfers[1].bytes, std::vector<std::uint8_t>{0xA5});
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr(": 4 bits that formed no whole byte did not go out: SPI carries whole "
                        "bytes"));
  EXPECT_EQ(portio::PortWriteFaultCount() - faultsBefore, 1U);
}

class SpidevListTest : public test_support::TempDirTest {};

TEST_F(SpidevListTest, ListsTheSpiDevicesByBusAndChipSelectWithWhoMayOpenThem) {
  for (const char* name : {"spidev1.0", "spidev0.1", "spidev0.0", "spidev", "spidevx.0", "tty0"}) {
    std::ofstream(dir / name) << "";
  }
  FakeGpio gpio;
  FakeSpidev spi(gpio);
  spi.openError = EACCES;
  const portio::PortSection section = portio::ListSpidevDevices(dir.string(), spi);
  EXPECT_EQ(section.title, "SPI devices (spidev:PATH;gpio=CHIP;dc=LINE;reset=LINE)");
  ASSERT_EQ(section.entries.size(), 3U);
  EXPECT_EQ(section.entries[0].setting, "spidev:" + (dir / "spidev0.0").string());
  EXPECT_EQ(section.entries[1].setting, "spidev:" + (dir / "spidev0.1").string());
  EXPECT_EQ(section.entries[2].setting, "spidev:" + (dir / "spidev1.0").string());
  EXPECT_EQ(section.entries[0].details, "group plugdev, mode 0660");
  EXPECT_THAT(section.entries[0].problem, HasSubstr("sudo usermod -aG plugdev"));

  const portio::PortSection none = portio::ListSpidevDevices((dir / "empty").string(), spi);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_THAT(none.whenNone, HasSubstr("none: there is no "));
  EXPECT_THAT(none.whenNone, HasSubstr("sudo modprobe spidev"));
}

}  // namespace
