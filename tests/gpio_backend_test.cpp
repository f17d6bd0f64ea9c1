#include "portio/gpio_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "link/link.h"
#include "parport/parport.h"
#include "portio/dlportio.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/line_levels.h"
#include "tests/support/recording_backend.h"
#include "tests/support/refusal.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::FakeGpio;
using test_support::RefusalOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kMap = "pin1=17;pin14=27;pin2=22;pin3=23;pin4=24;pin5=25";

portio::BackendSpec Parsed(const std::string& setting) {
  return portio::ParsePortSetting(setting).front();
}

TEST(GpioBackendTest, RequestsTheMappedLinesOnceAndSetsThemAllWithEachWrite) {
  FakeGpio kernel;
  {
    portio::GpioBackend lines(Parsed(std::string("gpio:/dev/gpiochip0;") + kMap), kernel);
    // In pin order: 1, 2, 3, 4, 5, 14. At request, pins 1 and 14 high (bits 0
    // and 5), the data lines low.
    EXPECT_THAT(kernel.calls, ElementsAre("open /dev/gpiochip0", "chip info",
                                          "request 17 22 23 24 25 27 as \"lcdpanel\" output "
                                          "values 33 of 63",
                                          "close 5"));
    kernel.calls.clear();
    const portio::ScopedPortBackend installed(lines);
    SendCommandByte(0x21);
    EXPECT_EQ(kernel.levels.size(), 17U) << "one set for each write of a byte";
    EXPECT_TRUE(kernel.calls.empty()) << "every set carries all the lines";
    LinesOff();
    EXPECT_EQ(kernel.levels.back(), (std::uint64_t{1} << 17) | (std::uint64_t{1} << 27))
        << "after Off the data lines are low, the clock and serial data high";
    lines.Close();
    EXPECT_THAT(kernel.calls, ElementsAre("close 9"));
    DlPortWritePortUchar(parport::kDataRegister, 0xFF);
  }
  EXPECT_EQ(kernel.levels.size(), 18U) << "nothing reaches the lines once they are let go";
  EXPECT_EQ(kernel.openCount, kernel.closeCount);
}

TEST(GpioBackendTest, LineLevelsDecodeToTheBytesSentWithAnyMap) {
  const QImage frame = display::BuiltinPicture();
  const std::vector<std::function<void()>> operations{[] { InitDisplay(); }, [] { ClearDisplay(); },
                                                      [&frame] { SendFrame(frame); },
                                                      [] { PulseReset(); }, [] { LinesOff(); }};
  for (const char* map : {kMap, "pin14=0;pin1=63;pin4=1;pin3=2;pin2=40;pin16=3;pin17=4"}) {
    FakeGpio kernel;
    kernel.chipLines = 64;
    const portio::BackendSpec wanted = Parsed(std::string("gpio:/dev/gpiochip0;") + map);
    portio::GpioBackend lines(wanted, kernel);
    test_support::RecordingBackend recorder;
    {
      const portio::ScopedPortBackend both(recorder);
      for (const auto& operation : operations) operation();
    }
    for (const test_support::PortWrite& w : recorder.writes) lines.Write(w.port, w.value);
    ASSERT_EQ(kernel.levels.size(), recorder.writes.size()) << map << ": one set per write";
    const std::vector<test_support::DecodedEvent> sent = test_support::Decoded(recorder.writes);
    EXPECT_GT(sent.size(), 800U);
    EXPECT_EQ(test_support::Decoded(test_support::WritesFromLines(kernel.levels, wanted.pins)),
              sent)
        << map;
  }
}

TEST(GpioBackendTest, RefusesAStartNamingTheValueTheCauseAndTheFix) {
  const std::string chip = std::string("gpio:/dev/gpiochip0;") + kMap;
  const struct {
    std::string setting;
    std::function<void(FakeGpio&)> prepare;
    std::vector<const char*> parts;
  } cases[] = {
      {"gpio:/dev/gpiochip2",
       {},
       {"gpio needs a map", "e.g. gpio:/dev/gpiochip2;pin1=17;pin14=27;pin2=22;pin3=23;pin4=24"}},
      {"gpio:/dev/gpiochip0;pin1=17;pin2=22;pin3=23;pin4=24",
       {},
       {"the map leaves out pin 14", "pin1=17;pin14=27;"}},
      {chip,
       [](FakeGpio& k) { k.openError = ENOENT; },
       {"/dev/gpiochip0 does not exist", "--list-ports"}},
      {chip,
       [](FakeGpio& k) { k.openError = EACCES; },
       {"permission denied opening /dev/gpiochip0 (group gpio, mode 0660)",
        "sudo usermod -aG gpio $USER"}},
      {chip,
       [](FakeGpio& k) {
         k.openError = EACCES;
         k.owner = portio::NodeOwner{"root", 0600};
       },
       {"its group may not read and write it", "lcdpanel(1), ACCESS TO GPIO LINES"}},
      {chip, [](FakeGpio& k) { k.chipInfoError = ENOTTY; }, {"/dev/gpiochip0 is not a GPIO chip"}},
      {chip,
       [](FakeGpio& k) { k.chipLines = 26; },
       {"line 27 (for pin 14) does not exist: /dev/gpiochip0 has lines 0 to 25"}},
      {chip,
       [](FakeGpio& k) { k.chipLines = 0; },
       {"/dev/gpiochip0 has no lines. Give a GPIO chip that has them"}},
      {chip,
       [](FakeGpio& k) {
         k.requestError = EBUSY;
         k.usedBy[23] = "spi0 CS0";
       },
       {"line 23 (for pin 3) of /dev/gpiochip0 is in use by \"spi0 CS0\"",
        "map the pin to another line"}},
      {chip,
       [](FakeGpio& k) {
         k.requestError = EBUSY;
         k.usedBy[24] = "";
       },
       {"line 24 (for pin 4) of /dev/gpiochip0 is in use by another driver or program"}},
      {chip,
       [](FakeGpio& k) { k.requestError = EBUSY; },
       {"a line of /dev/gpiochip0 is in use by another driver or program"}},
      {chip,
       [](FakeGpio& k) { k.requestError = ENOTTY; },
       {"does not take the GPIO v2 line request", "older than Linux 5.10"}},
  };
  for (const auto& c : cases) {
    FakeGpio kernel;
    if (c.prepare) c.prepare(kernel);
    SCOPED_TRACE(c.setting);
    const std::string message = RefusalOf<portio::PortError>(
        [&] { const portio::GpioBackend refused(Parsed(c.setting), kernel); });
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part)) << c.setting;
    EXPECT_TRUE(kernel.levels.empty()) << c.setting;
    EXPECT_TRUE(kernel.requested.empty()) << c.setting << ": no line is held";
    EXPECT_EQ(kernel.openCount, kernel.closeCount) << c.setting << ": nothing is left open";
  }
}

