// Starts the real program: with settings and limits that must be refused, and
// with exit signals at every moment of its start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(RealStartTest, RefusedPortStopsTheStartWithItsMessageAndWritesNothing) {
  const fs::path trace =
      fs::temp_directory_path() / ("lcdpanel-start-" + std::to_string(::getpid()) + ".txt");
  const struct {
    std::string port;
    const char* message;
  } cases[] = {
      {"ppdev:/dev/null", "LCDPANEL_PORT=ppdev:/dev/null: /dev/null is not a parallel port device"},
      {"ppdev:/dev/lcdpanel-no-such-port",
       "LCDPANEL_PORT=ppdev:/dev/lcdpanel-no-such-port: /dev/lcdpanel-no-such-port does not "
       "exist"},
  };
  for (const auto& c : cases) {
    std::ofstream(trace).close();  // empty before each start
    const test_support::ProcessResult run = test_support::RunProcess(
        {LCDPANEL_EXECUTABLE},
        {"LCDPANEL_PORT=trace:" + trace.string() + "," + c.port, "QT_QPA_PLATFORM=offscreen"});
    EXPECT_NE(run.exitCode, 0) << c.port;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(fs::file_size(trace), 0U) << c.port;
  }
  fs::remove(trace);
}

class RealRunTest : public test_support::TempDirTest {
 protected:
  [[nodiscard]] std::vector<std::string> Settings() const {
    return {"LCDPANEL_PORT=trace:" + trace.string(), "QT_QPA_PLATFORM=offscreen"};
  }

  fs::path trace;

  void SetUp() override {
    TempDirTest::SetUp();
    trace = dir / "trace.txt";
    std::ofstream(trace).close();
  }
};

// Lets the shell set the limit of open files, then runs the program in its place.
std::vector<std::string> WithOpenFileLimit(int limit) {
  return {"sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\"",
          LCDPANEL_EXECUTABLE};
}

TEST_F(RealRunTest, TooFewFileDescriptorsAreRefusedBeforeAnythingIsSetUp) {
  // At 8 the signal pair could not be made, at 9 GLib aborted, at 10 and 11 the
  // first paint waited for ever for the display server.
  for (const int limit : {8, 10, 11}) {
    SCOPED_TRACE(limit);
    const test_support::ProcessResult run =
        test_support::RunProcess(WithOpenFileLimit(limit), Settings());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("lcdpanel: too few file descriptors: the limit of open files "
                                   "(ulimit -n) is " +
                                   std::to_string(limit)));
    EXPECT_EQ(Read(trace), "");
  }
}

TEST_F(RealRunTest, ARefusalIntoAClosedStderrStillEndsAsARefusal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);  // nobody reads what the program writes to stderr
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  const pid_t panel = test_support::StartProcess(
      {LCDPANEL_EXECUTABLE},
      {"LCDPANEL_PORT=trace:" + (dir / "missing" / "x").string(), "QT_QPA_PLATFORM=offscreen"},
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  ASSERT_GT(panel, 0);
  EXPECT_EQ(test_support::WaitExit(panel), 1);
}

// The exit signals, held back from the top of main until the program can end
// the orderly way, as bits of a /proc/PID/status signal mask.
constexpr unsigned long long kExitSignalBits =
    (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGHUP - 1));

// How far a starting program has come, as its signal masks in /proc show it.
enum class StartSeen {
  kHolding,    // in main, the exit signals held back
  kTakenOver,  // the exit signals handled; when holding them was never seen
  kGone,       // ended, or 30 s passed without either
};

// Waits until pid runs main, where it first holds the exit signals back.
StartSeen WaitUntilInMain(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long blocked = 0;
    unsigned long long caught = 0;
    bool running = false;
    while (std::getline(status, line)) {
      std::istringstream fields(line);
      std::string name;
      fields >> name;
      if (name == "State:") running = line.find("zombie") == std::string::npos;
      if (name == "SigBlk:") fields >> std::hex >> blocked;
      if (name == "SigCgt:") fields >> std::hex >> caught;
    }
    if (!running) return StartSeen::kGone;
    if ((blocked & kExitSignalBits) == kExitSignalBits) return StartSeen::kHolding;
    if ((caught & kExitSignalBits) == kExitSignalBits) return StartSeen::kTakenOver;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return StartSeen::kGone;
}

// A signal at any moment of the start, from the first instruction of main on,
// ends the run with exit code 0: before the port is open with nothing written,
// afterwards with LinesOff as the only and last write. (Before main, while the
// loader maps Qt's libraries, no code of the program can run yet.)
TEST_F(RealRunTest, ExitSignalsAtAnyMomentOfTheStartEndTheRunTheOrderlyWay) {
  int seenHolding = 0;
  int nothingWritten = 0;
  int linesOffLast = 0;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const int afterMs : {0, 2, 10, 50, 200, 1000}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + std::to_string(afterMs) + " ms");
      std::ofstream(trace).close();
      const pid_t panel = test_support::StartProcess({LCDPANEL_EXECUTABLE}, Settings());
      ASSERT_GT(panel, 0);
      const StartSeen seen = WaitUntilInMain(panel);
      ASSERT_NE(seen, StartSeen::kGone);
      seenHolding += seen == StartSeen::kHolding ? 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      ::kill(panel, signal);
      EXPECT_EQ(test_support::WaitExit(panel), 0);
      const std::string written = test_support::WithoutTimes(Read(trace));
      EXPECT_THAT(written, AnyOf("", "0x378 0x00\n"));
      (written.empty() ? nothingWritten : linesOffLast)++;
    }
  }
  // Almost every start is caught while it still holds the signals back; at
  // least one must be, or the earliest moments went untried.
  EXPECT_GT(seenHolding, 0);
  std::cout << "starts caught holding the signals: " << seenHolding
            << "; runs ended before the port was open: " << nothingWritten
            << ", after it with LinesOff: " << linesOffLast << '\n';
}

}  // namespace
