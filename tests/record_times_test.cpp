// The real time that records carry, and what replays read of it.

#include "tests/support/record_times.h"

#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "emulator/dots_gif.h"
#include "emulator/emulated_display.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "replay/recording.h"
#include "replay/shown_frames.h"
#include "tests/support/run_process.h"
#include "tests/support/sigrok_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

// The times of the frames a replay of file shows.
std::vector<std::optional<double>> FrameTimes(const fs::path& file) {
  emulator::EmulatedDisplay display;
  std::vector<std::optional<double>> times;
  replay::ShownFrames frames(display, [&](const replay::Frame& frame, const emulator::ShownDots&) {
    times.push_back(frame.time);
  });
  replay::PlayRecording(file.string(), std::nullopt, display);
  frames.Finish();
  return times;
}

// The numbers after each line's start mark in text.
std::vector<std::string> Marked(const std::string& text, const std::string& mark) {
  std::vector<std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(mark)) values.push_back(line.substr(mark.size()));
  }
  return values;
}

class RecordTimesTest : public test_support::TempDirTest {
 protected:
  // Init at once, Cls 500 ms later, the picture 1 ms after that (sooner than
  // Cls ends at the pace), both records beside each other.
  void RecordRun(std::chrono::nanoseconds pace) {
    test_support::HandClock clock;
    portio::TraceBackend trace(Trace().string(), clock.Timing(pace));
    portio::VcdBackend vcd(Vcd().string(), clock.Timing(pace));
    for (const auto& [after, operation] :
         std::vector<std::pair<std::chrono::nanoseconds, void (*)()>>{
             {microseconds(0), InitDisplay},
             {milliseconds(500), ClearDisplay},
             {milliseconds(1), [] { SendPicture(display::BuiltinPicture()); }}}) {
      clock.Advance(after);
      for (portio::PortBackend* record :
           {static_cast<portio::PortBackend*>(&trace), static_cast<portio::PortBackend*>(&vcd)}) {
        const portio::ScopedPortBackend installed(*record);
        operation();
        portio::EndOfOperation();
      }
    }
  }
  [[nodiscard]] fs::path Trace() const { return dir / "run.txt"; }
  [[nodiscard]] fs::path Vcd() const { return dir / "run.vcd"; }
};

TEST_F(RecordTimesTest, EachOperationStartsAtItsTimeAndNoneBeforeTheEndOfTheOneBefore) {
  for (const int paceUs : {1, 3}) {
    SCOPED_TRACE(paceUs);
    fs::remove(Trace());
    RecordRun(microseconds(paceUs));
    // Init's 121 writes, then Cls's 15,640, which outlast the millisecond
    // before the picture: it follows Cls's last write at the pace.
    const std::string clsEnd = std::to_string(500000 + 15640 * paceUs);
    const std::string pictureStart = "0." + std::string(6 - clsEnd.size(), '0') + clsEnd;
    EXPECT_THAT(Marked(Read(Trace()), "# t="),
                ::testing::ElementsAre("0.000000", "0.500000", pictureStart));
    const std::string vcd = Read(Vcd());
    EXPECT_THAT(vcd, HasSubstr("the writes within it " + std::to_string(paceUs) + " us apart"));
    std::vector<long> steps;
    for (const std::string& step : Marked(vcd, "#")) steps.push_back(std::stol(step));
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()) &&
                std::adjacent_find(steps.begin(), steps.end()) == steps.end())
        << "steps go forward, one time each";
    EXPECT_THAT(steps, ::testing::IsSupersetOf({0L, 120L * paceUs, 500000L, std::stol(clsEnd)}));
    EXPECT_EQ(steps.back(), std::stol(clsEnd) + 13923L * paceUs)
        << "the picture's writes, then the closing step";
  }
}

