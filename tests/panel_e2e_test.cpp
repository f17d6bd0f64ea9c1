// Runs the real executable in a real X server, presses keys through it, ends
// the program with SIGTERM or by taking the X server away, and reads back the
// records and the capture it left.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/ppdev.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mocked_gpio_chip.h"
#include "tests/support/mocked_nodes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::Data;
using test_support::Hex;
using test_support::InitEvents;
using test_support::LinkEvent;
using test_support::MockedNodes;
using test_support::Pointed;
using test_support::RunProcess;
using test_support::StartProcess;
using test_support::StartWithErrorsTo;
using test_support::WaitExit;
using ::testing::ElementsAre;

// Runs a short X client on display to its end and returns what it printed.
std::string RunOn(const std::string& display, const std::vector<std::string>& argv) {
  return RunProcess(argv, {"DISPLAY=" + display}).out;
}

class XServer {
 public:
  // screen: width x height x depth.
  explicit XServer(const std::string& screen = "1024x768x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_ = StartProcess(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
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
  ~XServer() { Kill(SIGTERM); }

  void Kill(int signal) {
    if (pid_ > 0) {
      ::kill(pid_, signal);
      WaitExit(pid_);
    }
    pid_ = -1;
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  [[nodiscard]] const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

using test_support::ReadTrace;

fs::path Artifact(const std::string& name) {
  const fs::path dir = fs::path(LCDPANEL_ARTIFACTS);
  fs::create_directories(dir);
  fs::remove(dir / name);
  return dir / name;
}

// The window's controls in tab order, by their object names in form1.ui.
std::vector<std::string> TabOrder() {
  std::ifstream ui(LCDPANEL_FORM1_UI);
  EXPECT_TRUE(ui) << LCDPANEL_FORM1_UI;
  std::vector<std::string> order;
  const std::string open = "<tabstop>";
  for (std::string line; std::getline(ui, line);) {
    const std::size_t at = line.find(open);
    if (at == std::string::npos) continue;
    const std::size_t start = at + open.size();
    order.push_back(line.substr(start, line.find('<', start) - start));
  }
  return order;
}

// A key pressed on a control of the window, named by its object name.
struct KeyOn {
  const char* control;
  const char* key;
};

// The keys that press each key on its control in turn, reaching each control
// with Tab in the window's tab order from "init", which has the focus at start.
std::vector<std::string> KeysOn(std::initializer_list<KeyOn> presses) {
  const std::vector<std::string> order = TabOrder();
  std::size_t focus = 0;
  std::vector<std::string> keys;
  for (const KeyOn& press : presses) {
    const auto at = std::find(order.begin(), order.end(), press.control);
    EXPECT_NE(at, order.end()) << press.control << " is not in the tab order";
    if (at == order.end()) continue;
    const auto target = static_cast<std::size_t>(at - order.begin());
    for (; focus != target; focus = (focus + 1) % order.size()) keys.emplace_back("Tab");
    keys.emplace_back(press.key);
  }
  return keys;
}

// The panel, started on an X server with environment settings (as
// test_support::EnvironmentWith takes them, the port's among them) and
// arguments, its stderr going to a file, once its window is up.
class Panel {
 public:
  Panel(const std::string& display, const std::vector<std::string>& settings,
        const fs::path& errors, const std::vector<std::string>& arguments = {})
      : display_(display) {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                         "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN};
    environment.insert(environment.end(), settings.begin(), settings.end());
    pid_ = StartWithErrorsTo(argv, environment, errors);
    if (pid_ <= 0) return;
    const std::string window =
        RunOn(display, {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$"});
    window_ = window.substr(0, window.find('\n'));
    // Without a window manager nobody gives the window the keyboard; do it and
    // wait until the server says it is done.
    if (!window_.empty()) RunOn(display, {"xdotool", "windowfocus", "--sync", window_});
  }

  [[nodiscard]] bool Up() const { return pid_ > 0 && !window_.empty(); }

  // Presses keys, the last of which moves a slider, and returns once the
  // labels beside the sliders show it: events are handled in order, so then
  // every key was handled.
  void PressKeysEndingOnASlider(const std::vector<std::string>& keys) const {
    // The labels column shows the stored texts until the first slider step.
    const std::vector<std::string> labels{"import",       "-window", window_, "-crop",
                                          "56x164+400+0", "+repage", "rgb:-"};
    const std::string before = RunOn(display_, labels);
    ASSERT_FALSE(before.empty());
    std::vector<std::string> press{"xdotool", "key", "--delay", "30"};
    press.insert(press.end(), keys.begin(), keys.end());
    RunOn(display_, press);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RunOn(display_, labels) == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Sends signal, if any, and waits for the end: the exit code.
  [[nodiscard]] int End(int signal) const {
    if (signal != 0) ::kill(pid_, signal);
    return WaitExit(pid_);
  }

 private:
  std::string display_;
  pid_t pid_ = -1;
  std::string window_;
};

// /dev/parport0 as a free port: it takes the ppdev requests and writes them
// down in order, a write as the trace line of its register and value.
int AnswerAsParport(gulong request, UMockdevIoctlData* argument, std::vector<std::string>& log) {
  if (request == PPCLAIM || request == PPRELEASE) {
    log.emplace_back(request == PPCLAIM ? "PPCLAIM" : "PPRELEASE");
    return 0;
  }
  if (request != PPWDATA && request != PPWCONTROL) {
    log.push_back("ioctl " + Hex(request));
    return ENOTTY;
  }
  const char* port = request == PPWDATA ? "0x378" : "0x37a";
  const Pointed<std::uint8_t> value(argument);
  if (!value.Readable()) {
    log.push_back(std::string(port) + " unreadable");
    return EFAULT;
  }
  char line[16];
  std::snprintf(line, sizeof line, "%s 0x%02x", port, value.value);
  log.emplace_back(line);
  return 0;
}

// /dev/gpiochip0 as a chip whose line 23 a driver holds: it refuses every
// line request as busy, and tells who holds line 23 when asked.
MockedNodes::Answer AnswerAsBusyGpioChip() {
  return test_support::AnswerAsGpioChip([](gpio_v2_line_request& /*lines*/) { return EBUSY; },
                                        [](gpio_v2_line_info& line) {
                                          if (line.offset != 23) return;
                                          line.flags =
                                              GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT;
                                          std::strcpy(line.consumer, "spi0 CS0");
                                        });
}

// Where two long lists of calls part, told briefly; empty when they do not.
std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& expected) {
  const auto [a, b] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  if (a == got.end() && b == expected.end()) return "";
  return "call " + std::to_string(a - got.begin()) + " of " + std::to_string(got.size()) + " is " +
         (a == got.end() ? "missing" : "\"" + *a + "\"") + " where " +
         std::to_string(expected.size()) + " calls have " +
         (b == expected.end() ? "none" : "\"" + *b + "\"");
}

std::vector<LinkEvent> DecodeTrace(const fs::path& trace, std::size_t* writeCount) {
  std::string badLine;
  const auto writes = ReadTrace(trace, &badLine);
  EXPECT_EQ(badLine, "");
  std::string error;
  auto events = test_support::Decode(writes, &error);
  EXPECT_EQ(error, "");
  *writeCount = writes.size();
  return events;
}

// A black and white picture of 102 x 64 dots, which the panel takes dot for
// dot, as a PBM file: 1 is black.
void WritePbm(const fs::path& file, const std::function<bool(int column, int row)>& dark) {
  std::ofstream pbm(file);
  pbm << "P1\n102 64\n";
  for (int row = 0; row < 64; ++row) {
    for (int column = 0; column < 102; ++column) pbm << (dark(column, row) ? "1 " : "0 ");
    pbm << '\n';
  }
}

// Reads the files the panel leaves.
using PanelEndToEndTest = test_support::TempDirTest;

TEST_F(PanelEndToEndTest, KeysThroughTheXServerReachTheWireInOrder) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const fs::path trace = Artifact("e2e-trace.txt");
  const fs::path shots = dir / "capture";
  const Panel panel(x.Display(),
                    {"LCDPANEL_PORT=trace:" + trace.string() + ",capture:" + shots.string()},
                    Artifact("e2e-stderr.txt"));
  ASSERT_TRUE(panel.Up());

  // "init", "Reset", "Fill102", then TrackBar2 one step right.
  panel.PressKeysEndingOnASlider(KeysOn(
      {{"Button3", "space"}, {"Button2", "space"}, {"Button8", "space"}, {"TrackBar2", "Right"}}));
  RunOn(x.Display(), {"import", "-window", "root", Artifact("panel-e2e.png").string()});
  EXPECT_EQ(panel.End(SIGTERM), 0);

  std::size_t writes = 0;
  const auto events = DecodeTrace(trace, &writes);

  std::vector<LinkEvent> expected = InitEvents();
  expected.push_back(test_support::Reset());
  for (int i = 0; i < 102; ++i) expected.push_back(Data(static_cast<std::uint8_t>(0xFF - i)));
  for (std::uint8_t c : {0x21, 0x08, 0x81, 0x10, 0x04, 0x20, 0x0C}) expected.push_back(Command(c));
  expected.push_back(test_support::Off());
  EXPECT_EQ(events, expected);
  EXPECT_EQ(writes, 121U + 2U + 1734U + 119U + 1U);

  // A frame for each change of the glass: init shows the memory's noise,
  // Reset blanks it, Fill102 writes behind the blank glass, the slider's
  // "display normal" shows noise and ramp, LinesOff at the end blanks it.
  const auto frame = [&shots](const char* name) { return Read(shots / name); };
  EXPECT_THAT(Names(shots), ElementsAre("0001.png", "0002.png", "0003.png", "0004.png"));
  EXPECT_NE(frame("0001.png"), frame("0002.png"));
  EXPECT_NE(frame("0003.png"), frame("0002.png"));
  EXPECT_NE(frame("0003.png"), frame("0001.png"));
  EXPECT_EQ(frame("0004.png"), frame("0002.png"));
  EXPECT_FALSE(frame("0002.png").empty());
}

TEST_F(PanelEndToEndTest, APictureGivenWithPictureIsWhatDrawSends) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const auto dark = [](int column, int row) { return (column * 7 + row * 3) % 5 == 0; };
  const fs::path picture = dir / "pattern.pbm";
  WritePbm(picture, dark);
  const fs::path trace = Artifact("e2e-picture.txt");
  const Panel panel(x.Display(), {"LCDPANEL_PORT=trace:" + trace.string()},
                    Artifact("e2e-picture-stderr.txt"),
                    {"--picture", picture.string(), "--dither", "diffuse"});
  ASSERT_TRUE(panel.Up());

  // "Draw", then TrackBar2 one step right.
  panel.PressKeysEndingOnASlider(KeysOn({{"Button5", "space"}, {"TrackBar2", "Right"}}));
  RunOn(x.Display(), {"import", "-window", "root", Artifact("panel-picture.png").string()});
  EXPECT_EQ(panel.End(SIGTERM), 0);

  std::vector<LinkEvent> expected = test_support::DrawEvents(dark);
  for (std::uint8_t c : {0x21, 0x08, 0x81, 0x10, 0x04, 0x20, 0x0C}) expected.push_back(Command(c));
  expected.push_back(test_support::Off());
  std::size_t writes = 0;
  EXPECT_EQ(DecodeTrace(trace, &writes), expected);
}

// Where /dev/parport0 exists, a start without a port setting drives it through
// ppdev; umockdev answers for the kernel. The port is claimed before the first
// write and released after LinesOff, and in between it gets exactly the writes
// that a trace records for the same keys.
TEST_F(PanelEndToEndTest, AutoDrivesAnExistingParallelPortWithTheWritesATraceRecords) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  // "init", "Cls", "Draw", then TrackBar2 one step right.
  const std::vector<std::string> keys = KeysOn(
      {{"Button3", "space"}, {"Button1", "space"}, {"Button5", "space"}, {"TrackBar2", "Right"}});

  const fs::path trace = Artifact("e2e-ppdev-trace.txt");
  {
    const Panel panel(x.Display(), {"LCDPANEL_PORT=trace:" + trace.string()},
                      Artifact("e2e-ppdev-trace-stderr.txt"));
    ASSERT_TRUE(panel.Up());
    panel.PressKeysEndingOnASlider(keys);
    EXPECT_EQ(panel.End(SIGTERM), 0);
  }
  std::vector<std::string> expected{"PPCLAIM"};
  {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with('#')) expected.push_back(line);  // not the operations' times
    }
  }
  expected.emplace_back("PPRELEASE");
  std::size_t writes = 0;
  const std::vector<LinkEvent> events = DecodeTrace(trace, &writes);
  ASSERT_GT(events.size(), InitEvents().size() + std::size_t{9} * 102)
      << "init, Cls and Draw were not sent";
  EXPECT_EQ(std::vector<LinkEvent>(events.begin(), events.begin() + InitEvents().size()),
            InitEvents());
  EXPECT_EQ(events.back(), test_support::Off());

