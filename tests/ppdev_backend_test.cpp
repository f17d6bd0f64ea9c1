#include "portio/ppdev_backend.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "tests/support/fake_ppdev.h"
#include "tests/support/refusal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_faults.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using test_support::FakePpdev;
using test_support::kFd;
using test_support::RefusalOf;

TEST(PpdevBackendTest, ClaimsOnceCarriesTheRegisterValuesAndReleasesAtTheEnd) {
  FakePpdev kernel;
  {
    portio::PpdevBackend backend("/dev/parport0", kernel);
    EXPECT_THAT(kernel.calls, ElementsAre("open /dev/parport0", "claim 7"));
    portio::ScopedPortBackend installed(backend);
    PulseReset();
    SendCommandByte(0x21);
    LinesOff();
    EXPECT_THAT(kernel.calls, Not(::testing::Contains("ioctl 7 PPRELEASE")));
    EXPECT_TRUE(backend.Close().empty());  // and destruction does not release it again
    SendCommandByte(0x21);                 // no ioctl on a closed descriptor
  }
  EXPECT_THAT(kernel.calls,
              ElementsAre("open /dev/parport0", "claim 7",                       //
                          "ioctl 7 PPWDATA 0xfc", "ioctl 7 PPWDATA 0xfe",        // reset pulse
                          "ioctl 7 PPWDATA 0xfe",                                // command 0x21
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x02", "ioctl 7 PPWCONTROL 0x00",  // 1
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x03", "ioctl 7 PPWCONTROL 0x01",  // 0
                          "ioctl 7 PPWCONTROL 0x02", "ioctl 7 PPWCONTROL 0x00",  // 1
                          "ioctl 7 PPWDATA 0x00",                                // lines off
                          "ioctl 7 PPRELEASE", "close 7"));
}

TEST(PpdevBackendTest, RefusesAPortItCannotHaveNamingCauseAndFix) {
  const portio::NodeOwner lpGroup{"lp", 0660};
  const portio::NodeOwner rootOnly{"root", 0600};
  const struct {
    int openResult;
    int claimResult;
    std::optional<portio::NodeOwner> owner;
    std::vector<const char*> parts;
  } cases[] = {
      {-ENOENT, 0, {}, {"/dev/parport0 does not exist", "ls /dev/parport*", "modprobe"}},
      {-EACCES,
       0,
       lpGroup,
       {"permission denied opening /dev/parport0 (group lp, mode 0660)",
        "this session is not in group lp", "sudo usermod -aG lp $USER", "log out and in again"}},
      {-EACCES,
       0,
       rootOnly,
       {"(group root, mode 0600)", "its group may not read and write it", "MODE=\"0660\""}},
      {-EACCES,
       0,
       {},
       {"permission denied opening /dev/parport0", "lcdpanel(1), ACCESS TO THE PORT"}},
      {-ENXIO, 0, {}, {"no parallel port answers behind /dev/parport0", "modprobe"}},
      {-EBUSY,
       0,
       {},
       {"/dev/parport0 is busy: another driver or program holds it", "sudo modprobe -r lp"}},
      {-EISDIR, 0, {}, {"cannot open /dev/parport0: Is a directory", "/dev/parport0."}},
      {kFd, -ENOTTY, {}, {"/dev/parport0 is not a parallel port device", "/dev/parport0."}},
      {kFd,
       -ENXIO,
       {},
       {"cannot be claimed: another driver holds it for itself", "sudo modprobe -r lp"}},
      {kFd,
       -ETIMEDOUT,
       {},
       {"cannot be claimed", "lp printer driver", "has held it for 2 s", "sudo modprobe -r lp"}},
      {kFd,
       -EBUSY,
       {},
       {"the port behind /dev/parport0 is busy: another driver or program holds it",
        "Close the program that holds it", "sudo modprobe -r lp"}},
      {kFd, -EIO, {}, {"claiming the port behind /dev/parport0 failed: Input/output error"}},
  };
  for (const auto& c : cases) {
    FakePpdev kernel;
    kernel.openResult = c.openResult;
    kernel.claimResult = c.claimResult;
    kernel.owner = c.owner;
    const std::string message = RefusalOf<portio::PortError>(
        [&] { const portio::PpdevBackend backend("/dev/parport0", kernel); });
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part));
    // Nothing reaches the port, and a descriptor that was opened is closed.
    for (const std::string& call : kernel.calls) {
      EXPECT_THAT(call, Not(HasSubstr("ioctl"))) << message;
    }
    if (c.openResult >= 0) {
      EXPECT_EQ(kernel.calls.back(), "close 7") << message;
    }
  }
}

