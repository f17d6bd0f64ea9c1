// What a port setting opens, and what it refuses: one table each.

#include "portio/port_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "portio/installed_backend.h"
#include "tests/support/setup_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

using emulator::CommandSet;
using emulator::DisplayMode;
using test_support::SetupError;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

class PortSetupTest : public test_support::TempDirTest {
 protected:
  // Where auto looks for a parallel port: a device node that does not exist.
  [[nodiscard]] portio::PortOptions NoPort() const {
    return portio::PortOptions{(dir / "parport0").string()};
  }
};

TEST_F(PortSetupTest, EachSettingOpensItsBackEndsAndTheEmulatedDisplayWhereNamedOrNoPortIs) {
  const std::string trace = (dir / "run.txt").string();
  const struct {
    std::string setting;
    bool emulator, noPortFound, traced;
  } cases[] = {
      {"emulator", true, false, false},
      {"trace:" + trace + ",emulator", true, false, true},
      {"trace:" + trace, false, false, true},
      {"", true, true, false},
      {"auto", true, true, false},
      {"auto,trace:" + trace, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    fs::remove(trace);
    {
      const portio::PortSetup setup(c.setting, NoPort());
      EXPECT_EQ(setup.Emulator() != nullptr, c.emulator);
      EXPECT_EQ(setup.NoPortFound(), c.noPortFound);
      const portio::ScopedPortBackend installed(setup.Backend());
      InitDisplay();
      SendCommandByte(0x21);
      if (const emulator::EmulatedDisplay* display = setup.Emulator()) {
        EXPECT_EQ(display->Controller().Mode(), DisplayMode::kNormal);
        EXPECT_EQ(display->Controller().Set(), CommandSet::kParameter);
        EXPECT_EQ(display->Wire().Counters().commandBytes, 8U);
      }
    }
    const std::string text = fs::exists(trace) ? test_support::WithoutTimes(Read(trace)) : "";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.traced ? 121 + 17 : 0)
        << "a trace beside the emulated display gets every write too";
  }
}

// What the setting opened, as the bus's Port tells it: auto as what it took,
// paths absolute whichever folder they were given from.
TEST_F(PortSetupTest, TheOpenedSettingNamesWhatAutoTookWithAbsolutePaths) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  fs::create_directory(dir / "sub");
  const struct {
    std::string setting;
    std::string opened;
  } cases[] = {
      {"", "emulator"},
      {"auto,trace:run.txt", "emulator,trace:" + (dir / "run.txt").string()},
      {"vcd:./sub/../run.vcd,capture:shots",
       "vcd:" + (dir / "run.vcd").string() + ",capture:" + (dir / "shots").string()},
      {"trace:" + (dir / "a.txt").string() + ",emulator",
       "trace:" + (dir / "a.txt").string() + ",emulator"},
  };
  for (const auto& c : cases) {
    portio::PortOptions options = NoPort();
    options.encodeFrame = [](const emulator::ShownDots&) { return std::string("frame"); };
    EXPECT_EQ(portio::PortSetup(c.setting, options).Opened(), c.opened) << c.setting;
  }
  portio::PortOptions withEmulator = NoPort();
  withEmulator.addEmulator = true;
  EXPECT_EQ(portio::PortSetup("trace:t.txt", withEmulator).Opened(),
            "trace:" + (dir / "t.txt").string() + ",emulator");
  fs::current_path(before);
}

