// The real program without a display: --do runs the panel's operations and
// every start that needs a window says in one line that it has none.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/exit_codes.h"
#include "portio/port_setting.h"
#include "tests/support/gif_file.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::Data;
using test_support::LinkEvent;
using test_support::Off;
using test_support::Reset;
using ::testing::StartsWith;
using Events = std::vector<LinkEvent>;

// The parameter group as the controller takes it: 0x21, the four values, 0x20, 0x0C.
Events Parameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp) {
  // Tests compare whole event sequences, so the order of these seven events has to match exactly
  // what the program sends.
  return {Command(0x21), Command(hvGen), Command(vop), Command(bias),
          Command(temp), Command(0x20),  Command(0x0C)};
}

Events Joined(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a plain "init" sends, as the first case of the word test shows: a reset, then the parameter
// group with the values init sets.
const Events kInit = Joined({{Reset()}, Parameters(0x08, 0xB3, 0x10, 0x04)});

Events Cleared() {
  Events events{Command(0x40), Command(0x80)};
  // The home address is followed by 918 zero data bytes, which is 102 × 9.
  events.insert(events.end(), 918, Data(0x00));
  return events;
}

// Fill102's ramp: data bytes 0xFF down to 0x9A.
Events Ramp() {
  // The ramp counts from 0xFF down to 0x9A inclusive, so 255 − 154 + 1 = 102 data bytes.
  Events events;
  for (int value = 0xFF; value >= 0x9A; --value)
    events.push_back(Data(static_cast<std::uint8_t>(value)));
  return events;
}

// A picture of our own: dark where column and row have the same parity.
bool Dark(int column, int row) { return (column + row) % 2 == 0 || column == 101; }

// A run that writes pictures of the emulated display, on it alone or beside a
// trace.
struct OutputRun {
  // Label given to SCOPED_TRACE, so a failure names the case.
  const char* name;
  std::vector<std::string> argv;
  // Whether the run is expected to leave the fixture's trace file behind.
  bool traced;
};

// Each test gets a temporary dir holding the 102×65 picture drawn from Dark, so expected events
// can be built with DrawEvents(Dark). The trace path is only named here; tests remove it before
// each run so that Traced reads that run alone.
class ScriptRunTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    trace = dir / "run.txt";
    picture = dir / "picture.png";
    QImage image(102, 65, QImage::Format_RGB32);
    for (int row = 0; row < 65; ++row) {
      for (int column = 0; column < 102; ++column) {
        image.setPixel(column, row, Dark(column, row) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      }
    }
    // An ASSERT in SetUp stops the test before any run if the picture cannot be saved.
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
  }

  // The real program with no display to reach and no platform named.
  static std::vector<std::string> NoDisplay() {
    return {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", portio::kPortVariable};
  }

  [[nodiscard]] std::vector<std::string> Argv(const std::vector<std::string>& arguments) const {
    // Every run built with Argv records to the fixture's trace file, and the caller's arguments
    // come after the port option.
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE, "--port", "trace:" + trace.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  [[nodiscard]] Events Traced() const { return test_support::TracedEvents(trace); }

  fs::path trace;
  fs::path picture;
};

// The "temp=4" case shows that without init the parameters start with vop 0x80, and
// "vop=200,hv-gen=9" shows that each assignment sends a full group that keeps the values set
// before it.
TEST_F(ScriptRunTest, EachWordSendsWhatItsControlSendsAndAFinishedListLeavesTheLinesAsTheyAre) {
  const struct {
    std::vector<std::string> arguments;
    Events events;
  } cases[] = {
      {{"--do", "init"}, kInit},
      {{"--do", "cls"}, Cleared()},
      {{"--do", "draw", "--picture", picture.string()}, test_support::DrawEvents(Dark)},
      {{"--do", "vop=200,hv-gen=9"},
       Joined({Parameters(0x08, 200, 0x10, 0x04), Parameters(0x09, 200, 0x10, 0x04)})},
      {{"--do", "temp=4"},
       Parameters(0x08, 0x80, 0x10, 0x04)},  // where it stood: sent all the same
      {{"--do", "init,off"}, Joined({kInit, {Off()}})},
      {{"--do", "reset", "--do", "Fill102"}, Joined({{Reset()}, Ramp()})},
  };
  for (const auto& c : cases) {
    // Only the second argument labels a failure, so the reset/Fill102 case shows up as "reset".
    SCOPED_TRACE(c.arguments[1]);
    // A fresh file per case keeps earlier cases' events out of the comparison.
    fs::remove(trace);
    const test_support::ProcessResult run =
        test_support::RunProcess(Argv(c.arguments), NoDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Traced(), c.events);
  }
}

// Counts the clock frames events holds, each the home address and 816 data
// bytes; fails the test on anything else.
std::size_t ClockFrames(const Events& events) {
  // Each clock frame is 818 events. For example, 1636 events count as 2 frames. A trailing partial
  // frame is not counted, but the modulo check fails the test on it.
  constexpr std::size_t kFrame = 2 + 816;
  EXPECT_EQ(events.size() % kFrame, 0U);
  for (std::size_t start = 0; start + kFrame <= events.size(); start += kFrame) {
    EXPECT_EQ(events[start], Command(0x40)) << "frame at " << start;
    EXPECT_EQ(events[start + 1], Command(0x80)) << "frame at " << start;
  }
  return events.size() / kFrame;
}

TEST_F(ScriptRunTest, TheClockTicksThroughAPauseAndNothingComesAfterItsLastFrame) {
  // The bounds on the frame count allow for timing differences between machines. The frame check
  // confirms that the trace ends on a whole frame once the pause is over.
  const test_support::ProcessResult run =
      test_support::RunProcess(Argv({"--do", "time,pause=1200ms"}), NoDisplay());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::size_t frames = ClockFrames(Traced());
  EXPECT_GE(frames, 2U);
  EXPECT_LE(frames, 3U);
}

TEST_F(ScriptRunTest, AnExitSignalWhileTheClockRunsEndsWithTheDataLinesLow) {
  const pid_t pid = test_support::StartProcess(Argv({"--do", "time"}), NoDisplay());
  ASSERT_GT(pid, 0);
  // Until the first frame is on file: about 14,000 lines of 11 bytes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop waits for the first frame to reach the file, or for 30 s to pass, before the signal.
  // The threshold of 150,000 bytes is just under 14,000 × 11.
  while ((!fs::exists(trace) || fs::file_size(trace) < 150'000) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGTERM);
  // A SIGTERM is expected to end the run normally with exit code 0. The events are then expected
  // to be whole frames followed by one Off as the very last event.
  EXPECT_EQ(test_support::WaitExit(pid), 0);
  Events events = Traced();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), Off());
  events.pop_back();
  EXPECT_GE(ClockFrames(events), 1U);
}

// The frames of an animation, each sent as "Draw" sends a picture, in order,
// as many rounds as asked; a play of rounds holds the list, and a play
// without end runs until a word that writes memory ends it.
TEST_F(ScriptRunTest, PlaySendsTheFramesOfAnAnimationInOrder) {
  const std::vector<test_support::GifFrame> frames{
      [](int x, int y) { return x == y; },
      [](int x, int) { return x < 10; },
      [](int, int y) { return y > 60; },
  };
  const fs::path gif = dir / "three.gif";
  // The temporary ofstream is flushed and closed at the end of this statement, before any run
  // reads the file.
  std::ofstream(gif) << test_support::GifFile(102, 65, frames, 2);
  // Builds the expected events for the given number of rounds: all three frames, in order, once
  // per round, each as DrawEvents sends it.
  const auto draws = [&frames](int rounds) {
    Events events;
    for (int round = 0; round < rounds; ++round) {
      for (const auto& frame : frames) {
        const Events draw = test_support::DrawEvents(frame);
        events.insert(events.end(), draw.begin(), draw.end());
      }
    }
    return events;
  };
  const struct {
    const char* operations;
    Events events;
  } cases[] = {
      {"init,play", Joined({kInit, draws(1)})},
      {"fps=max,play=2,cls", Joined({draws(2), Cleared()})},
      // fps= is for the plays after it.
      {"play,fps=1000,stop,reset", Joined({draws(1), {Reset()}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operations);
    fs::remove(trace);
    // --picture names the GIF, so play and draw take their frames from it.
    const test_support::ProcessResult run = test_support::RunProcess(
        Argv({"--do", c.operations, "--picture", gif.string()}), NoDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Traced(), c.events);
  }

  // A play without end, ended by cls after a pause: whole frames in order, then the clear.
  fs::remove(trace);
  const test_support::ProcessResult loop = test_support::RunProcess(
      Argv({"--do", "play=loop,pause=300ms,cls", "--picture", gif.string()}), NoDisplay());
  EXPECT_EQ(loop.exitCode, 0) << loop.err;
  const Events traced = Traced();
  const Events cleared = Cleared();
  ASSERT_GT(traced.size(), cleared.size());
  EXPECT_TRUE(std::equal(cleared.begin(), cleared.end(), traced.end() - cleared.size()));
  // Whatever comes before the final clear must be whole draws.
  const Events played(traced.begin(), traced.end() - static_cast<std::ptrdiff_t>(cleared.size()));
  // A draw here is 819 events, one more than a clock frame.
  const std::size_t kDraw = 2 + 817;
  ASSERT_EQ(played.size() % kDraw, 0U);
  EXPECT_GE(played.size() / kDraw, 4U);  // 20 ms a frame for 300 ms
  // The expected events are built with more rounds than were played, so that the played events
  // must be a prefix of them. For example, 7 played draws give 7/3 + 1 = 3 rounds, or 9 draws, so
  // the frames must come as 1,2,3,1,2,3,1.
  const Events many = draws(static_cast<int>(played.size() / kDraw / 3) + 1);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), many.begin()));
}

// A still picture, the built-in one among them, plays as one frame.
TEST_F(ScriptRunTest, AStillPicturePlaysAsOneDraw) {
  const test_support::ProcessResult run =
      test_support::RunProcess(Argv({"--do", "play", "--picture", picture.string()}), NoDisplay());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Traced(), test_support::DrawEvents(Dark));
}

