#include "portio/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::nanoseconds;

// A clock that moves 100 ns each time it is read.
struct SteppingClock {
  portio::Pacer::Clock::time_point now{};
  int reads = 0;
  portio::Pacer::Clock::time_point Read() {
    ++reads;
    now += nanoseconds(100);
    return now;
  }
};

TEST(PacerTest, KeepsWritesAtLeastThePaceApartAndNoMore) {
  SteppingClock clock;
  portio::Pacer pacer(nanoseconds(1000), [&clock] { return clock.Read(); });
  std::vector<portio::Pacer::Clock::time_point> writes;
  for (int i = 0; i < 4; ++i) {
    pacer.BeforeWrite();
    writes.push_back(clock.now);
  }
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i] - writes[i - 1], nanoseconds(1000)) << "write " << i;
  }

  // Time spent elsewhere counts: a write that comes late does not wait.
  clock.now += nanoseconds(5000);
  const int readsBefore = clock.reads;
  pacer.BeforeWrite();
  EXPECT_EQ(clock.reads - readsBefore, 1);
}

TEST(PacerTest, NoPaceNeverReadsTheClock) {
  SteppingClock clock;
  portio::Pacer pacer(nanoseconds(0), [&clock] { return clock.Read(); });
  for (int i = 0; i < 3; ++i) pacer.BeforeWrite();
  EXPECT_EQ(clock.reads, 0);
}

}  // namespace