  const MockedNodes parport(
      {{LCDPANEL_UMOCKDEV "/parport0.umockdev", "/dev/parport0", AnswerAsParport}});
  ASSERT_EQ(parport.Error(), "");
  std::vector<std::string> settings = MockedNodes::PreloadSettings();
  settings.emplace_back("LCDPANEL_PORT");
  const fs::path errors = Artifact("e2e-ppdev-stderr.txt");
  const Panel panel(x.Display(), settings, errors);
  ASSERT_TRUE(panel.Up()) << Read(errors);
  panel.PressKeysEndingOnASlider(keys);
  EXPECT_EQ(panel.End(SIGTERM), 0) << Read(errors);
  EXPECT_EQ(FirstDifference(parport.Calls(), expected), "");
}

// The GPIO chip through the real program and the kernel's request numbers and
// structures: listed with what it is, and a start on it that finds a line held
// by a driver is refused naming that driver, after asking for exactly the
// mapped lines. umockdev cannot hand out the descriptor of requested lines, so
// the writes through them are tested through the back end's seam.
TEST_F(PanelEndToEndTest, AGpioChipIsListedAndALineHeldByADriverRefusesTheStart) {
  const MockedNodes chip(
      {{LCDPANEL_UMOCKDEV "/gpiochip0.umockdev", "/dev/gpiochip0", AnswerAsBusyGpioChip()}});
  ASSERT_EQ(chip.Error(), "");
  std::vector<std::string> settings = MockedNodes::PreloadSettings();
  settings.insert(settings.end(), {"LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN, "DISPLAY",
                                   "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"});
  const test_support::ProcessResult listed =
      RunProcess({LCDPANEL_EXECUTABLE, "--list-ports"}, settings);
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_THAT(
      listed.out,
      ::testing::HasSubstr("GPIO chips (gpio:PATH;pinN=LINE...):\n"
                           "  gpio:/dev/gpiochip0 (gpiochip0, label gpio-sim.0-node0, 54 lines; "));

  const fs::path errors = dir / "stderr.txt";
  const pid_t panel =
      StartWithErrorsTo({LCDPANEL_EXECUTABLE, "--port",
                         "gpio:/dev/gpiochip0;pin1=17;pin14=27;pin2=22;pin3=23;pin4=24;pin5=25"},
                        settings, errors);
  ASSERT_GT(panel, 0);
  // The refusal is told on stderr and in a box that waits for OK.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Read(errors).find("in use") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(panel, SIGTERM);
  EXPECT_EQ(WaitExit(panel), 1);
  EXPECT_THAT(Read(errors),
              ::testing::HasSubstr("line 23 (for pin 3) of /dev/gpiochip0 is in use by "
                                   "\"spi0 CS0\". Stop that program"));
  // In pin order 1, 2, 3, 4, 5, 14 as outputs (flag 0x8); their first levels
  // (attribute 2, output values): pins 1 and 14 high, the data lines low.
  EXPECT_THAT(chip.Calls(),
              ElementsAre("chip info",  // the listing's
                          "chip info",
                          "request 17 22 23 24 25 27 as \"lcdpanel\" flags 0x8 attribute 2 "
                          "values 0x21 mask 0x3f",
                          "line info 17", "line info 22", "line info 23"));
}

