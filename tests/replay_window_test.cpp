// lcdpanel --replay FILE: the recording played into the emulated display's
// window from the event loop with its progress shown, the end state left up,
// and a bad recording told in an error box and on stderr.

#include "panel/replay_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorSpace>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "emulator/emulator_window.h"
#include "link/link.h"
#include "portio/capture_backend.h"
#include "portio/fan_out_backend.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "replay/recording.h"
#include "replay/replay_error.h"
#include "replay/replay_progress.h"
#include "replay/timeline_bar.h"
#include "tests/support/file_dialog.h"
#include "tests/support/record_run.h"
#include "tests/support/record_times.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

using display::BuiltinPicture;
using panel::ReplayWindow;

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each QSignalSpy::wait and qWaitFor below gives up after this many milliseconds, so a replay that
// never ends fails its test instead of hanging the run.
constexpr int kWait = 60000;  // ms; a sanitized build plays slowly

// Runs the event loop for a while: the window looks at the display about 30
// times a second.
void Pump(int milliseconds) { QTest::qWait(milliseconds); }

// The value that a row of the window's tables shows beside name.
QString RowValue(const QWidget& window, const QString& name) {
  // Takes the first label whose text equals name, finds its row in the QGridLayout of the label's
  // parent, and returns the text of the QLabel in column 1 of that row; the tables are expected to
  // put names in one column and values in column 1.
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text() != name) continue;
    auto* grid = qobject_cast<QGridLayout*>(label->parentWidget()->layout());
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    return qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget())->text();
  }
  // No label matched, so the result names the row that was sought; a failed EXPECT_EQ then prints
  // what was missing rather than an empty value.
  return QStringLiteral("(no row ") + name + ')';
}

// Returns the first line of the QPlainTextEdit named "log"; these tests treat the top line of that
// widget as the newest entry.
QString NewestLogLine(const QWidget& window) {
  return window.findChild<QPlainTextEdit*>(QStringLiteral("log"))
      ->toPlainText()
      .section('\n', 0, 0);
}

// Whether the window shows every dot of the built-in picture as it is, and
// the 65th row unlit.
void ExpectBuiltinPictureShown(emulator::EmulatorWindow& window) {
  // The window is grabbed as drawn on screen, and each dot is judged by the gray level at its
  // centre. A gray level below 100 counts as lit.
  const QImage shot = window.grab().toImage();
  const QImage picture = BuiltinPicture();
  int wrong = 0;
  // There are 65 rows of 102 dots. Rows 0 to 63 come from the picture, where a black pixel means a
  // lit dot. Row 64 has no pixel in the picture, so it must always read as unlit.
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      // For example, a black picture pixel at column 0, row 0 makes lit true, so the shot at
      // DotCenter(0, 0) must be darker than gray 100. Mismatches are counted so that one
      // expectation reports them all.
      const bool lit = row < 64 && picture.pixel(column, row) == qRgb(0, 0, 0);
      const bool dark = qGray(shot.pixel(window.DotCenter(column, row))) < 100;
      wrong += lit != dark ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

class ReplayWindowTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    trace = dir / "draw.txt";
    vcd = dir / "draw.vcd";
    // init, Cls and Draw.
    test_support::RecordRun(trace, vcd, [] {
      InitDisplay();
      ClearDisplay();
      SendPicture(BuiltinPicture());
    });
  }

  fs::path trace;
  fs::path vcd;
};

