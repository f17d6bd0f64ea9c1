#pragma once

// One run of the panel's operations, recorded once as a trace, as our VCD
// file, as a sigrok session and as the frames of a capture, with the state
// the live emulated display ended in: what the tests of the replay play back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFont>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "display/clock.h"
#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "portio/capture_backend.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "tests/support/replay_end_state.h"
#include "tests/support/sigrok_cli.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// Every write of a run goes to a live emulated display, into a trace and a
// VCD file, which are complete once the recorder is gone, and to a capture of
// its frames.
class RunRecorder final : public portio::PortBackend {
 public:
  RunRecorder(const std::filesystem::path& trace, const std::filesystem::path& vcd,
              const std::filesystem::path& frames)
      : trace_(trace.string()),
        vcd_(vcd.string()),
        capture_(frames.string(), emulator::EncodeDotsPng) {
    display_.OnLogEntryClosed(
        [this](const emulator::LogEntry& entry) { log_.push_back(Describe(entry)); });
  }

  void Write(std::uint16_t port, std::uint8_t value) override {
    display_.Write(port, value);
    trace_.Write(port, value);
    vcd_.Write(port, value);
    capture_.Write(port, value);
  }
  void EndOfOperation() override { capture_.EndOfOperation(); }

  [[nodiscard]] EndState Live() const { return StateOf(display_, log_); }
  [[nodiscard]] QImage Dots() const { return emulator::DotsImage(display_.Controller().Shown()); }

 private:
  emulator::EmulatedDisplay display_;
  std::vector<std::string> log_;
  portio::TraceBackend trace_;
  portio::VcdBackend vcd_;
  portio::CaptureBackend capture_;
};

// One run of the panel's operations, recorded once for all the tests of the
// suite: init, Cls, Draw, slider steps, two clock ticks and Off.
class RecordedRunTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("lcdpanel-replay-" + std::to_string(::getpid())));
    std::filesystem::remove_all(*dir_);
    std::filesystem::create_directories(*dir_);
    Record();
    // PulseView's own format, made from our VCD by sigrok itself.
    const ProcessResult convert =
        Sigrok({"-I", "vcd", "-i", OurVcd().string(), "-O", "srzip", "-o", Session().string()});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
  }
  // The files are complete once the recorder is gone.
  static void Record() {
    RunRecorder recorder(Trace(), OurVcd(), CapturedFrames());
    {
      const portio::ScopedPortBackend installed(recorder);
      InitDisplay();
      portio::EndOfOperation();
      ClearDisplay();
      portio::EndOfOperation();
      QImage picture = display::BuiltinPicture();
      SendPicture(picture);
      portio::EndOfOperation();
      for (const int vop : {0x80, 0x9C, 0xB3, 0xC7}) {
        SendParameters(0x08, static_cast<std::uint8_t>(vop), 0x10, 0x04);
        portio::EndOfOperation();
      }
      const display::ClockFace face(display::ClockFont(QFont(QStringLiteral("DejaVu Sans")), 72),
                                    display::TimeFormatSettings{});
      ClockTick(picture, face);
      portio::EndOfOperation();
      ClockTick(picture, face);
      portio::EndOfOperation();
      shown_ = new QImage(recorder.Dots());
      LinesOff();
      portio::EndOfOperation();
    }
    live_ = new EndState(recorder.Live());
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    delete live_;
    delete shown_;
  }

  static std::filesystem::path Trace() { return *dir_ / "run.txt"; }
  static std::filesystem::path OurVcd() { return *dir_ / "run.vcd"; }
  static std::filesystem::path CapturedFrames() { return *dir_ / "capture"; }
  static std::filesystem::path Session() { return *dir_ / "run.sr"; }
  static const EndState& Live() { return *live_; }
  // The clock, as the glass showed it before Off.
  static const QImage& LastShown() { return *shown_; }

  static void ExpectLiveEndState(const EndState& replayed) {
    EXPECT_EQ(replayed.registers, Live().registers);
    EXPECT_EQ(replayed.memory, Live().memory);
    EXPECT_EQ(replayed.dots, Live().dots);
    EXPECT_EQ(replayed.log, Live().log);
  }

  // The files of a folder by name, with their bytes.
  static std::vector<std::pair<std::string, std::string>> FolderContents(
      const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files.emplace_back(entry.path().filename().string(), Read(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  inline static std::filesystem::path* dir_ = nullptr;
  inline static EndState* live_ = nullptr;
  inline static QImage* shown_ = nullptr;
};

}  // namespace test_support
