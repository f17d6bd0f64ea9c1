#include "portio/ftdi_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
#include "tests/support/fake_ftdi.h"
#include "tests/support/line_levels.h"
#include "tests/support/recording_backend.h"
#include "tests/support/refusal.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::FakeFtdi;
using test_support::RefusalOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Adapter {
  FakeFtdi* fake;
  std::unique_ptr<portio::FtdiBackend> backend;
};

Adapter Open(const std::string& setting, const std::function<void(FakeFtdi&)>& prepare = {}) {
  auto fake = std::make_unique<FakeFtdi>();
  if (prepare) prepare(*fake);
  FakeFtdi* seen = fake.get();
  return {seen, std::make_unique<portio::FtdiBackend>(portio::ParsePortSetting(setting).front(),
                                                      std::move(fake))};
}

std::string StartError(const std::string& setting,
                       const std::function<void(FakeFtdi&)>& prepare = {}) {
  return RefusalOf<portio::PortError>([&] { Open(setting, prepare); });
}

TEST(FtdiBackendTest, OpensByEachSelectorAndSetsUpBitBang) {
  const struct {
    const char* setting;
    const char* open;
    const char* bitmode;
    const char* baudrate;
  } cases[] = {
      // First found: the FT232R, lines 0..5 out, one write a microsecond.
      {"ftdi", "open 1:7 interface 1", "bitmode 63 1", "baudrate 15625"},
      {"ftdi:serial=FT2232X;interface=B", "open 2:4 interface 2", "bitmode 63 1", "baudrate 15625"},
      {"ftdi:usb=2:4", "open 2:4 interface 1", "bitmode 63 1", "baudrate 15625"},
      {"ftdi:pace=10us;pin1=7;pin14=6;pin2=0;pin3=1;pin4=2", "open 1:7 interface 1",
       "bitmode 199 1", "baudrate 1562"},
      // The longest pace taken, kFtdiLongestPace: the slowest rate.
      {"ftdi:pace=355us", "open 1:7 interface 1", "bitmode 63 1", "baudrate 44"},
  };
  for (const auto& c : cases) {
    const Adapter adapter = Open(c.setting);
    // Transfers of up to 64 KiB: an operation goes out in one.
    EXPECT_THAT(*adapter.fake->calls,
                ElementsAre("find", c.open, "reset", "chunk 65536", c.bitmode, c.baudrate))
        << c.setting;
    EXPECT_TRUE(adapter.fake->transfers.empty()) << "nothing is sent at start";
  }
}

// The setting refuses a longer pace than kFtdiLongestPace, so every chip
// must be able to keep that one.
TEST(FtdiBackendTest, EveryChipKeepsTheLongestPaceTheSettingTakes) {
  for (const std::uint16_t product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) {
    const portio::FtdiChip* chip = portio::FindFtdiChip(product);
    ASSERT_NE(chip, nullptr) << product;
    EXPECT_GE(portio::FtdiBaudrateFor(*chip, portio::kFtdiLongestPace), portio::kFtdiMinBaudrate)
        << chip->name;
  }
  EXPECT_EQ(portio::DescribePace(portio::kFtdiLongestPace), "355us");
}

