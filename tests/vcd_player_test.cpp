// VCD files of our own and of other tools, whatever their names, identifiers,
// sample rates and spelling, played alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/vcd_backend.h"
#include "replay/signal_names.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recorded_run.h"
#include "tests/support/replay_end_state.h"
#include "tests/support/sigrok_cli.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordedRunTest;
using test_support::Replay;
using test_support::Sigrok;
using test_support::TempDirTest;
using ::testing::HasSubstr;

TEST_F(RecordedRunTest, CapturesWrittenByOtherToolsReplayToTheSameEndState) {
  // sigrok's own VCD writer: sample-based times, its own identifiers, the
  // values on the line of their time, x turned into 0.
  const fs::path theirs = dir / "sigrok.vcd";
  const test_support::ProcessResult rewrite =
      Sigrok({"-I", "vcd", "-i", OurVcd().string(), "-O", "vcd", "-o", theirs.string()});
  ASSERT_EQ(rewrite.exitCode, 0) << rewrite.err;
  ASSERT_THAT(Read(theirs), HasSubstr("$version libsigrok"));
  ExpectLiveEndState(Replay(theirs));

  // An analyser at 7.3 MHz, not in step with the writes, that lists every
  // value of every sample, as 1-bit vectors with long identifiers and its
  // own names for the lines.
  test_support::CaptureStyle sampled;
  sampled.names = {"SDA", "DC", "RES", "SEL", "", "", "", "", "", "CLK", "", ""};
  sampled.longIds = true;
  sampled.vectors = true;
  sampled.samplesPerUs = 7.3;
  const fs::path resampled = dir / "analyser.vcd";
  test_support::WriteCapture(test_support::ReadOurVcd(OurVcd()), sampled, resampled);
  ExpectLiveEndState(
      Replay(resampled, replay::ParsePinMap("SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2")));
}

// A small recording that another tool might have written in other words.
TEST_F(TempDirTest, VcdFilesOfOtherToolsReadAlike) {
  const fs::path ours = dir / "ours.vcd";
  {
    portio::VcdBackend vcd(ours.string());
    const portio::ScopedPortBackend installed(vcd);
    SendCommandByte(0x21);
    SendDataByte(0x81);
  }
  const std::string text = Read(ours);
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
    std::ofstream(file) << form.text;
    std::optional<replay::SignalNames> map;
    if (!form.map.empty()) map = replay::ParsePinMap(form.map);
    EXPECT_EQ(Replay(file, map).log, form.log) << form.text;
  }
}

}  // namespace
