#include "portio/mpsse_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "tests/support/fake_ftdi.h"
#include "tests/support/line_levels.h"
#include "tests/support/mpsse_engine.h"
#include "tests/support/recording_backend.h"
#include "tests/support/refusal.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::FakeFtdi;
using test_support::MpsseEngine;
using test_support::RefusalOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Chips by what their engine is, with bcdDevice as each reports it.
const portio::FtdiDevice kFt232r{1, 7, 0x6001, "A1B2", 0x0600};
const portio::FtdiDevice kFt232h{1, 3, 0x6014, "H1", 0x0900};
const portio::FtdiDevice kFt2232h{2, 4, 0x6010, "FT2232X", 0x0700};
const portio::FtdiDevice kFt4232h{2, 5, 0x6011, "Q1", 0x0800};
const portio::FtdiDevice kFt2232d{2, 6, 0x6010, "D1", 0x0500};

constexpr unsigned kAd4 = 4;
constexpr unsigned kAd5 = 5;
constexpr unsigned kSelect = 3;  // AD3

struct Adapter {
  FakeFtdi* fake;
  std::unique_ptr<portio::MpsseBackend> backend;
};

Adapter Open(const std::string& setting, std::vector<portio::FtdiDevice> devices,
             const std::function<void(FakeFtdi&)>& prepare = {}) {
  auto fake = std::make_unique<FakeFtdi>();
  fake->devices = std::move(devices);
  if (prepare) prepare(*fake);
  FakeFtdi* seen = fake.get();
  return {seen, std::make_unique<portio::MpsseBackend>(portio::ParsePortSetting(setting).front(),
                                                       std::move(fake))};
}

std::vector<test_support::PortWrite> WritesOf(const std::function<void()>& operation) {
  test_support::RecordingBackend recorder;
  const portio::ScopedPortBackend installed(recorder);
  operation();
  return recorder.writes;
}

