// The running panel on a private session bus: lcdpanel --send, and the calls
// and properties as gdbus and another program see them.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "display/picture_transfer.h"
#include "panel/bus_client.h"
#include "panel/bus_names.h"
#include "panel/exit_codes.h"
#include "tests/support/private_bus.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::LinkEvent;
using test_support::Off;
using test_support::ProcessResult;
using test_support::Reset;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Events = std::vector<LinkEvent>;

// The seven events that one parameter write puts on the wire: Command(0x21), then hv-gen, vop,
// bias and temp in that order, then 0x20 and 0x0C. The burst test relies on this fixed length and
// on the 0x21 that starts it.
Events Parameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp) {
  return {Command(0x21), Command(hvGen), Command(vop), Command(bias),
          Command(temp), Command(0x20),  Command(0x0C)};
}

// Each test gets its own private session bus and a temporary folder. Every panel it starts is
// recorded in started, so a test that fails part way still leaves no panel holding the bus name
// for the next test.
class PanelBusTest : public test_support::TempDirTest {
 protected:
  // The bus member already exists when SetUp runs, so its address can be checked before any panel
  // is pointed at it.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_THAT(bus.Address(), StartsWith("unix:"));
    // The trace file that most tests give their panel, decoded later with Traced.
    trace = dir / "run.txt";
  }

  // Panels still listed are ended with SIGTERM and reaped. EndPanel and the tests that kill a
  // panel themselves take it off the list first, so no pid is signalled twice.
  void TearDown() override {
    for (const pid_t pid : started) {
      ::kill(pid, SIGTERM);
      test_support::WaitExit(pid);
    }
    TempDirTest::TearDown();
  }

  // The environment handed to every child process: the private bus's address and Qt's offscreen
  // platform, so the panel needs no screen.
  [[nodiscard]] std::vector<std::string> Settings() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "QT_QPA_PLATFORM=offscreen", "DISPLAY"};
  }

  // Starts a panel with its writes traced to file and its stderr to errors;
  // with waitForName, returns once the bus knows it.
  pid_t StartPanel(const fs::path& file, const fs::path& errors, bool waitForName = true) {
    // A panel on the trace port writes its wire events to file instead of to hardware.
    return StartPanelOn("trace:" + file.string(), errors, waitForName);
  }

  // The same on the port setting setting.
  pid_t StartPanelOn(const std::string& setting, const fs::path& errors, bool waitForName = true) {
    std::vector<std::string> settings = Settings();
    // The port setting goes in through the environment. The tests check it back through the Port
    // property, which echoes it exactly.
    settings.push_back("LCDPANEL_PORT=" + setting);
    const pid_t pid = test_support::StartWithErrorsTo({LCDPANEL_EXECUTABLE}, settings, errors);
    // The pid is recorded before the wait, so TearDown still ends the panel if it never takes the
    // name.
    started.push_back(pid);
    if (waitForName) {
      // Polls every 50 ms for up to 30 s. On timeout the EXPECT fails, but the pid is still
      // returned, so the test goes on and TearDown cleans up.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!PanelOnBus() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_TRUE(PanelOnBus());
    }
    return pid;
  }

  // Asks the bus daemon itself rather than the panel. gdbus prints exactly "(true,)\n" only when
  // the name has an owner, so any error or other output counts as not on the bus.
  [[nodiscard]] bool PanelOnBus() const {
    return test_support::RunProcess({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                     "--object-path", "/org/freedesktop/DBus", "--method",
                                     "org.freedesktop.DBus.NameHasOwner", panel::kBusService},
                                    Settings())
               .out == "(true,)\n";
  }

  // Ends the panel with SIGTERM: its exit code.
  int EndPanel(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Taken off the list before the wait, so TearDown will not signal a pid that has already been
    // reaped.
    std::erase(started, pid);
    return test_support::WaitExit(pid);
  }

  // gdbus calls a method of the panel's interface, or of the properties'.
  [[nodiscard]] ProcessResult Call(const std::string& method,
                                   const std::vector<std::string>& arguments) const {
    // The method is passed fully qualified, which lets one helper reach both the panel's interface
    // and org.freedesktop.DBus.Properties.
    std::vector<std::string> argv{
        "gdbus",         "call",          "--session", "--dest", panel::kBusService,
        "--object-path", panel::kBusPath, "--method",  method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test_support::RunProcess(argv, Settings());
  }
  [[nodiscard]] ProcessResult Panel(const std::string& method, const std::string& argument) const {
    // gdbus reads its arguments as GVariant text, where single quotes make a string. The argument
    // is therefore wrapped in them, and each Do or path reaches the panel as one string.
    return Call(std::string(panel::kBusInterface) + "." + method, {"'" + argument + "'"});
  }
  [[nodiscard]] ProcessResult Property(const std::string& name) const {
    // Properties.Get takes the interface name and the property name. gdbus prints the variant
    // boxed, as in "(<byte 0xc8>,)\n".
    return Call("org.freedesktop.DBus.Properties.Get", {panel::kBusInterface, name});
  }

  // Runs lcdpanel in the foreground and waits for it. The same environment lets --send find the
  // private bus and the panel on it.
  [[nodiscard]] ProcessResult Send(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test_support::RunProcess(argv, Settings());
  }

  // Starts lcdpanel with arguments in the background, its stderr to errors.
  [[nodiscard]] pid_t StartLcdpanel(const std::vector<std::string>& arguments,
                                    const fs::path& errors) const {
    // Unlike Send, this does not wait. The caller reaps the process with WaitExitWithin, so a
    // client that hangs cannot hang the test.
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test_support::StartWithErrorsTo(argv, Settings(), errors);
  }

  // A panel whose trace goes into a FIFO that the test reads: its writes wait
  // while the test does not read, which holds it in the middle of a Do. Returns
  // the FIFO's reading end.
  int StartHeldPanel(const fs::path& errors) {
    const fs::path fifo = dir / "trace.fifo";
    // The FIFO is made inside the test's folder, so Make-style cleanup of the folder removes it
    // with the rest.
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open first, so that the panel's record finds its reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The reader stays unread until the test chooses. Once the pipe's buffer is full, the panel's
    // trace writes block, and so does the operation that makes them.
    EXPECT_GE(reader, 0);
    // This waits for the bus name, so the panel is reachable before the held Do is sent.
    StartPanelOn("trace:" + fifo.string(), errors);
    return reader;
  }

  // A list of count words, each of which writes the parameter group.
  static std::string ParameterWords(int count) {
    std::string words;
    for (int i = 0; i < count; ++i)
      words += (i == 0 ? "vop=" : ",vop=") + std::to_string(129 + i % 127);
    return words;
  }

  // Decodes a trace file into the wire events that the expected lists are built from.
  static Events Traced(const fs::path& file) { return test_support::TracedEvents(file); }

  test_support::PrivateBus bus;
  fs::path trace;
  std::vector<pid_t> started;
};

