// Our protocol decoder for sigrok and PulseView tells of a recording what the
// emulated display tells of it.

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "display/display_operations.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/installed_backend.h"
#include "portio/vcd_backend.h"
#include "replay/signal_names.h"
#include "tests/support/recorded_run.h"
#include "tests/support/replay_end_state.h"
#include "tests/support/run_process.h"
#include "tests/support/sigrok_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using test_support::Lines;
using test_support::RecordedRunTest;
using test_support::Replay;
using test_support::Sigrok;

constexpr const char* kDecoder = "lcdpanel:clk=AUTOFD_CLK:sdata=STROBE_SDATA:d0=D0:d1=D1:d2=D2";

// What our decoder annotates in file, folded the way the display's log folds.
std::vector<std::string> DecoderLog(const fs::path& file) {
  const test_support::ProcessResult run =
      Sigrok({"-I", "vcd", "-i", file.string(), "-P", kDecoder, "-A", "lcdpanel"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::pair<std::string, int>> folded;
  for (const std::string& line : Lines(run.out)) {
    const std::string text = line.substr(line.find(": ") + 2);
    if (!folded.empty() && folded.back().first == text) {
      ++folded.back().second;
    } else {
      folded.emplace_back(text, 1);
    }
  }
  std::vector<std::string> log;
  log.reserve(folded.size());
  for (const auto& [text, count] : folded) {
    log.push_back(count == 1 ? text : text + " \u00D7 " + std::to_string(count));
  }
  return log;
}

TEST_F(RecordedRunTest, SigrokDecoderTellsWhatTheEmulatedDisplayTells) {
  EXPECT_EQ(DecoderLog(OurVcd()), Live().log);
}

// A recording with every kind of event the wire can carry, as a VCD file.
class MessyRecordingTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    file = dir / "messy.vcd";
    portio::VcdBackend vcd(file.string());
    const portio::ScopedPortBackend installed(vcd);
    auto cells = [](std::initializer_list<int> bits) {
      for (const int bit : bits) {
        DlPortWritePortUchar(0x37A, bit != 0 ? 0x02 : 0x03);
        DlPortWritePortUchar(0x37A, bit != 0 ? 0x00 : 0x01);
      }
    };
    InitDisplay();
    SetHomeAddress();
    SendCommandByte(0x45);
    SendCommandByte(0x80 + 17);
    SendDataByte(0xAA);
    SendCommandByte(0x0D);
    SendCommandByte(0x09);
    DlPortWritePortUchar(0x378, 0xFB);  // a data byte cut short by the next command
    cells({1, 0, 1});
    SendCommandByte(0x0C);
    DlPortWritePortUchar(0x378, 0xFF);  // both selection lines high
    cells({0, 1, 0, 1, 1, 0, 1, 0});
    SendCommandByte(0x21);
    SendCommandByte(0x40);  // a bank only in the basic set
    SendCommandByte(0x20);
    SendCommandByte(0xE6);              // there is no column 102
    DlPortWritePortUchar(0x378, 0xFB);  // a data byte cut short by a reset
    cells({1, 1, 0, 0, 1});
    PulseReset();
    SendCommandByte(0x0C);
    LinesOff();  // holds the controller in reset: these bits go nowhere
    cells({1, 1, 1, 1, 1, 1, 1, 1});
    SendDataByte(0x3C);
  }

  fs::path file;
};