// The test counts slices as the trace's size divided by 4096, so it takes that argument to be
// bytes per slice. The zero duration leaves no pause between slices.
TEST_F(ReplayWindowTest, ProgressGoesToTheEndSliceBySliceAndTheEndStateStays) {
  emulator::EmulatedDisplay display;
  emulator::EmulatorWindow window(display, false);
  auto* progress = new replay::ReplayProgress(replay::OpenRecording(trace.string(), {}, display),
                                              nullptr, 4096, std::chrono::milliseconds(0));
  // The strip is added before show(), so the bar is visible from the first slice; the test relies
  // on that.
  window.AddStrip(progress);
  window.show();
  auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("replayProgress"));
  auto* status = progress->findChild<QLabel*>(QStringLiteral("replayStatus"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(status, nullptr);
  std::vector<int> values;
  int hiddenWhilePlaying = 0;
  // Every value the bar takes is kept. Any change that arrives while the bar is hidden is counted,
  // and that count must stay at zero.
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
    values.push_back(value);
    hiddenWhilePlaying += bar->isVisible() ? 0 : 1;
  });
  QSignalSpy finished(progress, &replay::ReplayProgress::Finished);
  const QSignalSpy failed(progress, &replay::ReplayProgress::Failed);

  progress->Start();
  // After a single turn of the event loop the bar has moved, but by less than a fiftieth of its
  // maximum. This shows the recording is played in slices and not all at once.
  QCoreApplication::processEvents();  // one turn: one slice
  EXPECT_THAT(status->text().toStdString(),
              AllOf(StartsWith("Replaying " + trace.string() + ": "), HasSubstr(" of ")));
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), bar->maximum() / 50);
  EXPECT_TRUE(bar->isVisible());

  ASSERT_TRUE(finished.wait(kWait));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(failed.count(), 0);
  // For example, a 40960-byte trace gives 10 slices, so at least 5 values are expected.
  // QProgressBar signals only when its value changes, so a slice that leaves the value unchanged
  // adds nothing.
  const auto slices = static_cast<std::size_t>(fs::file_size(trace) / 4096);
  EXPECT_GE(values.size(), slices / 2) << "a value per slice, but for repeats";
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.back(), bar->maximum());
  EXPECT_EQ(hiddenWhilePlaying, 0);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_THAT(status->text().toStdString(),
              StartsWith("Replayed " + trace.string() + " to its end: "));

  // The window checks the display only periodically, so the loop runs before the log and the dots
  // are read.
  Pump(100);
  // The multiplication sign is U+00D7, written in UTF-8 so that it matches the log's text.
  EXPECT_EQ(NewestLogLine(window), QString::fromUtf8("data 0x00 \u00D7 2"));
  ExpectBuiltinPictureShown(window);
}

TEST_F(ReplayWindowTest, TraceAndVcdEndInTheSameStateWithTheirOwnCounters) {
  const struct {
    fs::path file;
    bool levels;  // a recording of pin levels, not of port writes
  } cases[] = {{trace, false}, {vcd, true}};
  QString dataBytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    ReplayWindow run(c.file.string(), std::nullopt);
    run.Window().show();
    auto* progress = run.Window().findChild<replay::ReplayProgress*>();
    ASSERT_NE(progress, nullptr);
    QSignalSpy finished(progress, &replay::ReplayProgress::Finished);
    run.Start();
    ASSERT_TRUE(finished.wait(kWait));
    Pump(100);

    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(NewestLogLine(run.Window()), QString::fromUtf8("data 0x00 \u00D7 2"));
    ExpectBuiltinPictureShown(run.Window());
    if (c.levels) {
      EXPECT_EQ(RowValue(run.Window(), "Port writes"), "0");
      EXPECT_EQ(RowValue(run.Window(), "Data bytes"), dataBytes);
      // The clock falls and rises for every bit.
      const int bytes = dataBytes.toInt() + RowValue(run.Window(), "Command bytes").toInt();
      EXPECT_GE(RowValue(run.Window(), "Level changes").toInt(), 2 * 8 * bytes);
    } else {
      // The lines left after WithoutTimes are taken to be one per port write, so counting '\n'
      // gives the expected value of the writes counter.
      const std::string writes = test_support::WithoutTimes(Read(c.file));
      const auto lines = std::count(writes.begin(), writes.end(), '\n');
      EXPECT_EQ(RowValue(run.Window(), "Port writes"), QString::number(lines));
      EXPECT_EQ(RowValue(run.Window(), "Level changes"), "0");
      dataBytes = RowValue(run.Window(), "Data bytes");
      // 918 + 8 × 102 + 1 = 918 + 816 + 1 = 1735.
      EXPECT_EQ(dataBytes, "1735") << "918 for Cls, 8 banks of 102 and one more for Draw";
    }
  }
}

