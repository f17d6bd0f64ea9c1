/*
 * Checks that the panel's port writes replay into an emulated display with the same end state, log
 * and frames as the live run. The writes may be recorded as a trace, a VCD file, a sigrok session
 * or a frame capture, and a sigrok protocol decoder must annotate the same log. A suite-wide
 * fixture records one run once through RunRecorder, which sends each write to a live display and
 * three writers, and then derives a sigrok session from the VCD. The tests replay these files
 * through PlayRecording, ReplayHeadless and Timeline and compare the results with the live
 * EndState. Further tests build small or broken recordings by hand to check how other tools' VCD
 * dialects, pin maps and sigrok sessions are read, and how each refusal is worded. Several tests
 * start sigrok-cli as a child process, so it has to be on the path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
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
#include "portio/dlportio.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "replay/headless_replay.h"
#include "replay/recording.h"
#include "replay/replay_error.h"
#include "replay/shown_frames.h"
#include "replay/signal_names.h"
#include "replay/timeline.h"
#include "tests/support/capture_writer.h"
#include "tests/support/run_process.h"
#include "tests/support/sigrok_session.h"
#include "tests/support/temp_dir.h"

namespace {

using display::BuiltinPicture;
using display::ClockFace;
using display::ClockFont;
using display::TimeFormatSettings;
using test_support::TempDirTest;

namespace fs = std::filesystem;
using parport::LineLevels;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// What a run or a replay of it ends with: the whole decoded log, oldest
// first, the controller's memory and registers, and the dots on the glass.
struct EndState {
  // Descriptions of log entries as Describe renders them, in the order they were gathered, with
  // repeats already folded by the log.
  std::vector<std::string> log;
  // One value per bank and column, filled bank by bank by StateOf, so two states compare element
  // by element.
  std::vector<int> memory;
  // A single line of mode, address, reset flag and parameters, built by StateOf.
  std::string registers;
  // The controller's shown dots as DotsImage renders them; compared with QImage equality.
  QImage dots;
};

// An unset parameter prints as "?", so a register line tells "never sent" apart from any value 0
// to 255.
std::string Parameter(const std::optional<std::uint8_t>& value) {
  return value ? std::to_string(*value) : "?";
}

EndState StateOf(const emulator::EmulatedDisplay& display, std::vector<std::string> log) {
  // Entries gathered through OnLogEntryClosed are followed by the display's newest entry; an empty
  // display log adds nothing, so log stays as given.
  if (display.Log().Size() > 0) log.push_back(Describe(display.Log().FromNewest(0)));
  const emulator::ControllerModel& c = display.Controller();
  EndState state{std::move(log), {}, {}, emulator::DotsImage(c.Shown())};
  // Flattened bank-major: the value for bank b, column c sits at index b * kColumns + c.
  for (int bank = 0; bank < emulator::kBanks; ++bank) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      state.memory.push_back(c.Memory(bank, column));
    }
  }
  // At the end of the recorded run this reads "blank, set 0, bank 0, column 0, in reset 1, HV-gen
  // 8, Vop 199, Bias 16, Temp 4", where Vop 199 is 0xC7, the last slider value sent.
  state.registers = std::string(emulator::DisplayModeName(c.Mode())) + ", set " +
                    std::to_string(static_cast<int>(c.Set())) + ", bank " +
                    std::to_string(c.Bank()) + ", column " + std::to_string(c.Column()) +
                    ", in reset " + std::to_string(c.InReset()) + ", HV-gen " +
                    Parameter(c.Params().hvGen) + ", Vop " + Parameter(c.Params().vop) + ", Bias " +
                    Parameter(c.Params().bias) + ", Temp " + Parameter(c.Params().temp);
  return state;
}

// Plays file into a fresh emulated display and keeps the whole log.
EndState Replay(const fs::path& file,
                const std::optional<replay::SignalNames>& map = std::nullopt) {
  emulator::EmulatedDisplay display;
  std::vector<std::string> log;
  // The callback appends each entry as it closes, so log is oldest first; StateOf then adds the
  // newest entry of the display.
  display.OnLogEntryClosed(
      [&log](const emulator::LogEntry& entry) { log.push_back(Describe(entry)); });
  // A nullopt map makes the replay look for the recording's default signal names such as
  // AUTOFD_CLK and STROBE_SDATA, as the refusal messages further down show.
  replay::PlayRecording(file.string(), map, display);
  return StateOf(display, std::move(log));
}

// Splits at newlines; a final newline gives no empty last element, so a trace of N writes gives N
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every write of a run goes to a live emulated display, into a trace and a
// VCD file, which are complete once the recorder is gone, and to a capture of
// its frames.
class RunRecorder final : public portio::PortBackend {
 public:
  // The trace and VCD writers each open a file; the capture is given a folder and turns each frame
  // into PNG bytes with EncodeDotsPng.
  RunRecorder(const fs::path& trace, const fs::path& vcd, const fs::path& frames)
      : trace_(trace.string()),
        vcd_(vcd.string()),
        capture_(frames.string(), emulator::EncodeDotsPng) {
    display_.OnLogEntryClosed(
        [this](const emulator::LogEntry& entry) { log_.push_back(Describe(entry)); });
  }

  // The live display gets the write first, then the three writers, all with the same port and
  // value, so every file holds exactly the writes the live display saw.
  void Write(std::uint16_t port, std::uint8_t value) override {
    display_.Write(port, value);
    trace_.Write(port, value);
    vcd_.Write(port, value);
    capture_.Write(port, value);
  }
  // Only the capture is told where an operation ends; the display, trace and VCD see the writes
  // alone.
  void EndOfOperation() override { capture_.EndOfOperation(); }

  // Copies log_ into the returned state, so the state stays valid after the recorder is destroyed.
  [[nodiscard]] EndState Live() const { return StateOf(display_, log_); }
  // The glass as it is at the moment of the call, without log or registers; Record takes it just
  // before Off.
  [[nodiscard]] QImage Dots() const { return emulator::DotsImage(display_.Controller().Shown()); }

 private:
  emulator::EmulatedDisplay display_;
  std::vector<std::string> log_;
  // The three writers are declared after display_ and log_, so they are destroyed before them;
  // Record relies on their files being complete once the recorder is gone.
  portio::TraceBackend trace_;
  portio::VcdBackend vcd_;
  portio::CaptureBackend capture_;
};

// sigrok-cli with our decoder from the source tree.
test_support::ProcessResult Sigrok(const std::vector<std::string>& args) {
  // RunProcess receives the whole argument vector, program name first.
  std::vector<std::string> argv = {"sigrok-cli"};
  argv.insert(argv.end(), args.begin(), args.end());
  // LCDPANEL_SIGROK_DECODERS has to be a string literal, since literal concatenation joins it to
  // "SIGROKDECODE_DIR=" into a single environment entry.
  return test_support::RunProcess(argv, {"SIGROKDECODE_DIR=" LCDPANEL_SIGROK_DECODERS});
}

// Binds the decoder's clk, sdata and d0 to d2 channels to the signal names our VCD writer uses; a
// capture with other names needs another binding.
constexpr const char* kDecoder = "lcdpanel:clk=AUTOFD_CLK:sdata=STROBE_SDATA:d0=D0:d1=D1:d2=D2";

// What our decoder annotates in file, folded the way the display's log folds.
std::vector<std::string> DecoderLog(const fs::path& file) {
  // "-A lcdpanel" prints every annotation of the decoder, one per line, each prefixed by the
  // decoder instance and ": ", as in "lcdpanel-1: dropped 3 bits".
  const test_support::ProcessResult run =
      Sigrok({"-I", "vcd", "-i", file.string(), "-P", kDecoder, "-A", "lcdpanel"});
  // A failed run is reported together with its stderr, but the log is still built from whatever it
  // printed.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::pair<std::string, int>> folded;
  for (const std::string& line : Lines(run.out)) {
    // Keeps the text after the first ": ", dropping the instance prefix.
    const std::string text = line.substr(line.find(": ") + 2);
    // Equal neighbours are counted rather than repeated: three "data 0x00" lines in a row become
    // one pair ("data 0x00", 3).
    if (!folded.empty() && folded.back().first == text) {
      ++folded.back().second;
    } else {
      folded.emplace_back(text, 1);
    }
  }
  std::vector<std::string> log;
  log.reserve(folded.size());
  for (const auto& [text, count] : folded) {
    // A count of 1 stays bare text; the pair ("data 0x00", 3) becomes "data 0x00 × 3".
    log.push_back(count == 1 ? text : text + " \u00D7 " + std::to_string(count));
  }
  return log;
}

// One run of the panel's operations, recorded once for all the tests below:
// init, Cls, Draw, slider steps, two clock ticks and Off.
class RecordedRunTest : public test_support::TempDirTest {
 protected:
  // Runs once before the suite's first test. The folder, recordings, session and live end state
  // outlive each test through static pointers until TearDownTestSuite.
  static void SetUpTestSuite() {
    // The process id keeps concurrent test processes apart; remove_all clears anything an earlier
    // process with the same id left behind.
    dir_ =
        new fs::path(fs::temp_directory_path() / ("lcdpanel-replay-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    // Record returns only after its recorder, and with it the VCD writer, is destroyed, so the VCD
    // converted next is complete.
    Record();
    // PulseView's own format, made from our VCD by sigrok itself.
    const test_support::ProcessResult convert =
        Sigrok({"-I", "vcd", "-i", OurVcd().string(), "-O", "srzip", "-o", Session().string()});
    // Every test that plays run.sr depends on this conversion having succeeded.
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
  }
  // The files are complete once the recorder is gone.
  static void Record() {
    // The recorder outlives the installed scope below, so Live can still be read from it after the
    // backend is removed.
    RunRecorder recorder(Trace(), OurVcd(), CapturedFrames());
    {
      // While installed is alive, the port writes of the display operations below go to recorder;
      // leaving the block uninstalls it.
      const portio::ScopedPortBackend installed(recorder);
      InitDisplay();
      // Each EndOfOperation after an operation tells the capture where that operation ends.
      portio::EndOfOperation();
      ClearDisplay();
      portio::EndOfOperation();
      QImage picture = BuiltinPicture();
      SendPicture(picture);
      portio::EndOfOperation();
      // Four slider steps, each sending the same HV-gen 0x08, Bias 0x10 and Temp 0x04 with a
      // rising Vop; the last, 0xC7 = 199, is the Vop left in the registers.
      for (const int vop : {0x80, 0x9C, 0xB3, 0xC7}) {
        SendParameters(0x08, static_cast<std::uint8_t>(vop), 0x10, 0x04);
        portio::EndOfOperation();
      }
      const ClockFace face(ClockFont(QFont(QStringLiteral("DejaVu Sans")), 72),
                           TimeFormatSettings{});
      ClockTick(picture, face);
      portio::EndOfOperation();
      ClockTick(picture, face);
      portio::EndOfOperation();
      // Taken after the second tick and before LinesOff, so LastShown is the clock while it was
      // still on the glass; allocated on the heap so it outlives this function.
      shown_ = new QImage(recorder.Dots());
      // Off ends the run holding the controller in reset, so the live log ends with "reset" and
      // the register line reads "in reset 1".
      LinesOff();
      portio::EndOfOperation();
    }
    // Taken after the installed scope has closed, so no further write can reach the recorder, and
    // before the recorder and its files are closed.
    live_ = new EndState(recorder.Live());
  }
  // Deletes the shared folder with all four recordings, then frees the three objects
  // SetUpTestSuite allocated.
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete live_;
    delete shown_;
  }

  // The four shared recordings, all inside dir_; CapturedFrames is a folder holding one PNG per
  // frame.
  static fs::path Trace() { return *dir_ / "run.txt"; }
  static fs::path OurVcd() { return *dir_ / "run.vcd"; }
  static fs::path CapturedFrames() { return *dir_ / "capture"; }
  static fs::path Session() { return *dir_ / "run.sr"; }
  static const EndState& Live() { return *live_; }
  // The clock, as the glass showed it before Off.
  static const QImage& LastShown() { return *shown_; }

  // Each part is compared on its own, so a failure names the part that differs: registers, memory,
  // dots, then the whole log.
  static void ExpectLiveEndState(const EndState& replayed) {
    EXPECT_EQ(replayed.registers, Live().registers);
    EXPECT_EQ(replayed.memory, Live().memory);
    EXPECT_EQ(replayed.dots, Live().dots);
    EXPECT_EQ(replayed.log, Live().log);
  }

 private:
  // Raw pointers, set in SetUpTestSuite and freed in TearDownTestSuite, because the values exist
  // only once the run is recorded.
  static fs::path* dir_;
  static EndState* live_;
  static QImage* shown_;
};

fs::path* RecordedRunTest::dir_ = nullptr;
EndState* RecordedRunTest::live_ = nullptr;
QImage* RecordedRunTest::shown_ = nullptr;

TEST_F(RecordedRunTest, OurTraceAndVcdReplayToTheLiveEndStateAndLog) {
  // More than 100 entries guards against an empty or cut live log, which would make the
  // comparisons below pass trivially.
  ASSERT_GT(Live().log.size(), 100U);
  // The run begins with a reset, then the parameter-set command and its first parameter, as
  // InitDisplay sends them.
  EXPECT_THAT(std::vector<std::string>(Live().log.begin(), Live().log.begin() + 3),
              ElementsAre("reset", "command 0x21 parameter set", "command 0x08 HV-gen 8"));
  EXPECT_EQ(Live().log.back(), "reset") << "Off holds the controller in reset";
  EXPECT_EQ(Live().registers,
            "blank, set 0, bank 0, column 0, in reset 1, HV-gen 8, Vop 199, Bias 16, Temp 4");

  // The trace and the VCD must both give back the live registers, memory, dots and log.
  ExpectLiveEndState(Replay(Trace()));
  ExpectLiveEndState(Replay(OurVcd()));

  emulator::EmulatedDisplay display;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  // The progress callback stores each (done, total) pair it receives and returns true every time.
  replay::PlayRecording(Trace().string(), std::nullopt, display,
                        [&](std::uint64_t done, std::uint64_t total) {
                          progress.emplace_back(done, total);
                          return true;
                        });
  ASSERT_FALSE(progress.empty());
  // Pairs sort lexicographically; with a constant total, this means done never decreases.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // For a trace, progress counts bytes of the file: the last report is the file's size over its
  // size.
  EXPECT_EQ(progress.back(), std::make_pair(fs::file_size(Trace()), fs::file_size(Trace())));
}

TEST_F(RecordedRunTest, CapturesWrittenByOtherToolsReplayToTheSameEndState) {
  // sigrok's own VCD writer: sample-based times, its own identifiers, the
  // values on the line of their time, x turned into 0.
  const fs::path theirs = dir / "sigrok.vcd";
  // sigrok-cli reads our VCD and writes its own VCD from it.
  const test_support::ProcessResult rewrite =
      Sigrok({"-I", "vcd", "-i", OurVcd().string(), "-O", "vcd", "-o", theirs.string()});
  ASSERT_EQ(rewrite.exitCode, 0) << rewrite.err;
  // Makes sure the file came from libsigrok's writer and is not a copy of ours.
  ASSERT_THAT(Read(theirs), HasSubstr("$version libsigrok"));
  ExpectLiveEndState(Replay(theirs));

  // An analyser at 7.3 MHz, not in step with the writes, that lists every
  // value of every sample, as 1-bit vectors with long identifiers and its
  // own names for the lines.
  test_support::CaptureStyle sampled;
  // None of these names is one the replay looks for by default, so the pin map below says which
  // signal carries which line.
  sampled.names = {"SDA", "DC", "RES", "SEL", "", "", "", "", "", "CLK", "", ""};
  sampled.longIds = true;
  sampled.vectors = true;
  sampled.samplesPerUs = 7.3;
  const fs::path resampled = dir / "analyser.vcd";
  // ReadOurVcd parses our VCD back, and WriteCapture writes it again in the sampled style.
  test_support::WriteCapture(test_support::ReadOurVcd(OurVcd()), sampled, resampled);
  // The map ties SDA to pin 1 and CLK to pin 14, and DC, RES and SEL to D0, D1 and D2.
  ExpectLiveEndState(
      Replay(resampled, replay::ParsePinMap("SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2")));
}

// Reads the whole file as raw bytes, in binary mode so line ends stay exactly as written.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder by name, with their bytes.
std::vector<std::pair<std::string, std::string>> FolderContents(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files.emplace_back(entry.path().filename().string(), Bytes(entry.path()));
  }
  // directory_iterator gives no fixed order, so the pairs are sorted, by name first, before
  // folders from different runs are compared.
  std::sort(files.begin(), files.end());
  return files;
}

QImage ReadPng(const fs::path& file) {
  QImage image(QString::fromStdString(file.string()));
  // Converted to one pixel format so that images read from PNGs of different formats compare by
  // their dots.
  image = image.convertToFormat(QImage::Format_RGB32);
  image.setColorSpace({});  // the dots are compared, not the file's colour tags
  return image;
}

TEST_F(RecordedRunTest, ARunEndingInResetGivesTheLastPictureShownAndEveryFrameAsCaptured) {
  const fs::path session = Session();
  // Sorted by name, so the last file is Off's frame and the one before it is the last picture
  // shown.
  const auto captured = FolderContents(CapturedFrames());
  ASSERT_GE(captured.size(), 5U) << "init, Cls, Draw, a tick or two, Off";
  const fs::path lastShown = CapturedFrames() / captured[captured.size() - 2].first;
  const fs::path off = CapturedFrames() / captured.back().first;

  std::vector<std::string> vcdLog;
  // Each recording is replayed headless into its own PNGs and frames folder inside the test's own
  // dir.
  for (const fs::path& file : {Trace(), OurVcd(), session}) {
    SCOPED_TRACE(file.filename().string());
    const std::string name = file.filename().string();
    // The fields, in order: the last picture shown, the end state and the frames folder.
    replay::HeadlessOutputs outputs{(dir / (name + ".png")).string(),
                                    (dir / (name + "-end.png")).string(),
                                    (dir / (name + "-frames")).string()};
    std::ostringstream log;
    std::ostringstream messages;
    // 0 means the replay finished; when it fails, the messages stream says why.
    ASSERT_EQ(replay::ReplayHeadless(file.string(), std::nullopt, outputs, log, messages), 0)
        << messages.str();
    EXPECT_EQ(messages.str(), "");
    // The last picture shown must match both the capture's second-last frame and the image taken
    // live before Off.
    EXPECT_EQ(ReadPng(outputs.png), ReadPng(lastShown));
    EXPECT_EQ(ReadPng(outputs.png), LastShown().convertToFormat(QImage::Format_RGB32));
    // The end picture is the glass after Off, which is the capture's last frame.
    EXPECT_EQ(ReadPng(outputs.pngEnd), ReadPng(off));
    // Every frame, name and bytes, exactly as the capture wrote it during the live run.
    EXPECT_EQ(FolderContents(outputs.frames), captured);

    std::vector<std::string> lines = Lines(log.str());
    ASSERT_FALSE(lines.empty());
    // The summary names frame N - 1 of N captured frames, since the Nth is Off's; write numbers
    // may carry thousands separators.
    EXPECT_THAT(lines.back(),
                MatchesRegex("last picture shown: frame " + std::to_string(captured.size() - 1) +
                             ", up to write [0-9,]+; "
                             "then held in reset from write [0-9,]+ to the end"));
    if (file == Trace()) {
      // Off is the last write, its reset the write of the trace's last line.
      const std::string writes = replay::WithThousands(Lines(Bytes(Trace())).size());
      EXPECT_THAT(lines.back(), HasSubstr("held in reset from write " + writes + " to"));
    }
    // The summary carries numbers specific to each file, so it is removed before the logs of
    // different files are compared.
    lines.pop_back();
    // The loop visits the VCD before the session, so vcdLog is filled by the time the session is
    // checked.
    if (file == OurVcd()) vcdLog = lines;
    if (file == session) {
      EXPECT_EQ(lines, vcdLog) << "the session plays as the VCD it came from";
    }
  }
}

TEST_F(RecordedRunTest, ATimelineShowsEveryFrameAgainFromItsCheckpoints) {
  const fs::path session = Session();
  const auto captured = FolderContents(CapturedFrames());
  for (const fs::path& file : {Trace(), OurVcd(), session}) {
    SCOPED_TRACE(file.filename().string());
    // Checkpoints every few kilobytes, so that frames are shown again from
    // the middle of the file, of a VCD's time step and of a session's chunk.
    constexpr std::uint64_t kEvery = 3000;
    emulator::EmulatedDisplay display;
    // The timeline and the player share display. The player writes into it, and the timeline is
    // told after each part so that it can keep its checkpoints.
    replay::Timeline timeline(file.string(), std::nullopt, display, kEvery);
    const std::unique_ptr<replay::Player> player =
        replay::OpenRecording(file.string(), std::nullopt, display);
    // PartPlayed is called once before any play and then after each part of up to kEvery. Play
    // returning false ends the loop, after which Finish closes the timeline.
    timeline.PartPlayed(*player);
    while (player->Play(kEvery)) timeline.PartPlayed(*player);
    timeline.Finish();
    // Frames are numbered from 1 to Frames(), one per captured PNG.
    ASSERT_EQ(timeline.Frames(), static_cast<int>(captured.size()));
    EXPECT_EQ(timeline.LastShownFrame(), timeline.Frames() - 1);
    // The last frame is Off's, shown while the controller is held in reset.
    EXPECT_EQ(timeline.At(timeline.Frames()).glass, replay::Glass::kInReset);
    // Backwards and forwards, each frame as the capture wrote it.
    std::vector<int> order;
    // With 6 frames the order is 6, 5, 4, 3, 2, 1, then 2, 4, 6: every frame going back, then
    // every second one going forward.
    for (int number = timeline.Frames(); number >= 1; --number) order.push_back(number);
    for (int number = 2; number <= timeline.Frames(); number += 2) order.push_back(number);
    for (const int number : order) {
      SCOPED_TRACE(number);
      timeline.Show(number);
      // Show leaves the display at the frame's write count, as Generation reports it.
      EXPECT_EQ(display.Generation(), timeline.At(number).write);
      // captured is indexed from 0, while frame numbers start at 1.
      EXPECT_EQ(emulator::EncodeDotsPng(display.Controller().Shown()),
                captured[static_cast<std::size_t>(number - 1)].second);
      EXPECT_EQ(replay::GlassOf(display.Controller()), timeline.At(number).glass);
    }
  }
}

TEST_F(RecordedRunTest, SigrokDecoderTellsWhatTheEmulatedDisplayTells) {
  // Both logs fold repeats the same way, so they must match entry for entry.
  EXPECT_EQ(DecoderLog(OurVcd()), Live().log);
}

}  // namespace

// A recording with every kind of event the wire can carry, as a VCD file.
class MessyRecordingTest : public test_support::TempDirTest {
 protected:
  // Writes the recording before each test; vcd goes out of scope at the end of SetUp, so the file
  // is complete when the test reads it.
  void SetUp() override {
    TempDirTest::SetUp();
    file = dir / "messy.vcd";
    portio::VcdBackend vcd(file.string());
    const portio::ScopedPortBackend installed(vcd);
    // Clocks out loose bits without a whole byte. Each bit is two writes to 0x37A that differ only
    // in bit 1 (set, then clear), with bit 0 clear for a 1 and set for a 0.
    auto cells = [](std::initializer_list<int> bits) {
      for (const int bit : bits) {
        DlPortWritePortUchar(0x37A, bit != 0 ? 0x02 : 0x03);
        DlPortWritePortUchar(0x37A, bit != 0 ? 0x00 : 0x01);
      }
    };
    InitDisplay();
    SetHomeAddress();
    // 0x45 selects bank 5; 0x80 + 17 = 0x91 selects column 17, as the expected log shows.
    SendCommandByte(0x45);
    SendCommandByte(0x80 + 17);
    SendDataByte(0xAA);
    SendCommandByte(0x0D);
    SendCommandByte(0x09);
    DlPortWritePortUchar(0x378, 0xFB);  // a data byte cut short by the next command
    // Three bits after 0xFB, which the next command drops; logged as "dropped 3 bits".
    cells({1, 0, 1});
    SendCommandByte(0x0C);
    DlPortWritePortUchar(0x378, 0xFF);  // both selection lines high
    // Eight bits sent most significant first, 0,1,0,1,1,0,1,0, make 0x5A, logged as "unselected
    // 0x5A".
    cells({0, 1, 0, 1, 1, 0, 1, 0});
    // After 0x21, 0x40 falls in the parameter set, where it is unknown; 0x20 then returns to the
    // basic set.
    SendCommandByte(0x21);
    SendCommandByte(0x40);  // a bank only in the basic set
    SendCommandByte(0x20);
    SendCommandByte(0xE6);              // there is no column 102
    DlPortWritePortUchar(0x378, 0xFB);  // a data byte cut short by a reset
    // Five bits that the reset pulse right after them drops; logged as "dropped 5 bits".
    cells({1, 1, 0, 0, 1});
    PulseReset();
    SendCommandByte(0x0C);
    LinesOff();  // holds the controller in reset: these bits go nowhere
    cells({1, 1, 1, 1, 1, 1, 1, 1});
    SendDataByte(0x3C);
  }

  // Path of the recording inside the fixture's temporary dir.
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
  // The decoder and the emulated display must agree on every entry, warnings included.
  EXPECT_EQ(DecoderLog(file), expected);
  EXPECT_EQ(Replay(file).log, expected);

  // Only the annotation classes unknown, unselected and cut-short are shown, one line per warning.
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
  // Strips the instance prefix as DecoderLog does, but without folding repeats.
  std::vector<std::string> bareLog;
  for (const std::string& line : Lines(bare.out))
    bareLog.push_back(line.substr(line.find(": ") + 2));
  // Without D0 to D2, every 8 clocked bits become one unselected byte: 192 bits give 24 entries.
  ASSERT_EQ(bareLog.size(), 24U) << bare.out;  // 192 bits clocked outside reset
  EXPECT_EQ(bareLog.front(), "unselected 0x21");
  EXPECT_EQ(bareLog.back(), "unselected 0x3C");
  // The map names only pin 1 and pin 14, so the replay, like the bare decoder, has no selection or
  // reset line.
  EXPECT_EQ(Replay(file, replay::ParsePinMap("STROBE_SDATA=pin1,AUTOFD_CLK=pin14")).log, bareLog);
}

// A small recording that another tool might have written in other words.
TEST_F(TempDirTest, VcdFilesOfOtherToolsReadAlike) {
  const fs::path ours = dir / "ours.vcd";
  {
    portio::VcdBackend vcd(ours.string());
    const portio::ScopedPortBackend installed(vcd);
    // Only two bytes, which keeps the VCD short enough to edit by search and replace.
    SendCommandByte(0x21);
    SendDataByte(0x81);
  }
  const std::string text = Read(ours);
  // Replaces every occurrence of each from, taking the edits in order, so later edits see the
  // results of earlier ones. The search resumes after the inserted text, so a replacement that
  // contains from is not replaced again.
  auto replaced = [](std::string s, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
      for (std::size_t at = s.find(from); at != std::string::npos;
           at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
      }
    }
    return s;
  };
  const std::vector<std::string> clean = {"command 0x21 parameter set", "data 0x81"};
  const std::string ourNames = "STROBE_SDATA=pin1,AUTOFD_CLK=pin14,D0=D0,D1=D1,D2=D2";
  // Each form pairs an edited text with its pin map (empty for the default names) and the log it
  // must replay to. The edits rely on the text VcdBackend writes: the scope "parport", identifiers
  // b, c and d for D0 to D2, j for the clock, and the time #18 between the two bytes.
  const struct {
    const char* name;
    std::string text;
    std::string map;
    std::vector<std::string> log;
  } forms[] = {
      {"a second name for the clock's identifier, named in the map",
       replaced(text, {{"$upscope", "$var wire 1 j CLOCK_ALIAS $end\n$upscope"}}),
       "STROBE_SDATA=pin1,CLOCK_ALIAS=pin14,D0=D0,D1=D1,D2=D2", clean},
      {"VHDL's levels", replaced(text, {{"\n0", "\nL"}, {"\n1", "\nH"}, {"\nx", "\nU"}}), "",
       clean},
      {"names with bit selects inside scopes",
       replaced(text,
                {{"b D0 ", "b D [0] "},
                 {"c D1 ", "c D [1] "},
                 {"d D2 ", "d D[2] "},
                 {"$scope module parport $end", "$scope module top $end\n$scope module lpt $end"},
                 {"$upscope $end", "$upscope $end\n$upscope $end"}}),
       "STROBE_SDATA=pin1,AUTOFD_CLK=pin14,D[0]=D0,D[1]=D1,D[2]=D2", clean},
      {"comments and a pause of the dump between the bytes",
       replaced(text, {{"\n#18\n",
                        "\n#18\n$comment the second byte $end\n$dumpoff\nxa\nxj\n$end\n"
                        "$dumpon\n1a\n1j\n$end\n"}}),
       ourNames, clean},
      {"values on the line of their time, line ends of two characters",
       replaced(text, {{"\n#", " #"}, {"\n", "\r\n"}}), "", clean},
      {"a capture that starts with the clock high", replaced(text, {{"xj", "1j"}}), "", clean},
      {"the clock and the serial data alone",
       replaced(text, {{"$var wire 1 b D0 $end\n", ""},
                       {"$var wire 1 c D1 $end\n", ""},
                       {"$var wire 1 d D2 $end\n", ""},
                       {"\nxb", ""},
                       {"\nxc", ""},
                       {"\nxd", ""},
                       {"\n1b", ""},
                       {"\n0b", ""},
                       {"\n1c", ""},
                       {"\n1d", ""},
                       {"\n0d", ""}}),
       "",
       {"unselected 0x21", "unselected 0x81"}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const fs::path file = dir / "theirs.vcd";
    // Each form overwrites the same file; the temporary ofstream is flushed and closed at the end
    // of the statement.
    std::ofstream(file) << form.text;
    std::optional<replay::SignalNames> map;
    if (!form.map.empty()) map = replay::ParsePinMap(form.map);
    EXPECT_EQ(Replay(file, map).log, form.log) << form.text;
  }
}

TEST_F(TempDirTest, BadRecordingsAreRefusedWithFileLineAndCause) {
  const std::string header =
      "$var wire 1 ! AUTOFD_CLK $end\n$var wire 1 \" STROBE_SDATA $end\n$enddefinitions $end\n";
  const struct {
    const char* name;
    std::string content;
    std::string map;
    std::string message;  // after the file's path
  } cases[] = {
      {"a binary file",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "", ": is a binary file, neither a trace of port writes nor a VCD file"},
      {"an empty file", "", "", ": is empty: there is no port write and no VCD header to replay"},
      {"neither kind", "\nhello world\n", "",
       ":2: is neither a trace (lines such as `0x378 0xfe`) nor a VCD file (which begins with $ "
       "keywords such as `$timescale`): it begins with `hello`"},
      {"a trace line that is not 0xPPP 0xVV", "0x378 0xfe\n0x37a 0x3\n", "",
       ":2: `0x37a 0x3` is not a port write: each line of a trace is a port and a value, such as "
       "`0x378 0xfe`"},
      {"an empty line in a trace", "0x378 0xfe\n\n0x37a 0x03\n", "",
       ":2: an empty line: each line of a trace is a port and a value, such as `0x378 0xfe`"},
      {"a VCD cut short in its header", "$timescale 1 us $end\n$var wire 1 ! AUTOFD_CLK", "",
       ":2: the file ends inside $var: it is cut short"},
      {"a VCD cut short after a vector value", header + "#0\nb1", "",
       ":5: the file ends after `b1`, before its identifier: it is cut short"},
      {"a VCD cut short in $dumpvars", header + "#0\n$dumpvars\n1!\n", "",
       ":6: the file ends inside $dumpvars: it is cut short"},
      {"a VCD whose header never ends", header.substr(0, header.rfind("$enddef")), "",
       ":2: the file ends before $enddefinitions: it is cut short, or not a VCD file"},
      {"a VCD without $enddefinitions", header.substr(0, header.rfind("$enddef")) + "#0\n1!\n", "",
       ":3: `#0` comes before $enddefinitions: the definitions are never closed"},
      {"an unknown identifier", header + "#0\n1!\n0?\n", "",
       ":6: the identifier `?` was not declared by a $var"},
      {"an identifier declared twice", "$var wire 1 ! AUTOFD_CLK $end\n$var wire 8 ! BUS $end\n",
       "",
       ":2: the identifier `!` is declared again with width 8; its first $var, on line 1, gives it "
       "width 1"},
      {"two signals of one name",
       "$var wire 1 ! AUTOFD_CLK $end\n$var wire 1 \" STROBE_SDATA $end\n"
       "$var wire 1 # autofd_clk $end\n$enddefinitions $end\n",
       "",
       ":3: a second signal is named autofd_clk (the first is on line 1), so pin 14 (the clock) "
       "cannot be told; name them apart"},
      {"time going backwards", header + "#10\n1!\n#5\n0!\n", "",
       ":6: time goes backwards: `#5` after #10"},
      {"a time that is not a number", header + "#1x\n", "", ":4: `#1x` is not a time"},
      {"words that are no value change", header + "#0\ngarbage\n", "",
       ":5: `garbage` is neither a time (#), a value change nor a $ keyword"},
      {"a capture without the clock and the data",
       "$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n$enddefinitions $end\n", "",
       ": the capture has no signal named AUTOFD_CLK for pin 14 (the clock) and STROBE_SDATA for "
       "pin 1 (the serial data); it has SCL and SDA. Say which signal carries which line with a "
       "pin map, such as SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2"},
      {"a pin map naming signals the capture lacks",
       "$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n$enddefinitions $end\n",
       "SDA=pin1,CLK=pin14,DC=D0",
       ": the capture has no signal named DC for pin 2 (D0, a selection line) and CLK for pin 14 "
       "(the clock); it has SCL and SDA"},
      {"a bus for a line", "$var wire 8 ! AUTOFD_CLK $end\n$enddefinitions $end\n", "",
       ":1: AUTOFD_CLK is 8 bits wide, but pin 14 (the clock) is a single line"},
  };
  // What playing path says, with the file's path cut off.
  auto refusal = [](const fs::path& path,
                    const std::optional<replay::SignalNames>& map) -> std::string {
    emulator::EmulatedDisplay display;
    try {
      replay::PlayRecording(path.string(), map, display);
    } catch (const replay::ReplayError& e) {
      EXPECT_EQ(e.File(), path.string());
      const std::string what = e.what();
      // Messages begin with the path, and only what follows it is compared, for example ":2: an
      // empty line: ...".
      return what.starts_with(path.string()) ? what.substr(path.string().size()) : what;
    }
    // A recording that plays without a ReplayError yields "played", which matches no expected
    // message.
    return "played";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "recording";
    // Binary mode writes the content as given, including the NUL bytes of the binary case.
    std::ofstream(file, std::ios::binary) << c.content;
    std::optional<replay::SignalNames> map;
    // An empty map text means no map, so the recording's default names are looked for.
    if (!c.map.empty()) map = replay::ParsePinMap(c.map);
    EXPECT_EQ(refusal(file, map), c.message);
  }
  // A missing path and a folder are each refused with a cause of their own.
  EXPECT_EQ(refusal(dir / "missing.vcd", std::nullopt), ": cannot open: No such file or directory");
  EXPECT_EQ(refusal(dir, std::nullopt), ": is a folder, not a recording");
}

TEST(PinMapTest, NamesForLinesAndWhatIsWrongWithAMap) {
  // Line names are case-insensitive: Pin14, d0 and PIN3 are accepted; pin 3 is D1, so RES lands at
  // index 2.
  const replay::SignalNames map =
      replay::ParsePinMap("SDA=pin1,CLK=Pin14,DC=d0,RES=PIN3,SEL=D2,X=pin17");
  EXPECT_EQ(map[replay::kSerialDataIndex], "SDA");
  EXPECT_EQ(map[replay::kClockIndex], "CLK");
  EXPECT_EQ(map[1], "DC");
  EXPECT_EQ(map[2], "RES");
  EXPECT_EQ(map[3], "SEL");
  // pin17 is the select-in line; IndexOf gives its index in the map.
  EXPECT_EQ(map[parport::IndexOf(parport::kSelectInPin)], "X");
  // Six names are given and six slots are left empty, so the map has a slot for each of 12 lines.
  EXPECT_EQ(std::count(map.begin(), map.end(), ""), 6);

  const struct {
    const char* text;
    const char* what;
  } wrong[] = {
      {"", "an empty entry"},
      {"SDA=pin1,,CLK=pin14", "an empty entry"},
      {"SDA,CLK=pin14", "'SDA' has no '='"},
      {"=pin1,CLK=pin14", "'=pin1' names no signal"},
      {"SDA=pin15,CLK=pin14", "'pin15' is not a line of the connector"},
      {"SDA=,CLK=pin14", "'' is not a line of the connector"},
      {"SDA=D,CLK=pin14", "'D' is not a line of the connector"},
      {"SDA=D-1,CLK=pin14", "'D-1' is not a line of the connector"},
      {"SDA=D8,CLK=pin14", "'D8' is not a line of the connector"},
      {"SDA=pin1,DATA=pin1", "pin 1 (the serial data) is given twice, to SDA and to DATA"},
      {"SDA=pin1,sda=pin14", "sda is given for two lines"},
      {"SDA=pin1,RES=D1", "no signal is given for pin 14 (the clock)"},
  };
  // Every wrong map must throw PinMapError, with a message that quotes the map text and the cause
  // before the hint on how to write a map.
  for (const auto& w : wrong) {
    try {
      static_cast<void>(replay::ParsePinMap(w.text));
      ADD_FAILURE() << w.text;
    } catch (const replay::PinMapError& e) {
      EXPECT_THAT(e.what(),
                  HasSubstr(std::string("pin map ") + w.text + ": " + w.what + ". Give it as "));
    }
  }
  // A huge value is echoed shortened, as a port setting is.
  const std::string huge = "SDA=pin1,CLK=pin14,X=" + std::string(120'000, 'p');
  try {
    static_cast<void>(replay::ParsePinMap(huge));
    ADD_FAILURE() << "a huge map was taken";
  } catch (const replay::PinMapError& e) {
    const std::string message = e.what();
    EXPECT_LT(message.size(), 600U);
    // "SDA=pin1,CLK=pin14,X=" is 21 bytes, so the whole map is 21 + 120000 = 120021 bytes; the
    // value on its own is 120000 bytes.
    EXPECT_THAT(message, ::testing::AllOf(HasSubstr("pin map SDA=pin1,CLK=pin14,X=ppp"),
                                          HasSubstr("… (120021 bytes in all): 'ppp"),
                                          HasSubstr("… (120000 bytes in all)' is not a line")));
  }
}

TEST_F(TempDirTest, HeadlessReplayWritesTheDotsAndPrintsTheLog) {
  const fs::path trace = dir / "draw.txt";
  {
    // A trace of init, clear and the built-in picture, written by the trace backend alone.
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
    ClearDisplay();
    SendPicture(BuiltinPicture());
  }
  const fs::path png = dir / "end.png";
  std::ostringstream log;
  std::ostringstream messages;
  // Only png is given; the other outputs are left at their defaults.
  ASSERT_EQ(
      replay::ReplayHeadless(trace.string(), std::nullopt, {.png = png.string()}, log, messages),
      0);
  EXPECT_EQ(messages.str(), "");
  const std::vector<std::string> lines = Lines(log.str());
  ASSERT_GT(lines.size(), 12U);
  // Entries 8 to 12: a long run of zero data bytes, folded into one entry, between two returns to
  // bank 0, column 0.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.begin() + 13),
              ElementsAre("command 0x40 bank 0", "command 0x80 column 0", "data 0x00 \u00D7 918",
                          "command 0x40 bank 0", "command 0x80 column 0"));
  EXPECT_EQ(lines[lines.size() - 2], "data 0x00 \u00D7 2")
      << "the picture's last byte and the closing 0x00";
  // Three frames in all; the trace's line count is the number of the write that ends it.
  EXPECT_EQ(lines.back(), "last picture shown: frame 3, the end state at write " +
                              replay::WithThousands(Lines(Bytes(trace)).size()))
      << "the noise after init, the cleared glass and the picture";

  const QImage dots(QString::fromStdString(png.string()));
  const QImage builtin = BuiltinPicture();
  ASSERT_EQ(dots.size(), QSize(102, 65));
  // The PNG has one row more than the 64-row picture. Row 64 must stay unlit, and every other dot
  // is lit exactly where the picture is black.
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      const bool lit = row < 64 && builtin.pixel(column, row) == qRgb(0, 0, 0);
      ASSERT_EQ(dots.pixel(column, row), lit ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
          << column << "/" << row;
    }
  }

  // The png path lies in a folder that does not exist, so replay returns 1 and says it cannot
  // write.
  const fs::path nowhere = dir / "missing" / "end.png";
  // Only messages is cleared; log keeps growing, but it is not checked in this case.
  messages.str("");
  EXPECT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt, {.png = nowhere.string()}, log,
                                   messages),
            1);
  EXPECT_THAT(messages.str(), HasSubstr("lcdpanel: cannot write " + nowhere.string() + ": "));

  const fs::path bad = dir / "bad.txt";
  std::ofstream(bad) << "0x378 0xfe\nnot a write\n";
  messages.str("");
  log.str("");
  EXPECT_EQ(replay::ReplayHeadless(bad.string(), std::nullopt, {.png = png.string() + "2"}, log,
                                   messages),
            1);
  EXPECT_EQ(messages.str(), "lcdpanel: " + bad.string() +
                                ":2: `not a write` is not a port write: each line of a trace is "
                                "a port and a value, such as `0x378 0xfe`\n");
  // A refused recording leaves no PNG behind.
  EXPECT_FALSE(fs::exists(png.string() + "2"));

  const fs::path bare = dir / "bare.vcd";
  // Clock and data are declared but there are no D lines and no value changes; the file still
  // plays, with one note for each missing kind of line.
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

namespace {

TEST_F(TempDirTest, FramesGoOnlyIntoAFolderWithoutEarlierFrames) {
  const fs::path trace = dir / "init.txt";
  {
    portio::TraceBackend backend(trace.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
  }
  // An earlier frame in "used" and a plain file named "file" set up the three refusals below.
  fs::create_directories(dir / "used");
  std::ofstream(dir / "used" / "0007.png") << "an earlier frame";
  std::ofstream(dir / "file") << "not a folder";
  const struct {
    fs::path frames;
    std::string message;  // after "lcdpanel: --frames "
  } cases[] = {
      {dir / "used", (dir / "used").string() + " already holds 0007.png of an earlier capture"},
      {dir / "file", (dir / "file").string() + " is not a folder."},
      {dir / "file" / "sub", "cannot create " + (dir / "file" / "sub").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames.string());
    std::ostringstream log;
    std::ostringstream messages;
    // Each case gives only a frames folder, and each must be refused with exit code 1.
    EXPECT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt, {.frames = c.frames.string()},
                                     log, messages),
              1);
    EXPECT_THAT(messages.str(), testing::StartsWith("lcdpanel: --frames " + c.message));
    EXPECT_EQ(log.str(), "") << "refused before anything is played";
  }
  std::ostringstream log;
  std::ostringstream messages;
  // A folder two levels deep that does not exist yet is created for the frames.
  ASSERT_EQ(replay::ReplayHeadless(trace.string(), std::nullopt,
                                   {.frames = (dir / "new" / "frames").string()}, log, messages),
            0);
  // Init alone yields exactly one frame file, numbered from 0001.
  EXPECT_EQ(Names(dir / "new" / "frames"), std::vector<std::string>{"0001.png"})
      << "init shows the memory's noise: one change";
}

// A sigrok session of our signals: probe n is bit n - 1 of a sample.
std::string OurSessionMetadata(int unitsize = 1) {
  return test_support::SessionMetadata({"STROBE_SDATA", "D0", "D1", "D2", "AUTOFD_CLK"}, unitsize);
}

TEST_F(TempDirTest, SigrokSessionsThatCannotBePlayedAreRefusedSayingWhy) {
  // Four one-byte samples, enough to make a chunk.
  const std::string samples = std::string("\x00\x10\x04\x14", 4);
  // Each case writes a zip of these files. In "a cut chunk" samples are 2 bytes wide: logic-1-1's
  // 4 bytes are 2 whole samples, while logic-1-2's 3 bytes end 1 byte into its second sample.
  const struct {
    const char* name;
    test_support::SessionFiles files;  // none: a text file
    std::string map;
    std::string message;  // after the file's path
  } cases[] = {
      {"not a zip", {}, "", ": is not a zip file, so not a sigrok session (.sr), which is one"},
      {"no metadata",
       {{"version", "2"}, {"logic-1-1", samples}},
       "",
       ": is a zip file but not a sigrok session: it has no metadata file"},
      {"no capture file",
       {{"version", "2"}, {"metadata", "[global]\nsigrok version=0.5.2\n"}},
       "",
       ": has no logic data: its metadata names no capture file"},
      {"no chunk",
       {{"version", "2"}, {"metadata", OurSessionMetadata()}},
       "",
       ": has no logic data: its metadata names the capture file logic-1, but the zip holds "
       "neither logic-1-1 nor logic-1"},
      {"unit size over 8",
       {{"version", "2"}, {"metadata", OurSessionMetadata(9)}, {"logic-1-1", samples}},
       "",
       ": its samples are 9 bytes wide (unitsize); more than 8 bytes (64 channels) cannot be "
       "read"},
      {"a channel missing",
       {{"version", "2"},
        {"metadata", test_support::SessionMetadata({"STROBE_SDATA", "D0"})},
        {"logic-1-1", samples}},
       "",
       ": the capture has no signal named AUTOFD_CLK for pin 14 (the clock); it has STROBE_SDATA "
       "and D0. Say which signal carries which line with a pin map"},
      {"a mapped channel missing",
       {{"version", "2"}, {"metadata", OurSessionMetadata()}, {"logic-1-1", samples}},
       "SDA=pin1,CLK=pin14",
       ": the capture has no signal named SDA for pin 1 (the serial data) and CLK for pin 14 (the "
       "clock); it has STROBE_SDATA, D0, D1, D2 and AUTOFD_CLK"},
      {"a cut chunk",
       {{"version", "2"},
        {"metadata", OurSessionMetadata(2)},
        {"logic-1-1", samples},
        {"logic-1-2", "\x01\x02\x03"}},
       "",
       ": logic-1-2 is cut: it ends 1 bytes into a sample of 2 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".sr");
    // A case without zip files writes a one-line trace under a .sr name, which must be refused as
    // not a zip.
    if (c.files.empty()) {
      std::ofstream(path) << "0x378 0xfe\n";
    } else {
      test_support::WriteZip(path, c.files);
    }
    std::optional<replay::SignalNames> map;
    if (!c.map.empty()) map = replay::ParsePinMap(c.map);
    emulator::EmulatedDisplay display;
    try {
      replay::PlayRecording(path.string(), map, display);
      ADD_FAILURE() << "played";
    } catch (const replay::ReplayError& e) {
      // Only the start is checked, since the message may go on after the cause.
      EXPECT_THAT(e.what(), testing::StartsWith(path.string() + c.message));
    }
  }
}

TEST_F(TempDirTest, ASigrokSessionPlaysWhateverItsUnitSizeAndChunks) {
  // The command 0x40 bit by bit, a byte a sample: bit 0 SDATA, 1 D0, 2 D1,
  // 3 D2, 4 CLK.
  std::string bytes;
  // Most significant bit first; each bit is two samples, the clock low and then high, with D1 and
  // D2 high and D0 low throughout.
  for (int bit = 7; bit >= 0; --bit) {
    // Only bit 6 of 0x40 is set, so only the two samples of the second bit sent carry SDATA, as
    // 0x0D and 0x1D.
    const char data = ((0x40 >> bit) & 1) != 0 ? '\x01' : '\x00';
    bytes += static_cast<char>(data | 0x0C);
    bytes += static_cast<char>(data | 0x1C);
  }
  std::string wide;  // the same in samples of three bytes
  // Each sample is padded with two zero bytes, so 16 samples give 48 bytes.
  for (const char c : bytes) wide += std::string{c, '\x00', '\x00'};
  // The three-byte case splits the 48 bytes into 9, 21 and 18, that is 3, 7 and 6 whole samples
  // per chunk.
  const struct {
    const char* name;
    test_support::SessionFiles files;
  } cases[] = {
      {"one chunk", {{"metadata", OurSessionMetadata()}, {"logic-1-1", bytes}}},
      {"the older one file", {{"metadata", OurSessionMetadata()}, {"logic-1", bytes}}},
      {"three bytes a sample in three chunks",
       {{"metadata", OurSessionMetadata(3)},
        {"logic-1-1", wide.substr(0, 9)},
        {"logic-1-2", wide.substr(9, 21)},
        {"logic-1-3", wide.substr(30)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "capture.sr";
    test_support::WriteZip(path, c.files);
    emulator::EmulatedDisplay display;
    replay::PlayRecording(path.string(), std::nullopt, display);
    // Exactly one command byte is decoded from the 16 samples, whatever the file layout and the
    // chunking.
    EXPECT_EQ(display.Wire().Counters().commandBytes, 1U);
    EXPECT_EQ(display.Controller().Bank(), 0);
    EXPECT_EQ(emulator::Describe(display.Log().FromNewest(0)), "command 0x40 bank 0");
  }
}

}  // namespace
