// The running panel without a session bus: its private bus at the socket in
// $XDG_RUNTIME_DIR/lcdpanel/, reached by lcdpanel --send and gdbus, guarded
// against a second panel and other users; the session bus going away under
// it; and the service manager told once scripts can reach it.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/bus_names.h"
#include "tests/support/private_bus.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using test_support::LinkEvent;
using test_support::Off;
using test_support::ProcessResult;
using test_support::Reset;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Events = std::vector<LinkEvent>;

const Events kInit = test_support::InitEvents();

const char kNoBus[] =
    "lcdpanel: there is no session bus (Unable to autolaunch a dbus-daemon without a $DISPLAY for "
    "X11)";

// A unix socket bound at path, listening or not.
int BoundSocket(const fs::path& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd, 1), 0);
  }
  return fd;
}

class ScriptSocketTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime = dir / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    socket = runtime / "lcdpanel" / "bus";
  }

  void TearDown() override {
    for (const pid_t pid : started) {
      ::kill(pid, SIGTERM);
      test_support::WaitExit(pid);
    }
    TempDirTest::TearDown();
  }

  // No session bus and no display, as on a board without a screen, with
  // settings over that.
  [[nodiscard]] std::vector<std::string> Settings(
      const std::vector<std::string>& settings = {}) const {
    std::vector<std::string> all{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                                 "XDG_RUNTIME_DIR=" + runtime.string()};
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& setting : settings) {
      std::erase_if(all, [&](const std::string& entry) { return name(entry) == name(setting); });
      all.push_back(setting);
    }
    return all;
  }

  // Starts a panel without a window whose writes are traced to file, its
  // stderr to errors, with settings over Settings(); returns once its stderr
  // holds line.
  pid_t StartPanel(const fs::path& file, const fs::path& errors, const std::string& line,
                   const std::vector<std::string>& settings = {}) {
    const pid_t pid = test_support::StartWithErrorsTo(
        {LCDPANEL_EXECUTABLE, "-platform", "offscreen", "--port", "trace:" + file.string()},
        Settings(settings), errors);
    started.push_back(pid);
    EXPECT_TRUE(Holds(errors, line)) << Read(errors);
    return pid;
  }

  // Whether file comes to hold text within a while.
  bool Holds(const fs::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Read(file).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  [[nodiscard]] std::string Serving() const {
    return std::string(kNoBus) + "; scripts reach the panel at " + socket.string() +
           ", where lcdpanel --send looks next.\n";
  }

  // Ends the panel with SIGTERM: its exit code.
  int EndPanel(pid_t pid) {
    ::kill(pid, SIGTERM);
    std::erase(started, pid);
    return test_support::WaitExit(pid);
  }

  [[nodiscard]] ProcessResult Send(const std::string& operations,
                                   const std::vector<std::string>& settings = {}) const {
    return test_support::RunProcess({LCDPANEL_EXECUTABLE, "--send", operations},
                                    Settings(settings));
  }

  // dbus-send runs the panel's Do at the socket, as the user or as user nobody.
  [[nodiscard]] ProcessResult PeerDo(const std::string& operations, bool asNobody) const {
    std::vector<std::string> argv;
    if (asNobody) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& word :
         {std::string("dbus-send"), "--peer=unix:path=" + socket.string(),
          std::string("--print-reply"), std::string(panel::kBusPath),
          std::string(panel::kBusInterface) + ".Do", "string:" + operations}) {
      argv.push_back(word);
    }
    return test_support::RunProcess(argv, Settings());
  }

  fs::path runtime;
  fs::path socket;
  std::vector<pid_t> started;
};

TEST_F(ScriptSocketTest, SendReachesAPanelWithoutASessionBusAtItsOwnSocket) {
  const fs::path trace = dir / "first.txt";
  const pid_t first = StartPanel(trace, dir / "first-errors.txt", Serving());
  EXPECT_EQ(fs::status(runtime / "lcdpanel").permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_socket(socket));

  const ProcessResult send = Send("init");
  EXPECT_EQ(send.exitCode, 0) << send.err;
  EXPECT_EQ(send.out + send.err, "");

  // A second panel finds the socket taken, says so, and leaves it to the first.
  const fs::path secondErrors = dir / "second-errors.txt";
  const pid_t second =
      StartPanel(dir / "second.txt", secondErrors,
                 std::string(kNoBus) +
                     ", and no socket of the panel's own can be had (another panel serves "
                     "scripts at " +
                     socket.string() + "); the panel runs, but scripts cannot drive it.\n");
  EXPECT_EQ(EndPanel(second), 0);
  EXPECT_TRUE(fs::is_socket(socket));
  EXPECT_EQ(test_support::TracedEvents(dir / "second.txt"), Events{Off()});

  EXPECT_EQ(EndPanel(first), 0);
  Events expected = kInit;
  expected.push_back(Off());
  EXPECT_EQ(test_support::TracedEvents(trace), expected);
  EXPECT_EQ(Read(dir / "first-errors.txt"), Serving());
  // The socket goes with the panel; the lock file stays, locked by nobody.
  EXPECT_FALSE(fs::exists(socket));

  const ProcessResult late = Send("init");
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_THAT(late.err,
              StartsWith("lcdpanel: no running panel to reach: there is no session bus ("));
  EXPECT_THAT(late.err, HasSubstr(", and nobody answers at " + socket.string() + " ("));
  EXPECT_THAT(late.err, HasSubstr("; start lcdpanel first.\n"));
}

