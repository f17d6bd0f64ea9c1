#include "portio/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
    EXPECT_TRUE(pacer.BeforeWrite());
    writes.push_back(clock.now);
  }
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i] - writes[i - 1], nanoseconds(1000)) << "write " << i;
  }

  // Time spent elsewhere counts: a write that comes late does not wait.
  clock.now += nanoseconds(5000);
  const int readsBefore = clock.reads;
  EXPECT_TRUE(pacer.BeforeWrite());
  EXPECT_EQ(clock.reads - readsBefore, 1);
}

TEST(PacerTest, NoPaceNeverReadsTheClock) {
  SteppingClock clock;
  portio::Pacer pacer(nanoseconds(0), [&clock] { return clock.Read(); });
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pacer.BeforeWrite());
  EXPECT_EQ(clock.reads, 0);
}

// The same clock, which a sleep moves on by the time slept.
struct SleepingClock : SteppingClock {
  std::vector<nanoseconds> sleeps;
  std::function<void()> duringSleep;
  void Sleep(nanoseconds time) {
    sleeps.push_back(time);
    now += time;
    if (duringSleep) duringSleep();
  }
};

portio::Pacer PacerOn(SleepingClock& clock, nanoseconds pace) {
  return portio::Pacer(
      pace, [&clock] { return clock.Read(); }, [&clock](nanoseconds time) { clock.Sleep(time); });
}

TEST(PacerTest, ALongPaceSleepsInShortSlicesAndASpinEndsIt) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  const struct {
    nanoseconds pace;
    std::size_t sleeps;  // for one wait
  } cases[] = {
      {microseconds(1), 0},           {microseconds(150), 0},  // too short to sleep
      {microseconds(500), 1},  // one sleep, then the last 100 us spin
      {milliseconds(1), 1},           {milliseconds(25), 3},  // 10 ms, 10 ms, 4.9 ms
      {std::chrono::seconds(1), 100},
  };
  for (const auto& c : cases) {
    SleepingClock clock;
    portio::Pacer pacer = PacerOn(clock, c.pace);
    ASSERT_TRUE(pacer.BeforeWrite());
    const auto first = clock.now;
    ASSERT_TRUE(pacer.BeforeWrite());
    EXPECT_GE(clock.now - first, c.pace) << c.pace.count();
    EXPECT_LT(clock.now - first, c.pace + microseconds(1)) << c.pace.count();
    EXPECT_EQ(clock.sleeps.size(), c.sleeps) << c.pace.count();
    for (const nanoseconds slept : clock.sleeps) {
      EXPECT_LE(slept, milliseconds(10)) << "a stop is seen within 10 ms";
    }
  }
}

TEST(PacerTest, AStopEndsTheOperationAtItsNextWriteUntilTheOperationEnds) {
  SleepingClock clock;
  portio::Pacer pacer = PacerOn(clock, std::chrono::seconds(1));
  ASSERT_TRUE(pacer.BeforeWrite());
  // The exit signal comes while the second write waits.
  clock.duringSleep = [&clock] {
    if (clock.sleeps.size() == 3) portio::RequestStop();
  };
  EXPECT_FALSE(pacer.BeforeWrite());
  EXPECT_EQ(clock.sleeps.size(), 3U) << "the wait ends at once";
  const int reads = clock.reads;
  EXPECT_FALSE(pacer.BeforeWrite()) << "the rest of the operation is dropped";
  EXPECT_EQ(clock.reads, reads) << "without waiting";
  pacer.EndOfOperation();
  EXPECT_TRUE(pacer.BeforeWrite()) << "the next operation goes out";

  // A stop asked for between two operations ends the next one: its writes
  // would come after the signal.
  pacer.EndOfOperation();
  portio::RequestStop();
  EXPECT_FALSE(pacer.BeforeWrite());
  pacer.EndOfOperation();
  EXPECT_TRUE(pacer.BeforeWrite());
}

}  // namespace
