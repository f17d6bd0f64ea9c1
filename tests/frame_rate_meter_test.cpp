// What a play's frame rate is found to be, from when its frames were sent.

#include "panel/frame_rate_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using panel::FrameRateMeter;
using std::chrono::milliseconds;

// Frames sent at the given starts, each taking sending, each asking asked.
FrameRateMeter Measured(const std::vector<int>& startsMs, int sendingMs, int askedMs) {
  FrameRateMeter meter;
  const FrameRateMeter::Clock::time_point zero{};
  for (const int start : startsMs) {
    meter.Frame(zero + milliseconds(start), zero + milliseconds(start + sendingMs),
                milliseconds(askedMs));
  }
  return meter;
}

TEST(FrameRateMeterTest, MeasuresThePeriodsBetweenFramesAndBlamesTheWireOnlyWhenItWasBusy) {
  const struct {
    const char* what;
    FrameRateMeter meter;
    std::optional<double> reached;
    std::optional<double> asked;
    std::string shortfall;
    std::string summary;
  } cases[] = {
      {"one frame has no rate", Measured({0}, 5, 100), std::nullopt, std::nullopt, "", "1 frame"},
      {"on time", Measured({0, 100, 200}, 5, 100), 10.0, 10.0, "",
       "3 frames at 10.0 frames a second"},
      // A timer that woke late, while the wire sat idle, is no fault of the wire's.
      {"late, the wire idle", Measured({0, 150, 300}, 5, 100), 20.0 / 3, 10.0, "",
       "3 frames at 6.7 frames a second"},
      {"the wire busy all the time", Measured({0, 40, 80, 120}, 40, 30), 25.0, 100.0 / 3,
       "asked 33.33 fps, reached 25.0: the ftdi pace sets the limit",
       "4 frames at 25.0 frames a second"},
      {"as fast as the wire allows asks no rate", Measured({0, 2, 4}, 2, 0), 500.0, std::nullopt,
       "", "3 frames at 500.0 frames a second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.meter.Reached().has_value(), c.reached.has_value());
    if (c.reached) {
      EXPECT_NEAR(*c.meter.Reached(), *c.reached, 1e-9);
    }
    ASSERT_EQ(c.meter.Asked().has_value(), c.asked.has_value());
    if (c.asked) {
      EXPECT_NEAR(*c.meter.Asked(), *c.asked, 1e-9);
    }
    EXPECT_EQ(c.meter.Shortfall("ftdi:serial=A1;pace=2us"), c.shortfall);
    EXPECT_EQ(c.meter.Summary(), c.summary);
  }
}

TEST(FrameRateMeterTest, NamesTheKindOfEachPortOfTheSetting) {
  const FrameRateMeter meter = Measured({0, 40}, 40, 10);
  EXPECT_EQ(meter.Shortfall("emulator"),
            "asked 100 fps, reached 25.0: the emulator pace sets the limit");
  EXPECT_EQ(meter.Shortfall("ppdev:/dev/parport0;pace=2us,trace:/tmp/run.txt"),
            "asked 100 fps, reached 25.0: the ppdev,trace pace sets the limit");
}

}  // namespace
