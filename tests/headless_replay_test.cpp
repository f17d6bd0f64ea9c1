// The replay without a window: the log it prints, the pictures and the frames
// it writes, and the folders it refuses for frames.

#include "replay/headless_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "replay/shown_frames.h"
#include "tests/support/recorded_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/trace_file.h"

namespace {

using display::BuiltinPicture;
namespace fs = std::filesystem;
using test_support::Lines;
using test_support::RecordedRunTest;
using test_support::TempDirTest;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

QImage ReadPng(const fs::path& file) {
  QImage image(QString::fromStdString(file.string()));
  image = image.convertToFormat(QImage::Format_RGB32);
  image.setColorSpace({});  // the dots are compared, not the file's colour tags
  return image;
}

TEST_F(RecordedRunTest, ARunEndingInResetGivesTheLastPictureShownAndEveryFrameAsCaptured) {
  const fs::path session = Session();
  const auto captured = FolderContents(CapturedFrames());
  ASSERT_GE(captured.size(), 5U) << "init, Cls, Draw, a tick or two, Off";
  const fs::path lastShown = CapturedFrames() / captured[captured.size() - 2].first;
  const fs::path off = CapturedFrames() / captured.back().first;

  std::vector<std::string> vcdLog;
  for (const fs::path& file : {Trace(), OurVcd(), session}) {
    SCOPED_TRACE(file.filename().string());
    const std::string name = file.filename().string();
    replay::HeadlessOutputs outputs{(dir / (name + ".png")).string(),
                                    (dir / (name + "-end.png")).string(),
                                    (dir / (name + "-frames")).string()};
    std::ostringstream log;
    std::ostringstream messages;
    ASSERT_EQ(replay::ReplayHeadless(file.string(), std::nullopt, outputs, log, messages), 0)
        << messages.str();
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(ReadPng(outputs.png), ReadPng(lastShown));
    EXPECT_EQ(ReadPng(outputs.png), LastShown().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(ReadPng(outputs.pngEnd), ReadPng(off));
    EXPECT_EQ(FolderContents(outputs.frames), captured);

    std::vector<std::string> lines = Lines(log.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(),
                MatchesRegex("last picture shown: frame " + std::to_string(captured.size() - 1) +
                             ", up to write [0-9,]+; "
                             "then held in reset from write [0-9,]+ to the end"));
    if (file == Trace()) {
      // Off is the last write, its reset the write of the trace's last line.
      const std::string writes =
          replay::WithThousands(Lines(test_support::WithoutTimes(Read(Trace()))).size());
      EXPECT_THAT(lines.back(), HasSubstr("held in reset from write " + writes + " to"));
    }
    lines.pop_back();
    if (file == OurVcd()) vcdLog = lines;
    if (file == session) {
      EXPECT_EQ(lines, vcdLog) << "the session plays as the VCD it came from";
    }
  }
}

TEST_F(TempDirTest, HeadlessReplayWritesTheDotsAndPrintsTheLog) {
  const fs::path trace = dir / "draw.txt";
  {
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
    ClearDisplay();
    SendPicture(BuiltinPicture());
  }
  const fs::path png = dir / "end.png";
  std::ostringstream log;
  std::ostringstream messages;
  ASSERT_EQ(
      replay::ReplayHeadless(trace.string(), std::nullopt, {.png = png.string()}, log, messages),
      0);
  EXPECT_EQ(messages.str(), "");
  const std::vector<std::string> lines = Lines(log.str());
  ASSERT_GT(lines.size(), 12U);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.begin() + 13),
              ElementsAre("command 0x40 bank 0", "command 0x80 column 0", "data 0x00 \u00D7 918",
                          "command 0x40 bank 0", "command 0x80 column 0"));
  EXPECT_EQ(lines[lines.size() - 2], "data 0x00 \u00D7 2")
      << "the picture's last byte and the closing 0x00";
  EXPECT_EQ(lines.back(),
            "last picture shown: frame 3, the end state at write " +
                replay::WithThousands(Lines(test_support::WithoutTimes(Read(trace))).size()))
      << "the noise after init, the cleared glass and the picture";

  const QImage dots(QString::fromStdString(png.string()));
  const QImage builtin = BuiltinPicture();
  ASSERT_EQ(dots.size(), QSize(102, 65));
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      const bool lit = row < 64 && builtin.pixel(column, row) == qRgb(0, 0, 0);
      ASSERT_EQ(dots.pixel(column, row), lit ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
          << column << "/" << row;
    }
  }

  const fs::path nowhere = dir / "missing" / "end.png";
  messages.str("");
  EXPECT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt, {.png = nowhere.string()}, log,
                                   messages),
            1);
  EXPECT_THAT(messages.str(), HasSubstr("lcdpanel: cannot write " + nowhere.string() + ": "));

  const fs::path bare = dir / "bare.vcd";
  std::ofstream(bare) << "$var wire 1 ! AUTOFD_CLK $end\n$var wire 1 \" STROBE_SDATA $end\n"
                         "$enddefinitions $end\n";
  messages.str("");
  EXPECT_EQ(replay::ReplayHeadless(bare.string(), std::nullopt, {}, log, messages), 0);
  EXPECT_EQ(messages.str(),
            "lcdpanel: note: " + bare.string() +
                ": no signal for D0 or D2, the selection lines: every byte shows as unselected\n"
                "lcdpanel: note: " +
                bare.string() +
                ": no signal for D1, the reset line: the controller is never reset\n");
}