// Our VCD read back into register writes, one per time step: the step's
// levels give both registers, and the write is to the one whose pins changed;
// a step that changed nothing rewrote the data register, as a control write
// always moves the clock. Within an operation the steps are a microsecond
// apart, and a gap of a few rewrote the data register that often; a longer
// one is the time between two operations. The file may end without the
// closing step that a finished run writes.
std::vector<test_support::PortWrite> WritesFromVcd(const std::string& text) {
  std::map<std::string, const parport::Pin*> wires;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line != "$enddefinitions $end") {
    std::istringstream words(line);
    std::string var;
    std::string type;
    std::string width;
    std::string id;
    std::string name;
    if (words >> var >> type >> width >> id >> name && var == "$var") {
      const auto pin = std::find_if(parport::kPins.begin(), parport::kPins.end(),
                                    [&name](const parport::Pin& p) { return p.name == name; });
      if (pin != parport::kPins.end()) wires[id] = &*pin;
    }
  }
  std::map<const parport::Pin*, char> levels;
  std::vector<test_support::PortWrite> writes;
  std::optional<std::uint8_t> data;
  std::optional<std::uint8_t> control;
  long step = -1;
  const auto endStep = [&] {
    // The header's step, where no write has set a level yet, is no write.
    const bool unknown = std::all_of(levels.begin(), levels.end(),
                                     [](const auto& wire) { return wire.second == 'x'; });
    if (step < 0 || unknown) return;
    std::uint8_t newData = 0;
    std::uint8_t newControl = 0;
    bool controlKnown = true;
    for (const auto& [pin, level] : levels) {
      if (pin->source == parport::Register::kData) {
        newData |= pin->BitFor(level == '1');
      } else if (level == 'x') {
        controlKnown = false;
      } else {
        newControl |= pin->BitFor(level == '1');
      }
    }
    const bool toControl = data == newData && controlKnown && control != newControl;
    writes.push_back(toControl ? test_support::PortWrite{parport::kControlRegister, newControl}
                               : test_support::PortWrite{parport::kDataRegister, newData});
    data = newData;
    if (controlKnown) control = newControl;
  };
  while (std::getline(in, line)) {
    if (line.starts_with('#')) {
      const long next = std::stol(line.substr(1));
      endStep();
      // Steps without a change in between rewrote the data register.
      constexpr long kMostQuiet = 16;
      for (long quiet = step + 1; data && next - step <= kMostQuiet && quiet < next; ++quiet) {
        writes.push_back({parport::kDataRegister, *data});
      }
      step = next;
    } else if (line.size() >= 2 && (line[0] == '0' || line[0] == '1' || line[0] == 'x')) {
      const auto wire = wires.find(line.substr(1));
      if (wire != wires.end()) levels[wire->second] = line[0];
    }
  }
  endStep();
  return writes;
}

