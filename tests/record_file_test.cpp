// The files that trace: and vcd: record into: FIFOs, and a disk that fills
// up during the run. What a refused start leaves is in port_setup_test.cpp.

#include "portio/record_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "replay/recording.h"
#include "tests/support/record_times.h"
#include "tests/support/setup_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/support/write_faults.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

using RecordFileTest = test_support::TempDirTest;
using test_support::SetupError;

TEST_F(RecordFileTest, AFifoNeedsItsReaderFirstAndThenGetsEveryWrite) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT(SetupError("trace:" + fifo.string()),
              HasSubstr("cannot open " + fifo.string() +
                        " for appending: it is a FIFO that nobody reads. Start the program that "
                        "reads it first"));
  EXPECT_THAT(SetupError("vcd:" + fifo.string()), HasSubstr("it is a FIFO that nobody reads"));

  // With a reader, writes wait for it as they would for a slow disk: more
  // than a pipe holds arrives whole.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  {
    portio::PortSetup setup("trace:" + fifo.string());
    ::fcntl(reader, F_SETFL, 0);
    std::thread drain([&] {
      char buffer[65536];
      ssize_t n = 0;
      while ((n = ::read(reader, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      }
    });
    {
      const portio::ScopedPortBackend installed(setup.Backend());
      for (int i = 0; i < 3; ++i) ClearDisplay();
    }
    EXPECT_TRUE(setup.Close().empty());
    drain.join();
  }
  ::close(reader);
  const std::string writes = test_support::WithoutTimes(received);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), '\n'), 3 * 15640);
}

// Each operation is in the file at its end, before the record closes, so that
// a process killed later loses nothing of it; and not before, so that the file
// never ends inside an operation's bytes. A VCD's header is there from the start.
TEST_F(RecordFileTest, EachOperationReachesTheFileWholeAtItsEnd) {
  for (const std::string kind : {"trace", "vcd"}) {
    SCOPED_TRACE(kind);
    const fs::path file = dir / ("run." + kind);
    std::unique_ptr<portio::PortBackend> record;
    if (kind == "trace") {
      record = std::make_unique<portio::TraceBackend>(file.string(), test_support::StoppedClock());
    } else {
      record = std::make_unique<portio::VcdBackend>(file.string(), test_support::StoppedClock());
    }
    const portio::ScopedPortBackend installed(*record);
    InitDisplay();
    if (kind == "trace") {
      EXPECT_EQ(fs::file_size(file), 0U) << "nothing before the end of the operation";
    } else {
      // The header alone: a record killed now leaves a file that replays.
      EXPECT_THAT(Read(file), EndsWith("$enddefinitions $end\n#0\n$dumpvars\n"
                                       "xa\nxb\nxc\nxd\nxe\nxf\nxg\nxh\nxi\nxj\nxk\nxl\n$end\n"));
      emulator::EmulatedDisplay display;
      EXPECT_NO_THROW(replay::PlayRecording(file.string(), std::nullopt, display));
      EXPECT_EQ(display.Wire().Counters().levelChanges, 0U);
    }
    portio::EndOfOperation();
    const std::string afterInit = Read(file);
    ClearDisplay();
    EXPECT_EQ(Read(file), afterInit);
    portio::EndOfOperation();
    const std::string afterCls = Read(file);
    if (kind == "trace") {
      const std::string init = test_support::WithoutTimes(afterInit);
      const std::string cls = test_support::WithoutTimes(afterCls);
      EXPECT_EQ(std::count(init.begin(), init.end(), '\n'), 121);
      EXPECT_EQ(std::count(cls.begin(), cls.end(), '\n'), 121 + 15640);
    } else {
      // Init's steps up to the last one, and Cls's, each ending on its
      // operation's last write.
      EXPECT_THAT(afterInit, HasSubstr("\n#120\n"));
      EXPECT_THAT(afterCls, AllOf(HasSubstr("\n#15760\n"), Not(HasSubstr("\n#15761\n"))));
    }
    EXPECT_EQ(afterCls.back(), '\n');
  }
}

