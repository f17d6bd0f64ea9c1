// The end of a run: LinesOff last, the port closed, the exit code, once, and
// the same when the process is ended from elsewhere (exit, terminate).

#include "panel/end_of_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/dots_image.h"
#include "link/link.h"
#include "panel/exit_codes.h"
#include "panel/write_fault_reports.h"
#include "portio/fault_reports.h"
#include "portio/installed_backend.h"
#include "portio/port_setup.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "tests/support/record_times.h"
#include "tests/support/recording_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/wire_decoder.h"

namespace {

using panel::EndOfRun;
using panel::kExitNormal;
using panel::kExitPortWritesLost;
using panel::kExitRecordIncomplete;
using panel::WriteFaultReports;
using test_support::Command;
using test_support::DecodeChecked;
using test_support::LinkEvent;
using test_support::Off;
using ::testing::ElementsAre;

// Logs writes, the ends of operations and how often it was closed; a record
// that lost writes says so.
class LoggingBackend final : public portio::PortBackend {
 public:
  // Keeps every write in order for DecodeChecked to turn back into link events.
  void Write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }
  // Records how many writes preceded each end of operation and fails on one after the port closed.
  void EndOfOperation() override {
    EXPECT_EQ(closes, 0) << "an operation ended after the port closed";
    operationEnds.push_back(writes.size());
  }
  // Counts closes and returns the case's notes, which EndOfRun reports after any fault lines.
  std::vector<std::string> Close() override {
    ++closes;
    return notes;
  }
  std::vector<test_support::PortWrite> writes;
  std::vector<std::size_t> operationEnds;  // how many writes came before each
  int closes = 0;
  std::vector<std::string> notes;
};

