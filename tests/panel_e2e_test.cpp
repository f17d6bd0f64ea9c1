// Runs the real executable in a real X server, presses keys through it, ends
// the program with SIGTERM and reads back the trace and the capture it left.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_process.h"
#include "tests/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using testing_wire::Command;
using testing_wire::Data;
using testing_wire::LinkEvent;
using testing_wire::RunProcess;
using testing_wire::StartProcess;
using testing_wire::WaitExit;

// Runs a short X client on display to its end and returns what it printed.
std::string RunOn(const std::string& display, const std::vector<std::string>& argv) {
  return RunProcess(argv, {"DISPLAY=" + display}).out;
}

class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_ = StartProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         "1024x768x24", "-nolisten", "tcp"},
                        {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The server writes its display number and a newline once it takes
    // connections; closing the pipe before the newline would stop it.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      WaitExit(pid_);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  [[nodiscard]] const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::vector<portio::PortWrite> ReadTrace(const fs::path& file, std::string* badLine) {
  std::vector<portio::PortWrite> writes;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    unsigned port = 0;
    unsigned value = 0;
    char tail = 0;
    char canonical[32];
    if (std::sscanf(line.c_str(), "0x%3x 0x%2x%c", &port, &value, &tail) != 2 ||
        (std::snprintf(canonical, sizeof canonical, "0x%03x 0x%02x", port, value),
         line != canonical)) {
      *badLine = line;
      break;
    }
    writes.push_back({static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value)});
  }
  return writes;
}

TEST(PanelEndToEndTest, KeysThroughTheXServerReachTheWireInOrder) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const std::string display = x.Display();

  const fs::path dir = fs::path(LCDPANEL_ARTIFACTS);
  fs::create_directories(dir);
  const fs::path trace = dir / "e2e-trace.txt";
  fs::remove(trace);
  const fs::path shots = dir / "e2e-capture";
  fs::remove_all(shots);

  const pid_t panel = StartProcess(
      {LCDPANEL_EXECUTABLE},
      {"DISPLAY=" + display, "LCDPANEL_PORT=trace:" + trace.string() + ",capture:" + shots.string(),
       "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN});
  ASSERT_GT(panel, 0);

  const std::string window =
      RunOn(display, {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$"});
  ASSERT_FALSE(window.empty());
  const std::string id = window.substr(0, window.find('\n'));
  // Without a window manager nobody gives the window the keyboard; do it and
  // wait until the server says it is done.
  RunOn(display, {"xdotool", "windowfocus", "--sync", id});

  // The labels column shows the stored texts until the slider step at the end.
  const std::vector<std::string> labels{"import",       "-window", id,     "-crop",
                                        "56x164+400+0", "+repage", "rgb:-"};
  const std::string before = RunOn(display, labels);
  ASSERT_FALSE(before.empty());

  // "init"; Tab x4 to "Reset"; Tab x3 to "Fill102"; Tab x2 to TrackBar2, one step right.
  RunOn(display, {"xdotool", "key", "--delay", "30", "space", "Tab", "Tab", "Tab", "Tab", "space",
                  "Tab", "Tab", "Tab", "space", "Tab", "Tab", "Right"});
  // Events are handled in order, so once the labels changed every key was handled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (RunOn(display, labels) == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  RunOn(display, {"import", "-window", "root", (dir / "panel-e2e.png").string()});

  ::kill(panel, SIGTERM);
  EXPECT_EQ(WaitExit(panel), 0);

  std::string badLine;
  const auto writes = ReadTrace(trace, &badLine);
  EXPECT_EQ(badLine, "");
  std::string error;
  const auto events = testing_wire::Decode(writes, &error);
  EXPECT_EQ(error, "");

  std::vector<LinkEvent> expected{testing_wire::Reset()};
  for (std::uint8_t c : {0x21, 0x08, 0xB3, 0x10, 0x04, 0x20, 0x0C}) expected.push_back(Command(c));
  expected.push_back(testing_wire::Reset());
  for (int i = 0; i < 102; ++i) expected.push_back(Data(static_cast<std::uint8_t>(0xFF - i)));
  for (std::uint8_t c : {0x21, 0x08, 0x81, 0x10, 0x04, 0x20, 0x0C}) expected.push_back(Command(c));
  expected.push_back(testing_wire::Off());
  EXPECT_EQ(events, expected);
  EXPECT_EQ(writes.size(), 121U + 2U + 1734U + 119U + 1U);

  // A frame for each change of the glass: init shows the memory's noise,
  // Reset blanks it, Fill102 writes behind the blank glass, the slider's
  // "display normal" shows noise and ramp, LinesOff at the end blanks it.
  const auto frame = [&shots](const char* name) {
    std::ifstream in(shots / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 4);
  EXPECT_NE(frame("0001.png"), frame("0002.png"));
  EXPECT_NE(frame("0003.png"), frame("0002.png"));
  EXPECT_NE(frame("0003.png"), frame("0001.png"));
  EXPECT_EQ(frame("0004.png"), frame("0002.png"));
  EXPECT_FALSE(frame("0002.png").empty());
}

}  // namespace