TEST_F(TempDirTest, FramesGoOnlyIntoAFolderWithoutEarlierFrames) {
  const fs::path trace = dir / "init.txt";
  {
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
  }
  fs::create_directories(dir / "used");
  std::ofstream(dir / "used" / "0007.png") << "an earlier frame";
  std::ofstream(dir / "file") << "not a folder";
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const struct {
    fs::path frames;
    std::string message;  // after "lcdpanel: --frames "
  } cases[] = {
      {dir / "used", (dir / "used").string() + " already holds 0007.png of an earlier capture"},
      {dir / "file", (dir / "file").string() + " is not a folder."},
      {dir / "file" / "sub", "cannot create " + (dir / "file" / "sub").string()},
      {dir / "dangling", (dir / "dangling").string() + " is a link to " +
                             (dir / "nowhere").string() + ", which does not exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames.string());
    std::ostringstream log;
    std::ostringstream messages;
    EXPECT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt, {.frames = c.frames.string()},
                                     log, messages),
              1);
    EXPECT_THAT(messages.str(), testing::StartsWith("lcdpanel: --frames " + c.message));
    EXPECT_EQ(log.str(), "") << "refused before anything is played";
  }
  std::ostringstream log;
  std::ostringstream messages;
  ASSERT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt,
                                   {.frames = (dir / "new" / "frames").string()}, log, messages),
            0);
  EXPECT_EQ(Names(dir / "new" / "frames"), std::vector<std::string>{"0001.png"})
      << "init shows the memory's noise: one change";
}

// Progress is redrawn in one line, which only a terminal shows as one: the
// caller asks for it there alone.
TEST_F(TempDirTest, ProgressIsShownOnlyWhereItIsAskedFor) {
  const fs::path trace = dir / "init.txt";
  {
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
  }
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    std::ostringstream log;
    std::ostringstream messages;
    ASSERT_EQ(replay::ReplayHeadless(
                  trace.string(), std::nullopt, {.pngEnd = (dir / "end.png").string()}, log,
                  messages, terminal ? std::optional(std::chrono::milliseconds(0)) : std::nullopt),
              0);
    if (terminal) {
      EXPECT_THAT(messages.str(),
                  AllOf(StartsWith("\rlcdpanel: replaying " + trace.string() + ": "),
                        EndsWith(": 100%\n")));
    } else {
      EXPECT_EQ(messages.str(), "");
    }
  }
}

// The log's three forms over one trace: the plain one for people, in ASCII
// where the terminal's is; JSON Lines that parse, a line per entry and frame
// in the order they came; none, while what goes wrong still goes to messages.
TEST_F(TempDirTest, TheLogIsPlainAsciiJsonOrNone) {
  const fs::path trace = dir / "draw.txt";
  {
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
    portio::EndOfOperation();
    ClearDisplay();
  }
  const auto replayed = [&](const replay::HeadlessOutputs& outputs) {
    std::ostringstream log;
    std::ostringstream messages;
    EXPECT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt, outputs, log, messages), 0);
    EXPECT_EQ(messages.str(), "");
    return log.str();
  };
  const std::string plain = replayed({});
  EXPECT_THAT(plain, HasSubstr("data 0x00 \u00D7 918\n"));
  const std::string ascii = replayed({.charset = emulator::Charset::kAscii});
  EXPECT_THAT(ascii, HasSubstr("data 0x00 x 918\n"));
  EXPECT_EQ(Lines(ascii).size(), Lines(plain).size());
  EXPECT_EQ(replayed({.log = replay::LogForm::kQuiet}), "");

  const std::vector<std::string> json = Lines(replayed({.log = replay::LogForm::kJson}));
  ASSERT_EQ(json.size(), Lines(plain).size() + 2) << "and the two frames";
  std::vector<std::string> kinds;
  double lastTime = 0;
  for (const std::string& line : json) {
    QJsonParseError error{};
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << line;
    kinds.push_back(object["kind"].toString().toStdString());
    if (kinds.back() == "end") continue;
    EXPECT_TRUE(object["write"].isDouble()) << line;
    ASSERT_TRUE(object["time"].isDouble()) << line;
    EXPECT_GE(object["time"].toDouble(), lastTime) << line;
    lastTime = object["time"].toDouble();
  }
  EXPECT_EQ(kinds.front(), "reset");
  EXPECT_EQ(kinds.back(), "end");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "frame"), 2) << "init's noise, the clear glass";
  const auto cleared = std::find_if(json.begin(), json.end(), [](const std::string& line) {
    return line.find("\"count\":918") != std::string::npos;
  });
  ASSERT_NE(cleared, json.end());
  EXPECT_THAT(*cleared, HasSubstr("\"kind\":\"data\""));
  EXPECT_THAT(*cleared, HasSubstr("\"meaning\":\"data 0x00 \\u00d7 918\""));
  EXPECT_THAT(*(cleared + 1), StartsWith("{\"kind\":\"frame\",\"frame\":2,"))
      << "the frame follows the bytes that made it";

  // Errors are not a log: --quiet still tells them.
  std::ostringstream log;
  std::ostringstream messages;
  EXPECT_EQ(replay::ReplayHeadless((dir / "missing.txt").string(), std::nullopt,
                                   {.log = replay::LogForm::kQuiet}, log, messages),
            1);
  EXPECT_EQ(log.str(), "");
  EXPECT_THAT(messages.str(), HasSubstr("missing.txt"));
}

}  // namespace
