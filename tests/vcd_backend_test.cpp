#include "portio/vcd_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "tests/support/record_times.h"
#include "tests/support/refusal.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::RefusalOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
namespace fs = std::filesystem;

class VcdTest : public test_support::TempDirTest {
 protected:
  // What follows the definitions: the initial values and every change.
  static std::string Body(const std::string& text) {
    const std::string end = "$enddefinitions $end\n";
    const auto at = text.find(end);
    return at == std::string::npos ? "" : text.substr(at + end.size());
  }
};

TEST_F(VcdTest, ShortSequenceGivesExactlyTheExpectedFile) {
  const fs::path file = dir / "run.vcd";
  {
    portio::VcdBackend vcd(file.string(), test_support::StoppedClock());
    portio::ScopedPortBackend installed(vcd);
    PulseReset();
    SendCommandByte(0x21);
    SendDataByte(0x80);
    LinesOff();
  }
  const std::string text = Read(file);
  EXPECT_THAT(text.substr(0, text.find('\n')),
              MatchesRegex(R"(\$date [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \$end)"));
  EXPECT_THAT(text, HasSubstr("$timescale 1 us $end\n"
                              "$scope module parport $end\n"
                              "$var wire 1 a STROBE_SDATA $end\n"
                              "$var wire 1 b D0 $end\n"
                              "$var wire 1 c D1 $end\n"
                              "$var wire 1 d D2 $end\n"
                              "$var wire 1 e D3 $end\n"
                              "$var wire 1 f D4 $end\n"
                              "$var wire 1 g D5 $end\n"
                              "$var wire 1 h D6 $end\n"
                              "$var wire 1 i D7 $end\n"
                              "$var wire 1 j AUTOFD_CLK $end\n"
                              "$var wire 1 k INIT $end\n"
                              "$var wire 1 l SELECTIN $end\n"
                              "$upscope $end\n"
                              "$enddefinitions $end\n"));
  // Pins: a = 1 (data), b..i = 2..9 (D0..D7), j = 14 (clock), k = 16, l = 17.
  EXPECT_EQ(Body(text),
            "#0\n$dumpvars\nxa\nxb\nxc\nxd\nxe\nxf\nxg\nxh\nxi\nxj\nxk\nxl\n$end\n"
            // reset pulse: 0xFC, the control lines still unknown
            "xa\n0b\n0c\n1d\n1e\n1f\n1g\n1h\n1i\nxj\nxk\nxl\n"
            "#1\n1c\n"
            // command 0x21 = 0010 0001; its selection 0xFE at #2 changes nothing
            "#3\n0a\n0j\n0k\n1l\n#4\n1j\n"  // 0
            "#5\n0j\n#6\n1j\n"              // 0
            "#7\n1a\n0j\n#8\n1j\n"          // 1
            "#9\n0a\n0j\n#10\n1j\n"         // 0
            "#11\n0j\n#12\n1j\n"            // 0
            "#13\n0j\n#14\n1j\n"            // 0
            "#15\n0j\n#16\n1j\n"            // 0
            "#17\n1a\n0j\n#18\n1j\n"        // 1
            // data 0x80: selection 0xFB, then 1000 0000
            "#19\n1b\n0d\n"
            "#20\n0j\n#21\n1j\n"
            "#22\n0a\n0j\n#23\n1j\n#24\n0j\n#25\n1j\n#26\n0j\n#27\n1j\n#28\n0j\n#29\n1j\n"
            "#30\n0j\n#31\n1j\n#32\n0j\n#33\n1j\n#34\n0j\n#35\n1j\n"
            // lines off
            "#36\n0b\n0c\n0e\n0f\n0g\n0h\n0i\n"
            "#37\n");
}

TEST_F(VcdTest, LinesNotDrivenByThePortAreShownFloating) {
  const fs::path file = dir / "input.vcd";
  {
    portio::VcdBackend vcd(file.string(), test_support::StoppedClock());
    vcd.Write(0x378, 0x0F);
    vcd.Write(0x37A, 0x24);  // data lines turned to inputs, nInit high
    vcd.Write(0x37A, 0x04);
    vcd.Write(0x1234, 0xFF);  // no pin of this connector
  }
  const std::string body = Body(Read(file));
  EXPECT_EQ(body.substr(body.find("$end\n") + 5),
            "xa\n1b\n1c\n1d\n1e\n0f\n0g\n0h\n0i\nxj\nxk\nxl\n"
            "#1\n1a\nzb\nzc\nzd\nze\nzf\nzg\nzh\nzi\n1j\n1k\n1l\n"
            "#2\n1b\n1c\n1d\n1e\n0f\n0g\n0h\n0i\n"
            "#4\n");
}

TEST_F(VcdTest, RefusesAPathThatCannotBeOpenedAndCompletesAnUnusedFile) {
  EXPECT_THAT(RefusalOf<portio::PortError>([&] {
                portio::PortSetup setup("vcd:" + (dir / "missing" / "run.vcd").string());
              }),
              HasSubstr("LCDPANEL_PORT=vcd:" + (dir / "missing" / "run.vcd").string() +
                        ": cannot open " + (dir / "missing" / "run.vcd").string() +
                        " for writing: No such file or directory"));
  const fs::path file = dir / "unused.vcd";
  std::ofstream(file) << "an earlier recording";
  { portio::VcdBackend vcd(file.string()); }
  EXPECT_THAT(Read(file), HasSubstr("$enddefinitions $end\n"));
  EXPECT_THAT(Body(Read(file)), ::testing::EndsWith("xl\n$end\n"));
}

TEST_F(VcdTest, AFullDiskIsReportedOnce) {
  test_support::WriteFaults failures;
  {
    portio::VcdBackend vcd("/dev/full");
    portio::ScopedPortBackend installed(vcd);
    for (int i = 0; i < 5; ++i) ClearDisplay();  // several buffers' worth
  }
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0],
              HasSubstr("vcd:/dev/full: writing the file failed: No space left on device"));
}

// Every byte sent, as sigrok's SPI decoder reads it back from the file: the
// clock on pin 14 idles high and the data on pin 1 is taken on its rising edge.
// The selection lines are not part of SPI, so commands and data come back as
// one stream, in order.
TEST_F(VcdTest, SigrokDecodesEveryByteSentInOrder) {
  const fs::path file = dir / "session.vcd";
  std::vector<int> sent = {0x21, 0x08, 0xB3, 0x10, 0x04, 0x20, 0x0C, 0x40, 0x80};
  sent.insert(sent.end(), 918, 0x00);
  sent.insert(sent.end(), {0x40, 0x80});
  {
    portio::PortSetup setup("vcd:" + file.string());
    portio::ScopedPortBackend installed(setup.Backend());
    InitDisplay();
    ClearDisplay();
    SetHomeAddress();  // and a frame of 816 bytes that uses every value
    for (int i = 0; i < 816; ++i) {
      const int value = (i * 97 + i / 256) & 0xFF;
      SendDataByte(static_cast<std::uint8_t>(value));
      sent.push_back(value);
    }
    LinesOff();
  }
  const test_support::ProcessResult run = test_support::RunProcess(
      {"sigrok-cli", "-I", "vcd", "-i", file.string(), "-P",
       "spi:clk=AUTOFD_CLK:mosi=STROBE_SDATA:cpol=1:cpha=1:wordsize=8:bitorder=msb-first", "-A",
       "spi=mosi-data"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<int> decoded;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    decoded.push_back(std::stoi(line.substr(line.rfind(' ') + 1), nullptr, 16));
  }
  EXPECT_EQ(decoded, sent);
}

}  // namespace
