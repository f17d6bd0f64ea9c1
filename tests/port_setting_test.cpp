#include "portio/port_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "portio/port_error.h"
#include "tests/support/refusal.h"

namespace {

using portio::BackendSpec;
using test_support::RefusalOf;
using ::testing::HasSubstr;

TEST(PortSettingTest, AcceptsEveryFormAndLists) {
  const struct {
    const char* value;
    std::vector<BackendSpec> specs;
  } cases[] = {
      {"", {{"auto", ""}}},
      {"  ", {{"auto", ""}}},
      {"auto", {{"auto", ""}}},
      {"ppdev:/dev/parport1", {{"ppdev", "/dev/parport1"}}},
      {"direct", {{"direct", ""}}},
      {"emulator", {{"emulator", ""}}},
      {"trace:/tmp/run.txt", {{"trace", "/tmp/run.txt"}}},
      {"vcd:/tmp/run.vcd", {{"vcd", "/tmp/run.vcd"}}},
      {"trace:relative/a:b.txt", {{"trace", "relative/a:b.txt"}}},
      {"ppdev:/dev/parport0,capture:/tmp/shots",
       {{"ppdev", "/dev/parport0"}, {"capture", "/tmp/shots"}}},
      {"trace: /tmp/run.txt", {{"trace", "/tmp/run.txt"}}},
      {" vcd : /tmp/a b.vcd ", {{"vcd", "/tmp/a b.vcd"}}},
      {"emulator,trace:/tmp/run.txt", {{"emulator", ""}, {"trace", "/tmp/run.txt"}}},
      {"ppdev:/dev/parport0 , vcd:/tmp/a.vcd , trace:/tmp/b",
       {{"ppdev", "/dev/parport0"}, {"vcd", "/tmp/a.vcd"}, {"trace", "/tmp/b"}}},
      {"ftdi", {{"ftdi", ""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portio::ParsePortSetting(c.value), c.specs) << '"' << c.value << '"';
  }
}

TEST(PortSettingTest, ReadsAdapterOptionsAndWritesThemBackTheSameWay) {
  const std::vector<BackendSpec> specs = portio::ParsePortSetting(
      "ftdi: serial=FT1X ; interface=B;pin14=1;pin1=0;pin2=2;pace=250ns, emulator");
  ASSERT_EQ(specs.size(), 2U);
  const BackendSpec& ftdi = specs[0];
  EXPECT_EQ(ftdi.serial, "FT1X");
  EXPECT_EQ(ftdi.interface, 'B');
  EXPECT_EQ(ftdi.pace, std::chrono::nanoseconds(250));
  EXPECT_EQ(ftdi.pins, (std::vector<portio::PinLine>{{1, 0}, {2, 2}, {14, 1}}));
  EXPECT_EQ(portio::DescribeBackend(ftdi),
            "ftdi:serial=FT1X;interface=B;pin1=0;pin2=2;pin14=1;pace=250ns");
  for (const char* written :
       {"ftdi", "ftdi:usb=3:12;pace=2us", "ftdi:pace=0", "ftdi:pin17=7;pace=100us",
        "ppdev:/dev/parport1;pace=2us", "direct:pace=1500ns", "ppdev:/dev/parport0",
        "gpio:/dev/gpiochip0;pin1=17;pin2=22;pin3=23;pin4=24;pin14=27;pace=2us",
        "spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25",
        "spidev:/dev/spidev1.2;gpio=/dev/gpiochip4;dc=0;reset=1;hz=1000000;mode=3", "mpsse",
        "mpsse:serial=FT1X;interface=B;dc=AC0;reset=AD7;hz=4000000"}) {
    EXPECT_EQ(portio::DescribeBackend(portio::ParsePortSetting(written).front()), written);
  }
}

TEST(PortSettingTest, ReadsTheSpiOptionsEachTypeItsOwnWay) {
  const std::vector<BackendSpec> specs = portio::ParsePortSetting(
      "spidev:/dev/spidev0.1; gpio=/dev/gpiochip0;reset=25;dc=24;hz=500000;mode=3,"
      "mpsse:reset=AC7;dc=AD4");
  ASSERT_EQ(specs.size(), 2U);
  EXPECT_EQ(specs[0].path, "/dev/spidev0.1");
  EXPECT_EQ(specs[0].gpioChip, "/dev/gpiochip0");
  EXPECT_EQ(specs[0].dc, 24U);
  EXPECT_EQ(specs[0].reset, 25U);
  EXPECT_EQ(specs[0].hz, 500'000U);
  EXPECT_EQ(specs[0].spiMode, 3U);
  // dc= names a GPIO line for spidev, an FTDI pin for mpsse: AD0..7, AC0..7.
  EXPECT_EQ(specs[1].dc, 4U);
  EXPECT_EQ(specs[1].reset, 15U);
  EXPECT_EQ(specs[1].hz, std::nullopt);
}

TEST(PortSettingTest, RefusesBadOptionsNamingThem) {
  const struct {
    const char* value;
    const char* cause;
  } cases[] = {
      {"ftdi:serial=", "serial= needs the adapter's serial number"},
      {"ftdi:usb=1", "usb= takes the bus and device numbers"},
      {"ftdi:usb=0:3", "usb= takes the bus and device numbers"},
      {"ftdi:serial=A;usb=1:2", "give one of them"},
      {"ftdi:interface=E", "interface= takes one of A, B, C and D"},
      {"ftdi:pin10=1", "\"pin10\" is no pin the port drives"},
      {"ftdi:pinx=1", "\"pinx\" is no pin the port drives"},
      {"ftdi:pin1=a", "pin1= takes a line number"},
      {"ftdi:pin1=0;pin1=1", "pin 1 is mapped twice"},
      {"ftdi:pin1=0;pin14=0", "line 0 is named twice, for pin 1 and pin 14"},
      // One limit for every adapter, the full-speed chips' slowest pace.
      {"ftdi:pace=fast", "pace= takes a time up to 355us for ftdi, in ns, us or ms"},
      {"ftdi:pace=1s", "pace= takes a time up to 355us for ftdi"},
      {"ftdi:pace=356us", "pace= takes a time up to 355us for ftdi"},
      {"ftdi:pace=355001ns", "pace= takes a time up to 355us for ftdi"},
      {"ftdi:pace=-1us", "pace= takes a time up to 355us for ftdi"},
      {"ppdev:/dev/parport0;pace=1001ms", "pace= takes a time up to 1000ms for ppdev"},
      {"gpio:/dev/gpiochip0;pace=2s", "pace= takes a time up to 1000ms for gpio"},
      {"ftdi:speed=1", R"("ftdi" takes no option "speed")"},
      {"ftdi:/dev/ttyUSB0", "\"ftdi\" takes no path"},
      {"ftdi:serial=A;;pace=1us", "an empty option"},
      {"ftdi:", "an empty option"},
      {"gpio:;pin1=17", "\"gpio\" needs a path after the ':'"},
      {"gpio:/dev/gpiochip0;serial=A", R"("gpio" takes no option "serial")"},
      {"gpio:/dev/gpiochip0;pin1=17;pin14=17", "line 17 is named twice, for pin 1 and pin 14"},
      {"ppdev:/dev/parport0;serial=A", R"("ppdev" takes no option "serial")"},
      {"direct:pin1=0", R"("direct" takes no option "pin1")"},
      {"emulator:pace=1us", "\"emulator\" takes no options."},
      {"emulator;pace=2us", "\"emulator\" takes no options."},
      {"emulator:/dev/x", "\"emulator\" takes no path."},
      {"ftdi;pace=2us", "\"ftdi\" takes its options after a ':', as in ftdi:pace=2us."},
      {"ppdev;pace=2us", "\"ppdev\" needs a path after the ':'"},
      // A record's path ends at ';' as every path does: what follows is no
      // part of the file's name, and options it does not take.
      {"trace:/tmp/t.txt;pace=2us",
       "\"trace\" takes no options, and a path in a port setting cannot hold ';' (nor ','): "
       "give a file whose name holds one through a symbolic link to it."},
      {"vcd:/tmp/a;b.vcd", "\"vcd\" takes no options, and a path in a port setting cannot hold"},
      {"capture:/tmp/shots;x=1",
       "\"capture\" takes no options, and a path in a port setting cannot hold ';' (nor ','): "
       "give a folder whose name holds one through a symbolic link to it."},
      {"spidev:/dev/spidev0.0;gpio=", "gpio= needs the GPIO chip"},
      {"spidev:/dev/spidev0.0;dc=AD4", "dc= takes a line offset of the GPIO chip, e.g. dc=24"},
      {"spidev:/dev/spidev0.0;dc=24;reset=24", "dc= and reset= both name line 24"},
      {"spidev:/dev/spidev0.0;hz=0", "hz= takes a clock up to 4000000 for spidev"},
      {"spidev:/dev/spidev0.0;hz=4MHz", "hz= takes a clock up to 4000000 for spidev"},
      {"mpsse:hz=4000001",
       "hz= takes a clock up to 4000000 for mpsse, the fastest the display's controller takes, "
       "in Hz, e.g. hz=1000000."},
      {"spidev:/dev/spidev0.0;mode=2", "mode= takes 0 or 3"},
      {"spidev:/dev/spidev0.0;pace=1us", R"("spidev" takes no option "pace")"},
      {"spidev:/dev/spidev0.0;serial=A", R"("spidev" takes no option "serial")"},
      {"mpsse:dc=24", "dc= takes a pin AD4 to AD7 or AC0 to AC7"},
      {"mpsse:reset=AD3", "reset= takes a pin AD4 to AD7 or AC0 to AC7"},
      {"mpsse:dc=ad4", "dc= takes a pin AD4 to AD7"},
      {"mpsse:dc=AC8", "dc= takes a pin AD4 to AD7"},
      {"mpsse:dc=AC1;reset=AC1", "dc= and reset= both name AC1"},
      {"mpsse:gpio=/dev/gpiochip0", R"("mpsse" takes no option "gpio")"},
      {"mpsse:mode=3", R"("mpsse" takes no option "mode")"},
      {"gpio:/dev/gpiochip0;dc=24", R"("gpio" takes no option "dc")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string message =
        RefusalOf<portio::PortError>([&] { portio::ParsePortSetting(c.value); });
    EXPECT_THAT(message, HasSubstr(std::string("LCDPANEL_PORT=") + c.value + ": "));
    EXPECT_THAT(message, HasSubstr(c.cause)) << c.value;
  }
}

TEST(PortSettingTest, RefusesBadValuesNamingThemAndTheForms) {
  const struct {
    const char* value;
    const char* cause;
  } cases[] = {
      {"parport0", "unknown port \"parport0\""},
      {"Emulator", "unknown port \"Emulator\""},
      {"trace", "\"trace\" needs a path"},
      {"trace:", "\"trace\" needs a path"},
      {"ppdev:", "\"ppdev\" needs a path"},
      {"vcd", "\"vcd\" needs a path"},
      {"capture:", "\"capture\" needs a path"},
      {"direct:/dev/port", "\"direct\" takes no path"},
      {"emulator,", "an empty entry"},
      {",emulator", "an empty entry"},
      {"emulator,,trace:/tmp/x", "an empty entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string message =
        RefusalOf<portio::PortError>([&] { portio::ParsePortSetting(c.value); });
    EXPECT_THAT(message, HasSubstr(std::string("LCDPANEL_PORT=") + c.value + ": "));
    EXPECT_THAT(message, HasSubstr(c.cause));
    EXPECT_THAT(message, HasSubstr("Use auto, ppdev:PATH, direct, emulator, trace:PATH"));
  }
}

TEST(PortSettingTest, RefusalNamesTheOptionTheSettingCameFrom) {
  EXPECT_THAT(RefusalOf<portio::PortError>([] { portio::ParsePortSetting("parport0", "--port"); }),
              ::testing::StartsWith("--port=parport0: unknown port"));
}

TEST(PortSettingTest, AHugeValueIsEchoedShortWithItsCause) {
  const std::string huge(std::size_t{100} * 1024, 'x');
  const std::string message = RefusalOf<portio::PortError>([&] { portio::ParsePortSetting(huge); });
  EXPECT_LT(message.size(), 600U);
  EXPECT_THAT(message,
              HasSubstr("LCDPANEL_PORT=" + std::string(100, 'x') + "… (102400 bytes in all)"));
  EXPECT_THAT(message, HasSubstr("unknown port"));
  EXPECT_THAT(message, HasSubstr("Use auto, ppdev:PATH"));
  // A cut never splits a character.
  EXPECT_EQ(portio::Abbreviated(std::string(99, 'a') + "é" + std::string(30, 'b')),
            std::string(99, 'a') + "… (131 bytes in all)");
  EXPECT_EQ(portio::Abbreviated("short"), "short");
}

TEST(PortSettingTest, DescribesABackendAsItIsWritten) {
  EXPECT_EQ(portio::DescribeBackend({"trace", "/tmp/t"}), "trace:/tmp/t");
  EXPECT_EQ(portio::DescribeBackend({"direct", ""}), "direct");
  EXPECT_EQ(portio::DescribeBackend({"capture", "/tmp/s"}), "capture:/tmp/s");
}

}  // namespace