TEST(PpdevBackendTest, ReportsALastingWriteFaultOnceAndKeepsTrying) {
  FakePpdev kernel;
  test_support::WriteFaults failures;
  {
    portio::PpdevBackend backend("/dev/parport0", kernel);
    portio::ScopedPortBackend installed(backend);
    LinesOff();
    kernel.failing = true;  // the adapter is unplugged
    SendDataByte(0xFF);
    SendDataByte(0x00);
    ASSERT_EQ(failures.messages.size(), 1U);
    EXPECT_THAT(failures.messages[0],
                AllOf(HasSubstr("ppdev:/dev/parport0: writing to the port failed: No such device"),
                      HasSubstr("later writes are still tried")));
    kernel.failing = false;  // plugged in again
    LinesOff();
    kernel.failing = true;  // and a new fault later is news again
    LinesOff();
    LinesOff();
  }
  EXPECT_EQ(failures.messages.size(), 2U);
  EXPECT_EQ(std::count_if(kernel.calls.begin(), kernel.calls.end(),
                          [](const std::string& c) { return c.starts_with("ioctl 7 PPW"); }),
            1 + 17 + 17 + 1 + 2);
  EXPECT_EQ(kernel.calls.back(), "close 7");
}

TEST(PpdevBackendTest, DropsWritesToOtherPortsWithOneReport) {
  FakePpdev kernel;
  test_support::WriteFaults failures;
  portio::PpdevBackend backend("/dev/parport0", kernel);
  backend.Write(0x379, 0x12);
  backend.Write(0x278, 0x34);
  backend.Write(0x378, 0x56);
  EXPECT_THAT(kernel.calls, ElementsAre("open /dev/parport0", "claim 7", "ioctl 7 PPWDATA 0x56"));
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("ppdev:/dev/parport0: a write to port 0x379 was dropped"));
}

class PpdevListTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    test_support::TempDirTest::SetUp();
    for (const char* name : {"parport10", "parport1", "parport0", "parport", "parportx", "lp0"}) {
      std::ofstream(dir / name).close();
    }
  }
};

TEST_F(PpdevListTest, ListsTheNodesInNumberOrderWithWhoMayOpenThemAndTouchesNoPort) {
  FakePpdev kernel;
  kernel.owner = portio::NodeOwner{"lp", 0660};
  const portio::PortSection open = portio::ListPpdevPorts(dir.string(), kernel);
  std::vector<std::string> settings;
  for (const portio::PortEntry& entry : open.entries) {
    settings.push_back(entry.setting);
    EXPECT_EQ(entry.details, "group lp, mode 0660");
    EXPECT_EQ(entry.problem, "");
  }
  EXPECT_THAT(settings, ElementsAre("ppdev:" + (dir / "parport0").string(),
                                    "ppdev:" + (dir / "parport1").string(),
                                    "ppdev:" + (dir / "parport10").string()));
  EXPECT_EQ(std::count(kernel.calls.begin(), kernel.calls.end(), "close 7"), 3);

  kernel.openResult = -EACCES;
  const portio::PortSection denied = portio::ListPpdevPorts(dir.string(), kernel);
  ASSERT_EQ(denied.entries.size(), 3U);
  EXPECT_THAT(denied.entries[0].problem, AllOf(HasSubstr("this session is not in group lp"),
                                               HasSubstr("sudo usermod -aG lp $USER")));
  for (const std::string& call : kernel.calls) {
    EXPECT_THAT(call, AllOf(Not(HasSubstr("ioctl")), Not(HasSubstr("claim"))));
  }
}