TEST_F(MessyRecordingTest, SigrokDecoderAnnotatesAsTheEmulatedDisplayLogs) {
  const std::vector<std::string> expected = {
      "reset",
      "command 0x21 parameter set",
      "command 0x08 HV-gen 8",
      "command 0xB3 Vop 179",
      "command 0x10 Bias 16",
      "command 0x04 Temp 4",
      "command 0x20 basic set",
      "command 0x0C display normal",
      "command 0x40 bank 0",
      "command 0x80 column 0",
      "command 0x45 bank 5",
      "command 0x91 column 17",
      "data 0xAA",
      "command 0x0D display inverse",
      "command 0x09 display all dots on",
      "dropped 3 bits",
      "command 0x0C display normal",
      "unselected 0x5A",
      "command 0x21 parameter set",
      "command 0x40 unknown",
      "command 0x20 basic set",
      "command 0xE6 unknown",
      "dropped 5 bits",
      "reset",
      "command 0x0C display normal",
      "reset",
      "data 0x3C",
  };
  EXPECT_EQ(DecoderLog(file), expected);
  EXPECT_EQ(Replay(file).log, expected);

  const test_support::ProcessResult warnings =
      Sigrok({"-I", "vcd", "-i", file.string(), "-P", kDecoder, "-A",
              "lcdpanel=unknown:unselected:cut-short"});
  EXPECT_EQ(warnings.out,
            "lcdpanel-1: dropped 3 bits\n"
            "lcdpanel-1: unselected 0x5A\n"
            "lcdpanel-1: command 0x40 unknown\n"
            "lcdpanel-1: command 0xE6 unknown\n"
            "lcdpanel-1: dropped 5 bits\n");

  // With the clock and the serial data alone, neither can tell commands from
  // data nor see a reset, and both say so alike.
  const test_support::ProcessResult bare =
      Sigrok({"-I", "vcd", "-i", file.string(), "-P", "lcdpanel:clk=AUTOFD_CLK:sdata=STROBE_SDATA",
              "-A", "lcdpanel"});
  std::vector<std::string> bareLog;
  for (const std::string& line : Lines(bare.out))
    bareLog.push_back(line.substr(line.find(": ") + 2));
  ASSERT_EQ(bareLog.size(), 24U) << bare.out;  // 192 bits clocked outside reset
  EXPECT_EQ(bareLog.front(), "unselected 0x21");
  EXPECT_EQ(bareLog.back(), "unselected 0x3C");
  EXPECT_EQ(Replay(file, replay::ParsePinMap("STROBE_SDATA=pin1,AUTOFD_CLK=pin14")).log, bareLog);
}

// Each display mode through every way the panel tells of the wire: our
// decoder names it, and the replays of the trace and the VCD, the last frame
// of capture: and the real program's --png show the dots the live emulated
// display shows.
class ModesOnEveryViewTest : public test_support::TempDirTest {};

// The dots of a picture, whatever its format and colour space (a PNG file's
// gamma gives it one).
QImage Dots(const QImage& picture) {
  QImage dots = picture.convertToFormat(QImage::Format_RGB32);
  dots.setColorSpace(QColorSpace());
  return dots;
}

QImage DotsOfFile(const fs::path& file) {
  return Dots(QImage(QString::fromStdString(file.string())));
}

TEST_F(ModesOnEveryViewTest, EachModeIsNamedAndShownAlike) {
  const struct {
    const char* word;
    void (*mode)();
    const char* annotation;
  } modes[] = {
      {"inverse", DisplayInverse, "command 0x0D display inverse"},
      {"blank", DisplayBlank, "command 0x08 display blank"},
      {"all-on", DisplayAllOn, "command 0x09 display all dots on"},
      {"normal", DisplayNormal, "command 0x0C display normal"},
  };
  std::vector<QImage> shown;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.word);
    const fs::path trace = dir / (std::string(m.word) + ".txt");
    const fs::path vcd = dir / (std::string(m.word) + ".vcd");
    const fs::path frames = dir / m.word;
    fs::create_directories(frames);
    QImage live;
    {
      test_support::RunRecorder recorder(trace, vcd, frames);
      const portio::ScopedPortBackend installed(recorder);
      InitDisplay();
      portio::EndOfOperation();
      SendPattern(display::Pattern::kChecker8);
      portio::EndOfOperation();
      m.mode();
      portio::EndOfOperation();
      live = Dots(recorder.Dots());
    }
    shown.push_back(live);
    const std::vector<std::string> log = DecoderLog(vcd);
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[log.size() - 2], "command 0x20 basic set");
    EXPECT_EQ(log.back(), m.annotation);
    EXPECT_EQ(Dots(Replay(vcd).dots), live);
    EXPECT_EQ(Dots(Replay(trace).dots), live);

    const std::vector<std::string> written = Names(frames);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(DotsOfFile(frames / written.back()), live);

    const fs::path png = dir / (std::string(m.word) + ".png");
    const test_support::ProcessResult run = test_support::RunProcess(
        {LCDPANEL_EXECUTABLE, "--do", std::string("init,pattern=checker8,") + m.word, "--png",
         png.string()},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LCDPANEL_PORT"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(DotsOfFile(png), live);
  }
  // Inverse, blank, all dots on and normal each show the pattern otherwise.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_NE(shown[i], shown[j]) << i << j;
  }
  EXPECT_EQ(shown[1].pixel(0, 0), 0xFFFFFFFF);  // blank
  EXPECT_EQ(shown[2].pixel(8, 0), 0xFF000000);  // all dots on
  EXPECT_EQ(shown[3].pixel(0, 0), 0xFF000000);  // normal: the block at the corner lit
  EXPECT_EQ(shown[0].pixel(0, 0), 0xFFFFFFFF);  // inverse: the same block light
}

}  // namespace
