// How long --send waits for the running panel before it calls it stopped.

#include "panel/bus_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using std::chrono::milliseconds;

// cls, the most any operation writes: 920 bytes of 17 writes each.
constexpr long kMostWrites = 920L * 17;

TEST(BusClientTest, TheWaitForADoIsWhatItsWordsCanTakeAtThePanelsSlowestPace) {
  const struct {
    std::size_t words;
    std::string port;
    milliseconds perWrite10;  // ten writes' time, the allowance with it
  } cases[] = {
      {1, "trace:/tmp/t.txt", milliseconds(1)},
      {3, "emulator,trace:/tmp/t.txt", milliseconds(1)},
      {2, "ppdev:/dev/parport0;pace=5ms,trace:/tmp/t.txt", milliseconds(51)},
      {1, "gpio:/dev/gpiochip0;pin1=1;pin14=2;pin2=3;pin3=4;pin4=5;pace=2ms", milliseconds(21)},
      {1, "mpsse:hz=1000", milliseconds(11)},       // one SPI clock a write
      {1, "no such setting", milliseconds(10001)},  // read at the longest pace
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(panel::LongestDoWait(c.words, c.port),
              panel::kCallWait + c.perWrite10 * kMostWrites * static_cast<long>(c.words) / 10);
  }
  EXPECT_EQ(panel::LongestDoWait(0, "trace:/tmp/t.txt"), panel::kCallWait);
  EXPECT_EQ(panel::LongestDoWait(1, "trace:/tmp/t.txt"), milliseconds(26564));
}

}  // namespace
