#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace portio {

// Keeps port writes at least a pace apart: the write that comes sooner waits,
// spinning, as a microsecond is far below what the scheduler can sleep.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Pacer(std::chrono::nanoseconds pace,
                 std::function<Clock::time_point()> now = &Clock::now)
      : pace_(pace), now_(std::move(now)) {}

  // Returns once the last write is at least the pace ago; the write that
  // follows counts from then.
  void BeforeWrite() {
    if (pace_.count() <= 0) return;
    Clock::time_point now = now_();
    if (last_) {
      while (now - *last_ < pace_) now = now_();
    }
    last_ = now;
  }

 private:
  std::chrono::nanoseconds pace_;
  std::function<Clock::time_point()> now_;
  std::optional<Clock::time_point> last_;
};

}  // namespace portio
