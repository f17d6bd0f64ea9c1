/*
 * Maps the controller's Vop byte to how dark lit and unlit dots look. Below kBestVop a smoothstep
 * curve raises lit darkness while unlit stays clear. Above it, lit rises linearly and unlit
 * darkens quadratically.
 */
#include "emulator/contrast.h"

#include <algorithm>

namespace emulator {
namespace {

constexpr double kLowestVop = 0x80;
constexpr double kHighestVop = 0xFF;
constexpr double kFaintLit = 0.15;
constexpr double kCrispLit = 0.92;
constexpr double kClearUnlit = 0.04;
constexpr double kMurkyUnlit = 0.62;

}  // namespace

Contrast ContrastForVop(std::optional<std::uint8_t> vop) {
  const double v = vop.value_or(kBestVop);
  if (v <= kBestVop) {
    const double x = std::clamp((v - kLowestVop) / (kBestVop - kLowestVop), 0.0, 1.0);
    const double eased = x * x * (3.0 - 2.0 * x);
    return {kFaintLit + (kCrispLit - kFaintLit) * eased, kClearUnlit};
  }
  // At 0xFF x is 1, so lit reaches 1.0 and unlit 0.62.
  const double x = (v - kBestVop) / (kHighestVop - kBestVop);
  return {kCrispLit + (1.0 - kCrispLit) * x, kClearUnlit + (kMurkyUnlit - kClearUnlit) * x * x};
}

}  // namespace emulator
