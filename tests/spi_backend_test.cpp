// The decoding that the SPI back ends share: the link's writes as runs of
// bytes at levels of RES and D/C.

#include "portio/spi_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "link/link.h"
#include "parport/parport.h"
#include "portio/dlportio.h"
#include "tests/support/recording_backend.h"

namespace {

using portio::ByteRun;
using portio::ByteRuns;
using test_support::PortWrite;

std::vector<PortWrite> WritesOf(const std::function<void()>& operation) {
  test_support::RecordingBackend recorder;
  const portio::ScopedPortBackend installed(recorder);
  operation();
  return recorder.writes;
}

void Feed(ByteRuns& runs, const std::vector<PortWrite>& writes) {
  for (const PortWrite& w : writes) runs.Write(w.port, w.value);
  runs.EndOfOperation();
}

constexpr ByteRun Lines(bool reset, bool data, std::uint32_t count, bool off = false) {
  return {reset, data, off, count};
}

// One run of operations, the lines carrying their levels from one to the next.
TEST(ByteRunsTest, EachOperationBecomesRunsOfBytesAtTheLevelsOfResAndDc) {
  const std::vector<std::uint8_t> init{0x21, 0x08, 0xB3, 0x10, 0x04, 0x20, 0x0C};
  std::vector<std::uint8_t> clear{0x40, 0x80};
  clear.resize(2 + 918, 0x00);
  std::vector<std::uint8_t> ramp;
  ramp.reserve(102);
  for (int i = 0; i < 102; ++i) ramp.push_back(static_cast<std::uint8_t>(0xFF - i));
  const struct {
    const char* name;
    std::function<void()> operation;
    std::vector<ByteRun> runs;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      // The reset pulse's two edges are runs of their own, with no bytes.
      {"init", [] { InitDisplay(); }, {Lines(false, false, 0), Lines(true, false, 7)}, init},
      {"Cls", [] { ClearDisplay(); }, {Lines(true, false, 2), Lines(true, true, 918)}, clear},
      {"Fill102", [] { FillRamp(); }, {Lines(true, true, 102)}, ramp},
      {"Reset", [] { PulseReset(); }, {Lines(false, false, 0), Lines(true, false, 0)}, {}},
      {"Off", [] { LinesOff(); }, {Lines(false, false, 0, true)}, {}},
      // The first selection after Off raises RES again, without a pulse.
      {"a command after Off", [] { SendCommandByte(0x0C); }, {Lines(true, false, 1)}, {0x0C}},
  };
  ByteRuns runs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feed(runs, WritesOf(c.operation));
    EXPECT_EQ(runs.Runs(), c.runs);
    EXPECT_EQ(std::vector<std::uint8_t>(runs.Bytes().begin(), runs.Bytes().end()), c.bytes);
    EXPECT_EQ(runs.DroppedBits(), 0U);
    EXPECT_EQ(runs.UnselectedBytes(), 0U);
    runs.Clear();
  }
}

// Writes that no byte operation of the link makes, as a test or a replayed
// file may: what forms no whole, selected byte is counted and not sent.
TEST(ByteRunsTest, CountsWhatFormsNoWholeSelectedByteAndSendsTheRest) {
  constexpr std::uint16_t kData = parport::kDataRegister;
  constexpr std::uint16_t kControl = parport::kControlRegister;
  // Bit cells of 1s; with the control register's bit 5 set, the data lines
  // turn into inputs.
  const auto cells = [](int bits, std::uint8_t extra = 0) {
    std::vector<PortWrite> writes;
    for (int i = 0; i < bits; ++i) {
      writes.push_back({kControl, static_cast<std::uint8_t>(0x02 | extra)});
      writes.push_back({kControl, extra});
    }
    return writes;
  };
  const auto join = [](const std::vector<std::vector<PortWrite>>& parts) {
    std::vector<PortWrite> writes;
    for (const auto& part : parts) writes.insert(writes.end(), part.begin(), part.end());
    return writes;
  };
  const struct {
    const char* name;
    std::vector<PortWrite> writes;
    std::vector<std::uint8_t> bytes;
    std::uint64_t droppedBits, unselected;
  } cases[] = {
      {"a data-register write cuts a byte short",
       join({{{kData, 0xFB}}, cells(4), {{kData, 0xFB}}, cells(8)}),
       {0xFF},
       4,
       0},
      {"the operation ends inside a byte", join({{{kData, 0xFE}}, cells(11)}), {0xFF}, 3, 0},
      {"neither selection: D0 and D2 low", join({{{kData, 0xFA}}, cells(8)}), {}, 0, 1},
      {"data lines turned into inputs",
       join({{{kData, 0xFB}}, cells(8, parport::kDataInputBit)}),
       {},
       0,
       1},
      {"clocked while RES is low: the controller ignores it",
       join({{{kData, 0xFC}}, cells(8)}),
       {},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteRuns runs;
    Feed(runs, c.writes);
    EXPECT_EQ(std::vector<std::uint8_t>(runs.Bytes().begin(), runs.Bytes().end()), c.bytes);
    EXPECT_EQ(runs.DroppedBits(), c.droppedBits);
    EXPECT_EQ(runs.UnselectedBytes(), c.unselected);
  }
}

TEST(ByteRunsTest, ClockTextNamesAClockInItsUnit) {
  EXPECT_EQ(portio::ClockText(3.75e6), "3.75 MHz");
  EXPECT_EQ(portio::ClockText(4e6), "4 MHz");
  EXPECT_EQ(portio::ClockText(967741.9), "967.742 kHz");
  EXPECT_EQ(portio::ClockText(457.763671875), "457.764 Hz");
}

}  // namespace