TEST(FtdiBackendTest, SendsAnOperationAtItsEndInOneTransfer) {
  Adapter adapter = Open("ftdi");
  const portio::ScopedPortBackend installed(*adapter.backend);
  const QImage picture = display::BuiltinPicture();
  const std::vector<std::pair<const char*, std::function<void()>>> operations{
      {"Cls", [] { ClearDisplay(); }}, {"frame", [&picture] { SendFrame(picture); }}};
  for (const auto& [name, operation] : operations) {
    adapter.fake->transfers.clear();
    operation();
    EXPECT_TRUE(adapter.fake->transfers.empty()) << name << ": held until the operation ends";
    portio::EndOfOperation();
    test_support::RecordingBackend recorder;
    {
      const portio::ScopedPortBackend recording(recorder);
      operation();
    }
    ASSERT_EQ(adapter.fake->transfers.size(), 1U) << name;
    EXPECT_EQ(adapter.fake->transfers[0].size(), recorder.writes.size()) << name;
  }
  const std::size_t transfers = adapter.fake->transfers.size();
  portio::EndOfOperation();
  EXPECT_EQ(adapter.fake->transfers.size(), transfers) << "an empty operation sends nothing";

  adapter.fake->calls->clear();
  LinesOff();
  adapter.backend->Close();
  EXPECT_EQ(adapter.fake->transfers.back(), std::vector<std::uint8_t>{0x02})
      << "LinesOff sent before the adapter is let go: clock high, all else low";
  EXPECT_THAT(*adapter.fake->calls, ElementsAre("close"));
  const std::size_t sent = adapter.fake->transfers.size();
  ClearDisplay();
  portio::EndOfOperation();
  adapter.backend->Close();
  EXPECT_EQ(adapter.fake->transfers.size(), sent) << "nothing after Close";
  EXPECT_THAT(*adapter.fake->calls, ElementsAre("close"));
}

TEST(FtdiBackendTest, LineBytesDecodeToTheBytesSentWithTheDefaultAndAnotherMap) {
  const QImage frame = display::BuiltinPicture();
  const std::vector<std::function<void()>> operations{[] { InitDisplay(); }, [] { ClearDisplay(); },
                                                      [&frame] { SendFrame(frame); },
                                                      [] { PulseReset(); }, [] { LinesOff(); }};
  const std::vector<portio::PinLine> defaultMap(portio::kFtdiDefaultPins.begin(),
                                                portio::kFtdiDefaultPins.end());
  const std::vector<portio::PinLine> otherMap{{1, 5}, {2, 7}, {3, 0}, {4, 3}, {14, 6}};
  for (const auto& [setting, map] :
       {std::pair{std::string("ftdi"), defaultMap},
        std::pair{std::string("ftdi:pin1=5;pin2=7;pin3=0;pin4=3;pin14=6"), otherMap}}) {
    // One run: the lines and the decoder carry their state from one operation
    // to the next, as on the wire.
    Adapter adapter = Open(setting);
    std::vector<test_support::PortWrite> sent;
    std::size_t events = 0;
    for (const auto& operation : operations) {
      test_support::RecordingBackend recorder;
      {
        const portio::ScopedPortBackend installed(recorder);
        operation();
      }
      for (const test_support::PortWrite& w : recorder.writes)
        adapter.backend->Write(w.port, w.value);
      adapter.backend->EndOfOperation();
      sent.insert(sent.end(), recorder.writes.begin(), recorder.writes.end());
      const std::size_t eventsNow = test_support::Decoded(sent).size();
      EXPECT_GT(eventsNow, events) << setting << ": each operation sends something";
      events = eventsNow;
    }
    std::vector<std::uint64_t> bytes;
    for (const std::vector<std::uint8_t>& transfer : adapter.fake->transfers) {
      bytes.insert(bytes.end(), transfer.begin(), transfer.end());
    }
    ASSERT_EQ(bytes.size(), sent.size()) << setting << ": one byte per write";
    EXPECT_EQ(test_support::Decoded(test_support::WritesFromLines(bytes, map)),
              test_support::Decoded(sent))
        << setting;
  }
}