TEST(MpsseBackendTest, OpensTheAdapterAndSetsItsEngineUpAtTheClockAtOrBelowHz) {
  const struct {
    std::string setting;
    std::vector<portio::FtdiDevice> devices;
    const char* open;
    const char* mpsseMode;  // the direction mask, and mode 2
    unsigned dc, reset;
    int divisor;
    double clock;
    bool clock60MHz;
  } cases[] = {
      // Without a selector the first chip with an engine: SCK, DO, CS, AD4, AD5 out.
      {"mpsse",
       {kFt232r, kFt232h},
       "open 1:3 interface 1",
       "bitmode 59 2",
       kAd4,
       kAd5,
       7,
       3.75e6,
       true},
      {"mpsse:serial=FT2232X;interface=B;hz=1000000",
       {kFt232h, kFt2232h},
       "open 2:4 interface 2",
       "bitmode 59 2",
       kAd4,
       kAd5,
       29,
       1e6,
       true},
      {"mpsse:usb=2:5;hz=3000000",
       {kFt4232h},
       "open 2:5 interface 1",
       "bitmode 59 2",
       kAd4,
       kAd5,
       9,
       3e6,
       true},
      // An FT2232C/D's engine divides 12 MHz and knows no high-speed commands.
      {"mpsse", {kFt2232d}, "open 2:6 interface 1", "bitmode 59 2", kAd4, kAd5, 1, 3e6, false},
      {"mpsse:dc=AC0;reset=AD7",
       {kFt232h},
       "open 1:3 interface 1",
       "bitmode 139 2",
       8,
       7,
       7,
       3.75e6,
       true},
      // The slowest: the largest divisor but 33 gives a clock just below.
      {"mpsse:hz=458",
       {kFt232h},
       "open 1:3 interface 1",
       "bitmode 59 2",
       kAd4,
       kAd5,
       65502,
       60e6 / 131006,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const Adapter adapter = Open(c.setting, c.devices);
    EXPECT_THAT(*adapter.fake->calls,
                ElementsAre("find", c.open, "reset", "chunk 65536", "bitmode 0 0", c.mpsseMode));
    ASSERT_EQ(adapter.fake->transfers.size(), 1U) << "the engine's set-up";
    MpsseEngine engine(c.dc, c.reset);
    ASSERT_TRUE(engine.Run(adapter.fake->transfers[0])) << engine.error;
    EXPECT_EQ(engine.divisor, c.divisor);
    EXPECT_EQ(engine.clock60MHz, c.clock60MHz);
    EXPECT_DOUBLE_EQ(engine.ClockHz(), c.clock);
    EXPECT_DOUBLE_EQ(adapter.backend->ClockHz(), c.clock);
    // The controller runs, unselected: opening resets nothing.
    EXPECT_TRUE(engine.Output(c.dc) && engine.Output(c.reset) && engine.Output(kSelect));
    EXPECT_TRUE(engine.High(c.reset));
    EXPECT_FALSE(engine.High(c.dc));
    EXPECT_TRUE(engine.High(kSelect));
    EXPECT_TRUE(engine.events.empty());
  }
}

// One run, so that the pins carry their levels from one operation to the next.
TEST(MpsseBackendTest, EachOperationGoesOutInOneWriteThatCarriesWhatTheEmulatedDisplayTakes) {
  Adapter adapter = Open("mpsse", {kFt232h});
  MpsseEngine engine(kAd4, kAd5);
  ASSERT_TRUE(engine.Run(adapter.fake->transfers[0]));
  const QImage picture = display::BuiltinPicture();
  const struct {
    const char* name;
    std::function<void()> operation;
    bool selectLowAfter;  // the chip select, which only Off takes low
  } operations[] = {
      {"init", [] { InitDisplay(); }, false},
      {"Cls", [] { ClearDisplay(); }, false},
      {"Draw", [&picture] { SendPicture(picture); }, false},
      {"Fill102", [] { FillRamp(); }, false},
      {"Reset", [] { PulseReset(); }, false},
      {"Off", [] { LinesOff(); }, true},
      {"a slider after Off", [] { SendParameters(0x0B, 0xFF, 0x17, 0x07); }, false},
  };
  std::vector<test_support::PortWrite> sent;
  for (const auto& [name, operation, selectLowAfter] : operations) {
    SCOPED_TRACE(name);
    const std::vector<test_support::PortWrite> writes = WritesOf(operation);
    const std::size_t before = adapter.fake->transfers.size();
    for (const test_support::PortWrite& w : writes) adapter.backend->Write(w.port, w.value);
    adapter.backend->EndOfOperation();
    ASSERT_EQ(adapter.fake->transfers.size(), before + 1) << "one ftdi_write_data";
    ASSERT_TRUE(engine.Run(adapter.fake->transfers.back())) << engine.error;
    sent.insert(sent.end(), writes.begin(), writes.end());
    EXPECT_EQ(engine.events, test_support::Decoded(sent));
    EXPECT_EQ(engine.High(kSelect), !selectLowAfter);
    if (selectLowAfter) {
      EXPECT_FALSE(engine.High(kAd4) || engine.High(kAd5)) << "all low";
    }
  }
  // The reset pulses of init and Reset, each held for a byte of the clock.
  EXPECT_EQ(engine.shortestReset, 8U);
  EXPECT_EQ(engine.bytesDeselected, 2U);
}

TEST(MpsseBackendTest, RefusesAStartNamingTheValueTheCauseAndTheFix) {
  const char* bitBang = "has no MPSSE engine: use `ftdi` (bit-bang) for it.";
  const struct {
    std::string setting;
    std::vector<portio::FtdiDevice> devices;
    std::function<void(FakeFtdi&)> prepare;
    std::vector<const char*> parts;
  } cases[] = {
      {"mpsse", {kFt232r}, {}, {"FT232R usb=1:7 serial=A1B2 ", bitBang}},
      {"mpsse:usb=1:7", {kFt232h, kFt232r}, {}, {"FT232R usb=1:7", bitBang}},
      {"mpsse", {{1, 9, 0x6015, "X1", 0x1000}}, {}, {"FT-X usb=1:9", bitBang}},
      {"mpsse:interface=C",
       {kFt4232h},
       {},
       {"FT4232H usb=2:5 serial=Q1 interface C (an FT4232H "
        "has one on A and B only) ",
        bitBang}},
      {"mpsse:interface=B", {kFt2232d}, {}, {"interface B (an FT2232C/D has one on A only)"}},
      {"mpsse:interface=B",
       {kFt232h},
       {},
       {"FT232H usb=1:3 serial=H1 has no interface B: an "
        "FT232H has only A."}},
      {"mpsse:hz=457",
       {kFt232h},
       {},
       {"an FT232H's engine clocks no slower than 457.764 Hz. "
        "Give hz=458 or more."}},
      {"mpsse:reset=AD4", {kFt232h}, {}, {"D/C and RES would share pin AD4"}},
      {"mpsse", {}, {}, {"no FTDI adapter found", "--list-ports"}},
      {"mpsse:serial=NONE", {kFt232h}, {}, {"no FTDI adapter with serial number NONE found"}},
      {"mpsse",
       {kFt232h},
       [](FakeFtdi& f) { f.bitmodeResult = -1; },
       {"leaving the earlier mode on FT232H usb=1:3 serial=H1 failed"}},
      {"mpsse",
       {kFt232h},
       [](FakeFtdi& f) { f.writeResult = -4; },
       {"setting the clock and the pins on FT232H usb=1:3 serial=H1 failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto fake = std::make_unique<FakeFtdi>();
    fake->devices = c.devices;
    if (c.prepare) c.prepare(*fake);
    const auto calls = fake->calls;
    const std::string message = RefusalOf<portio::PortError>([&] {
      portio::MpsseBackend(portio::ParsePortSetting(c.setting).front(), std::move(fake));
    });
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part));
    const bool opened = std::any_of(calls->begin(), calls->end(), [](const std::string& call) {
      return call.starts_with("open");
    });
    if (opened) {
      EXPECT_EQ(calls->back(), "close") << "an opened adapter is let go again";
    }
  }
}

// Unplugged between two operations and plugged in again, at a new USB address.
TEST(MpsseBackendTest, AnUnpluggedAdapterIsReportedOnceAndReopenedByItsSerialNumber) {
  test_support::WriteFaults failures;
  Adapter adapter = Open("mpsse", {kFt232h});
  FakeFtdi& usb = *adapter.fake;
  const portio::ScopedPortBackend installed(*adapter.backend);
  const auto operation = [] {
    InitDisplay();
    portio::EndOfOperation();
  };
  operation();
  usb.writeResult = -666;  // pulled out
  usb.devices = {};
  operation();
  operation();
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("mpsse: sending to the USB adapter failed: USB device unavailable. Was "
                        "it unplugged?"));

  usb.writeResult = 0;  // plugged in again, at another address
  usb.devices = {kFt232r, {1, 12, 0x6014, "H1", 0x0900}};
  usb.calls->clear();
  const std::size_t before = usb.transfers.size();
  operation();
  EXPECT_THAT(*usb.calls, ElementsAre("find", "close", "open 1:12 interface 1", "reset",
                                      "chunk 65536", "bitmode 0 0", "bitmode 59 2"));
  ASSERT_EQ(usb.transfers.size(), before + 2) << "the set-up, then the operation";
  EXPECT_EQ(usb.sentTo.back(), "1:12");
  MpsseEngine engine(kAd4, kAd5);
  ASSERT_TRUE(engine.Run(usb.transfers[before]));
  ASSERT_TRUE(engine.Run(usb.transfers.back())) << engine.error;
  EXPECT_EQ(engine.events, test_support::Decoded(WritesOf([] { InitDisplay(); })));
  ASSERT_EQ(failures.messages.size(), 2U);
  EXPECT_EQ(failures.messages[1],
            "mpsse: the USB adapter FT232H usb=1:12 serial=H1 is back; the display lost its "
            "state: press init.");
}

TEST(MpsseBackendTest, ListsTheChipsWithAnEngineAndTheClockTheyGive) {
  FakeFtdi fake;
  fake.devices = {kFt232r, kFt232h, kFt2232d};
  fake.mayOpen = false;
  const portio::PortSection section = portio::ListMpsseAdapters(fake);
  ASSERT_EQ(section.entries.size(), 2U);
  EXPECT_EQ(section.entries[0].setting, "mpsse:usb=1:3");
  EXPECT_EQ(section.entries[0].details,
            "FT232H usb=1:3 serial=H1; FT232H, SPI on interface A at 3.75 MHz for the default "
            "hz=4000000");
  EXPECT_THAT(section.entries[0].problem,
              HasSubstr("permission denied opening /dev/bus/usb/001/003"));
  EXPECT_THAT(section.entries[1].details, HasSubstr("FT2232C/D, SPI on interface A at 3 MHz"));

  fake.devices = {kFt232r};
  const portio::PortSection none = portio::ListMpsseAdapters(fake);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.whenNone,
            "none: what is plugged in (FT232R usb=1:7 serial=A1B2) has no MPSSE engine; `ftdi` "
            "bit-bangs it.");
}

}  // namespace