TEST_F(PanelEndToEndTest, LosingTheXServerStillEndsWithLinesOffAndWholeRecords) {
  XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const fs::path trace = Artifact("e2e-xloss.txt");
  const fs::path vcd = Artifact("e2e-xloss.vcd");
  const fs::path errors = Artifact("e2e-xloss-stderr.txt");
  const fs::path shots = dir / "capture";
  const Panel panel(x.Display(),
                    {"LCDPANEL_PORT=trace:" + trace.string() + ",vcd:" + vcd.string() +
                     ",capture:" + shots.string()},
                    errors);
  ASSERT_TRUE(panel.Up());

  // "init", then TrackBar2 one step right.
  panel.PressKeysEndingOnASlider(KeysOn({{"Button3", "space"}, {"TrackBar2", "Right"}}));
  x.Kill(SIGKILL);
  // Qt's X11 plugin ends the process with its own exit code, 1.
  EXPECT_EQ(panel.End(0), 1);
  EXPECT_THAT(Read(errors), ::testing::HasSubstr("X11 connection broke"));

  std::size_t writes = 0;
  std::vector<LinkEvent> expected = InitEvents();
  for (std::uint8_t c : {0x21, 0x08, 0x81, 0x10, 0x04, 0x20, 0x0C}) expected.push_back(Command(c));
  expected.push_back(test_support::Off());
  EXPECT_EQ(DecodeTrace(trace, &writes), expected);
  EXPECT_EQ(writes, 121U + 119U + 1U);
  // The VCD is closed too: its last step ends one write after the last write.
  const std::string levels = Read(vcd);
  std::vector<long> steps;
  std::istringstream lines(levels);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('#')) steps.push_back(std::stol(line.substr(1)));
  }
  ASSERT_GE(steps.size(), 2U);
  EXPECT_TRUE(levels.ends_with("\n#" + std::to_string(steps.back()) + "\n"));
  EXPECT_EQ(steps.back(), steps[steps.size() - 2] + 1) << "LinesOff is one write";
  EXPECT_EQ(WritesFromVcd(levels).size(), writes + 1) << "the closing step reads as one more";
  // The capture took the end too: the noise that init shows, then the blank
  // glass after LinesOff.
  EXPECT_THAT(Names(shots), ElementsAre("0001.png", "0002.png"));
}