TEST_F(PpdevListTest, SaysWhatToDoWhenThereIsNoNode) {
  FakePpdev kernel;
  const std::string empty = (dir / "empty").string();
  std::filesystem::create_directory(empty);
  const portio::PortSection none = portio::ListPpdevPorts(empty, kernel);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_THAT(none.whenNone, HasSubstr("sudo modprobe parport_pc ppdev"));
  EXPECT_TRUE(portio::ListPpdevPorts((dir / "missing").string(), kernel).entries.empty());
}

TEST(PpdevBackendTest, SystemCallsAnswerForAnOrdinaryFile) {
  portio::PpdevCalls& system = portio::SystemPpdevCalls();
  const int fd = system.Open("/dev/null");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(system.Claim(fd), -ENOTTY);
  system.Close(fd);
  EXPECT_EQ(system.Open("/nonexistent/parport0"), -ENOENT);
  const std::optional<portio::NodeOwner> owner = system.Owner("/dev/null");
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(owner->group, "root");
  EXPECT_EQ(owner->mode, 0666U);
}

TEST(PpdevBackendTest, ADeadlineEndsACallThatWouldWaitForeverAndLeavesNoTrace) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  char byte = 0;
  const int result = portio::CallWithDeadline(std::chrono::milliseconds(50), [&] {
    return ::read(ends[0], &byte, 1) < 0 ? -errno : 0;  // nobody writes: blocks
  });
  EXPECT_EQ(result, -ETIMEDOUT);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(portio::CallWithDeadline(std::chrono::seconds(5),
                                     [&] { return ::read(ends[0], &byte, 1) == 1 ? 0 : -errno; }),
            0);
  ::close(ends[0]);
  ::close(ends[1]);
  struct sigaction now {};
  ::sigaction(SIGRTMIN, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// An exit signal while the claim waits ends the wait and the start: the back
// end holds nothing and writes nothing, and the run, which sees the signal,
// ends as any run that a signal ends before the port is open.
TEST(PpdevBackendTest, AStopWhileTheClaimWaitsLeavesAClosedBackEnd) {
  FakePpdev kernel;
  kernel.claimResult = -EINTR;
  kernel.duringClaim = [] { portio::RequestStop(); };
  {
    portio::PpdevBackend backend("/dev/parport0", kernel);
    const portio::ScopedPortBackend installed(backend);
    SendCommandByte(0x21);
    portio::EndOfOperation();
    EXPECT_TRUE(backend.Close().empty());
  }
  EXPECT_THAT(kernel.calls, ElementsAre("open /dev/parport0", "claim 7", "close 7"));

  FakePpdev other;
  other.claimResult = -EINTR;  // no stop: a failure like any other
  EXPECT_THROW(portio::PpdevBackend("/dev/parport0", other), portio::PortError);
}

// Signals other than those that end the run do not cut the claim's wait
// short; one that asks for a stop does.
TEST(PpdevBackendTest, ACallWithDeadlineGoesOnAfterOtherSignalsAndEndsOnAStop) {
  using Handler = void (*)(int);
  const struct {
    Handler handler;
    int result;
  } cases[] = {
      {+[](int /*signal*/) {}, -ETIMEDOUT},
      {+[](int /*signal*/) { portio::RequestStop(); }, -EINTR},
  };
  for (const auto& c : cases) {
    struct sigaction action {};
    action.sa_handler = c.handler;  // without SA_RESTART: the read fails with EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pthread_t self = ::pthread_self();
    std::thread signaller([self] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::pthread_kill(self, SIGUSR1);
    });
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = portio::CallWithDeadline(std::chrono::milliseconds(200), [&] {
      return ::read(ends[0], &byte, 1) < 0 ? -errno : 0;  // nobody writes: blocks
    });
    const auto waited = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_EQ(result, c.result);
    if (c.result == -ETIMEDOUT) {
      EXPECT_GE(waited, std::chrono::milliseconds(200)) << "the whole wait, not to the signal";
    }
    ::close(ends[0]);
    ::close(ends[1]);
    ::sigaction(SIGUSR1, &previous, nullptr);
  }
}

}  // namespace