TEST(GpioBackendTest, AFailingSetIsReportedOnceAndLaterWritesAreStillTried) {
  FakeGpio kernel;
  portio::GpioBackend lines(Parsed(std::string("gpio:/dev/gpiochip0;") + kMap), kernel);
  const portio::ScopedPortBackend installed(lines);
  const test_support::WriteFaults failures;
  kernel.setError = ENODEV;
  ClearDisplay();
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("gpio:/dev/gpiochip0;pin1=17;pin2=22;pin3=23;pin4=24;pin5=25;pin14=27: "
                        "setting the lines failed: No such device. Was the chip removed?"));
  kernel.setError = 0;
  LinesOff();
  EXPECT_EQ(kernel.levels.size(), 1U) << "tried again, and through";
  kernel.setError = ENODEV;
  LinesOff();
  EXPECT_EQ(failures.messages.size(), 2U) << "a new failure after writes went through again";
  DlPortWritePortUchar(0x379, 0);
  EXPECT_EQ(failures.messages.size(), 3U) << "a write to no register is reported, once";
  DlPortWritePortUchar(0x379, 0);
  EXPECT_EQ(failures.messages.size(), 3U);
}

TEST(GpioBackendTest, ListsEachChipWithItsLinesAndWhoMayOpenIt) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "gpio_list_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* name : {"gpiochip10", "gpiochip2", "gpiochipX", "parport0"}) {
    std::ofstream(dir / name).put('\0');
  }
  FakeGpio kernel;
  const portio::PortSection section = portio::ListGpioChips(dir.string(), kernel);
  ASSERT_EQ(section.entries.size(), 2U);
  EXPECT_EQ(section.entries[0].setting, "gpio:" + (dir / "gpiochip2").string());
  EXPECT_EQ(section.entries[0].details,
            "gpiochip0, label pinctrl-bcm2711, 54 lines; group gpio, mode 0660");
  EXPECT_TRUE(section.entries[0].problem.empty());
  EXPECT_EQ(section.entries[1].setting, "gpio:" + (dir / "gpiochip10").string());
  EXPECT_TRUE(kernel.requested.empty()) << "looking requests no line";
  EXPECT_EQ(kernel.openCount, kernel.closeCount);

  kernel.openError = EACCES;
  EXPECT_THAT(portio::ListGpioChips(dir.string(), kernel).entries[0].problem,
              HasSubstr("sudo usermod -aG gpio"));
  std::filesystem::remove_all(dir);
  EXPECT_THAT(portio::ListGpioChips(dir.string(), kernel).whenNone, HasSubstr("none"));
}

// pace=1ms makes a Cls take 16 s. An exit signal during it ends the operation
// at its next write, within a sleep's slice, and LinesOff still goes out.
TEST(GpioBackendTest, AnExitSignalEndsALongPacedOperationAndLinesOffStillGoesOut) {
  struct sigaction action {};
  action.sa_handler = [](int /*signal*/) { portio::RequestStop(); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // as the panel's own handler
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  FakeGpio kernel;
  {
    portio::GpioBackend lines(Parsed(std::string("gpio:/dev/gpiochip0;pace=1ms;") + kMap), kernel);
    const portio::ScopedPortBackend installed(lines);
    const pthread_t self = ::pthread_self();
    std::thread signaller([self] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::pthread_kill(self, SIGUSR1);
    });
    const auto start = std::chrono::steady_clock::now();
    ClearDisplay();
    portio::EndOfOperation();
    const auto took = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_LT(took, std::chrono::seconds(5)) << "not the whole 16 s";
    const std::size_t sent = kernel.levels.size();
    EXPECT_GT(sent, 10U);
    EXPECT_LT(sent, 15640U);
    // The data lines, pins 2 to 5 on lines 22 to 25: a byte's selection
    // drives some of them high, and LinesOff all of them low.
    const std::uint64_t dataLines = std::uint64_t{0xF} << 22;
    EXPECT_NE(kernel.levels.back() & dataLines, 0U);
    LinesOff();
    portio::EndOfOperation();
    ASSERT_EQ(kernel.levels.size(), sent + 1);
    EXPECT_EQ(kernel.levels.back() & dataLines, 0U) << "lines off";
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
