// Recordings told apart by what they hold, played whole into the emulated
// display, and refused with the file, the line and the cause.

#include "replay/recording.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/emulated_display.h"
#include "replay/replay_error.h"
#include "replay/signal_names.h"
#include "tests/support/recorded_run.h"
#include "tests/support/replay_end_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordedRunTest;
using test_support::Replay;
using test_support::TempDirTest;
using ::testing::ElementsAre;

// The fixture's live run is checked first: its log has over 100 entries, begins with a reset and
// two commands, and ends in reset. Then the trace and the VCD are each replayed and put through
// the same end-state check, and the trace is played once more to watch its progress reports.
TEST_F(RecordedRunTest, OurTraceAndVcdReplayToTheLiveEndStateAndLog) {
  ASSERT_GT(Live().log.size(), 100U);
  EXPECT_THAT(std::vector<std::string>(Live().log.begin(), Live().log.begin() + 3),
              ElementsAre("reset", "command 0x21 parameter set", "command 0x08 HV-gen 8"));
  EXPECT_EQ(Live().log.back(), "reset") << "Off holds the controller in reset";
  EXPECT_EQ(Live().registers,
            "blank, set 0, bank 0, column 0, in reset 1, HV-gen 8, Vop 199, Bias 16, Temp 4");

  ExpectLiveEndState(Replay(Trace()));
  ExpectLiveEndState(Replay(OurVcd()));

  // A fresh display, so this playing starts from nothing left over by the replays above.
  emulator::EmulatedDisplay display;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  // The callback returns true on each call, so playing carries on to the end of the file.
  replay::PlayRecording(Trace().string(), std::nullopt, display,
                        [&](std::uint64_t done, std::uint64_t total) {
                          progress.emplace_back(done, total);
                          return true;
                        });
  // Without this, back() below would read from an empty vector.
  ASSERT_FALSE(progress.empty());
  // Pairs compare by done first, so done may never go back; only where done repeats does total
  // have to stay level or grow.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress is counted in bytes of the file: a 4000-byte trace ends with (4000, 4000).
  EXPECT_EQ(progress.back(), std::make_pair(fs::file_size(Trace()), fs::file_size(Trace())));
}

// Each case writes its bytes to one file, plays it with its optional pin map and compares what is
// left of the message once the path is cut off.
TEST_F(TempDirTest, BadRecordingsAreRefusedWithFileLineAndCause) {
  const std::string header =
      "$var wire 1 ! AUTOFD_CLK $end\n$var wire 1 \" STROBE_SDATA $end\n$enddefinitions $end\n";
  // The binary case gives its string an explicit length of 10 so its NUL bytes stay; a string
  // built from the bare literal would stop at the first one.
  const struct {
    const char* name;
    std::string content;
    // Empty means no pin map is passed.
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
    // Each call gets its own display, so one case leaves nothing behind for the next.
    emulator::EmulatedDisplay display;
    try {
      // Only ReplayError is caught; any other exception leaves the lambda and fails the test.
      replay::PlayRecording(path.string(), map, display);
    } catch (const replay::ReplayError& e) {
      // The error also carries the path on its own, and it must be the file that was played.
      EXPECT_EQ(e.File(), path.string());
      const std::string what = e.what();
      // The path is cut off so the expected messages hold whatever the temporary folder is; a
      // message that does not start with it comes back whole, so a mismatch shows all of it.
      return what.starts_with(path.string()) ? what.substr(path.string().size()) : what;
    }
    // A file that plays without error gives "played", which matches no expected message.
    return "played";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses this name; opening the stream truncates the file, and binary mode writes
    // the bytes unchanged.
    const fs::path file = dir / "recording";
    std::ofstream(file, std::ios::binary) << c.content;
    std::optional<replay::SignalNames> map;
    // The map is parsed only when the case gives one; otherwise playing goes by the signals' own
    // names.
    if (!c.map.empty()) map = replay::ParsePinMap(c.map);
    EXPECT_EQ(refusal(file, map), c.message);
  }
  // A path that does not exist gets the system's reason after "cannot open".
  EXPECT_EQ(refusal(dir / "missing.vcd", std::nullopt), ": cannot open: No such file or directory");
  // The test's folder itself is played.
  EXPECT_EQ(refusal(dir, std::nullopt), ": is a folder, not a recording");
}

}  // namespace