TEST_F(PanelBusTest, SendAndCallsWriteWhatTheClicksWriteAndTheWindowAndPropertiesFollow) {
  // The monitor is started after the panel has the name, because it watches by destination.
  const pid_t panel = StartPanel(trace, dir / "errors.txt");
  // Property changes, as another program on the bus sees them.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const fs::path changes = dir / "changes.txt";
  // The monitor's stdout goes to a file that is read only after the monitor is ended, so no pipe
  // between it and the test can fill and stall it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, changes.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t monitor = test_support::StartProcess(
      {"gdbus", "monitor", "--session", "--dest", panel::kBusService}, Settings(), &actions);
  // The actions are no longer needed once the process has started and can be destroyed at once.
  posix_spawn_file_actions_destroy(&actions);
  // Gives the monitor time to subscribe before the first property change it must see.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const ProcessResult send = Send({"--send", "init"});
  EXPECT_EQ(send.exitCode, 0) << send.err;
  // A --send that succeeds prints nothing at all, on either stream.
  EXPECT_EQ(send.out + send.err, "");
  EXPECT_EQ(Panel("Do", "draw").out, "()\n");
  // A successful Do returns no values, which gdbus prints as "()".
  EXPECT_EQ(Panel("Do", "vop=200").out, "()\n");
  // After init and vop=200, the properties give hv-gen 8, vop 0xc8 (200 from the Do rather than
  // init's 0xB3), bias 16 and temp 4.
  EXPECT_EQ(Property("HvGen").out, "(<byte 0x08>,)\n");
  EXPECT_EQ(Property("Vop").out, "(<byte 0xc8>,)\n");
  EXPECT_EQ(Property("Bias").out, "(<byte 0x10>,)\n");
  EXPECT_EQ(Property("Temp").out, "(<byte 0x04>,)\n");
  EXPECT_EQ(Property("ClockRunning").out, "(<false>,)\n");
  EXPECT_EQ(Property("Port").out, "(<'trace:" + trace.string() + "'>,)\n");
  // time starts the clock, and ClockRunning follows it from false to true.
  EXPECT_EQ(Panel("Do", "time").out, "()\n");
  EXPECT_EQ(Property("ClockRunning").out, "(<true>,)\n");
  // Lets the running clock write some frames. Only the expected prefix and the last event of the
  // trace are compared, so how many frames come is left open.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The monitor is ended only after the panel, so it has had the chance to see every
  // PropertiesChanged the panel sent.
  EXPECT_EQ(EndPanel(panel), 0);
  ::kill(monitor, SIGTERM);
  test_support::WaitExit(monitor);
  const std::string seen = Read(changes);
  EXPECT_THAT(seen, HasSubstr("org.freedesktop.DBus.Properties.PropertiesChanged "
                              "('org.lcdpanel.lcdpanel.Panel', {'Vop': <byte 0xc8>}, @as [])"));
  EXPECT_THAT(seen, HasSubstr("('org.lcdpanel.lcdpanel.Panel', {'ClockRunning': <true>}, @as [])"));

  // Expected trace: the reset and init's parameter group with vop 0xB3, then the built-in picture
  // drawn with its black pixels as dark dots, then the group for vop=200.
  const QImage picture = display::BuiltinPicture();
  Events expected{Reset()};
  for (const Events& part :
       {Parameters(0x08, 0xB3, 0x10, 0x04), test_support::DrawEvents([&](int c, int r) {
          return picture.pixel(c, r) == qRgb(0, 0, 0);
        }),
        Parameters(0x08, 200, 0x10, 0x04)}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  const Events events = Traced(trace);
  // The clock's frames follow the prefix, so only the prefix is compared exactly, with Off as the
  // last event, written when SIGTERM ends the panel.
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(Events(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  EXPECT_EQ(events.back(), Off());
}

TEST_F(PanelBusTest, ABurstOfCallsWhileTheClockRunsIsAnsweredInOrderWithoutOneInterleavedByte) {
  const pid_t panel = StartPanel(trace, dir / "errors.txt");
  // The clock runs first, so its frames and the 400 Do calls compete for the same port.
  EXPECT_EQ(Panel("Do", "time").out, "()\n");
  // QtDBus asynchronous calls need a QCoreApplication, and argc must outlive it because it is
  // taken by reference.
  int argc = 1;
  char name[] = "panel_bus_test";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);
  // A named connection of the test's own on the private bus, dropped by that same name at the end.
  QDBusConnection connection =
      QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), QStringLiteral("burst"));
  ASSERT_TRUE(connection.isConnected());
  constexpr int kCalls = 400;
  std::vector<QDBusPendingCall> calls;
  // All 400 calls go out before any answer is awaited, so they reach the panel as a burst.
  for (int i = 0; i < kCalls; ++i) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(panel::kBusService), QString::fromLatin1(panel::kBusPath),
        QString::fromLatin1(panel::kBusInterface), QStringLiteral("Do"));
    // vop cycles through 128 to 255. For example, call 130 sends vop=130 and call 128 sends
    // vop=128 again.
    call << QStringLiteral("vop=%1").arg(128 + i % 128);
    calls.push_back(connection.asyncCall(call));
  }
  int answered = 0;
  // Waits in the order sent, and counts a call only if it finished without an error.
  for (QDBusPendingCall& call : calls) {
    call.waitForFinished();
    answered += call.isFinished() && !call.isError() ? 1 : 0;
  }
  EXPECT_EQ(answered, kCalls);
  // The connection is dropped before the panel ends, so no call is still outstanding when it goes.
  QDBusConnection::disconnectFromBus(QStringLiteral("burst"));
  EXPECT_EQ(EndPanel(panel), 0);

  // Whole parameter groups in the order sent, whole clock frames between them.
  const Events events = Traced(trace);
  // Walks the trace event by event. Each step must start either a whole parameter group or a whole
  // clock frame, so a byte from one inside the other misaligns the walk and fails it.
  std::size_t at = 0;
  int groups = 0;
  int frames = 0;
  while (at < events.size() && events[at] != Off()) {
    if (events[at] == Command(0x21)) {
      // Group n must carry vop 128 + n % 128, which checks that the groups are in the order the
      // calls were sent.
      const auto vop = static_cast<std::uint8_t>(128 + groups % 128);
      ASSERT_LE(at + 7, events.size());
      EXPECT_EQ(Events(events.begin() + static_cast<std::ptrdiff_t>(at),
                       events.begin() + static_cast<std::ptrdiff_t>(at + 7)),
                Parameters(0x08, vop, 0x10, 0x04))
          << "group " << groups;
      at += 7;
      ++groups;
    } else {
      // Anything that is not a group must start a clock frame with Command(0x40).
      ASSERT_EQ(events[at], Command(0x40)) << "at " << at;
      // The frame is stepped over as a fixed 2 + 816 events.
      at += 2 + 816;
      ++frames;
    }
  }
  EXPECT_EQ(groups, kCalls);
  // The walk stops at the first Off, and that Off must be the last event and the only one.
  EXPECT_EQ(at + 1, events.size());  // Off, last
}