TEST(EndOfRunTest, EndsWithLinesOffOnceClosesThePortOnceAndGivesTheExitCode) {
  // Each case gives the run, the notes Close returns, the link events expected on the wire, the
  // exit code and the number of operation ends.
  const struct {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> notes;
    std::vector<LinkEvent> events;
    int exitCode;
    // The first ends what the run left going, the last comes after the last
    // write.
    std::size_t operationEnds;
    bool keepingLines = false;               // FinishKeepingLines, as a script run to its end
    std::vector<std::string> reported = {};  // on stderr before the notes
  } cases[] = {
      {"nothing sent", [] {}, {}, {Off()}, kExitNormal, 2},
      {"a command sent",
       [] {
         // The run's own end of operation adds one to the two every run gets, giving 3.
         SendCommandByte(0x21);
         portio::EndOfOperation();
       },
       {},
       {Command(0x21), Off()},
       kExitNormal,
       3},
      {"Off last already",
       [] {
         // With LinesOff already last, the wire shows a single Off and only 2 operation ends.
         SendCommandByte(0x21);
         LinesOff();
       },
       {},
       {Command(0x21), Off()},
       kExitNormal,
       2},
      {"a record lost writes",
       [] {},
       {"trace:/x is incomplete"},
       {Off()},
       kExitRecordIncomplete,
       2},
      {"a real port lost writes",
       [] { portio::ReportPortWriteFault("ppdev:/dev/parport0: lost"); },
       {},
       {Off()},
       kExitPortWritesLost,
       2,
       false,
       {"ppdev:/dev/parport0: lost"}},
      {"a real port and a record lost writes",
       [] { portio::ReportPortWriteFault("ppdev:/dev/parport0: lost"); },
       {"trace:/x is incomplete"},
       {Off()},
       kExitPortWritesLost,
       2,
       false,
       {"ppdev:/dev/parport0: lost"}},
      {"a record's loss is no port's",
       [] { portio::ReportWriteFault("trace:/x: disk full"); },
       {"trace:/x is incomplete"},
       {Off()},
       kExitRecordIncomplete,
       2,
       false,
       {"trace:/x: disk full"}},
      {"a script run to its end keeps the lines",
       [] {
         // FinishKeepingLines sends no Off, so the command is the last event, while the operation
         // ends and the single close match Finish.
         SendCommandByte(0x21);
         portio::EndOfOperation();
       },
       {},
       {Command(0x21)},
       kExitNormal,
       3,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingBackend port;
    port.notes = c.notes;
    std::vector<std::string> lines;
    // Fault and note lines go to this vector instead of stderr, in the order they would be
    // printed.
    WriteFaultReports reports([&](const std::string& line) { lines.push_back(line); });
    {
      // Scoped so EndOfRun is destroyed after both Finish calls and before the checks.
      EndOfRun end(port, reports);
      c.run();
      // The second Finish must give the same code without ending, closing or writing again.
      EXPECT_EQ(c.keepingLines ? end.FinishKeepingLines() : end.Finish(), c.exitCode);
      EXPECT_EQ(end.Finish(), c.exitCode);
      // Must not reach the port: the decoded events still end where the run ended.
      LinesOff();  // after the end: lost
    }
    EXPECT_EQ(DecodeChecked(port.writes), c.events);
    ASSERT_EQ(port.operationEnds.size(), c.operationEnds);
    // The final operation end comes after every write, the closing Off included.
    EXPECT_EQ(port.operationEnds.back(), port.writes.size());
    // Two Finish calls and the destructor close the port only once.
    EXPECT_EQ(port.closes, 1);
    std::vector<std::string> expectedLines = c.reported;
    expectedLines.insert(expectedLines.end(), c.notes.begin(), c.notes.end());
    // Faults reported during the run print first, then the notes Close returned.
    EXPECT_EQ(lines, expectedLines);
  }
}

// Writes to /dev/full fail for lack of space, so the trace lacks all 18 of the run's writes and
// the exit code is the incomplete record's.
TEST(EndOfRunTest, AFinalFlushThatFailsGivesTheIncompleteRecordsExitCode) {
  std::vector<std::string> lines;
  WriteFaultReports reports([&](const std::string& line) { lines.push_back(line); });
  portio::PortSetup port("emulator,trace:/dev/full");
  EndOfRun end(port.Backend(), reports);
  SendCommandByte(0x21);
  EXPECT_EQ(end.Finish(), kExitRecordIncomplete);
  EXPECT_THAT(lines,
              ElementsAre(::testing::HasSubstr("trace:/dev/full: writing the file failed"),
                          "trace:/dev/full is incomplete: it lacks the last 18 of the run's 18 "
                          "writes (No space left on device)."));
}

// The process-ending run happens in a death-test child that records to a trace and a VCD file
// under dir; the parent then compares them with an orderly run's records.
class EndOfRunExitTest : public test_support::TempDirTest {
 protected:
  // Sends a command and lets end end the process.
  void RunThenEnd(const std::function<void()>& end) const {
    portio::PortSetup port("trace:" + (dir / "run.txt").string() +
                           ",vcd:" + (dir / "run.vcd").string());
    WriteFaultReports reports;
    EndOfRun endOfRun(port.Backend(), reports);
    SendCommandByte(0x21);
    // std::exit, std::quick_exit and std::terminate do not destroy locals, so EndOfRun's
    // destructor does not run; the records must still come out whole.
    end();
  }

  // The files that an orderly run of the same writes leaves.
  void ExpectWholeRecords() const {
    {
      // Replays a command and LinesOff, recorded in memory, into fresh trace and VCD back ends
      // that go out of scope before the files are read.
      portio::TraceBackend trace((dir / "whole.txt").string());
      portio::VcdBackend vcd((dir / "whole.vcd").string());
      test_support::RecordingBackend both;
      {
        const portio::ScopedPortBackend installed(both);
        SendCommandByte(0x21);
        LinesOff();
      }
      for (const test_support::PortWrite& w : both.writes) {
        trace.Write(w.port, w.value);
        vcd.Write(w.port, w.value);
      }
    }
    // Times differ between runs, so they are removed before comparing.
    EXPECT_EQ(test_support::WithoutTimes(Read(dir / "run.txt")),
              test_support::WithoutTimes(Read(dir / "whole.txt")));
    // Drops the VCD's first line so only the body is compared, with its steps removed.
    const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
    EXPECT_EQ(test_support::WithoutSteps(body(Read(dir / "run.vcd"))),
              test_support::WithoutSteps(body(Read(dir / "whole.vcd"))));
  }
};

TEST_F(EndOfRunExitTest, AnExitFromElsewhereStillTurnsTheLinesOffAndCompletesTheRecords) {
  // Both exit paths must leave the same records as the orderly run.
  EXPECT_EXIT(RunThenEnd([] { std::exit(1); }), ::testing::ExitedWithCode(1), "");
  ExpectWholeRecords();
  EXPECT_EXIT(RunThenEnd([] { std::quick_exit(1); }), ::testing::ExitedWithCode(1), "");
  ExpectWholeRecords();
}

TEST_F(EndOfRunExitTest, AnExitFromElsewhereStillEndsTheOperationOfTheFinalLinesOff) {
  const std::filesystem::path shots = dir / "shots";
  const auto fillThenExit = [&shots] {
    portio::PortOptions options;
    // Frames are encoded as PNG dot images, one numbered file per frame captured.
    options.encodeFrame = emulator::EncodeDotsPng;
    portio::PortSetup port("capture:" + shots.string(), options);
    WriteFaultReports reports;
    EndOfRun endOfRun(port.Backend(), reports);
    InitDisplay();
    FillDisplay();
    portio::EndOfOperation();
    std::exit(1);
  };
  EXPECT_EXIT(fillThenExit(), ::testing::ExitedWithCode(1), "");
  // The filled glass, then the blank one that LinesOff leaves.
  EXPECT_TRUE(std::filesystem::exists(shots / "0001.png"));
  EXPECT_TRUE(std::filesystem::exists(shots / "0002.png"));
  // No third frame: the exit adds only the lines-off frame after the filled one.
  EXPECT_FALSE(std::filesystem::exists(shots / "0003.png"));
}

TEST_F(EndOfRunExitTest, TerminateStillTurnsTheLinesOffAndCompletesTheRecords) {
  // std::terminate aborts, so the child dies by SIGABRT, yet the records come out whole.
  EXPECT_EXIT(RunThenEnd([] { std::terminate(); }), ::testing::KilledBySignal(SIGABRT), "");
  ExpectWholeRecords();
}

}  // namespace
