#include "portio/pacer.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace portio {
namespace {

using std::chrono::nanoseconds;

volatile std::sig_atomic_t stopRequests = 0;

// Waits longer than this sleep, all but their last kSpunEnd, which spins: a
// sleep ends up to some 60 us late, the scheduler's slack.
constexpr nanoseconds kSleepAbove = std::chrono::microseconds(200);
constexpr nanoseconds kSpunEnd = std::chrono::microseconds(100);
// The longest single sleep: how late a stop may be noticed.
constexpr nanoseconds kLongestSleep = std::chrono::milliseconds(10);

void SleepFor(nanoseconds time) { std::this_thread::sleep_for(time); }

}  // namespace

void RequestStop() noexcept {
  // Only a signal handler writes it, and a read that sees any change is
  // enough, so a lost increment of two handlers at once does no harm.
  stopRequests = static_cast<std::sig_atomic_t>(stopRequests + 1);
}

std::sig_atomic_t StopRequests() noexcept { return stopRequests; }

Pacer::Pacer(nanoseconds pace, std::function<Clock::time_point()> now, Sleep sleep)
    : pace_(pace),
      now_(std::move(now)),
      sleep_(sleep ? std::move(sleep) : Sleep(SleepFor)),
      seenStops_(StopRequests()) {}

bool Pacer::BeforeWrite() {
  if (stopped_) return false;
  if (pace_.count() <= 0) return true;
  Clock::time_point now = now_();
  if (last_) {
    for (;;) {
      if (StopRequests() != seenStops_) {
        stopped_ = true;
        return false;
      }
      const nanoseconds left = pace_ - (now - *last_);
      if (left.count() <= 0) break;
      if (left > kSleepAbove) sleep_(std::min(left - kSpunEnd, kLongestSleep));
      now = now_();
    }
  }
  last_ = now;
  return true;
}

void Pacer::EndOfOperation() {
  stopped_ = false;
  seenStops_ = StopRequests();
}

}  // namespace portio