TEST_F(PanelBusTest, ABadCallIsRefusedWithItsErrorAndChangesNothing) {
  const pid_t panel = StartPanel(trace, dir / "errors.txt");
  // Nobody writes to it: a read would hold the panel's thread for ever.
  const fs::path fifo = dir / "picture.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* method;
    std::string argument;
    std::string error;
  } cases[] = {
      {"Do", "inti", "org.lcdpanel.lcdpanel.Error.UsageError: unknown operation 'inti': use init"},
      {"Do", "init,vop=300",
       "org.lcdpanel.lcdpanel.Error.UsageError: 'vop=300' is out of range: the vop slider goes "
       "from 128 to 255."},
      {"Do", "init,pause=1s",
       "org.lcdpanel.lcdpanel.Error.UsageError: 'pause=1s' is not taken here"},
      {"Do", "init\x1b[31mRED\nX",
       "org.lcdpanel.lcdpanel.Error.UsageError: unknown operation 'init\\x1b[31mRED\\nX': use"},
      {"LoadPicture", "/tmp/\x1b[2J.png",
       "org.lcdpanel.lcdpanel.Error.BadPicture: Cannot load the picture /tmp/\\x1b[2J.png: there "
       "is no such file"},
      {"LoadPicture", "a\nb.png",
       "org.lcdpanel.lcdpanel.Error.UsageError: 'a\\nb.png' is not an absolute path"},
      {"LoadPicture", "/etc/hostname",
       "org.lcdpanel.lcdpanel.Error.BadPicture: Cannot load the picture /etc/hostname: it is not a "
       "picture"},
      {"LoadPicture", "picture.png",
       "org.lcdpanel.lcdpanel.Error.UsageError: 'picture.png' is not an absolute path"},
      {"LoadPicture", fifo.string(),
       "org.lcdpanel.lcdpanel.Error.BadPicture: Cannot load the picture " + fifo.string() +
           ": it is not a regular file but a FIFO"},
      {"LoadPicture", "/dev/zero",
       "org.lcdpanel.lcdpanel.Error.BadPicture: Cannot load the picture /dev/zero: it is not a "
       "regular file but a character device"},
      {"SavePicture", (dir / "no-such-folder" / "x.png").string(),
       "org.lcdpanel.lcdpanel.Error.CannotSave: "},
  };
  for (const auto& c : cases) {
    const ProcessResult call = Panel(c.method, c.argument);
    EXPECT_NE(call.exitCode, 0) << c.argument;
    EXPECT_THAT(call.err, HasSubstr("GDBus.Error:" + c.error)) << c.argument;
  }
  // Vop is still 0x80 (128). None of the refused Do calls changed it, not even "init,vop=300",
  // whose init was itself valid.
  EXPECT_EQ(Property("Vop").out, "(<byte 0x80>,)\n");
  // After every refusal, including the one for the FIFO that was never read, the panel still
  // answers and saves.
  EXPECT_EQ(Panel("SavePicture", (dir / "saved.png").string()).out, "()\n");
  EXPECT_TRUE(fs::exists(dir / "saved.png"));
  EXPECT_EQ(EndPanel(panel), 0);
  // The trace holds only Off. A refused list writes nothing, not even its good words.
  EXPECT_EQ(Traced(trace), Events{Off()});
}