TEST_F(ReplayWindowTest, ABadRecordingIsToldInABoxAndOnStderrAndWhatCameBeforeStays) {
  const fs::path bad = dir / "bad.txt";
  {
    std::ifstream in(trace);
    std::ofstream out(bad);
    std::string line;
    // init's time and its writes
    for (int i = 0; i < 122 && std::getline(in, line); ++i) out << line << '\n';
    out << "0x378 0xfe\ngarbage\n";
  }
  std::ostringstream errors;
  // stderr is sent into errors only while the replay runs. It is restored before ASSERT_TRUE,
  // because a failed assert returns early and errors would then be destroyed while std::cerr still
  // pointed at its buffer.
  std::streambuf* const stderrBuffer = std::cerr.rdbuf(errors.rdbuf());
  ReplayWindow run(bad.string(), std::nullopt);
  run.Window().show();
  auto* progress = run.Window().findChild<replay::ReplayProgress*>();
  ASSERT_NE(progress, nullptr);
  QSignalSpy failed(progress, &replay::ReplayProgress::Failed);
  run.Start();
  const bool told = failed.wait(kWait);
  std::cerr.rdbuf(stderrBuffer);
  ASSERT_TRUE(told);
  Pump(100);

  const std::string message = bad.string() +
                              ":124: `garbage` is not a port write: each line of a trace is a "
                              "port and a value, such as `0x378 0xfe`";
  EXPECT_EQ(run.ExitCode(), 1);
  // The ": " prefix is required because the stderr text carries something before the message,
  // while the box shows the message alone.
  EXPECT_THAT(errors.str(), HasSubstr(": " + message + "\n"));
  std::vector<QMessageBox*> boxes;
  // Only visible message boxes among the top-level widgets are collected; exactly one must be up.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      boxes.push_back(box);
    }
  }
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front()->text().toStdString(), message);
  EXPECT_EQ(boxes.front()->textFormat(), Qt::PlainText);
  EXPECT_EQ(boxes.front()->icon(), QMessageBox::Critical);
  // The box is accepted so that it does not stay open on top of the window during the checks
  // below.
  boxes.front()->accept();

  // The window stays with what was played up to the bad line.
  EXPECT_TRUE(run.Window().isVisible());
  EXPECT_EQ(RowValue(run.Window(), "Port writes"), "122");
  EXPECT_EQ(NewestLogLine(run.Window()), "command 0x0C display normal");
  EXPECT_THAT(run.Window().findChild<QLabel*>(QStringLiteral("replayStatus"))->text().toStdString(),
              HasSubstr(message));

  // A file that cannot be opened throws from the constructor. A bad line inside a readable file is
  // reported instead through Failed, the exit code, the box and stderr.
  EXPECT_THROW({ const ReplayWindow missing((dir / "missing.txt").string(), std::nullopt); },
               replay::ReplayError);
}

// A run that ends as every run of the panel does, held in reset by Off, with
// a picture of every change captured as it ran.
class ReplayTimelineTest : public test_support::TempDirTest {
 protected:
  // A single run fans out to three backends, so the trace, the VCD and the captured frames all
  // come from the same writes.
  void SetUp() override {
    TempDirTest::SetUp();
    trace = dir / "run.txt";
    vcd = dir / "run.vcd";
    frames = dir / "frames";
    std::vector<std::unique_ptr<portio::PortBackend>> backends;
    backends.push_back(std::make_unique<portio::TraceBackend>(trace.string()));
    backends.push_back(std::make_unique<portio::VcdBackend>(vcd.string()));
    backends.push_back(
        std::make_unique<portio::CaptureBackend>(frames.string(), emulator::EncodeDotsPng));
    // all is declared before installed, so it is destroyed after installed; the installed backend
    // outlives its use.
    portio::FanOutBackend all(std::move(backends));
    const portio::ScopedPortBackend installed(all);
    // The operations are plain function pointers, which is why DrawBuiltin wraps SendPicture:
    // SendPicture takes an argument. EndOfOperation follows each one, and the timeline test
    // expects five frames, one per operation.
    for (void (*operation)() : {InitDisplay, ClearDisplay, DrawBuiltin, FillDisplay, LinesOff}) {
      operation();
      portio::EndOfOperation();
    }
  }