// The first case passes no --port, so no trace file should appear. The second case adds a trace.
// Both cases are expected to write the same dots.
TEST_F(ScriptRunTest, PngWritesTheEmulatedDisplaysDotsAfterTheOperations) {
  const fs::path png = dir / "shown.png";
  const OutputRun cases[] = {
      {"the emulated display by default",
       {LCDPANEL_EXECUTABLE, "--do", "init,draw", "--picture", picture.string(), "--png",
        png.string()},
       false},
      {"beside a trace",
       Argv({"--do", "init,draw", "--picture", picture.string(), "--png", png.string()}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(png);
    fs::remove(trace);
    const test_support::ProcessResult run = test_support::RunProcess(c.argv, NoDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(fs::exists(trace), c.traced);
    const QImage shown(QString::fromStdString(png.string()));
    // An ASSERT here stops the case before the pixel loop reads outside the image.
    ASSERT_EQ(shown.size(), QSize(102, 65));
    int wrong = 0;
    for (int row = 0; row < 64; ++row) {  // row 64 is memory the picture does not reach
      for (int column = 0; column < 102; ++column) {
        // A dot counts as dark when its gray level is below 128. Each dot where this disagrees
        // with Dark adds one to the count.
        wrong += (qGray(shown.pixel(column, row)) < 128) != Dark(column, row) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// --frames DIR adds capture:DIR to the port setting: a numbered PNG of the
// dots after each operation that changed them.
TEST_F(ScriptRunTest, FramesWritesEachFrameTheEmulatedDisplayShows) {
  // The traced case also checks that a hex value (vop=0xC0) is accepted and sent.
  const fs::path shots = dir / "shots";
  const OutputRun cases[] = {
      {"the emulated display by default",
       {LCDPANEL_EXECUTABLE, "--do", "init,cls,draw,fill", "--picture", picture.string(),
        "--frames", shots.string()},
       false},
      {"beside a trace, numbers in hex",
       Argv({"--do", "init,vop=0xC0,cls,draw,fill", "--picture", picture.string(), "--frames",
             shots.string()}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the folder leaves only this run's PNGs for Names to list.
    fs::remove_all(shots);
    fs::create_directory(shots);
    fs::remove(trace);
    const test_support::ProcessResult run = test_support::RunProcess(c.argv, NoDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The power-up noise after init, then cleared, the picture, the fill.
    ASSERT_EQ(Names(shots),
              (std::vector<std::string>{"0001.png", "0002.png", "0003.png", "0004.png"}));
    const auto frame = [&](const char* name) {
      return QImage(QString::fromStdString((shots / name).string()));
    };
    const auto dark = [](const QImage& image, int column, int row) {
      return qGray(image.pixel(column, row)) < 128;
    };
    // Frame 0001, the state right after init, is not checked dot by dot.
    const QImage cleared = frame("0002.png");
    const QImage drawn = frame("0003.png");
    const QImage filled = frame("0004.png");
    int wrong = 0;
    for (int row = 0; row < 64; ++row) {
      for (int column = 0; column < 102; ++column) {
        wrong += dark(cleared, column, row) ? 1 : 0;
        wrong += dark(drawn, column, row) != Dark(column, row) ? 1 : 0;
        // The fill is expected to show even rows dark and odd rows light.
        wrong += dark(filled, column, row) != (row % 2 == 0) ? 1 : 0;  // 0xAA, bit 7 on top
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(fs::exists(trace), c.traced);
    if (c.traced) {
      const Events traced = Traced();
      const Events vop = Parameters(0x08, 0xC0, 0x10, 0x04);
      // The group can sit anywhere in the trace, so std::search looks for all seven events in
      // order.
      EXPECT_NE(std::search(traced.begin(), traced.end(), vop.begin(), vop.end()), traced.end());
    }
  }
}

// Each case is refused with kExitRefused and an error that starts with the option that was
// refused. The shots folder must stay empty, which shows that nothing was captured before the
// refusal.
TEST_F(ScriptRunTest, FramesThatCannotBeWrittenAreRefusedNamingTheOption) {
  const fs::path shots = dir / "shots";
  fs::create_directory(shots);
  std::ofstream(dir / "file") << "";
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--frames", (dir / "file").string()},
       "lcdpanel: --frames " + (dir / "file").string() + ": "},
      {{"--frames", shots.string(), "--png", (shots / "0001.png").string()},
       "lcdpanel: --png " + (shots / "0001.png").string() + ": it names a frame that --frames"},
      {{"--frames", shots.string(), "--port", "capture:" + shots.string()},
       "lcdpanel: --frames " + shots.string() + ": it names the same folder as capture:"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE, "--do", "init"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const test_support::ProcessResult run = test_support::RunProcess(argv, NoDisplay());
    EXPECT_EQ(run.exitCode, panel::kExitRefused) << run.err;
    EXPECT_THAT(run.err, StartsWith(c.error));
    EXPECT_TRUE(fs::is_empty(shots)) << run.err;
  }
}

TEST_F(ScriptRunTest, PathsThatAreNotUtf8AreUsedAsTheyWereGiven) {
  // The bytes \xe9 and \xff are not valid UTF-8. On POSIX, fs::path keeps them unchanged, so the
  // program has to open exactly these bytes.
  const fs::path odd = dir / "pi\xe9ture\xff.png";
  fs::copy_file(picture, odd);
  const fs::path oddTrace = dir / "run\xff.txt";
  const test_support::ProcessResult run =
      test_support::RunProcess({LCDPANEL_EXECUTABLE, "--port", "trace:" + oddTrace.string(),
                                "--picture", odd.string(), "--do", "draw"},
                               NoDisplay());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string badLine;
  // The trace is read from its own odd path, because Traced reads only the fixture's trace file.
  EXPECT_EQ(test_support::DecodeChecked(test_support::ReadTrace(oddTrace, &badLine)),
            test_support::DrawEvents(Dark));
}

TEST_F(ScriptRunTest, AnExitSignalEndsTheWaitForAPictureFifoWithNothingWritten) {
  const fs::path fifo = dir / "picture.fifo";
  // Opening a FIFO for reading blocks until a writer opens it. This test never opens one, so the
  // program stays waiting for its picture.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid =
      test_support::StartProcess(Argv({"--do", "draw", "--picture", fifo.string()}), NoDisplay());
  ASSERT_GT(pid, 0);
  // The 800 ms wait gives the program time to reach the blocked open before the signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ::kill(pid, SIGTERM);
  EXPECT_EQ(test_support::WaitExit(pid), 0);
  // No trace file means nothing was written before the picture arrived.
  EXPECT_FALSE(fs::exists(trace));
}

// Each bad command line must exit with kExitUsage and leave no trace file, which shows the
// arguments are checked before the port is opened.
TEST_F(ScriptRunTest, ABadWordIsAUsageErrorBeforeAnythingIsOpened) {
  const struct {
    std::vector<std::string> arguments;
    const char* firstLine;
  } cases[] = {
      {{"--do", "init,inti"}, "lcdpanel: --do: unknown operation 'inti': use init, cls, "},
      {{"--do", "vop=300"},
       "lcdpanel: --do: 'vop=300' is out of range: the vop slider goes from 128 to 255."},
      {{"--do", "init", "--do", "pause=5"}, "lcdpanel: --do: 'pause=5' is not an operation"},
      {{"--do", "init,fps=0,play"},
       "lcdpanel: --do: 'fps=0' is out of range: the frame rate goes from 1 to 1000.\n"},
      {{"--do", ""}, "lcdpanel: --do is given an empty value."},
      {{"--do", "init", "--replay", "run.txt"}, "lcdpanel: --replay plays a recording"},
      {{"--do", "init", "--port", "emulator"}, "lcdpanel: --port is given more than once"},
      {{"--png", "x.png"}, "lcdpanel: --png goes with --replay FILE or --do OPERATIONS."},
  };
  for (const auto& c : cases) {
    const test_support::ProcessResult run =
        test_support::RunProcess(Argv(c.arguments), NoDisplay());
    // The operation argument labels a failure, since this loop has no SCOPED_TRACE.
    EXPECT_EQ(run.exitCode, panel::kExitUsage) << c.arguments[1];
    EXPECT_THAT(run.err, StartsWith(c.firstLine));
    EXPECT_FALSE(fs::exists(trace)) << c.arguments[1];
  }
}

TEST_F(ScriptRunTest, AStartThatNeedsADisplayWithoutOneSaysSoInOneLineAndWritesNothing) {
  const std::string noDisplay =
      "Without a display, use --do, --replay FILE --png OUT or --list-ports.\n";
  const fs::path recording = dir / "recording.txt";
  std::ofstream(recording) << "0x378 0xfe\n";
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> settings;
    std::string firstLine;
  } cases[] = {
      {{}, {}, "lcdpanel: no display to show the panel on (DISPLAY is not set). " + noDisplay},
      {{},
       {"QT_QPA_PLATFORM=xcb"},
       "lcdpanel: no display to show the panel on (DISPLAY is not set). " + noDisplay},
      {{},
       {"DISPLAY=:987"},
       "lcdpanel: no display to show the panel on (the X display :987 cannot be reached). " +
           noDisplay},
      {{"-platform", "xcb", "-display", ":988"},
       {"QT_QPA_PLATFORM=offscreen"},
       "lcdpanel: no display to show the panel on (the X display :988 cannot be reached). " +
           noDisplay},
      {{"--replay", (dir / "run.txt").string()},
       {},
       "lcdpanel: no display to show the replay on (DISPLAY is not set). " + noDisplay},
      {{"--port", "bogus"}, {}, "lcdpanel: --port=bogus: unknown port \"bogus\"."},
      {{"--picture", "/etc/hostname"}, {}, "lcdpanel: Cannot load the picture /etc/hostname: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    // Case settings come after NoDisplay's, so "QT_QPA_PLATFORM=xcb" or "DISPLAY=:987" are set on
    // top of it.
    std::vector<std::string> settings = NoDisplay();
    // If any start reached the port given through the environment, the trace file would appear and
    // the last check would fail.
    settings.push_back("LCDPANEL_PORT=trace:" + trace.string());
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const test_support::ProcessResult run = test_support::RunProcess(argv, settings);
    // Each start here, including a bad port or picture, is refused with kExitRefused rather than
    // treated as a usage error.
    EXPECT_EQ(run.exitCode, panel::kExitRefused) << run.err;
    // The -platform and -display arguments override the environment's offscreen platform, so the
    // message names :988 rather than :987.
    EXPECT_THAT(run.err, StartsWith(c.firstLine));
    EXPECT_FALSE(fs::exists(trace));
  }
}

}  // namespace