// A socket left by a panel that was killed is taken over; one that answers,
// whoever serves it, is left alone.
TEST_F(ScriptSocketTest, AStaleSocketIsReplacedAndOneThatAnswersIsLeftAlone) {
  fs::create_directory(runtime / "lcdpanel");
  fs::permissions(runtime / "lcdpanel", fs::perms::owner_all);
  const int answering = BoundSocket(socket, true);
  const fs::path errors = dir / "errors.txt";
  const pid_t refused = StartPanel(dir / "refused.txt", errors,
                                   "(another panel serves scripts at " + socket.string() + ")");
  EXPECT_EQ(EndPanel(refused), 0);
  EXPECT_TRUE(fs::is_socket(socket));
  ::close(answering);

  // Closed without removing its file: nobody answers there now.
  const pid_t panel = StartPanel(dir / "run.txt", errors, Serving());
  // A session bus where nobody has the panel's name sends --send on to the socket.
  test_support::PrivateBus bus;
  const ProcessResult send = Send("reset", {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()});
  EXPECT_EQ(send.exitCode, 0) << send.err;
  EXPECT_EQ(EndPanel(panel), 0);
  EXPECT_EQ(test_support::TracedEvents(dir / "run.txt"), (Events{Reset(), Off()}));
}

// Where the socket cannot be had, the panel runs all the same and says once
// why scripts cannot reach it, and --send says what it tried.
TEST_F(ScriptSocketTest, AFolderThatIsNotTheUsersAloneIsRefusedAndThePanelRunsOn) {
  const fs::path file = dir / "file";
  std::ofstream(file).put('\n');
  const fs::path others = dir / "others";
  fs::create_directory(others);
  // Root's own folders are another user's to anybody else.
  const fs::path notMine = ::getuid() == 0 ? others : fs::path("/");
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }
  const fs::path open = dir / "open";
  fs::create_directories(open / "lcdpanel");
  fs::permissions(open / "lcdpanel", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  const fs::path linked = dir / "linked";
  fs::create_directory(linked);
  fs::create_directory_symlink(runtime, linked / "lcdpanel");

  const struct {
    std::string variable;
    std::string cause;
  } cases[] = {
      {"XDG_RUNTIME_DIR", "XDG_RUNTIME_DIR is not set"},
      {"XDG_RUNTIME_DIR=run", "XDG_RUNTIME_DIR=run is not a folder"},
      {"XDG_RUNTIME_DIR=" + file.string(), "XDG_RUNTIME_DIR=" + file.string() + " is not a folder"},
      {"XDG_RUNTIME_DIR=" + notMine.string(),
       "XDG_RUNTIME_DIR=" + notMine.string() + " is not this user's (its owner is uid "},
      {"XDG_RUNTIME_DIR=" + open.string(),
       (open / "lcdpanel").string() + " is open to other users (mode 0755; it must be 0700)"},
      {"XDG_RUNTIME_DIR=" + linked.string(), (linked / "lcdpanel").string() + " is not a folder"},
  };
  int run = 0;
  for (const auto& c : cases) {
    const fs::path trace = dir / ("run-" + std::to_string(++run) + ".txt");
    const fs::path errors = dir / "errors.txt";
    const pid_t panel =
        StartPanel(trace, errors, "; the panel runs, but scripts cannot drive it.\n", {c.variable});
    // Qt may say what it thinks of the folder first.
    const std::string said = Read(errors);
    EXPECT_THAT(said, HasSubstr(std::string(kNoBus) +
                                ", and no socket of the panel's own can be had (" + c.cause))
        << c.variable;
    EXPECT_EQ(said.find("lcdpanel:"), said.rfind("lcdpanel:")) << said;
    const ProcessResult send = Send("init", {c.variable});
    EXPECT_EQ(send.exitCode, 1);
    EXPECT_THAT(send.err, HasSubstr(", and there is no socket of a panel's own to try (" + c.cause))
        << c.variable;
    EXPECT_EQ(EndPanel(panel), 0) << c.variable;
    EXPECT_EQ(test_support::TracedEvents(trace), Events{Off()}) << c.variable;
  }
  EXPECT_FALSE(fs::exists(others / "lcdpanel"));
  EXPECT_TRUE(fs::is_symlink(linked / "lcdpanel"));
  EXPECT_FALSE(fs::exists(runtime / "bus"));
}