TEST(FtdiBackendTest, RefusesAStartNamingTheValueTheCauseAndTheFix) {
  const struct {
    const char* setting;
    std::function<void(FakeFtdi&)> prepare;
    std::vector<const char*> parts;
  } cases[] = {
      {"ftdi",
       [](FakeFtdi& f) { f.devices.clear(); },
       {"no FTDI adapter found", "none is plugged in", "--list-ports"}},
      {"ftdi:serial=NOPE",
       {},
       {"no FTDI adapter with serial number NOPE found",
        "found instead: FT232R usb=1:7 serial=A1B2, FT2232 usb=2:4 serial=FT2232X"}},
      {"ftdi:usb=3:3", {}, {"no FTDI adapter at usb=3:3 found", "found instead"}},
      {"ftdi", [](FakeFtdi& f) { f.findResult = -12; }, {"looking for USB adapters failed"}},
      {"ftdi:interface=B", {}, {"FT232R usb=1:7 serial=A1B2 has no interface B", "only A"}},
      {"ftdi",
       [](FakeFtdi& f) {
         f.openResult = -4;
         f.mayOpen = false;
       },
       {"permission denied opening FT232R usb=1:7", "/dev/bus/usb/001/007", "udev rule",
        "60-lcdpanel-ftdi.rules"}},
      {"ftdi",
       [](FakeFtdi& f) { f.openResult = portio::kFtdiUnableToClaim; },
       {"is held by another program", "Close the program"}},
      {"ftdi",
       [](FakeFtdi& f) { f.bitmodeResult = -1; },
       {"turning on bit-bang mode on FT232R usb=1:7", "failed: USB device unavailable"}},
      {"ftdi:pin1=0;pin14=1;pin2=2;pin3=3;pin4=9",
       {},
       {"line 9 (for pin 4) does not exist", "lines 0 to 7"}},
      {"ftdi:pin1=0;pin14=1;pin2=2;pin3=3", {}, {"leaves out pin 4", "Map pins 1, 14, 2, 3 and 4"}},
  };
  for (const auto& c : cases) {
    const std::string message = StartError(c.setting, c.prepare);
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part)) << c.setting;
  }
  // A setup step that fails lets the opened adapter go again.
  auto fake = std::make_unique<FakeFtdi>();
  fake->bitmodeResult = -1;
  const auto calls = fake->calls;
  EXPECT_THROW(portio::FtdiBackend(portio::ParsePortSetting("ftdi").front(), std::move(fake)),
               portio::PortError);
  EXPECT_EQ(calls->back(), "close");
}

// Unplugged between two operations and plugged in again, at a new USB address.
TEST(FtdiBackendTest, AnUnpluggedAdapterIsReportedOnceAndFoundAgainByItsSerialNumber) {
  test_support::WriteFaults failures;
  Adapter adapter = Open("ftdi");
  FakeFtdi& usb = *adapter.fake;
  const portio::ScopedPortBackend installed(*adapter.backend);
  const auto operation = [] {
    SendCommandByte(0x21);
    portio::EndOfOperation();
  };
  operation();
  usb.writeResult = -666;  // pulled out
  usb.devices = {{2, 4, 0x6010, "FT2232X"}};
  operation();
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("ftdi: sending to the USB adapter failed: USB device unavailable. Was it "
                        "unplugged?"));
  usb.calls->clear();
  operation();
  operation();
  EXPECT_THAT(*usb.calls, ElementsAre("find", "find")) << "each operation looks, none sends";
  EXPECT_EQ(usb.transfers.size(), 2U);
  EXPECT_EQ(failures.messages.size(), 1U) << "one report per unplug";

  usb.writeResult = 0;  // plugged in again, at another address
  usb.devices = {{2, 4, 0x6010, "FT2232X"}, {1, 12, 0x6001, "A1B2"}};
  usb.calls->clear();
  operation();
  EXPECT_THAT(*usb.calls, ElementsAre("find", "close", "open 1:12 interface 1", "reset",
                                      "chunk 65536", "bitmode 63 1", "baudrate 15625"));
  ASSERT_EQ(usb.transfers.size(), 3U);
  EXPECT_EQ(usb.sentTo.back(), "1:12") << "the operation's bytes reach the new handle";
  EXPECT_EQ(usb.transfers.back().size(), 17U);
  ASSERT_EQ(failures.messages.size(), 2U);
  EXPECT_EQ(failures.messages[1],
            "ftdi: the USB adapter FT232R usb=1:12 serial=A1B2 is back; the display lost its "
            "state: press init.");
  usb.calls->clear();
  operation();
  EXPECT_TRUE(usb.calls->empty()) << "back to one transfer and nothing else";

  usb.writeResult = -666;  // and out again
  operation();
  EXPECT_EQ(failures.messages.size(), 3U) << "a new unplug, a new report";
}