  static void DrawBuiltin() { SendPicture(BuiltinPicture()); }

  // The dots that the window shows now, as the captured frame number shows them.
  void ExpectFrameShown(ReplayWindow& run, int number) {
    const fs::path shown = dir / "shown.png";
    // SaveImage is expected to return an empty QString on success. kExactDots asks for the dots
    // themselves, so the result compares with a captured frame.
    ASSERT_EQ(run.Window().SaveImage(QString::fromStdString(shown.string()),
                                     emulator::EmulatorWindow::ImageKind::kExactDots),
              QString());
    // For example, frame 3 becomes "0003.png"; 16 bytes hold any four-digit name with room to
    // spare.
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", number);
    QImage expected(QString::fromStdString((frames / name).string()));
    QImage actual(QString::fromStdString(shown.string()));
    // Both images are converted to RGB32 and their colour spaces cleared, so QImage equality
    // compares pixels alone and not how each PNG was stored.
    expected = expected.convertToFormat(QImage::Format_RGB32);
    actual = actual.convertToFormat(QImage::Format_RGB32);
    expected.setColorSpace({});
    actual.setColorSpace({});
    EXPECT_EQ(actual, expected) << "frame " << number;
  }

  fs::path trace;
  fs::path vcd;
  fs::path frames;
};

TEST_F(ReplayTimelineTest, OpensOnTheLastPictureShownAndMovesBackAndForthByFrame) {
  ASSERT_EQ(Names(frames).size(), 5U) << "noise, cleared, picture, fill, held in reset";
  for (const fs::path& file : {trace, vcd}) {
    SCOPED_TRACE(file.filename().string());
    ReplayWindow run(file.string(), std::nullopt);
    run.Window().show();
    run.Window().activateWindow();
    // The window must be active before key clicks are sent, so that Home, End and the arrow keys
    // reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&run.Window()));
    auto* progress = run.Window().findChild<replay::ReplayProgress*>();
    ASSERT_NE(progress, nullptr);
    QSignalSpy finished(progress, &replay::ReplayProgress::Finished);
    run.Start();
    ASSERT_TRUE(finished.wait(kWait));
    auto* slider = run.Window().findChild<QSlider*>(QStringLiteral("timeline"));
    auto* where = run.Window().findChild<QLabel*>(QStringLiteral("timelineFrame"));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(where, nullptr);
    Pump(100);

    replay::TimelineBar* bar = run.Timeline();
    ASSERT_NE(bar, nullptr);
    // Frame 5 is the display held in reset, so the timeline opens on frame 4, the last frame with
    // a picture.
    EXPECT_EQ(bar->Shown(), 4) << "the fill, not the dark end";
    EXPECT_THAT(where->text().toStdString(),
                AllOf(StartsWith("Frame 4 of 5, "), HasSubstr(" s, write "),
                      HasSubstr(": on (last picture shown)")));
    ExpectFrameShown(run, 4);

    // Each move starts from where the previous one left off, so the order matters. Fill adds
    // another 918 data bytes: 1735 + 918 = 2653. Moving back from 5 to 4 keeps 2653, because
    // holding the display in reset sends no data bytes.
    const struct {
      Qt::Key key;
      int frame;
      const char* dataBytes;  // the counter as the recording had it at that frame
    } moves[] = {
        {Qt::Key_Home, 1, "0"},   {Qt::Key_Right, 2, "918"}, {Qt::Key_Right, 3, "1735"},
        {Qt::Key_End, 5, "2653"}, {Qt::Key_Left, 4, "2653"}, {Qt::Key_Left, 3, "1735"},
    };
    for (const auto& move : moves) {
      SCOPED_TRACE(move.frame);
      QTest::keyClick(&run.Window(), move.key);
      Pump(100);
      EXPECT_EQ(bar->Shown(), move.frame);
      ExpectFrameShown(run, move.frame);
      EXPECT_EQ(RowValue(run.Window(), "Data bytes"), move.dataBytes);
    }
    EXPECT_THAT(where->text().toStdString(), StartsWith("Frame 3 of 5, 0."));
    // Setting the slider directly, rather than with a key, must also move the timeline to the last
    // frame.
    slider->setValue(slider->maximum());
    Pump(100);
    EXPECT_EQ(bar->Shown(), 5);
    EXPECT_THAT(where->text().toStdString(), HasSubstr(": held in reset"));
    EXPECT_EQ(NewestLogLine(run.Window()), "reset");
    EXPECT_EQ(run.ExitCode(), 0);
  }
}