// Stands in for a disk with room for a number of bytes: a write takes what
// fits and fails once nothing does, until room is made again.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t room) : room_(room) {}
  portio::RecordFile::WriteCall Calls() {
    return [this](int fd, const void* data, std::size_t size) -> ssize_t {
      if (room_ == 0) return -ENOSPC;
      const ssize_t n = ::write(fd, data, std::min(size, room_));
      if (n > 0) room_ -= static_cast<std::size_t>(n);
      return n;
    };
  }
  void MakeRoom() { room_ = std::size_t{1} << 30; }

 private:
  std::size_t room_;
};

TEST_F(RecordFileTest, AFullDiskCutsTheTraceAtItsLastWholeLineAndStopsIt) {
  const fs::path file = dir / "run.txt";
  SmallDisk disk(100000);  // room for part of the first operation
  test_support::WriteFaults failures;
  std::vector<std::string> notes;
  {
    portio::RecordFile record("trace:" + file.string(), file, portio::RecordFile::Mode::kAppend,
                              disk.Calls());
    record.Start();
    portio::TraceBackend trace(std::move(record), test_support::StoppedClock());
    const portio::ScopedPortBackend installed(trace);
    ClearDisplay();
    portio::EndOfOperation();
    disk.MakeRoom();  // space comes back: the record stays stopped
    ClearDisplay();
    portio::EndOfOperation();
    LinesOff();
    notes = trace.Close();
  }
  const std::string text = Read(file);
  const std::size_t timeLine = sizeof("# t=0.000000\n") - 1;
  const std::size_t lines = (100000 - timeLine) / 11;
  EXPECT_EQ(text.size(), timeLine + lines * 11) << "the first time and whole lines only";
  EXPECT_EQ(text.back(), '\n');
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              AllOf(HasSubstr("trace:" + file.string() +
                              ": writing the file failed: No space left on device"),
                    HasSubstr("the file keeps the first " + std::to_string(lines) + " writes")));
  const std::size_t writes = 2 * 15640 + 1;
  EXPECT_THAT(notes, ::testing::ElementsAre(
                         "trace:" + file.string() + " is incomplete: it lacks the last " +
                         std::to_string(writes - lines) + " of the run's " +
                         std::to_string(writes) + " writes (No space left on device)."));
}

TEST_F(RecordFileTest, AFullDiskCutsTheVcdAtItsLastWholeStepAndStopsIt) {
  const auto run = [] {
    for (int i = 0; i < 4; ++i) {
      ClearDisplay();
      portio::EndOfOperation();
    }
  };
  const fs::path whole = dir / "whole.vcd";
  {
    portio::VcdBackend vcd(whole.string(), test_support::StoppedClock());
    const portio::ScopedPortBackend installed(vcd);
    run();
  }
  const fs::path file = dir / "run.vcd";
  SmallDisk disk(100000);
  test_support::WriteFaults failures;
  std::vector<std::string> notes;
  {
    portio::RecordFile record("vcd:" + file.string(), file, portio::RecordFile::Mode::kReplace,
                              disk.Calls());
    record.Start();
    portio::VcdBackend vcd(std::move(record), test_support::StoppedClock());
    const portio::ScopedPortBackend installed(vcd);
    run();
    disk.MakeRoom();  // space comes back: the record stays stopped
    ClearDisplay();
    portio::EndOfOperation();
    notes = vcd.Close();
  }
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0], HasSubstr("writing the file failed: No space left on device"));
  const std::string kept = failures.messages[0].substr(
      failures.messages[0].find("first ") + 6,
      failures.messages[0].find(" writes") - failures.messages[0].find("first ") - 6);
  // The file is the whole record (but for its date line) up to the step of
  // write number kept, which is where it was cut.
  const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
  const std::string text = body(Read(file));
  const std::string reference = body(Read(whole));
  ASSERT_LT(text.size(), 100000U);
  EXPECT_EQ(reference.substr(0, text.size()), text);
  EXPECT_EQ(reference.substr(text.size(), kept.size() + 2), "#" + kept + "\n");
  EXPECT_THAT(notes, ::testing::ElementsAre(
                         HasSubstr("is incomplete: it lacks the last " +
                                   std::to_string(std::uint64_t{5} * 15640 - std::stoull(kept)) +
                                   " of the run's 78200")));
}