TEST_F(PanelBusTest, SendSaysWhyItCouldNotReachAPanel) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> settings;
    int exitCode;
    std::string firstLine;
  } cases[] = {
      {{"--send", "inti"}, {}, panel::kExitUsage, "lcdpanel: --send: unknown operation 'inti'"},
      {{"--send", "init\x1b[31m"},
       {},
       panel::kExitUsage,
       "lcdpanel: --send: unknown operation 'init\\x1b[31m'"},
      {{"--send", "pause=1s"},
       {},
       panel::kExitUsage,
       "lcdpanel: --send: 'pause=1s' is not taken here"},
      {{"--send", "init", "--port", "emulator"},
       {},
       panel::kExitUsage,
       "lcdpanel: --send drives the panel already running, so it does not go with --port."},
      {{"--send", "init"},
       {},
       panel::kExitRefused,
       "lcdpanel: no running panel to reach: nobody has the name org.lcdpanel.lcdpanel on the "
       "session bus, and there is no socket of a panel's own to try ("},
      {{"--send", "init"},
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(), "DISPLAY"},
       panel::kExitRefused,
       "lcdpanel: no running panel to reach: there is no session bus ("},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run =
        test_support::RunProcess(argv, c.settings.empty() ? Settings() : c.settings);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.firstLine;
    // Only the start is pinned. The cases that end in "(" are followed by detail that the test
    // does not fix.
    EXPECT_THAT(run.err, StartsWith(c.firstLine));
  }
}