TEST_F(PortSetupTest, ARefusedSettingNamesTheEntryAndTheCauseAndChangesNoFile) {
  const std::string old = (dir / "old.vcd").string();
  const std::string kept = (dir / "kept.txt").string();
  const std::string fresh = (dir / "fresh.txt").string();
  const std::string freshAgain = (dir / "." / "fresh.txt").string();
  const std::string missing = (dir / "no" / "x").string();
  const std::string noDevice = (dir / "parport9").string();
  const std::string null = (dir / "null").string();
  const std::string noChip = (dir / "gpiochip9").string();
  const std::string map = "pin1=17;pin2=22;pin3=23;pin4=24;pin14=27";
  fs::create_symlink("/dev/null", null);
  const std::string twice = "Name it once.";
  const std::string ownFile = "Give each record a file of its own";
  const struct {
    std::string setting;
    portio::PortOptions options;
    std::vector<std::string> message;
  } cases[] = {
      // One emulated display, however it is named.
      {"emulator,emulator",
       NoPort(),
       {"LCDPANEL_PORT=emulator: the emulated display is named twice;", twice}},
      {"emulator,auto",
       NoPort(),
       {"LCDPANEL_PORT=auto: the emulated display is named twice (auto takes it", twice}},
      {"auto,emulator",
       NoPort(),
       {"LCDPANEL_PORT=emulator: the emulated display is named twice (auto", twice}},
      // auto takes the default device through ppdev whenever it exists.
      {"auto",
       portio::PortOptions{"/dev/null"},
       {"LCDPANEL_PORT=auto: /dev/null is not a parallel port device"}},
      // One file for each record, however the path is spelt.
      {"trace:" + fresh + ",trace:" + fresh,
       NoPort(),
       {"LCDPANEL_PORT=trace:" + fresh + ": it names the same file as trace:" + fresh +
            " before it",
        ownFile}},
      {"trace:" + fresh + ",vcd:" + freshAgain,
       NoPort(),
       {"LCDPANEL_PORT=vcd:" + freshAgain + ": it names the same file as trace:" + fresh, ownFile}},
      {"vcd:" + null + ",emulator,trace:/dev/null",
       NoPort(),
       {"LCDPANEL_PORT=trace:/dev/null: it names the same file as vcd:", ownFile}},
      // A refused entry anywhere in the list leaves every record's file as it was.
      {"vcd:" + old + ",trace:" + missing, NoPort(), {"LCDPANEL_PORT=trace:" + missing + ": "}},
      {"trace:" + kept + ",vcd:" + fresh + ",trace:" + missing,
       NoPort(),
       {"LCDPANEL_PORT=trace:" + missing + ": "}},
      {"trace:" + fresh + ",ppdev:" + noDevice, NoPort(), {"LCDPANEL_PORT=ppdev:" + noDevice}},
      {"vcd:" + fresh + ",vcd:" + old + ",emulator,emulator", NoPort(), {twice}},
      // The line back ends, against this machine's real kernel and USB bus.
      {"trace:" + fresh + ",gpio:/dev/null;" + map,
       NoPort(),
       {"LCDPANEL_PORT=gpio:/dev/null;" + map + ": /dev/null is not a GPIO chip"}},
      {"trace:" + fresh + ",gpio:" + noChip + ";" + map,
       NoPort(),
       {"LCDPANEL_PORT=gpio:" + noChip, ": " + noChip + " does not exist"}},
      {"trace:" + fresh + ",gpio:/dev/gpiochip0", NoPort(), {"gpio needs a map"}},
      {"trace:" + fresh + ",ftdi:serial=LCDPANEL-NONE",
       NoPort(),
       {"LCDPANEL_PORT=ftdi:serial=LCDPANEL-NONE: "}},
      {"trace:" + fresh + ",spidev:" + noDevice + ";gpio=/dev/gpiochip0;dc=24;reset=25",
       NoPort(),
       {"LCDPANEL_PORT=spidev:" + noDevice, ": " + noDevice + " does not exist"}},
      {"trace:" + fresh + ",spidev:/dev/spidev0.0", NoPort(), {"spidev needs the GPIO chip"}},
      {"trace:" + fresh + ",mpsse:serial=LCDPANEL-NONE",
       NoPort(),
       {"LCDPANEL_PORT=mpsse:serial=LCDPANEL-NONE: no FTDI adapter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    std::ofstream(old) << "an earlier recording\n";
    std::ofstream(kept) << "0x378 0x00\n";
    const std::string error = SetupError(c.setting, c.options);
    for (const std::string& part : c.message) EXPECT_THAT(error, HasSubstr(part));
    EXPECT_EQ(Read(old), "an earlier recording\n");
    EXPECT_EQ(Read(kept), "0x378 0x00\n");
    EXPECT_FALSE(fs::exists(fresh));
  }
}

}  // namespace