TEST(FtdiBackendTest, FindsAnAdapterAgainOnlyWhereItCannotBeMistaken) {
  const struct {
    const char* name;
    const char* serial;  // of the adapter opened
    std::vector<portio::FtdiDevice> found;
    const char* sentTo;  // "" when the adapter is not taken as the one back
  } cases[] = {
      {"same serial, new address",
       "A1B2",
       {{3, 3, 0x6001, "OTHER"}, {3, 5, 0x6001, "A1B2"}},
       "3:5"},
      {"another serial only", "A1B2", {{3, 3, 0x6001, "OTHER"}}, ""},
      {"no serial, the only one of its chip", "", {{2, 4, 0x6010, ""}, {3, 5, 0x6001, ""}}, "3:5"},
      {"no serial, two of its chip", "", {{3, 5, 0x6001, ""}, {3, 6, 0x6001, ""}}, ""},
      {"no serial, another chip only", "", {{3, 5, 0x6010, ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::WriteFaults failures;
    Adapter adapter = Open("ftdi", [&c](FakeFtdi& f) { f.devices = {{1, 7, 0x6001, c.serial}}; });
    FakeFtdi& usb = *adapter.fake;
    const portio::ScopedPortBackend installed(*adapter.backend);
    usb.writeResult = -666;
    SendCommandByte(0x21);
    portio::EndOfOperation();
    usb.writeResult = 0;
    usb.devices = c.found;
    SendCommandByte(0x21);
    portio::EndOfOperation();
    if (*c.sentTo == '\0') {
      EXPECT_EQ(usb.transfers.size(), 1U) << "nothing sent";
      EXPECT_EQ(failures.messages.size(), 1U);
    } else {
      ASSERT_EQ(usb.transfers.size(), 2U);
      EXPECT_EQ(usb.sentTo.back(), c.sentTo);
      EXPECT_EQ(failures.messages.size(), 2U);
    }
  }
}

TEST(FtdiBackendTest, ListsTheAdaptersFoundAndWhoMayOpenThem) {
  FakeFtdi fake;
  fake.mayOpen = false;
  const portio::PortSection section = portio::ListFtdiAdapters(fake);
  EXPECT_EQ(section.title, "USB bit-bang adapters (ftdi)");
  ASSERT_EQ(section.entries.size(), 2U);
  EXPECT_EQ(section.entries[0].setting, "ftdi:usb=1:7");
  EXPECT_EQ(section.entries[0].details, "FT232R usb=1:7 serial=A1B2");
  EXPECT_THAT(section.entries[0].problem,
              HasSubstr("permission denied opening /dev/bus/usb/001/007. Install the udev rule"));
  EXPECT_EQ(section.entries[1].setting, "ftdi:usb=2:4");

  fake.findResult = -12;
  const portio::PortSection failed = portio::ListFtdiAdapters(fake);
  EXPECT_TRUE(failed.entries.empty());
  EXPECT_EQ(failed.whenNone, "none found: looking failed (USB device unavailable).");
}

TEST(FtdiBackendTest, PaceSetsTheRateForEachChip) {
  const portio::FtdiChip& r = *portio::FindFtdiChip(0x6001);
  const portio::FtdiChip& h = *portio::FindFtdiChip(0x6014);
  using std::chrono::microseconds;
  using std::chrono::nanoseconds;
  EXPECT_EQ(portio::FtdiBaudrateFor(r, microseconds(1)), 15625);
  EXPECT_EQ(portio::FtdiBaudrateFor(h, microseconds(1)), 50000);
  EXPECT_EQ(portio::FtdiBaudrateFor(r, microseconds(3)), 5208) << "rounded to the slower rate";
  EXPECT_EQ(portio::FtdiBaudrateFor(r, nanoseconds(0)), r.maxBaudrate);
  EXPECT_EQ(portio::FtdiBaudrateFor(r, nanoseconds(100)), r.maxBaudrate) << "no faster than it can";
  EXPECT_EQ(portio::FtdiBaudrateFor(h, std::chrono::seconds(1)), 1);
}

}  // namespace