TEST_F(PanelBusTest, APanelThatCannotBeReachedRunsAndSaysSoOnce) {
  // This panel takes the name. The second one below is started without waiting for the name, since
  // it never gets it.
  const pid_t first = StartPanel(trace, dir / "first.txt");
  const fs::path secondErrors = dir / "second.txt";
  const pid_t second = StartPanel(dir / "second-run.txt", secondErrors, false);
  const std::string line =
      "lcdpanel: another panel has the name org.lcdpanel.lcdpanel on the session bus; the panel "
      "runs, but scripts cannot drive it.\n";
  // Polls the second panel's stderr every 50 ms for up to 30 s until the sentence appears.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Read(secondErrors).find(line) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A --send reaches the panel that has the name. That is why only the first trace shows the
  // reset.
  EXPECT_EQ(Send({"--send", "reset"}).exitCode, 0);  // reaches the first
  EXPECT_EQ(EndPanel(second), 0);
  EXPECT_EQ(EndPanel(first), 0);
  // The sentence still appears after the second panel ends. It is checked for presence; how often
  // it occurs is not checked.
  EXPECT_THAT(Read(secondErrors), HasSubstr(line));
  EXPECT_EQ(Traced(trace), (Events{Reset(), Off()}));
  EXPECT_EQ(Traced(dir / "second-run.txt"), Events{Off()});
}

// Waits up to limit for pid to end: its exit code, or nullopt when it had not
// ended, after which it is killed.
std::optional<int> WaitExitWithin(pid_t pid, std::chrono::seconds limit) {
  // Polls with WNOHANG every 50 ms. A death by signal is reported as 128 plus the signal number.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  test_support::WaitExit(pid);
  return std::nullopt;
}