// A run killed outright (SIGKILL, the OOM killer, a power cut) leaves its
// records whole up to the last operation that ended: each operation reaches
// the files at its end.
TEST_F(PanelEndToEndTest, ARunKilledOutrightLeavesRecordsWholeToItsLastOperation) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const auto dark = [](int column, int row) { return (column + 2 * row) % 7 == 0; };
  const fs::path picture = dir / "pattern.pbm";
  WritePbm(picture, dark);
  const fs::path trace = Artifact("e2e-killed.txt");
  const fs::path vcd = Artifact("e2e-killed.vcd");
  const fs::path shots = dir / "capture";
  // The trace last: once it holds the Draw, the others have theirs.
  const Panel panel(x.Display(),
                    {"LCDPANEL_PORT=capture:" + shots.string() + ",vcd:" + vcd.string() +
                     ",trace:" + trace.string()},
                    Artifact("e2e-killed-stderr.txt"), {"--picture", picture.string()});
  ASSERT_TRUE(panel.Up());

  std::vector<LinkEvent> expected = InitEvents();
  const std::vector<LinkEvent> cls = [] {
    std::vector<LinkEvent> events{Command(0x40), Command(0x80)};
    events.insert(events.end(), 918, Data(0x00));
    return events;
  }();
  expected.insert(expected.end(), cls.begin(), cls.end());
  const std::vector<LinkEvent> draw = test_support::DrawEvents(dark);
  expected.insert(expected.end(), draw.begin(), draw.end());
  const std::size_t writes = 121 + (cls.size() + draw.size()) * 17;
  ASSERT_EQ(writes, 29684U);

  // "init", "Cls", "Draw".
  std::vector<std::string> press{"xdotool", "key", "--delay", "30"};
  for (const std::string& key :
       KeysOn({{"Button3", "space"}, {"Button1", "space"}, {"Button5", "space"}})) {
    press.push_back(key);
  }
  RunOn(x.Display(), press);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code error;
  while (fs::file_size(trace, error) < writes * 11 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(panel.End(SIGKILL), 128 + SIGKILL);

  std::size_t traced = 0;
  EXPECT_EQ(DecodeTrace(trace, &traced), expected);
  EXPECT_EQ(traced, writes);
  const std::vector<test_support::PortWrite> levels = WritesFromVcd(Read(vcd));
  EXPECT_EQ(levels.size(), writes);
  std::string vcdError;
  EXPECT_EQ(test_support::Decode(levels, &vcdError), expected);
  EXPECT_EQ(vcdError, "");
  // Frames of init's noise, the cleared glass and the picture, each whole.
  ASSERT_THAT(Names(shots), ElementsAre("0001.png", "0002.png", "0003.png"));
  const std::string drawn = Read(shots / "0003.png");
  EXPECT_THAT(drawn, ::testing::EndsWith(std::string("IEND\xae\x42\x60\x82", 8)));
  EXPECT_NE(drawn, Read(shots / "0002.png"));
}

