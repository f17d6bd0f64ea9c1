#include "panel/frame_rate_meter.h"

#include <cstdio>

#include "portio/port_error.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

// A timer wakes up to a millisecond late, and a play of a few frames counts
// few periods: short of the asked rate by less than this is on time.
constexpr double kOnTime = 0.95;
// The wire holds a play down when sending took at least this share of its time.
constexpr double kBusy = 0.9;

double Seconds(std::chrono::nanoseconds span) {
  return std::chrono::duration<double>(span).count();
}

// "ftdi" of "ftdi:serial=A1", "ppdev,emulator" of "ppdev:/dev/parport0;pace=2us,emulator".
std::string PortKinds(std::string_view setting) {
  std::string kinds;
  try {
    for (const portio::BackendSpec& entry : portio::ParsePortSetting(setting, "the panel's port")) {
      kinds += (kinds.empty() ? "" : ",") + entry.kind;
    }
  } catch (const portio::PortError&) {
    return std::string(setting);  // never for a setting as it was opened
  }
  return kinds;
}

}  // namespace

void FrameRateMeter::Frame(Clock::time_point began, Clock::time_point ended,
                           std::chrono::nanoseconds asked) {
  if (frames_ == 0) firstBegan_ = began;
  if (frames_ > 0) {
    asked_ += lastAsked_;
    sending_ += lastSending_;
  }
  lastBegan_ = began;
  lastAsked_ = asked;
  lastSending_ = ended - began;
  ++frames_;
}

std::optional<double> FrameRateMeter::Reached() const {
  const std::chrono::nanoseconds span = lastBegan_ - firstBegan_;
  if (frames_ < 2 || span <= std::chrono::nanoseconds(0)) return std::nullopt;
  return static_cast<double>(frames_ - 1) / Seconds(span);
}

std::optional<double> FrameRateMeter::Asked() const {
  if (frames_ < 2 || asked_ <= std::chrono::nanoseconds(0)) return std::nullopt;
  return static_cast<double>(frames_ - 1) / Seconds(asked_);
}

bool FrameRateMeter::WireLimited() const {
  const std::optional<double> reached = Reached();
  const std::optional<double> asked = Asked();
  if (!reached || !asked || *reached >= kOnTime * *asked) return false;
  return Seconds(sending_) >= kBusy * Seconds(lastBegan_ - firstBegan_);
}

std::string FrameRateMeter::Summary() const {
  std::string summary = std::to_string(frames_) + (frames_ == 1 ? " frame" : " frames");
  if (const std::optional<double> reached = Reached()) {
    char rate[48];
    std::snprintf(rate, sizeof rate, " at %.1f frames a second", *reached);
    summary += rate;
  }
  return summary;
}

std::string FrameRateMeter::Shortfall(std::string_view portSetting) const {
  if (!WireLimited()) return {};
  char rates[64];
  std::snprintf(rates, sizeof rates, "asked %.4g fps, reached %.1f", *Asked(), *Reached());
  return std::string(rates) + ": the " + PortKinds(portSetting) + " pace sets the limit";
}

}  // namespace panel
