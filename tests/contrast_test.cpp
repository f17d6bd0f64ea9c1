#include "emulator/contrast.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ContrastTest, FaintAtTheLowestVoltageCrispNearB3MurkyAtTheTop) {
  const emulator::Contrast low = emulator::ContrastForVop(0x80);
  const emulator::Contrast best = emulator::ContrastForVop(0xB3);
  const emulator::Contrast high = emulator::ContrastForVop(0xFF);
  EXPECT_LT(low.lit, 0.3);
  EXPECT_GT(best.lit, 0.85);
  EXPECT_LT(best.unlit, 0.1);
  EXPECT_GT(high.unlit, 0.5);
  EXPECT_GT(best.lit - best.unlit, high.lit - high.unlit);
  EXPECT_GT(best.lit - best.unlit, low.lit - low.unlit);
  double previous = 0;
  for (int v = 0x80; v <= 0xFF; ++v) {
    const double lit = emulator::ContrastForVop(static_cast<std::uint8_t>(v)).lit;
    EXPECT_GE(lit, previous) << v;
    previous = lit;
  }
  EXPECT_EQ(emulator::ContrastForVop(std::nullopt).lit, best.lit);
}

}  // namespace