TEST_F(PanelEndToEndTest, ARecordThatLostWritesEndsTheRunWithItsOwnExitCode) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const fs::path trace = Artifact("e2e-full.txt");
  const fs::path errors = Artifact("e2e-full-stderr.txt");
  // The only flush of a short run comes at its end, after LinesOff.
  const Panel panel(x.Display(), {"LCDPANEL_PORT=trace:" + trace.string() + ",trace:/dev/full"},
                    errors);
  ASSERT_TRUE(panel.Up());
  EXPECT_EQ(panel.End(SIGTERM), 3);
  EXPECT_THAT(Read(errors),
              ::testing::HasSubstr("trace:/dev/full is incomplete: it lacks the last 1 of the "
                                   "run's 1 writes (No space left on device)."));
  std::size_t writes = 0;
  EXPECT_EQ(DecodeTrace(trace, &writes), std::vector<LinkEvent>{test_support::Off()});
}

// An exit signal while the box that refuses the start is open closes it, and
// the run ends as the refusal it is.
TEST_F(PanelEndToEndTest, ExitSignalWhileTheRefusalIsShownEndsWithTheRefusalsCode) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t panel = StartProcess(
        {LCDPANEL_EXECUTABLE},
        {"DISPLAY=" + x.Display(), "LCDPANEL_PORT=trace:/lcdpanel-no-such-folder/trace.txt",
         "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN});
    ASSERT_GT(panel, 0);
    const std::string box = RunOn(
        x.Display(), {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^lcdpanel$"});
    ASSERT_FALSE(box.empty());
    ::kill(panel, signal);
    EXPECT_EQ(WaitExit(panel), 1);
  }
}

// A record into a pipe whose reader has gone fails as any write does: the run
// goes on to its orderly end, with LinesOff last on every other port.
TEST_F(PanelEndToEndTest, ARecordIntoAPipeWhoseReaderQuitIsAWriteFailureNotTheEnd) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const fs::path fifo = dir / "fifo";
  const fs::path trace = dir / "trace.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading first, so that the program's open for writing returns.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const fs::path errors = dir / "stderr.txt";
  const pid_t panel =
      StartWithErrorsTo({LCDPANEL_EXECUTABLE},
                        {"DISPLAY=" + x.Display(),
                         "LCDPANEL_PORT=trace:" + fifo.string() + ",trace:" + trace.string(),
                         "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN},
                        errors);
  ASSERT_GT(panel, 0);
  const std::string window =
      RunOn(x.Display(), {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$"});
  ASSERT_FALSE(window.empty());
  ::close(reader);

  ::kill(panel, SIGTERM);
  const int exitCode = WaitExit(panel);
  EXPECT_LT(exitCode, 128) << "ended by signal " << exitCode - 128;
  std::ifstream in(errors);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(printed,
              ::testing::HasSubstr("trace:" + fifo.string() + ": writing the file failed"));
  std::string badLine;
  EXPECT_THAT(ReadTrace(trace, &badLine),
              ::testing::ElementsAre(test_support::PortWrite{0x378, 0x00}));
  EXPECT_EQ(badLine, "");
}

// Where an X client's window is, by xdotool's word.
struct WindowFrame {
  int x = 0, y = 0, width = 0, height = 0;

  [[nodiscard]] bool Within(const WindowFrame& other) const {
    return x >= other.x && y >= other.y && x + width <= other.x + other.width &&
           y + height <= other.y + other.height;
  }
  [[nodiscard]] bool Overlaps(const WindowFrame& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
  }
  bool operator==(const WindowFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowFrame& f) {
  return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

WindowFrame FrameOf(const std::string& display, const std::string& window) {
  std::map<std::string, int> values;
  std::istringstream shell(RunOn(display, {"xdotool", "getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(shell, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
  }
  return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

TEST_F(PanelEndToEndTest, BothWindowsFitTheScreenSideBySideUnderTheProgramsName) {
  for (const std::string screen : {"1024x768", "800x600", "1920x1080"}) {
    SCOPED_TRACE(screen);
    const XServer x(screen + "x24");
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const Panel panel(x.Display(), {"LCDPANEL_PORT=emulator"}, Artifact("fit-stderr.txt"));
    ASSERT_TRUE(panel.Up());
    const std::string emulated = RunOn(x.Display(), {"xdotool", "search", "--sync", "--onlyvisible",
                                                     "--name", "^Emulated display$"});
    ASSERT_NE(emulated, "");
    RunOn(x.Display(), {"import", "-window", "root", Artifact("fit-" + screen + ".png").string()});

    // Both windows say lcdpanel in the task bar: the class and the
    // instance of their WM_CLASS.
    std::istringstream found(
        RunOn(x.Display(), {"xdotool", "search", "--onlyvisible", "--class", "^lcdpanel$"}));
    std::map<std::string, WindowFrame> windows;
    for (std::string id; std::getline(found, id);) {
      EXPECT_EQ(RunOn(x.Display(), {"xprop", "-id", id, "WM_CLASS"}),
                "WM_CLASS(STRING) = \"lcdpanel\", \"lcdpanel\"\n");
      windows[RunOn(x.Display(), {"xdotool", "getwindowname", id})] = FrameOf(x.Display(), id);
    }
    ASSERT_EQ(windows.size(), 2U);
    const WindowFrame form = windows["Form1\n"];
    const WindowFrame display = windows["Emulated display\n"];
    const int width = std::stoi(screen);
    const int height = std::stoi(screen.substr(screen.find('x') + 1));
    // The panel centred on the screen; the emulated display wholly on it,
    // beside the panel.
    EXPECT_EQ(form, (WindowFrame{(width - 458) / 2, (height - 164) / 2, 458, 164}));
    EXPECT_TRUE(display.Within({0, 0, width, height})) << display;
    EXPECT_FALSE(display.Overlaps(form)) << display << " and " << form;
    EXPECT_EQ(panel.End(SIGTERM), 0);
  }
}

TEST_F(PanelEndToEndTest, AReplayOpensTheEmulatedDisplayAloneAndNoPort) {
  const XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const fs::path recording = dir / "run.txt";
  {
    std::ofstream out(recording);
    for (const char* line : {"0x378 0xfc", "0x378 0xfe"}) out << line << '\n';  // a reset pulse
  }
  const fs::path unused = dir / "unused.txt";
  const pid_t replay =
      StartProcess({LCDPANEL_EXECUTABLE, "--replay", recording.string()},
                   {"DISPLAY=" + x.Display(), "LCDPANEL_PORT=trace:" + unused.string(),
                    "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN});
  ASSERT_GT(replay, 0);
  // Titled by the file it plays.
  const std::string window = RunOn(x.Display(), {"xdotool", "search", "--sync", "--onlyvisible",
                                                 "--name", "^run\\.txt .* lcdpanel replay$"});
  EXPECT_NE(window, "");
  EXPECT_EQ(RunOn(x.Display(), {"xdotool", "search", "--onlyvisible", "--name", "^Form1$"}), "");
  RunOn(x.Display(), {"import", "-window", "root", Artifact("replay-e2e.png").string()});
  ::kill(replay, SIGTERM);
  EXPECT_EQ(WaitExit(replay), 0);
  EXPECT_FALSE(fs::exists(unused)) << "a replay opens no port";
}

}  // namespace