// Another user reaches neither the socket, in a folder only the user may
// enter, nor, where the folders are opened to all, the bus behind it.
TEST_F(ScriptSocketTest, NobodyButTheUserReachesThePanel) {
  if (::getuid() != 0) {
    GTEST_SKIP() << "changing to user nobody takes root";
  }
  const fs::path trace = dir / "run.txt";
  const pid_t panel = StartPanel(trace, dir / "errors.txt", Serving());
  const ProcessResult mine = PeerDo("reset", false);
  EXPECT_EQ(mine.exitCode, 0) << mine.err;

  const ProcessResult folderShut = PeerDo("init", true);
  EXPECT_NE(folderShut.exitCode, 0);
  EXPECT_THAT(folderShut.err, HasSubstr("Permission denied"));

  for (const fs::path& folder : {dir, runtime, runtime / "lcdpanel"}) {
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(socket, fs::perms::all);
  const ProcessResult busShut = PeerDo("init", true);
  EXPECT_NE(busShut.exitCode, 0);
  // The socket was reached, and the bus dropped the connection.
  EXPECT_THAT(busShut.err, HasSubstr("org.freedesktop.DBus.Error.NoReply"));
  fs::permissions(runtime / "lcdpanel", fs::perms::owner_all);

  EXPECT_EQ(EndPanel(panel), 0);
  EXPECT_EQ(test_support::TracedEvents(trace), (Events{Reset(), Off()}));
}

// The session bus daemon going away under a running panel moves its scripts
// to the socket, and the panel says so once.
TEST_F(ScriptSocketTest, ASessionBusThatGoesAwayHandsScriptsToTheSocket) {
  test_support::PrivateBus bus;
  ASSERT_THAT(bus.Address(), StartsWith("unix:"));
  const std::vector<std::string> onBus{"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()};
  const fs::path trace = dir / "run.txt";
  const fs::path errors = dir / "errors.txt";
  const pid_t panel = StartPanel(trace, errors, "", onBus);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Send("reset", onBus).exitCode != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(fs::exists(socket));

  bus.Stop();
  const std::string moved =
      "lcdpanel: the session bus went away, so scripts can no longer reach the panel there; they "
      "reach it at " +
      socket.string() + " now.\n";
  EXPECT_TRUE(Holds(errors, moved)) << Read(errors);
  const ProcessResult send = Send("init", onBus);
  EXPECT_EQ(send.exitCode, 0) << send.err;
  EXPECT_EQ(EndPanel(panel), 0);
  EXPECT_EQ(Read(errors), moved);
  Events expected{Reset()};
  expected.insert(expected.end(), kInit.begin(), kInit.end());
  expected.push_back(Off());
  EXPECT_EQ(test_support::TracedEvents(trace), expected);
}

// Under the service manager (Type=notify) the panel says it is ready once
// scripts can reach it, so that the --send after the start never races it.
TEST_F(ScriptSocketTest, TheServiceManagerHearsOfTheStartOnceScriptsCanReachThePanel) {
  test_support::PrivateBus bus;
  const struct {
    const char* what;
    std::vector<std::string> settings;
  } cases[] = {
      {"on the session bus", {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}},
      {"at its socket", {}},
  };
  for (const auto& c : cases) {
    const fs::path notify = dir / "notify";
    fs::remove(notify);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notify.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> settings = c.settings;
    settings.push_back("NOTIFY_SOCKET=" + notify.string());
    const fs::path trace = dir / (std::string(c.what) + ".txt");
    const pid_t panel = StartPanel(trace, dir / "errors.txt", "", settings);

    pollfd ready{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1) << c.what;
    char message[256] = {};
    ASSERT_GT(::recv(listener, message, sizeof message - 1, 0), 0);
    EXPECT_EQ(std::string(message), "READY=1") << c.what;
    ::close(listener);
    const ProcessResult send = Send("reset", c.settings);
    EXPECT_EQ(send.exitCode, 0) << c.what << ": " << send.err;
    EXPECT_EQ(EndPanel(panel), 0);
    EXPECT_EQ(test_support::TracedEvents(trace), (Events{Reset(), Off()})) << c.what;
  }
}

}  // namespace