// A recording made at a known pace: init, then Cls, the picture and Fill
// each 300 ms after the one before.
class PacedReplayTest : public test_support::TempDirTest {
 protected:
  // Each operation is followed by a 300 ms advance of the hand clock. Cls is therefore recorded at
  // 300 ms, the picture at 600 ms and the fill at 900 ms, which gives the slider's maximum.
  void SetUp() override {
    TempDirTest::SetUp();
    test_support::HandClock clock;
    portio::TraceBackend record(Trace().string(), clock.Timing());
    const portio::ScopedPortBackend installed(record);
    for (void (*operation)() : {InitDisplay, ClearDisplay, DrawBuiltin, FillDisplay}) {
      operation();
      portio::EndOfOperation();
      clock.Advance(std::chrono::milliseconds(300));
    }
  }
  static void DrawBuiltin() { SendPicture(BuiltinPicture()); }
  [[nodiscard]] fs::path Trace() const { return dir / "paced.txt"; }

  // The window with the recording played and its timeline up.
  static std::unique_ptr<ReplayWindow> Opened(const fs::path& file) {
    // The gif test expects an image 3 × 102 dots wide, so this test takes the third argument as
    // the zoom.
    auto run = std::make_unique<ReplayWindow>(file.string(), std::nullopt, 3);
    run->Window().show();
    run->Window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&run->Window()));
    auto* progress = run->Window().findChild<replay::ReplayProgress*>();
    // The spy is made before Start so that a Finished sent during Start is not missed.
    QSignalSpy finished(progress, &replay::ReplayProgress::Finished);
    run->Start();
    EXPECT_TRUE(finished.wait(kWait));
    Pump(100);
    return run;
  }
};