// A frame's time is that of the operation's command before the change, a
// few microseconds into it.
TEST_F(RecordTimesTest, ReplaysGiveEachFrameTheTimeOfItsOperation) {
  RecordRun(microseconds(1));
  for (const fs::path& file : {Trace(), Vcd()}) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::optional<double>> times = FrameTimes(file);
    ASSERT_EQ(times.size(), 3U) << "init's noise, the cleared glass, the picture";
    EXPECT_NEAR(times[0].value_or(-1), 0.0, 1e-3);
    EXPECT_NEAR(times[1].value_or(-1), 0.5, 1e-3);
    EXPECT_NEAR(times[2].value_or(-1), 0.51564, 1e-3);
  }
}

TEST_F(RecordTimesTest, RecordsFromBeforeTimesAndAppendedRunsReplayAsTheyWere) {
  RecordRun(microseconds(1));
  // A trace without times, and a VCD whose steps were its writes.
  const fs::path bare = dir / "bare.txt";
  std::ofstream(bare) << test_support::WithoutTimes(Read(Trace()));
  const fs::path old = dir / "old.vcd";
  {
    std::string text = Read(Vcd());
    const std::string now = "stamped in real time";
    text.replace(text.find(now), now.size(), "one time step per port write");
    std::ofstream(old) << text;
  }
  for (const fs::path& file : {bare, old}) {
    EXPECT_EQ(FrameTimes(file), (std::vector<std::optional<double>>(3))) << file;
  }
  // A second run appended to the trace goes on from where the first ended.
  RecordRun(microseconds(1));
  const std::vector<std::optional<double>> times = FrameTimes(Trace());
  ASSERT_GT(times.size(), 3U);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_NEAR(times.back().value_or(-1), 2 * 0.51564, 1e-3) << "the second run's picture";
}

// The clock run by a script, recorded as a trace and a VCD beside it, as a
// user makes it; played by the program and read by sigrok-cli. Four ticks
// span a second and a half, so that the shown second changes at least once
// after the first tick, wherever the wall clock's second falls.
class ScriptedClockTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const test_support::ProcessResult run = test_support::RunProcess(
        {LCDPANEL_EXECUTABLE, "--port", "trace:" + Trace().string() + ",vcd:" + Vcd().string(),
         "--do", "init,time,pause=2200ms"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  [[nodiscard]] fs::path Trace() const { return dir / "clock.txt"; }
  [[nodiscard]] fs::path Vcd() const { return dir / "clock.vcd"; }
};

TEST_F(ScriptedClockTest, TheTicksAreHalfASecondApartAndSigrokReadsTheBytesOfTheTrace) {
  // The operations' times: init, then a tick every 500 ms through the pause.
  std::vector<double> starts;
  for (const std::string& t : Marked(Read(Trace()), "# t=")) starts.push_back(std::stod(t));
  ASSERT_EQ(starts.size(), 5U);
  for (std::size_t i = 2; i < starts.size(); ++i) {
    EXPECT_NEAR(starts[i] - starts[i - 1], 0.5, 0.1) << "tick " << i;
  }
  // The VCD has a step at every operation's start, at the same times.
  std::vector<double> steps;
  for (const std::string& step : Marked(Read(Vcd()), "#")) steps.push_back(std::stod(step) / 1e6);
  for (const double start : starts) {
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [start](double step) {
      return std::abs(step - start) < 0.005;
    })) << start;
  }

  const std::vector<test_support::LinkEvent> events = test_support::TracedEvents(Trace());
  ASSERT_FALSE(HasFailure()) << "the trace is whole";
  std::vector<int> traced;
  for (const test_support::LinkEvent& event : events) {
    if (event.kind == test_support::Kind::kCommand || event.kind == test_support::Kind::kData) {
      traced.push_back(event.value);
    }
  }
  const test_support::ProcessResult sigrok = test_support::Sigrok(
      {"-I", "vcd", "-i", Vcd().string(), "-P",
       "spi:clk=AUTOFD_CLK:mosi=STROBE_SDATA:cpol=1:cpha=1:wordsize=8:bitorder=msb-first", "-A",
       "spi=mosi-data"});
  ASSERT_EQ(sigrok.exitCode, 0) << sigrok.err;
  std::vector<int> decoded;
  std::istringstream lines(sigrok.out);
  for (std::string line; std::getline(lines, line);) {
    decoded.push_back(std::stoi(line.substr(line.rfind(' ') + 1), nullptr, 16));
  }
  EXPECT_GT(traced.size(), 4U * 102U) << "init and four ticks of the clock";
  EXPECT_EQ(decoded, traced);
}