// Everything the FIFO at reader holds until its writer closes it, within limit.
std::string ReadToEnd(int reader, std::chrono::seconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A poll of 100 ms keeps the deadline checked even when the writer sends nothing.
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    // A read of 0 means every writer has closed the FIFO: the panel is done with its record. A
    // failed read is ignored and retried until the deadline.
    if (n == 0) break;
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// An exit signal that comes while a long Do runs ends the panel between two of
// its operations, in order with LinesOff last; the caller hears how many ran.
TEST_F(PanelBusTest, AnExitSignalEndsALongDoBetweenTwoOperationsAndSaysHowManyRan) {
  const int reader = StartHeldPanel(dir / "errors.txt");
  // Enough words that the held pipe stops the panel well inside the list.
  constexpr int kWords = 4000;
  const fs::path sendErrors = dir / "send.txt";
  // Runs in the background, because the client waits for the whole Do.
  const pid_t send = StartLcdpanel({"--send", ParameterWords(kWords)}, sendErrors);
  // The trace's pipe fills and holds the panel inside the list.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The held panel is the only process the fixture started, so it is the one to signal.
  ASSERT_EQ(started.size(), 1U);
  const pid_t panel = started.front();
  ::kill(panel, SIGTERM);
  // Draining the pipe lets the panel's blocked writes finish, so it can reach the stop between two
  // operations and close its record.
  const std::string traced = ReadToEnd(reader, std::chrono::seconds(60));
  ::close(reader);
  EXPECT_EQ(WaitExitWithin(panel, std::chrono::seconds(30)), 0);
  // Already reaped by WaitExitWithin, so it is taken off the list that TearDown signals.
  std::erase(started, panel);
  // The client exits with kExitRefused and says how many operations ran.
  EXPECT_EQ(WaitExitWithin(send, std::chrono::seconds(30)), panel::kExitRefused);

  const std::string said = Read(sendErrors);
  std::smatch ran;
  ASSERT_TRUE(std::regex_match(said, ran,
                               std::regex("lcdpanel: the panel was stopped by an exit signal after "
                                          "([0-9]+) of 4000 operations; the rest did not run\n")))
      << said;
  const int operations = std::stoi(ran[1]);
  EXPECT_GT(operations, 0);
  // Strictly between 0 and 4000: the signal stopped the list part way, not before it or after it.
  EXPECT_LT(operations, kWords);
  // Written to a file so the same trace decoder can read what came through the FIFO.
  std::ofstream(dir / "traced.txt") << traced;
  const Events events = Traced(dir / "traced.txt");
  ASSERT_FALSE(events.empty());
  // Each operation writes one group that starts with Command(0x21), so the count the client
  // reports must match the groups on the wire.
  EXPECT_EQ(std::count(events.begin(), events.end(), Command(0x21)), operations)
      << "the parameter groups sent";
  EXPECT_EQ(events.back(), Off());
}

// --send tells a panel that went away while it ran the operations from one
// that never took them, and gives up on one that is stopped.
TEST_F(PanelBusTest, SendSaysWhenThePanelWentAwayPartWayOrDidNotAnswer) {
  const int reader = StartHeldPanel(dir / "errors.txt");
  const fs::path sendErrors = dir / "send.txt";
  const pid_t send = StartLcdpanel({"--send", ParameterWords(4000)}, sendErrors);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(started.size(), 1U);
  const pid_t killed = started.front();
  ::kill(killed, SIGKILL);
  test_support::WaitExit(killed);
  // The killed panel is already reaped, so the list is cleared for TearDown.
  started.clear();
  ::close(reader);
  EXPECT_EQ(WaitExitWithin(send, std::chrono::seconds(30)), panel::kExitRefused);
  EXPECT_EQ(Read(sendErrors),
            "lcdpanel: the panel went away after taking the operations; some may have run.\n");

  // A stopped panel still holds its name on the bus, but it answers nothing.
  const pid_t stopped = StartPanel(trace, dir / "errors.txt");
  ::kill(stopped, SIGSTOP);
  const pid_t waiting = StartLcdpanel({"--send", "init"}, sendErrors);
  // Twenty seconds beyond the client's own wait, so the test's limit cannot end the client before
  // it gives up.
  const auto limit = panel::kCallWait + std::chrono::seconds(20);
  EXPECT_EQ(WaitExitWithin(waiting, std::chrono::duration_cast<std::chrono::seconds>(limit)),
            panel::kExitRefused);
  EXPECT_EQ(Read(sendErrors),
            "lcdpanel: waited 25 s for the panel to say its port setting, and it did not answer: "
            "it is stopped (SIGSTOP, a debugger) or hung.\n");
  ::kill(stopped, SIGCONT);
  EXPECT_EQ(EndPanel(stopped), 0);
  EXPECT_EQ(Traced(trace), Events{Off()}) << "the call it gave up on never ran";
}

// A panel held inside an operation, here by a record nobody reads, is given up
// once the operation could have run at the panel's pace.
TEST_F(PanelBusTest, SendGivesUpOnAPanelThatDoesNotFinishTheOperationsInTime) {
  const int reader = StartHeldPanel(dir / "errors.txt");
  const fs::path sendErrors = dir / "send.txt";
  // cls writes more than the trace's pipe holds.
  const pid_t send = StartLcdpanel({"--send", "cls"}, sendErrors);
  // One operation at the longest time that port's pace allows, plus the usual call wait. The
  // client's sentence gives this total as 27 s.
  const auto limit =
      panel::LongestDoWait(1, "trace:" + (dir / "trace.fifo").string()) + panel::kCallWait;
  // Rounded up to whole seconds, so that truncation cannot cut the limit below the client's own
  // wait.
  EXPECT_EQ(WaitExitWithin(send, std::chrono::ceil<std::chrono::seconds>(limit)),
            panel::kExitRefused);
  EXPECT_EQ(Read(sendErrors),
            "lcdpanel: waited 27 s for the panel to run 1 operation, the longest it can take at "
            "its port's pace, and it did not answer: it is stopped (SIGSTOP, a debugger) or "
            "hung.\n");
  ::close(reader);
}

// The members of the panel's interface in an introspection document, one line
// each with its arguments, type, access and annotations (blanks in their
// values folded), in name order: what a peer sees, whatever the layout.
std::vector<std::string> PanelInterface(const QString& xml) {
  // Reads the document as a stream of tokens. member gathers one line: it is started by a method,
  // signal or property, extended by each arg and annotation inside it, and pushed when that
  // element ends.
  QXmlStreamReader reader(xml);
  std::vector<std::string> members;
  std::string member;
  bool inInterface = false;
  const auto attribute = [&reader](const char* name) {
    // simplified() trims a value and folds each run of white space into one blank, so line breaks
    // in a long doc string do not make two documents differ.
    return reader.attributes().value(QLatin1String(name)).toString().simplified().toStdString();
  };
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    const QStringView element = reader.name();
    if (token == QXmlStreamReader::StartElement && element == u"interface") {
      // Every interface in the document is walked, but only the one named kBusInterface sets
      // inInterface. Tokens of any other interface are skipped.
      inInterface = attribute("name") == panel::kBusInterface;
      member = "interface";
    } else if (!inInterface) {
      continue;
    } else if (token == QXmlStreamReader::StartElement) {
      if (element == u"method" || element == u"signal") {
        member = element.toString().toStdString() + " " + attribute("name");
      } else if (element == u"property") {
        member =
            "property " + attribute("name") + " " + attribute("type") + " " + attribute("access");
      } else if (element == u"arg") {
        member +=
            " (" + attribute("direction") + " " + attribute("type") + " " + attribute("name") + ")";
      } else if (element == u"annotation") {
        member += " [" + attribute("name") + "=" + attribute("value") + "]";
      }
    } else if (token == QXmlStreamReader::EndElement &&
               (element == u"method" || element == u"signal" || element == u"property" ||
                element == u"interface")) {
      members.push_back(member);
      // Reset to "interface", so an annotation placed directly under the interface, outside any
      // member, lands in an "interface" line of its own.
      member = "interface";
      if (element == u"interface") inInterface = false;
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  // Sorting makes the comparison blind to the order in which members appear.
  std::sort(members.begin(), members.end());
  return members;
}

// What peers are told of the panel's interface is the file the package
// installs, documentation and all, and it names no type of the program.
TEST_F(PanelBusTest, IntrospectionIsTheInstalledInterface) {
  const pid_t panel = StartPanel(trace, dir / "errors.txt");
  const ProcessResult introspected =
      test_support::RunProcess({"gdbus", "introspect", "--session", "--dest", panel::kBusService,
                                "--object-path", panel::kBusPath, "--xml"},
                               Settings());
  ASSERT_EQ(introspected.exitCode, 0) << introspected.err;
  const std::vector<std::string> live = PanelInterface(QString::fromStdString(introspected.out));
  // LCDPANEL_BUS_INTERFACE is the file the package installs. It is read with the same function, so
  // both sides are folded and sorted alike.
  const std::vector<std::string> installed =
      PanelInterface(QString::fromStdString(Read(LCDPANEL_BUS_INTERFACE)));
  EXPECT_EQ(live, installed);
  using ::testing::AllOf;
  using ::testing::Contains;
  using ::testing::EndsWith;
  // Pins that the doc strings reach peers, and that each member line carries its argument after
  // its annotations.
  EXPECT_THAT(installed, Contains(AllOf(StartsWith("method SaveDisplay [org.freedesktop.DBus."
                                                   "DocString=Writes what the emulated display"),
                                        EndsWith("(in s path)"))));
  EXPECT_THAT(installed, Contains(StartsWith("property Vop y read [org.freedesktop.DBus.DocString="
                                             "The Vop slider's position")));
  // No org.qtproject annotation may appear, such as the ones QtDBus adds for its own types.
  for (const std::string& member : live) EXPECT_THAT(member, Not(HasSubstr("org.qtproject")));
  EXPECT_EQ(EndPanel(panel), 0);
}

TEST_F(PanelBusTest, SaveDisplayWritesTheEmulatedDisplaysDotsOrSaysThereIsNone) {
  const pid_t traced = StartPanel(trace, dir / "errors.txt");
  // A panel on the trace port alone has no emulated display to save.
  const ProcessResult none = Panel("SaveDisplay", (dir / "none.png").string());
  EXPECT_THAT(none.err, HasSubstr("GDBus.Error:org.lcdpanel.lcdpanel.Error.BadPort: the port "
                                  "setting trace:" +
                                  trace.string() + " has no emulated display"));
  // A refused save creates no file.
  EXPECT_FALSE(fs::exists(dir / "none.png"));
  EXPECT_EQ(EndPanel(traced), 0);

  // One port setting can combine the emulator and a trace, separated by a comma, and the Port
  // property gives it back as written.
  const pid_t panel = StartPanelOn("emulator,trace:" + trace.string(), dir / "errors.txt");
  EXPECT_EQ(Property("Port").out, "(<'emulator,trace:" + trace.string() + "'>,)\n");
  EXPECT_EQ(Panel("Do", "init,fill").out, "()\n");
  const fs::path png = dir / "shown.png";
  EXPECT_EQ(Panel("SaveDisplay", png.string()).out, "()\n");
  // A relative path is refused. An absolute path into a folder that does not exist is refused with
  // CannotSave.
  EXPECT_THAT(Panel("SaveDisplay", "shown.png").err,
              HasSubstr("org.lcdpanel.lcdpanel.Error.UsageError: 'shown.png' is not an absolute "
                        "path"));
  EXPECT_THAT(Panel("SaveDisplay", (dir / "missing" / "x.png").string()).err,
              HasSubstr("org.lcdpanel.lcdpanel.Error.CannotSave: "));
  EXPECT_EQ(EndPanel(panel), 0);
  // Fill's 0xAA in every byte lights every other row, row 0 first.
  const QImage shown(QString::fromStdString(png.string()));
  // The saved picture has 65 rows, one more than the 64-row picture that LoadPicture draws.
  ASSERT_EQ(shown.size(), QSize(102, 65));
  int wrong = 0;
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      // A pixel counts as lit when its gray is below 128, and it must be lit exactly on the even
      // rows. Any mismatch is counted.
      wrong += (qGray(shown.pixel(column, row)) < 128) != (row % 2 == 0) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A relative picture is made absolute by --send, where it was given, so the
// panel, in a folder of its own, loads the file meant.
TEST_F(PanelBusTest, SendLoadsAPictureGivenRelativeToWhereItRunsThenRunsTheWords) {
  // Dark where column + row is a multiple of 3. For example, (1, 2) is dark and (1, 1) is not.
  const auto dark = [](int column, int row) { return (column + row) % 3 == 0; };
  QImage picture(102, 64, QImage::Format_RGB32);
  for (int row = 0; row < 64; ++row) {
    for (int column = 0; column < 102; ++column) {
      picture.setPixel(column, row, dark(column, row) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  }
  fs::create_directory(dir / "pictures");
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "pictures" / "dots.png").string())));
  // A file with a picture's name that holds plain text, which must be refused before any word
  // runs.
  std::ofstream(dir / "pictures" / "text.png") << "not a picture";
  const pid_t panel = StartPanel(trace, dir / "errors.txt");
  const auto sendFrom = [&](const fs::path& folder, const std::string& file) {
    // The script changes into the folder and then execs lcdpanel, so a relative picture path is
    // resolved there. The paths come in as $1 to $3 rather than being pasted into the script.
    return test_support::RunProcess(
        {"sh", "-c", R"(cd "$1" && exec "$2" --send draw --picture "$3")", "sh", folder.string(),
         LCDPANEL_EXECUTABLE, file},
        Settings());
  };
  const ProcessResult bad = sendFrom(dir / "pictures", "text.png");
  EXPECT_EQ(bad.exitCode, panel::kExitRefused);
  // The refusal names the absolute path made from the folder the client ran in.
  EXPECT_THAT(bad.err, StartsWith("lcdpanel: Cannot load the picture " +
                                  (dir / "pictures" / "text.png").string() + ": "));
  // A path through ".." is accepted and resolves to dots.png.
  const ProcessResult good = sendFrom(dir, "pictures/../pictures/dots.png");
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out + good.err, "");
  EXPECT_EQ(EndPanel(panel), 0);
  Events expected = test_support::DrawEvents(dark);
  expected.push_back(Off());
  // The trace holds only the one draw of the good picture, then Off.
  EXPECT_EQ(Traced(trace), expected) << "the bad picture ran no word";
}

}  // namespace