TEST_F(PacedReplayTest, TheWindowNamesTheFileAndPlaysOnATimeAxisAtTheChosenSpeed) {
  const std::unique_ptr<ReplayWindow> run = Opened(Trace());
  EXPECT_EQ(run->Window().windowTitle(), QString::fromUtf8("paced.txt \u2014 lcdpanel replay"));
  replay::TimelineBar* bar = run->Timeline();
  ASSERT_NE(bar, nullptr);
  auto* slider = run->Window().findChild<QSlider*>(QStringLiteral("timeline"));
  auto* where = run->Window().findChild<QLabel*>(QStringLiteral("timelineFrame"));
  auto* play = run->Window().findChild<QPushButton*>(QStringLiteral("play"));
  auto* speed = run->Window().findChild<QComboBox*>(QStringLiteral("speed"));
  ASSERT_TRUE(slider != nullptr && where != nullptr && play != nullptr && speed != nullptr);
  // With times in the recording, the slider runs in milliseconds; the tolerance of 5 allows for
  // rounding.
  EXPECT_NEAR(slider->maximum(), 900, 5) << "milliseconds, to the fill";

  // The counter and the buttons keep their places as the text changes.
  QTest::keyClick(&run->Window(), Qt::Key_Home);
  Pump(50);
  EXPECT_THAT(where->text().toStdString(), StartsWith("Frame 1 of 4, 0.000 s, write "));
  // The geometry is taken at frame 1 and compared at frame 4. This shows that a longer counter
  // text does not move the label or the button.
  const QRect counter = where->geometry();
  const QRect button = play->geometry();
  QTest::keyClick(&run->Window(), Qt::Key_End);
  Pump(50);
  EXPECT_THAT(where->text().toStdString(), StartsWith("Frame 4 of 4, 0.90"));
  EXPECT_EQ(where->geometry(), counter);
  EXPECT_EQ(play->geometry(), button);

  // A thumb put between two frames stays there and shows the earlier one.
  slider->setValue(450);
  Pump(50);
  EXPECT_EQ(bar->Shown(), 2);
  EXPECT_EQ(slider->value(), 450);

  // Space plays from the first frame (the last was shown) at the recorded
  // pace: the fill 0.9 s after init.
  QTest::keyClick(&run->Window(), Qt::Key_End);
  // Timing starts at the key press. At 1× the fill comes 900 ms after init, so anything under 850
  // ms means the recorded pace was not kept.
  const auto started = std::chrono::steady_clock::now();
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  EXPECT_TRUE(bar->Playing());
  EXPECT_EQ(play->text(), "Pause");
  EXPECT_EQ(play->geometry(), button);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->Playing(); }, kWait));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(bar->Shown(), 4);
  EXPECT_EQ(play->text(), "Play");
  EXPECT_GE(took, std::chrono::milliseconds(850));
  EXPECT_LT(took, std::chrono::seconds(10));

  // Ten times as fast, paused on the way by space.
  speed->setCurrentIndex(2);
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->Playing(); }, kWait));
  EXPECT_EQ(bar->Shown(), 4);
  // At a tenth of the pace, Cls comes 3 s after init. After about 100 ms of play, pausing must
  // therefore leave frame 1 shown.
  speed->setCurrentIndex(0);
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  Pump(100);
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  EXPECT_FALSE(bar->Playing());
  EXPECT_EQ(bar->Shown(), 1) << "a tenth of the pace: Cls comes 3 s after init";

  // Taking the thumb stops playing, as fast as drawn or not.
  speed->setCurrentIndex(3);
  EXPECT_EQ(speed->currentText(), "as fast as drawn");
  QTest::keyClick(&run->Window(), Qt::Key_Home);
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  slider->setSliderDown(true);
  EXPECT_FALSE(bar->Playing());
  slider->setSliderDown(false);
  QTest::keyClick(&run->Window(), Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->Playing(); }, kWait));
  EXPECT_EQ(bar->Shown(), 4);
}

TEST_F(PacedReplayTest, ARecordingWithoutTimesMovesByFrameAndSavesAsGif) {
  const fs::path bare = dir / "bare.txt";
  std::ofstream(bare) << test_support::WithoutTimes(Read(Trace()));
  const std::unique_ptr<ReplayWindow> run = Opened(bare);
  auto* slider = run->Window().findChild<QSlider*>(QStringLiteral("timeline"));
  auto* where = run->Window().findChild<QLabel*>(QStringLiteral("timelineFrame"));
  ASSERT_TRUE(slider != nullptr && where != nullptr);
  // Without times, the slider counts frames, so its maximum is the frame count, 4, rather than
  // milliseconds.
  EXPECT_EQ(slider->maximum(), 4);
  EXPECT_THAT(where->text().toStdString(), StartsWith("Frame 4 of 4, write "));

  const fs::path gif = dir / "saved.gif";
  auto* save = run->Window().findChild<QPushButton*>(QStringLiteral("saveGif"));
  ASSERT_NE(save, nullptr);
  // The helper answers the file dialog that the click opens with the gif path, so saving runs
  // without a person choosing a file.
  test_support::AnswerFileDialog([&] { save->click(); }, QString::fromStdString(gif.string()));
  const std::string bytes = Read(gif);
  ASSERT_GE(bytes.size(), 10U);
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  // Bytes 6 and 7 of a GIF hold the logical screen width, low byte first; 3 × 102 = 306.
  EXPECT_EQ(static_cast<unsigned char>(bytes[6]) | (static_cast<unsigned char>(bytes[7]) << 8),
            3 * 102)
      << "the window's zoom";
  EXPECT_EQ(run->Timeline()->Shown(), 4) << "the frame shown stays";
}

}  // namespace