// Which pictures a GIF shows for how long, from their times.
TEST(GifTimingTest, RecordedDelaysPicturesShorterThanAStepLeftOutTheLastHeldASecond) {
  using Steps = std::vector<std::pair<std::size_t, int>>;
  const struct {
    const char* what;
    std::vector<std::optional<double>> times;
    Steps frames;  // picture, steps
  } cases[] = {
      {"half a second apart", {0.0, 0.5, 1.0}, {{0, 50}, {1, 50}, {2, 100}}},
      {"a picture of 2 ms gives way to the next",
       {0.0, 0.5, 0.502, 1.0},
       {{0, 50}, {2, 50}, {3, 100}}},
      {"rounding never adds up", {0.004, 0.018, 0.032, 0.046}, {{0, 2}, {1, 1}, {2, 2}, {3, 100}}},
      {"no time: 100 ms each",
       {std::nullopt, std::nullopt, std::nullopt},
       {{0, 10}, {1, 10}, {2, 100}}},
      {"one picture", {0.25}, {{0, 100}}},
      {"a wait longer than a GIF's delay holds", {0.0, 1000.0}, {{0, 65535}, {1, 100}}},
  };
  for (const auto& c : cases) {
    std::vector<emulator::TimedDots> pictures;
    for (const std::optional<double>& time : c.times) pictures.push_back({{}, time});
    Steps got;
    for (const emulator::GifFrame& frame : emulator::GifTiming(pictures)) {
      got.emplace_back(frame.picture, frame.steps);
    }
    EXPECT_EQ(got, c.frames) << c.what;
  }
}

// The delays of a GIF of each picture, in its 10 ms steps, read back with
// giflib; the first frame is whole, the others the rectangle that changed.
std::vector<int> GifDelays(const fs::path& file, int* width) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  std::vector<int> delays;
  if (gif == nullptr) return delays;
  if (DGifSlurp(gif) == GIF_OK) {
    *width = gif->SWidth;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      delays.push_back(control.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return delays;
}

TEST_F(ScriptedClockTest, ItsGifPlaysTheTicksAndItsLogsAreQuietOrJson) {
  const fs::path gif = dir / "clock.gif";
  const fs::path png = dir / "clock.png";
  const test_support::ProcessResult run =
      test_support::RunProcess({LCDPANEL_EXECUTABLE, "--replay", Vcd().string(), "--gif",
                                gif.string(), "--zoom", "2", "--png", png.string(), "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "") << "--quiet prints nothing";
  EXPECT_TRUE(fs::exists(png));
  int width = 0;
  const std::vector<int> delays = GifDelays(gif, &width);
  EXPECT_EQ(width, 2 * 102);
  // Init's noise until the first tick half a second later, then each time
  // the shown second changes, which is every other tick: half a second or a
  // whole one, as the wall clock's second fell; the last held for a second.
  const std::string shown = ::testing::PrintToString(delays);
  ASSERT_GE(delays.size(), 3U) << shown;
  EXPECT_NEAR(delays.front(), 50, 15) << shown;
  for (std::size_t i = 1; i + 1 < delays.size(); ++i) {
    EXPECT_TRUE(std::abs(delays[i] - 50) <= 15 || std::abs(delays[i] - 100) <= 15) << shown;
  }
  EXPECT_EQ(delays.back(), 100);

  const test_support::ProcessResult json =
      test_support::RunProcess({LCDPANEL_EXECUTABLE, "--replay", Vcd().string(), "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::istringstream lines(json.out);
  int frames = 0;
  int parsed = 0;
  for (std::string line; std::getline(lines, line); ++parsed) {
    QJsonParseError error{};
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    if (object["kind"] == QStringLiteral("frame")) ++frames;
  }
  EXPECT_GT(parsed, 100);
  EXPECT_EQ(frames, static_cast<int>(delays.size())) << shown;
}

}  // namespace