// Between operations the time jumps: what the file keeps is still counted in
// writes, from the stamp of the step at the cut.
TEST_F(RecordFileTest, AFullDiskCountsTheVcdsWritesKeptAcrossGapsInTime) {
  static constexpr long kGapUs = 500000;
  const auto run = [](test_support::HandClock& clock) {
    for (int i = 0; i < 4; ++i) {
      clock.Advance(std::chrono::microseconds(kGapUs));
      ClearDisplay();
      portio::EndOfOperation();
    }
  };
  const fs::path whole = dir / "whole.vcd";
  {
    test_support::HandClock clock;
    portio::VcdBackend vcd(whole.string(), clock.Timing());
    const portio::ScopedPortBackend installed(vcd);
    run(clock);
  }
  const fs::path file = dir / "run.vcd";
  SmallDisk disk(400000);  // into the third operation
  test_support::WriteFaults failures;
  {
    portio::RecordFile record("vcd:" + file.string(), file, portio::RecordFile::Mode::kReplace,
                              disk.Calls());
    record.Start();
    test_support::HandClock clock;
    portio::VcdBackend vcd(std::move(record), clock.Timing());
    const portio::ScopedPortBackend installed(vcd);
    run(clock);
  }
  ASSERT_EQ(failures.messages.size(), 1U);
  const std::string& message = failures.messages[0];
  const std::size_t first = message.find("first ") + 6;
  const long kept = std::stol(message.substr(first, message.find(" writes") - first));
  const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
  const std::string text = body(Read(file));
  const std::string reference = body(Read(whole));
  ASSERT_EQ(reference.substr(0, text.size()), text);
  ASSERT_EQ(reference[text.size()], '#');
  const long cut = std::stol(reference.substr(text.size() + 1));
  const long operation = cut / kGapUs - 1;  // the n-th starts at (n + 1) gaps
  EXPECT_EQ(operation, 2);
  EXPECT_EQ(kept, operation * 15640 + (cut - (operation + 1) * kGapUs));
}

// What went into a FIFO cannot be cut back and its reader may have dropped
// some of it: the reports say so, rather than count what the reader kept.
TEST_F(RecordFileTest, AFifoWhoseReaderWentAwayIsReportedForWhatIsKnown) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  test_support::WriteFaults failures;
  std::vector<std::string> notes;
  {
    // The reader takes the first 1,113 bytes (the time and 100 lines) and
    // goes away.
    std::size_t room = 1113;
    portio::RecordFile record("trace:" + fifo.string(), fifo, portio::RecordFile::Mode::kAppend,
                              [&room](int /*fd*/, const void* /*data*/, std::size_t size) {
                                if (room == 0) return ssize_t{-EPIPE};
                                const std::size_t n = std::min(size, room);
                                room -= n;
                                return static_cast<ssize_t>(n);
                              });
    record.Start();
    portio::TraceBackend trace(std::move(record));
    const portio::ScopedPortBackend installed(trace);
    InitDisplay();
    portio::EndOfOperation();
    notes = trace.Close();
  }
  ::close(reader);
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              AllOf(HasSubstr(": writing the file failed: Broken pipe"),
                    HasSubstr("the first 100 writes of this run went into the FIFO, of which its "
                              "reader may have taken fewer"),
                    Not(HasSubstr("the file keeps"))));
  EXPECT_THAT(notes, ::testing::ElementsAre(HasSubstr(
                         "is incomplete: it lacks at least the last 21 of the run's 121 writes")));
}

}  // namespace
